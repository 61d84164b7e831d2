// Outlook data files' contacts through libpst, from a scratch file, in the child process the
// reader starts: what this checks is that nothing the library does reaches the caller. The child's
// limit is short, as a hang costs the run the whole limit.
#include <chrono>

#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Pst.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  try {
    (void)sheets::ReadPstContacts(fuzz::WriteScratchFile(data, size, ".pst"), fuzz::SheetFuzzLimits(),
                                 std::chrono::milliseconds(500));
  } catch (const EVistrelError&) {
  }
}

// Nothing here writes Outlook files: the headers of an ANSI and a Unicode one, where libpst
// starts, with their index offsets pointing inside the file; and the files Outlook wrote
// (tests/data/contacts), which take the fuzzer into the folders and the contact.
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const char kind : {'\x0E', '\x17'}) {
    std::string file(4096, '\0');
    file.replace(0, 4, "!BDN");
    file.replace(8, 2, "SM");
    file[10] = kind;
    file[0xB8] = 0x02;  // the index's block, a page in
    file[0xC0] = 0x04;
    out.push_back(file);
  }
  for (const char* frozen : {"tests/data/contacts/dist-list.pst", "tests/data/contacts/passworded.pst"})
    if (std::string file = fuzz::SourceFile(frozen); !file.empty()) out.push_back(std::move(file));
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
