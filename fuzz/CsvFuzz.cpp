// Delimited and fixed-width text of other programs: the first byte picks the separator, the
// qualifier and fixed width; the rest is the file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/TextTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace vistrel;

sheets::TTextOptions optionsOf(uint8_t b) {
  sheets::TTextOptions options;
  const char* const separators[] = {",", ";", "\t", " ", "|", "\xC2\xA7"};
  options.Separator = separators[b % 6];
  options.Qualifier = (b & 8) ? '\0' : (b & 16) ? '\'' : '"';
  options.FixedWidth = (b & 32) != 0;
  if (b & 64) options.FieldStarts = {0, 3, 10};
  return options;
}

// Rows without the empty cells at their ends, which no text table can tell from none.
std::vector<sheets::TSheetRow> trimmed(std::vector<sheets::TSheetRow> rows) {
  for (auto& row : rows)
    while (!row.empty() && row.back().empty()) row.pop_back();
  return rows;
}

// What a delimited text reads, our export writes, and what that writes reads back the same.
void read(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const sheets::TTextOptions options = optionsOf(data[0]);
  sheets::TSheet sheet;
  try {
    sheet = sheets::ReadTextTableBytes(fuzz::AsText(data + 1, size - 1), options, fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
    return;
  }
  if (options.FixedWidth) return;  // fixed width pads; its round trip is not exact by design
  sheets::CleanSheet(sheet, fuzz::SheetFuzzLimits());
  std::string written;
  try {
    written = sheets::WriteTextTable(sheet, options);
  } catch (const EVistrelError&) {
    return;  // a value text without a qualifier cannot hold, refused before writing
  }
  sheets::TSheet again;
  try {
    again = sheets::ReadTextTable(written, options, fuzz::SheetFuzzLimits());
  } catch (const EVistrelError& e) {
    std::fprintf(stderr, "our text does not read back: %s\n", e.what());
    std::abort();
  }
  // An empty last row is no record of its own.
  auto want = trimmed(sheet.Rows), got = trimmed(again.Rows);
  while (!want.empty() && want.back().empty()) want.pop_back();
  while (!got.empty() && got.back().empty()) got.pop_back();
  if (want != got) {
    std::fprintf(stderr, "our text read back changed\n");
    std::abort();
  }
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  for (uint8_t b : {0, 1, 2, 32 | 64}) {
    sheets::TSheet sheet = fuzz::SeedSheet();
    // Fixed width holds no line break.
    if (optionsOf(b).FixedWidth)
      for (auto& row : sheet.Rows)
        for (std::string& cell : row) std::replace(cell.begin(), cell.end(), '\n', ' ');
    const std::string text = sheets::WriteTextTable(sheet, optionsOf(b));
    all.push_back(std::string(1, static_cast<char>(b)) + std::string(sheets::Utf8Bom) + text);
  }
  all.push_back(std::string(1, '\0') + "a,\"open\r\n");
  all.push_back(std::string(1, '\0') + "=1+2,'@x,''-y,\"a\"\"b\"\r\n\xFF\xFE,\r\n");
  all.push_back(std::string("\0\xFF\xFE" "a\0,\0b\0", 9));
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
