// Access databases through mdbtools' libmdb, from memory: the catalogue and the first table.
#include "fuzz/AnswerFeedback.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Mdb.h"

namespace {

using namespace vistrel;

// libmdb gives every text value a buffer of the bind size, which follows the field bound: at the
// default megabyte each one is a mapping of its own under ASan, and a database takes seconds. Under
// 16 KiB the bind is libmdb's own default.
sheets::TSheetLimits limits() {
  sheets::TSheetLimits limits = fuzz::SheetFuzzLimits();
  limits.MaxCellBytes = 4096;
  return limits;
}

void read(const uint8_t* data, size_t size) {
  try {
    fuzz::CountedRead([&] { return sheets::ReadMdbTable(fuzz::AsText(data, size), "", limits()); });
  } catch (const EVistrelError&) {
  }
}

// Nothing here writes Access databases: the first pages of a Jet 3 and a Jet 4 file, their
// header where libmdb starts and the catalogue's page after it; and the databases Access wrote
// (tests/data/contacts), which take the fuzzer past the header into the catalogue and the rows,
// cut to the pages of 4 KiB their first table's reading needs: the header, the catalogue's
// definition and rows, the table's definition, rows and memos. A cut file is kept only where it
// reads as the whole one does.
std::vector<std::string> seeds() {
  std::vector<std::string> out;
  for (const char version : {'\0', '\1'}) {
    std::string file(version ? 4096 * 3 : 2048 * 3, '\0');
    file.replace(0, 4, std::string("\0\1\0\0", 4));
    file.replace(4, 16, std::string("Standard Jet DB\0", 16));
    file[0x14] = version;
    const size_t page = version ? 4096 : 2048;
    file[page] = 2;  // a table definition page
    file[page + 1] = 1;
    out.push_back(file);
  }
  const std::pair<const char*, std::vector<std::pair<size_t, size_t>>> frozen[] = {
      {"tests/data/contacts/DateTestDatabase.mdb", {{0, 1}, {2, 3}, {6, 7}, {17, 21}}},
      {"tests/data/contacts/ASampleDatabase.accdb", {{0, 1}, {2, 3}, {6, 7}, {17, 18}, {42, 47}}}};
  const auto shown = [](const std::string& file) {
    try {
      return sheets::ReadMdbTable(file, "", limits()).Rows;
    } catch (const EVistrelError&) {
      return std::vector<sheets::TSheetRow>{};
    }
  };
  for (const auto& [name, kept] : frozen) {
    const std::string file = fuzz::SourceFile(name);
    if (file.empty()) continue;
    std::string cut = fuzz::KeptChunks(file, 4096, kept);
    out.push_back(!cut.empty() && shown(cut) == shown(file) ? std::move(cut) : file);
  }
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
