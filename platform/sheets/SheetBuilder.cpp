#include "platform/sheets/SheetBuilder.h"

#include <cmath>
#include <cstdint>

#include <iconv.h>

#include "platform/rtl/SysUtils.h"

namespace vistrel::sheets {

void TSheetBuilder::Add(TSheetRow row) {
  while (!row.empty() && row.back().empty()) row.pop_back();
  CheckRowCount(FSheet.Rows.size() + 1, FLimits);
  CheckRow(row, FLimits);
  FBudget.AddRow(row);
  FSheet.Rows.push_back(std::move(row));
}

std::string FieldText(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  return DecodeText(bytes);
}

std::string CodePageText(std::string_view bytes, const std::string& codePage) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  if (codePage.empty()) return FieldText(bytes);
  iconv_t cd = iconv_open("UTF-8", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return FieldText(bytes);
  std::string out(bytes.size() * 4 + 4, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size(), outLeft = out.size();
  char* to = out.data();
  while (inLeft > 0) {
    if (iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1)) break;
    if (outLeft < 3) break;
    // A byte the code page lacks becomes the replacement character.
    ++in, --inLeft;
    *to++ = '\xEF', *to++ = '\xBF', *to++ = '\xBD';
    outLeft -= 3;
  }
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string NumberText(double value) {
  if (!std::isfinite(value)) return {};
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<int64_t>(value));
  return rtl::Format("%.15g", value);
}

}  // namespace vistrel::sheets
