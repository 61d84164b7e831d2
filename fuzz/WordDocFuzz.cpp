// Word 97-2003 documents' first table through libwv, from memory, in the child process the reader
// starts: what this checks is that nothing the library does (a crash, a hang, a huge allocation, a
// garbled answer) reaches the caller. The child's limit stays well inside the fuzzer's timeout.
#include <chrono>

#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/WordDoc.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadWordDocTable(fuzz::AsText(data, size), fuzz::SheetFuzzLimits(),
                                   std::chrono::seconds(2));
  } catch (const EVistrelError&) {
  }
}

// We write no .doc: LibreOffice Writer's document gets the fuzzer into the library's tables, and
// the bare compound-file header is where the library starts.
std::vector<std::string> seeds() {
  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += std::string(16, '\0') + "\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00";
  header.resize(512, '\0');
  std::vector<std::string> all = {header, header + std::string(512, '\xFF')};
  if (const std::string writer = fuzz::SourceFile("tests/data/contacts/lista.doc"); !writer.empty())
    all.push_back(writer);
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
