// Word 97-2003 documents' first table through libwv, from memory, in a forked child as the reader
// reads them: what this checks is that nothing the library does (a crash, a hang, a huge
// allocation, a garbled answer) reaches the caller. The child's edge counts come back to the
// fuzzer, so that it learns from what the reading in the child reached. The child's limit is short,
// as most of libwv's hangs are what a mutated document gives, and each would cost the run the
// whole limit.
#include <chrono>

#include "fuzz/ChildCoverage.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/WordDoc.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  const sheets::TSheetLimits limits = fuzz::SheetFuzzLimits();
  const std::string_view bytes = fuzz::AsText(data, size);
  fuzz::ForgetChildCoverage();
  try {
    (void)sheets::ReadSheetInChild(
        [&] { return fuzz::CountedInChild([&] { return sheets::ReadWordDocTableInProcess(bytes, limits); }); },
        limits, "The file is not a Word document or is damaged", std::chrono::milliseconds(500));
  } catch (const EVistrelError&) {
  }
  fuzz::TakeChildCoverage();
}

// LibreOffice Writer's document.
std::vector<std::string> seeds() { return fuzz::CompoundFileSeeds("tests/data/contacts/lista.doc"); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
