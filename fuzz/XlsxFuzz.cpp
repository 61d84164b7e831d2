// Excel workbooks (XLSX) of other programs: the zip, the workbook, its relations, the shared
// texts and the first worksheet.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Xlsx.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadXlsx(fuzz::AsText(data, size), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

std::vector<std::string> seeds() { return {sheets::WriteXlsx(fuzz::SeedSheet(), "data")}; }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
