// Excel 97-2003 workbooks, read through libfreexl from a scratch file, in the child process the
// reader starts: what this checks is that nothing the library does reaches the caller.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Xlsx.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadXlsFile(fuzz::WriteScratchFile(data, size, ".xls"), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

// We write no XLS: LibreOffice's workbook gets the fuzzer into the library's records, and the
// bare compound-file header is where the library starts.
std::vector<std::string> seeds() {
  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += std::string(16, '\0') + "\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00";
  header.resize(512, '\0');
  std::vector<std::string> all = {header, header + std::string(512, '\xFF')};
  if (const std::string office = fuzz::SourceFile("tests/data/contacts/libreoffice.xls"); !office.empty())
    all.push_back(office);
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
