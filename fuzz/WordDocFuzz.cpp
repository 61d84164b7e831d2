// Word 97-2003 documents' first table through libwv, from memory, in a child as the reader reads
// them: what this checks is that nothing the library does (a crash, a hang, a huge allocation, a
// garbled answer) reaches the caller. The child reads input after input and its edge counts come
// back to the fuzzer (ChildCoverage.h). Its limit a reading is short, as most of libwv's hangs are
// what a mutated document gives, and each would cost the run the whole limit.
#include <chrono>

#include "fuzz/ChildCoverage.h"
#include "fuzz/AnswerFeedback.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/WordDoc.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  static fuzz::TReadingChild child(
      [](std::string_view bytes) { return sheets::ReadWordDocTableInProcess(bytes, fuzz::SheetFuzzLimits()); },
      fuzz::SheetFuzzLimits(), "The file is not a Word document or is damaged", std::chrono::milliseconds(250));
  try {
    fuzz::CountedRead([&] { return child.Read(fuzz::AsText(data, size)); });
  } catch (const EVistrelError&) {
  }
}

// LibreOffice Writer's document.
std::vector<std::string> seeds() { return fuzz::CompoundFileSeeds("tests/data/contacts/lista.doc"); }

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
