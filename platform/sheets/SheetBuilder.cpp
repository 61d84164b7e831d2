/*
 * Fills a sheet within its limits and turns raw field bytes and numbers into cell text. A row
 * enters either whole through Add, or cell by cell through Cell and then AddCounted; both ways
 * draw on one budget, so a row built with Cell must not go to Add, which would charge it twice.
 */
#include "platform/sheets/SheetBuilder.h"

#include <cerrno>
#include <cmath>
#include <cstdint>

#include <iconv.h>

#include "platform/rtl/SysUtils.h"

namespace vistrel::sheets {

void TSheetBuilder::Add(TSheetRow row) {
  while (!row.empty() && row.back().empty()) row.pop_back();
  // The checks come before the push, so a refused row never enters the sheet.
  CheckRowCount(FSheet.Rows.size() + 1, FLimits);
  CheckRow(row, FLimits);
  FBudget.AddRow(row);
  FSheet.Rows.push_back(std::move(row));
}

void TSheetBuilder::Cell(TSheetRow& row, std::string cell) {
  if (row.size() + 1 > FLimits.MaxColumns)
    throw ESheetError(rtl::Format("A row of the file has more than %zu fields", FLimits.MaxColumns));
  if (cell.size() > FLimits.MaxCellBytes)
    throw ESheetError(rtl::Format("A field of the file is longer than %zu bytes", FLimits.MaxCellBytes));
  FBudget.AddCells(cell.size());
  row.push_back(std::move(cell));
}

// Only the row count is checked here; empty cells dropped from the end remain charged to the
// budget.
void TSheetBuilder::AddCounted(TSheetRow row) {
  while (!row.empty() && row.back().empty()) row.pop_back();
  CheckRowCount(FSheet.Rows.size() + 1, FLimits);
  FSheet.Rows.push_back(std::move(row));
}

std::string FieldText(std::string_view bytes) {
  const size_t nul = bytes.find('\0');
  // The cut at the NUL comes first, so that blanks before it are trimmed as well: "AB \0xy" gives
  // "AB".
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  return DecodeText(bytes);
}

std::string CodePageText(std::string_view bytes, const std::string& codePage, size_t* lacking) {
  const size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  while (!bytes.empty() && bytes.back() == ' ') bytes.remove_suffix(1);
  if (codePage.empty()) return FieldText(bytes);
  iconv_t cd = iconv_open("UTF-8", codePage.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return FieldText(bytes);
  // Through a small buffer, so that the text keeps no more room than its letters take.
  std::string out;
  out.reserve(bytes.size());  // a byte of a code page is a letter of one to three bytes
  char buffer[16384];
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  while (inLeft > 0) {
    char* to = buffer;
    size_t outLeft = sizeof buffer;
    // iconv moves in and inLeft past what it converted, so each pass resumes where the last one
    // stopped.
    const size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
    const int error = done == static_cast<size_t>(-1) ? errno : 0;
    out.append(buffer, sizeof buffer - outLeft);
    // The buffer was full; its content is already in out, so the next pass starts it afresh.
    if (error == E2BIG) continue;
    if (error == 0) break;
    // A byte the code page lacks (or a character cut short) becomes the replacement character.
    ++in, --inLeft;
    out += "\xEF\xBF\xBD";
    if (lacking) ++*lacking;
  }
  iconv_close(cd);
  return out;
}

std::string NumberText(double value) {
  if (!std::isfinite(value)) return {};
  // Below 1e15 a double holds whole numbers exactly and the cast cannot overflow: 42.0 gives "42",
  // while 1e15 itself goes on to "1e+15".
  if (value == std::floor(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<int64_t>(value));
  return rtl::Format("%.15g", value);
}

}  // namespace vistrel::sheets
