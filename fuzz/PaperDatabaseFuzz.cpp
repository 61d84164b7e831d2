// The paper-format database: a file handed to the data module as the user's data2.ADB. Opening,
// the integrity check, the look-ups and reading every row of "data2" as a format.
#include <cstdio>
#include <string>

#include "fuzz/FuzzTarget.h"
#include "fuzz/PaperFuzzing.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PaperTables.h"

namespace {

using namespace vistrel;

// The inner block ends the data module's life before the scratch file is removed. The outer catch
// drops the remaining steps once opening, the integrity check or a look-up throws, and the removal
// still runs.
void read(const uint8_t* data, size_t size) {
  const std::string file = fuzz::WriteScratchFile(data, size, ".ADB");
  {
    printing::Tdatamod paper;
    try {
      paper.Open(file);
      (void)paper.dbase1.IntegrityCheck();
      // The lower-case vendor differs from the "Standard" the seed holds, and the "%" and "_" in
      // the next look-up are the wildcards of SQL's LIKE.
      paper.FindLayout("standard", "Standard 90x50", "");
      paper.FindNamesContaining("a%_", "");
      (void)paper.NameList();
      (void)paper.VendorList();
      // The filter is cleared first, so that the walk covers the whole table and not just what a
      // look-up may have left selected.
      paper.dbf12->ClearFilter();
      for (paper.dbf12->First(); !paper.dbf12->Eof(); paper.dbf12->Next()) {
        // Caught for each row: a row that is refused does not end the walk, as Next in the loop
        // header still runs.
        try {
          printing::CheckPaperFormat(printing::ReadPaperFormat(*paper.dbf12));
        } catch (const EVistrelError&) {
        }
      }
    } catch (const EVistrelError&) {
    }
  }
  std::remove(file.c_str());
}

std::vector<std::string> seeds() {
  const std::string file = fuzz::ScratchPath("paper-seed.ADB");
  // A file left by an earlier run would already hold the tables, and CREATE TABLE would fail on
  // it.
  std::remove(file.c_str());
  {
    db::TDatabase base;
    base.Open(file, db::TOpenMode::omCreate);
    // SQLite takes the page size only before the first table is written, so this must stay ahead
    // of CREATE TABLE. 512 is its smallest page.
    base.Execute("PRAGMA page_size=512");
    std::string fields;
    for (const std::string& f : printing::PaperFields) fields += (fields.empty() ? "" : ", ") + f;
    base.Execute("CREATE TABLE data2 (" + fields + "); CREATE TABLE dataname (LOCNAME, VENDOR);"
                 " CREATE TABLE datavend (VENDOR)");
  }
  printing::Tdatamod paper;
  paper.Open(file);
  printing::TPaperFormat f;
  f.Vendor = "Standard";
  f.LocName = "Standard 90x50";
  f.Name = "Łódź 2 x 5";
  f.Paper = "A4";
  f.DocW = 90;
  f.DocH = 50;
  f.NumAcross = 2;
  f.NumDown = 5;
  paper.dbf12->Insert(f.Fields());
  paper.dbvend->Insert({{"VENDOR", db::TFieldValue{f.Vendor}}});
  paper.dbname->Insert({{"LOCNAME", db::TFieldValue{f.LocName}}, {"VENDOR", db::TFieldValue{f.Vendor}}});
  paper.Close();
  const std::string bytes = fuzz::FileBytes(file);
  std::remove(file.c_str());
  // The whole database, its first page alone, and the 16-byte SQLite header string followed by 100
  // filler bytes. The header's closing zero is added by hand, because a literal's own terminator
  // is not part of the joined string.
  return {bytes, bytes.substr(0, 512), "SQLite format 3" + std::string(1, '\0') + std::string(100, '\x01')};
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
