// Word 97-2003 documents' first table through libwv, from memory, in the child process the reader
// starts: what this checks is that nothing the library does (a crash, a hang, a huge allocation, a
// garbled answer) reaches the caller. The child's limit is short, as most of libwv's hangs are
// what a mutated document gives, and each would cost the run the whole limit.
#include <chrono>

#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/WordDoc.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadWordDocTable(fuzz::AsText(data, size), fuzz::SheetFuzzLimits(),
                                   std::chrono::milliseconds(250));
  } catch (const EVistrelError&) {
  }
}

// LibreOffice Writer's document.
std::vector<std::string> seeds() { return fuzz::CompoundFileSeeds("tests/data/contacts/lista.doc"); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
