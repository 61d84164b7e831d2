// OpenDocument spreadsheets of other programs: the zip and the first table of content.xml.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Ods.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadOds(fuzz::AsText(data, size), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

std::vector<std::string> seeds() { return {sheets::WriteOds(fuzz::SeedSheet(), "data")}; }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
