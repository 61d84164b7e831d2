// dBase tables and their memo files, by our own reader. The input's first byte says how much of
// it, in 64-byte steps, is the table; the rest is the memo file.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SheetFuzzing.h"
#include "platform/sheets/Dbf.h"

#include <shapefil.h>


namespace {

using namespace vistrel;

void read(const uint8_t* data, size_t size) {
  if (size == 0) return;
  const std::string_view all = fuzz::AsText(data + 1, size - 1);
  const size_t split = std::min(all.size(), size_t{data[0]} * 64 + 32);
  try {
    (void)sheets::ReadDbf(all.substr(0, split), all.substr(split), fuzz::SheetFuzzLimits());
  } catch (const EVistrelError&) {
  }
}

// A table written by shapelib, the Debian library for the format, with an empty memo file; and
// a table with a memo field in dBase III's layout.
std::vector<std::string> seeds() {
  const sheets::TSheet seed = fuzz::SeedSheet();
  const std::string file = fuzz::ScratchPath("seed.dbf");  // the run's own folder
  std::vector<std::string> out;
  if (DBFHandle h = DBFCreateEx(file.c_str(), "LDID/200")) {
    for (const std::string& name : seed.Rows[0]) DBFAddField(h, name.c_str(), FTString, 40, 0);
    DBFAddField(h, "IDENT", FTInteger, 8, 0);
    for (size_t r = 1; r < seed.Rows.size(); ++r) {
      for (size_t c = 0; c < seed.Rows[r].size(); ++c)
        DBFWriteStringAttribute(h, static_cast<int>(r - 1), static_cast<int>(c), seed.Rows[r][c].c_str());
      DBFWriteIntegerAttribute(h, static_cast<int>(r - 1), 3, static_cast<int>(r));
    }
    DBFClose(h);
    sheets::TSheetLimits limits;
    const std::string table = sheets::ReadFileBytes(file, limits);
    std::remove(file.c_str());
    out.push_back(std::string(1, static_cast<char>(std::min<size_t>(255, table.size() / 64))) + table);
  }
  std::string memoTable(32, '\0');
  memoTable[0] = '\x83';
  memoTable[4] = 1;
  memoTable[8] = 32 + 32 + 1;
  memoTable[10] = 11;
  std::string field(32, '\0');
  field.replace(0, 4, "NOTE");
  field[11] = 'M';
  field[16] = 10;
  memoTable += field + "\x0D" + "         1" + "\x1A";
  memoTable.insert(65, " ");
  memoTable.resize(64 + 32, ' ');
  std::string memo(512, '\0');
  memo[0] = 2;
  memo += "Notatka \xBF\xF3\xB3w\x1A\x1A";
  out.push_back(std::string(1, '\1') + memoTable + memo);
  return out;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
