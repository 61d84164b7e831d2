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

// LibreOffice Calc's workbook.
std::vector<std::string> seeds() { return fuzz::CompoundFileSeeds("tests/data/contacts/libreoffice.xls"); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
