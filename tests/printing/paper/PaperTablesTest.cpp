// test-label: paper
#include "printing/paper/PaperTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <fstream>

#include "tests/printing/paper/PaperFixture.h"

namespace vistrel::printing {
namespace {

using test::SeedFile;
using test::TPaperFixture;
namespace fs = std::filesystem;

// Returns what the command writes to both output streams. A non-zero status is appended as "(exit
// N)", where N is the raw wait status: a tool that exits with 1 gives 256. If the pipe can't be
// opened, the result is empty.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    const int status = ::pclose(pipe);
    if (status != 0) out += "\n(exit " + std::to_string(status) + ")";
  }
  return out;
}

TEST_F(TPaperFixture, LookUpsCompareWholeValuesWithoutCaseAndLiterally) {
  // Look-ups return nothing themselves; they narrow the table, and the tests then read its record
  // count and current row.
  data.FindLayout("standard", "STANDARD 90x50", "");
  ASSERT_EQ(data.dbf12->RecordCount(), 1);
  EXPECT_EQ(data.dbf12->AsString("VENDOR"), "Standard");
  // These names hold an SQL quote, the LIKE wildcards % and _, and letters outside ASCII, each of
  // which a carelessly built query would get wrong.
  for (const char* vendor : {"O'Neil & Sons", "100% Card", "Card_Co", "Łódź Papier"}) insert(format(vendor, "F"));
  // If "_" were taken as a wildcard, "CARD_CO" would find this vendor too and the count would be
  // 2.
  insert(format("Card-Co", "F"));
  // A whole-value comparison must keep this vendor apart from "Łódź Papier", which starts with the
  // same word.
  insert(format("Łódź", "Karty"));
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {{"o'neil & sons", "O'Neil & Sons"}, {"100% card", "100% Card"}, {"CARD_CO", "Card_Co"},
               {"ŁÓDŹ PAPIER", "Łódź Papier"},     {"łódź", "Łódź"},            {"zweckform", "Zweckform"},
               {"ZWECKFORM", "Zweckform"}};
  for (const Case& c : cases) {
    data.FindVendorRow(c.asked);
    ASSERT_EQ(data.dbvend->RecordCount(), 1) << c.asked;
    // The row gives back the stored spelling, not the one asked for.
    EXPECT_EQ(data.dbvend->AsString("VENDOR"), c.found);
  }
  data.FindLayout("100% card", "f", "l");
  EXPECT_EQ(data.dbf12->RecordCount(), 1);
  // Another vendor's matching name stays out of a vendor's search, and comes in without one.
  insert(format("Other Vendor", "Smarty"));
  data.FindNamesContaining("arty", "ŁÓDŹ");
  EXPECT_EQ(data.NameList(), std::vector<std::string>{"Karty"});
  data.FindNamesContaining("ARTY", "");
  EXPECT_EQ(data.NameList(), (std::vector<std::string>{"Karty", "Smarty"}));
  // Part of a name is enough here, again without case: "90X5" lies inside "Standard 90x50".
  data.FindNamesContaining("90X5", "");
  EXPECT_EQ(data.NameList(), std::vector<std::string>{"Standard 90x50"});
}

TEST_F(TPaperFixture, FormatNamesAreListedInNameOrder) {
  // Inserted out of order and in mixed case. A plain byte order would put "Zeta" ahead of "alpha
  // 2" and "beta".
  for (const char* name : {"beta", "Alpha", "Ćma", "alpha 2", "Zeta"}) insert(format("Sorted", name));
  data.FindNamesOfVendor("sorted");
  // Case folded, by code point: "Ć" comes after the ASCII letters.
  EXPECT_EQ(data.NameList(), (std::vector<std::string>{"Alpha", "alpha 2", "beta", "Zeta", "Ćma"}));
}

TEST_F(TPaperFixture, ALayoutWithoutANameRowIsListedByNoFormatList) {
  // The false leaves out the name row. Format lists are read from the name table, so the layout is
  // missing there, yet FindLayout still reaches it through the layout table.
  insert(format("Standard", "Hidden format"), false);
  data.FindNamesOfVendor("Standard");
  const auto names = data.NameList();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Hidden format"), 0);
  EXPECT_NE(std::count(names.begin(), names.end(), "Standard 90x50"), 0);
  data.FindLayout("Standard", "Hidden format", "");
  EXPECT_EQ(data.dbf12->RecordCount(), 1);
}

TEST_F(TPaperFixture, ShippedFormatsAndTheVendorList) {
  const auto vendors = data.VendorList();
  ASSERT_FALSE(vendors.empty());
  // "Avery" comes earlier in the alphabet, so "Standard" leads the list by a rule of its own.
  EXPECT_EQ(vendors.front(), "Standard");
  for (const char* v : {"Avery", "Zweckform", "Sigel"}) EXPECT_NE(std::count(vendors.begin(), vendors.end(), v), 0) << v;
  struct Case {
    const char* locName;
    double w, h;
    const char* paper;
    const char* units;
    const char* group;
  } cases[] = {{"Standard 90x50", 90, 50, "A4", "mm", "Business Cards"},
               {"Standard 85x55", 85, 55, "A4", "mm", "Business Cards"},
               {"Standard 3.5x2 in", 88.9, 50.8, "Letter", "in", "Business Cards"},
               {"Standard tent card", 190, 130, "A4", "mm", "Tent Cards"}};
  for (const Case& c : cases) {
    data.FindLayout("Standard", c.locName, "");
    ASSERT_EQ(data.dbf12->RecordCount(), 1) << c.locName;
    const TPaperFormat f = ReadPaperFormat(*data.dbf12);
    // Card sizes are held in millimetres even where the units are inches: 3.5 x 25.4 = 88.9 and 2
    // x 25.4 = 50.8.
    EXPECT_DOUBLE_EQ(f.DocW, c.w);
    EXPECT_DOUBLE_EQ(f.DocH, c.h);
    EXPECT_EQ(f.Paper, c.paper);
    EXPECT_EQ(f.Units, c.units);
    EXPECT_EQ(f.LayoutGroup, c.group);
    EXPECT_NO_THROW(CheckPaperFormat(f)) << c.locName;
    // The cards lie on the sheet.
    const TSheetSize sheet = SheetSizeOf(f.Paper, f.DocW, f.DocH, f.Width4, f.Height3);
    // A row of n cards has n - 1 gaps. Margins and gaps are divided by 36000 to turn EMU into
    // millimetres, and the small allowance absorbs floating-point error when the cards fill the
    // sheet exactly.
    EXPECT_LE(f.MLeft / 36000.0 + f.NumAcross * f.DocW + (f.NumAcross - 1) * f.GX / 36000.0, sheet.Width + 1e-6);
    EXPECT_LE(f.MTop / 36000.0 + f.NumDown * f.DocH + (f.NumDown - 1) * f.GY / 36000.0, sheet.Height + 1e-6);
  }
}

TEST(PaperSheets, SizesOfTheSheetTypes) {
  struct Case {
    const char* paper;
    double w, h;
  } cases[] = {{"A3", 297, 420},         {"A4", 210, 297},  {"A5", 148, 210},      {"Letter", 215.9, 279.4},
               {"SRA3", 320, 450},       {"SRA3+", 330, 480}, {"Executive", 184.1, 266.7}, {"SingleBC", 91, 55},
               {"Single", 90, 50},       {"Custom", 100, 0}, {"unknown", 0, 0},     {"a4", 0, 0}};
  for (const Case& c : cases) {
    // The card is 90 x 50 and the custom sheet 100 x -1. "Single" takes the card's size, "Custom"
    // the sheet's with the negative height turned into 0, and a name not known exactly, such as
    // "a4" in lower case, gives 0 x 0.
    const TSheetSize s = SheetSizeOf(c.paper, 90, 50, 100, -1);
    EXPECT_NEAR(s.Width, c.w, 1e-4) << c.paper;
    EXPECT_NEAR(s.Height, c.h, 1e-4) << c.paper;
  }
}

TEST_F(TPaperFixture, FormatRules) {
  const TPaperFormat good = format("V", "F");
  EXPECT_NO_THROW(CheckPaperFormat(good));
  // Margins and gaps go in as EMU while the messages speak of millimetres, so -36000 is reported
  // as -1 mm. The NaN case matters because comparisons such as "less than 1" and "more than 300"
  // are both false for it; a check made of those two alone would let it pass.
  struct Case {
    const char* what;
    void (*change)(TPaperFormat&);
    const char* message;
  } cases[] = {
      {"no width", [](TPaperFormat& f) { f.DocW = 0; }, "The card width must be between 1 mm and 300 mm, not 0 mm"},
      {"negative gap", [](TPaperFormat& f) { f.GX = -36000; }, "The horizontal space must be between 0 mm and 50 mm, not -1 mm"},
      {"huge count", [](TPaperFormat& f) { f.NumAcross = 1e6; }, "The number of columns must be a whole number from 1 to 30, not 1e+06"},
      {"fraction", [](TPaperFormat& f) { f.NumDown = 2.5; }, "The number of rows must be a whole number from 1 to 30, not 2.5"},
      {"margin", [](TPaperFormat& f) { f.MTop = -21 * 36000; }, "The top margin must be between -20 mm and 50 mm, not -21 mm"},
      {"custom sheet", [](TPaperFormat& f) { f.Paper = "Custom"; }, "The sheet width must be between 1 mm and 520 mm, not 0 mm"},
      {"no name", [](TPaperFormat& f) { f.Name.clear(); }, "A paper format needs a manufacturer, a format name and a layout name"},
      {"not a number", [](TPaperFormat& f) { f.DocH = std::nan(""); }, "The card height must be between 1 mm and 300 mm, not nan mm"},
  };
  for (const Case& c : cases) {
    // Each case spoils one field of a fresh copy, so the message can come from that rule alone.
    TPaperFormat f = good;
    c.change(f);
    try {
      CheckPaperFormat(f);
      // Reached when the format was accepted; it records the failure and lets the remaining cases
      // run.
      ADD_FAILURE() << c.what;
    } catch (const EPaperFormatError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
}

TEST(PaperDatabase, TheSeedIsCopiedOnceAndAUserDatabaseNeverOverwritten) {
  vistrel::test::TempDir dir;
  {
    // The inner scope ends this connection before the second opening, which would otherwise meet a
    // file in use.
    Tdatamod data;
    EXPECT_EQ(OpenUserPaperDatabase(data, dir.file("data"), SeedFile()), "");
    // This row exists in the user's copy alone, so finding it later proves that the seed was not
    // copied over it.
    data.dbvend->Insert({{"VENDOR", db::TFieldValue{std::string("Mine")}}});
  }
  Tdatamod data;
  EXPECT_EQ(OpenUserPaperDatabase(data, dir.file("data"), SeedFile()), "");
  data.FindVendorRow("Mine");
  EXPECT_EQ(data.dbvend->RecordCount(), 1);
  EXPECT_FALSE(fs::exists(dir.file("data/data2.ADB.new")));
}

TEST(PaperDatabase, ADamagedOrForeignFileIsKeptAsideAndTheSeedUsed) {
  struct Case {
    const char* what;
    void (*make)(const std::string& file);
  } cases[] = {
      {"text", [](const std::string& f) { std::ofstream(f) << std::string(3000, 'x'); }},
      {"foreign database",
       [](const std::string& f) {
         // A sound SQLite file that even has a table called data2, but without the expected
         // columns: checking for the table's name is not enough to accept it.
         db::TDatabase other;
         other.Open(f, db::TOpenMode::omCreate);
         other.Execute("CREATE TABLE data2 (VENDOR TEXT)");
       }},
      {"damaged pages",
       [](const std::string& f) {
         fs::copy_file(SeedFile(), f);
         // Opened for reading and writing together, because an output stream alone would empty the
         // file.
         std::fstream io(f, std::ios::in | std::ios::out | std::ios::binary);
         // The first b-tree page after the schema: its header becomes nonsense.
         io.seekp(4096);
         // Twelve bytes are enough to cover a b-tree page header, which takes 8 bytes on a leaf
         // page and 12 on an interior one. The schema before it stays readable, so the damage
         // shows only when the pages themselves are checked.
         io << std::string(12, '\xA5');
       }},
  };
  for (const Case& c : cases) {
    vistrel::test::TempDir dir;
    fs::create_directories(dir.file("data"));
    const std::string file = dir.file("data/data2.ADB");
    c.make(file);
    // Taken before the opening, to show afterwards that the file was kept whole under its new
    // name.
    const auto damagedSize = fs::file_size(file);
    Tdatamod data;
    const std::string note = OpenUserPaperDatabase(data, dir.file("data"), SeedFile());
    EXPECT_NE(note.find("The formats shipped with the program are used"), std::string::npos) << c.what << note;
    ASSERT_TRUE(fs::exists(file + ".damaged")) << c.what;
    EXPECT_EQ(fs::file_size(file + ".damaged"), damagedSize);
    // The replacement has to be usable, not just present: a shipped format is found in it.
    data.FindLayout("Standard", "Standard 90x50", "");
    EXPECT_EQ(data.dbf12->RecordCount(), 1) << c.what;
  }
}

TEST(PaperDatabase, AFileHeldByAnotherProgramIsNeitherSetAsideNorReplaced) {
  vistrel::test::TempDir dir;
  Tdatamod first;
  ASSERT_EQ(OpenUserPaperDatabase(first, dir.file("data"), SeedFile()), "");
  // A second connection in the same process plays the part of the other program.
  Tdatamod second;
  try {
    OpenUserPaperDatabase(second, dir.file("data"), SeedFile());
    FAIL();
  } catch (const EPaperFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("is in use by another program"), std::string::npos) << e.what();
  }
  // A locked file can't be read either, but it is not damaged; setting it aside would take the
  // database away from the program that is using it.
  EXPECT_FALSE(fs::exists(dir.file("data/data2.ADB.damaged")));
  first.FindLayout("Standard", "Standard 90x50", "");
  EXPECT_EQ(first.dbf12->RecordCount(), 1);
}

TEST(PaperDatabase, AReadOnlySeedGivesAWritableCopyAndAReadOnlyFileIsLeftAlone) {
  // Permission bits don't stop the superuser, so the read-only case could not arise.
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser writes read-only files";
  vistrel::test::TempDir dir;
  const std::string seed = dir.file("seed.ADB");
  fs::copy_file(SeedFile(), seed);
  // A file copy usually takes over the permission bits, so the user's database would be read-only
  // as well unless it is made writable. The bits are changed on a private copy, which leaves the
  // real seed untouched.
  fs::permissions(seed, fs::perms::owner_read);
  {
    Tdatamod data;
    EXPECT_EQ(OpenUserPaperDatabase(data, dir.file("data"), seed), "");
  }
  // Now the user's own file is the read-only one. It has to be reported as such and left in place,
  // not treated as damaged.
  fs::permissions(dir.file("data/data2.ADB"), fs::perms::owner_read);
  Tdatamod data;
  try {
    OpenUserPaperDatabase(data, dir.file("data"), seed);
    FAIL();
  } catch (const EPaperFormatError& e) {
    EXPECT_NE(std::string(e.what()).find("is read-only"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(dir.file("data/data2.ADB.damaged")));
}

TEST(PaperDatabase, WithoutASeedTheErrorSaysSo) {
  vistrel::test::TempDir dir;
  Tdatamod data;
  // The folder holds neither a user database nor a seed, so there is nothing to open or copy.
  EXPECT_THROW(OpenUserPaperDatabase(data, dir.file("data"), dir.file("none.ADB")), EPaperFormatError);
}

// Outside judges of the shipped database.
TEST(PaperSeed, TheSqliteToolReadsItAndItsIntegrityCheckPasses) {
  // Each quoted statement prints one line: "ok" from the integrity check, 1 because the comparison
  // with 100 is true, and 0 for the layouts that lack a name row. The read-only option keeps the
  // tool from changing the shipped file.
  const std::string out = run("sqlite3 -readonly '" + SeedFile() +
                              "' 'PRAGMA integrity_check;' 'SELECT count(*) > 100 FROM data2;' "
                              "'SELECT count(*) FROM data2 d WHERE NOT EXISTS (SELECT 1 FROM dataname n "
                              "WHERE n.VENDOR = d.VENDOR AND n.LOCNAME = d.LOCNAME);'");
  // The whole output is compared, so a warning or an exit mark from run fails the test too.
  EXPECT_EQ(out, "ok\n1\n0\n");
}

TEST(PaperSeed, EveryGlabelsBusinessCardTemplateHasItsRow) {
  const std::string out = run("python3 '" VISTREL_SOURCE_DIR "/tests/printing/paper/check_glabels_seed.py' '" + SeedFile() + "'");
  // The summary line proves that the script got as far as its result; without it, output with no
  // "MISMATCH" could also come from a script that never started.
  EXPECT_NE(out.find("business-card templates checked"), std::string::npos) << out;
  EXPECT_EQ(out.find("MISMATCH"), std::string::npos) << out;
  EXPECT_EQ(out.find("(exit"), std::string::npos) << out;
}

}  // namespace
}  // namespace vistrel::printing
