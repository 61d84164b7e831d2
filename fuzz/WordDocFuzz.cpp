// Word 97-2003 documents' first table through libwv, from memory.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/WordDoc.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadWordDocTable(fuzz::AsText(data, size), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

// We write no .doc (the tests' frozen one from LibreOffice Writer is a good corpus to add); the
// compound-file header is where the library starts.
std::vector<std::string> seeds() {
  std::string header("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += std::string(16, '\0') + "\x3E\x00\x03\x00\xFE\xFF\x09\x00\x06\x00";
  header.resize(512, '\0');
  return {header, header + std::string(512, '\xFF')};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
