// Delimited and fixed-width text of other programs: the first byte picks the separator, the
// qualifier and fixed width; the rest is the file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/TextTable.h"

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

void read(const uint8_t* data, size_t size) {
  if (size == 0) return;
  try {
    (void)sheets::ReadTextTableBytes(fuzz::AsText(data + 1, size - 1), optionsOf(data[0]), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  for (uint8_t b : {0, 1, 2, 32 | 64}) {
    const std::string text = sheets::WriteTextTable(fuzz::SeedSheet(), optionsOf(b));
    all.push_back(std::string(1, static_cast<char>(b)) + std::string(sheets::Utf8Bom) + text);
  }
  all.push_back(std::string(1, '\0') + "a,\"open\r\n");
  all.push_back(std::string("\0\xFF\xFE" "a\0,\0b\0", 9));
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
