// Outlook data files' contacts through libpst, from a scratch file, in a child as the reader reads
// them: what this checks is that nothing the library does reaches the caller. The child reads file
// after file and its edge counts come back to the fuzzer (ChildCoverage.h). Its limit a reading is
// short, as a hang costs the run the whole limit.
#include <chrono>

#include "fuzz/ChildCoverage.h"
#include "fuzz/AnswerFeedback.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Pst.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  // The child gets the scratch file's name.
  static fuzz::TReadingChild child(
      [](std::string_view file) { return sheets::ReadPstContactsInProcess(std::string(file), fuzz::SheetFuzzLimits()); },
      fuzz::SheetFuzzLimits(), "The file is not an Outlook data file or is damaged", std::chrono::milliseconds(250));
  try {
    fuzz::CountedRead([&] { return child.Read(fuzz::WriteScratchFile(data, size, ".pst")); });
  } catch (const EVistrelError&) {
  }
}

// Nothing here writes Outlook files: the headers of an ANSI and a Unicode one, where libpst
// starts, with their index offsets pointing inside the file; and the files Outlook wrote
// (tests/data/contacts), which take the fuzzer into the folders and the contact, cut to the
// blocks of 512 bytes their contacts' reading needs. A cut file is kept only where it reads as the
// whole one does.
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
  const std::pair<const char*, std::vector<std::pair<size_t, size_t>>> frozen[] = {
      {"tests/data/contacts/dist-list.pst",
       {{0, 2}, {41, 42}, {59, 61}, {77, 79}, {86, 87}, {120, 121}, {144, 145}, {153, 154}, {172, 173}, {185, 189},
        {190, 191}, {224, 225}, {243, 244}, {252, 257}, {266, 267}}},
      {"tests/data/contacts/passworded.pst",
       {{0, 2}, {36, 37}, {41, 42}, {47, 48}, {50, 51}, {53, 54}, {59, 61}, {70, 71}, {89, 90}, {112, 113},
        {135, 137}, {171, 173}, {185, 189}, {245, 246}, {248, 250}, {255, 256}}}};
  const auto shown = [](const std::string& file) {
    try {
      return sheets::ReadPstContacts(fuzz::WriteScratchFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), ".pst"),
                                     fuzz::SheetFuzzLimits())
          .Rows;
    } catch (const EVistrelError&) {
      return std::vector<sheets::TSheetRow>{};
    }
  };
  for (const auto& [name, kept] : frozen) {
    const std::string file = fuzz::SourceFile(name);
    if (file.empty()) continue;
    std::string cut = fuzz::KeptChunks(file, 512, kept);
    const std::vector<sheets::TSheetRow> whole = shown(file);
    out.push_back(!cut.empty() && !whole.empty() && shown(cut) == whole ? std::move(cut) : file);
  }
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
