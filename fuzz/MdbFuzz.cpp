// Access databases through mdbtools' libmdb, from memory: the catalogue and the first table.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Mdb.h"

namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  // libmdb gives every text value a buffer of the bind size, which follows the field bound: at the
  // default megabyte each one is a mapping of its own under ASan, and a database takes seconds.
  sheets::TSheetLimits limits = fuzz::SheetFuzzLimits();
  limits.MaxCellBytes = 32768;
  try {
    (void)sheets::ReadMdbTable(fuzz::AsText(data, size), "", limits);
  } catch (const EVistrelError&) {
  }
}

// Nothing here writes Access databases: the first pages of a Jet 3 and a Jet 4 file, their
// header where libmdb starts and the catalogue's page after it; and the databases Access wrote
// (tests/data/contacts), which take the fuzzer past the header into the catalogue and the rows.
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
  for (const char* frozen : {"tests/data/contacts/DateTestDatabase.mdb", "tests/data/contacts/ASampleDatabase.accdb"})
    if (std::string file = fuzz::SourceFile(frozen); !file.empty()) out.push_back(std::move(file));
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
