// test-label: shell
#include "app/contacts/DataModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/rtl/SysUtils.h"
#include "tests/printing/paper/PaperFixture.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;
using db::TFieldValue;

// Checks how TDataModule creates, repairs and updates its SQLite files, with a new temporary
// folder for each fixture. The contacts tests first put data/data.ADB into some state (narrow,
// random bytes, held open, short of fields), then open it and read the outcome through dbf1 and
// datadane1. The update tests call openPaper first, since the merge writes into the tables of
// data.Paper; writePackage then lays down data/update.ADB and MergeUpdatePackage consumes it. They
// compare the returned TUpdateMerge, the tables and the files left on disk. The last test runs
// CopyRecordFields alone on two small tables.
TFieldValue text(const std::string& s) { return TFieldValue{s}; }

// SQLite raises this number whenever the schema changes, so equal values before and after a
// reopening show that no table was rebuilt in between.
int64_t schemaVersion(db::TDatabase& base) {
  db::TStatement st(base, "PRAGMA schema_version");
  st.Step();
  return st.ColumnInt(0);
}

// A contacts file as the first versions made it: every text field 100 characters, plus a column
// some other version added.
void writeNarrowContacts(const std::string& file, const std::vector<std::map<std::string, std::string>>& rows) {
  db::TDatabase base;
  base.Open(file, db::TOpenMode::omCreate);
  std::string sql = "CREATE TABLE data (";
  for (const std::string& f : ContactFields) {
    const bool wide = std::find(WidenedContactFields.begin(), WidenedContactFields.end(), f) != WidenedContactFields.end();
    // Every piece ends in a comma, because the EXTRA column added after the loop closes the list.
    sql += f + (wide ? " NVARCHAR(100), " : f == "IDENTYFIKA" ? " FLOAT, " : " TEXT, ");
  }
  base.Execute(sql + "EXTRA)");
  for (const auto& row : rows) {
    std::string names, marks;
    std::vector<std::string> values;
    // Names, marks and values grow together in the map's key order, so the nth mark belongs to the
    // nth name: CITY, COMPANY and EXTRA give "?, ?, ?". A row needs at least one field, since
    // SQLite rejects empty brackets.
    for (const auto& [k, v] : row) {
      names += (names.empty() ? "" : ", ") + k;
      marks += marks.empty() ? "?" : ", ?";
      values.push_back(v);
    }
    db::TStatement st(base, "INSERT INTO data (" + names + ") VALUES (" + marks + ")");
    // SQLite numbers its parameters from 1, hence i + 1. The views point into values, which is
    // declared before the statement and so outlives it.
    for (size_t i = 0; i < values.size(); ++i) st.Bind(static_cast<int>(i + 1), std::string_view(values[i]));
    st.Run();
  }
}

// The members are destroyed in reverse order, so data goes before dir. Keep dir declared first, or
// the folder object would go while the data module still exists.
struct TDataModuleFixture : ::testing::Test {
  vistrel::test::TempDir dir;
  TDataModule data;
  std::string folder() const { return dir.file("data"); }
  std::string contactsFile() const { return dir.file("data/data.ADB"); }
  std::string packageFile() const { return dir.file("data/update.ADB"); }
  // Tests write their own files here before the data module is asked to open anything, so the
  // folder has to exist already.
  void SetUp() override { fs::create_directories(folder()); }

  // An update package of one vendor: its "datavend", "dataname", "update" rows and the given
  // layouts (the fields given, the rest empty).
  void writePackage(const std::string& vendor, const std::vector<std::map<std::string, TFieldValue>>& layouts) {
    // A test may write several packages in turn, and CREATE TABLE would fail on a file that still
    // held the tables of the last one.
    fs::remove(packageFile());
    db::TDatabase base;
    base.Open(packageFile(), db::TOpenMode::omCreate);
    std::string fields;
    // Every layout field is TEXT here, so numbers arrive as strings such as "85.5" and the merge
    // has to convert them to the kinds of the target table.
    for (const std::string& f : printing::PaperFields) fields += (fields.empty() ? "" : ", ") + f + " TEXT";
    base.Execute("CREATE TABLE data2 (" + fields + "); CREATE TABLE dataname (LOCNAME TEXT, VENDOR TEXT);"
                 " CREATE TABLE datavend (VENDOR TEXT); CREATE TABLE \"update\" (Vendor VARCHAR(254))");
    db::TTable vend(base, "datavend"), name(base, "dataname"), data2(base, "data2"), update(base, "update");
    vend.Insert({{"VENDOR", text(vendor)}});
    update.Insert({{"Vendor", text(vendor)}});
    for (const auto& layout : layouts) {
      // The vendor is added here for all layouts alike, so the maps passed in should leave VENDOR
      // out.
      std::vector<std::pair<std::string, TFieldValue>> row(layout.begin(), layout.end());
      row.emplace_back("VENDOR", text(vendor));
      data2.Insert(row);
    }
    // "Card" has to match the LOCNAME that layout() writes, as layoutsOf and the FindLayout calls
    // look for that name.
    name.Insert({{"LOCNAME", text("Card")}, {"VENDOR", text(vendor)}});
  }
  // A fatal assertion in a helper leaves only the helper: the calling test runs on, with the
  // failure recorded.
  void openPaper() { ASSERT_EQ(data.OpenPaper(folder(), printing::test::SeedFile()), ""); }
  // Counts by narrowing dbf12 to the vendor. The empty last argument matches layouts of any NAME,
  // and the filter is cleared afterwards so that later counts see the whole table again.
  int32_t layoutsOf(const std::string& vendor) {
    data.Paper.FindLayout(vendor, "Card", "");
    const int32_t n = data.Paper.dbf12->RecordCount();
    data.Paper.dbf12->ClearFilter();
    return n;
  }
};

// Builds one layout row with all values as text. docW is a string so that a test can pass
// something that is no number, such as "ninety".
std::map<std::string, TFieldValue> layout(const std::string& name, const std::string& docW) {
  return {{"LOCNAME", text("Card")}, {"NAME", text(name)}, {"PAPER", text("A4")}, {"DOCW", text(docW)},
          {"DOCH", text("50")},      {"CUT", text("True")}, {"NUMACROSS", text("2")}};
}

TEST_F(TDataModuleFixture, FirstStartMakesTheContactsTableWithItsFieldsInOrder) {
  EXPECT_EQ(data.Open(folder(), printing::test::SeedFile()), std::vector<std::string>{});
  ASSERT_TRUE(data.dbf1);
  EXPECT_EQ(data.dbf1->GetFieldNames(), ContactFields);
  EXPECT_TRUE(data.dbf1->IsEmpty());
  // The loop below walks this same list, so a field dropped from it would go unnoticed without the
  // fixed count.
  EXPECT_EQ(WidenedContactFields.size(), 21u);
  for (const std::string& f : WidenedContactFields) EXPECT_EQ(ContactFieldSizeOf(data.datadane1, f), 200) << f;
  // MEMO1 is outside the widened list and reports 0 instead of 200.
  EXPECT_EQ(ContactFieldSizeOf(data.datadane1, "MEMO1"), 0);
  EXPECT_TRUE(data.Paper.IsOpen());
  // The same file again: nothing to say, nothing changed.
  data.Close();
  EXPECT_EQ(data.Open(folder(), printing::test::SeedFile()), std::vector<std::string>{});
}

TEST_F(TDataModuleFixture, TheWideningKeepsEveryRowAndHappensOnce) {
  // SQLite does not enforce the 100 of NVARCHAR(100), so a narrow table can already hold 150
  // characters, and the widening must carry them over uncut.
  const std::string longCity(150, 'x');
  // The rows hold what a careless copy would spoil: an apostrophe, letters beyond ASCII, a line
  // break, an over-long value and the unknown EXTRA column.
  writeNarrowContacts(contactsFile(), {{{"COMPANY", "O'Neil & Sons"}, {"CITY", "Łódź"}, {"EXTRA", "kept"}},
                                       {{"NAME", "Zoë"}, {"CITY", longCity}, {"MEMO1", "line 1\r\nline 2"}},
                                       {{"COMPANY", "Third"}, {"IDENTYFIKA", "7"}}});
  {
    // The inner block closes this connection before the data module opens the same file.
    db::TDatabase base;
    base.Open(contactsFile(), db::TOpenMode::omReadWrite);
    base.Execute("DELETE FROM data WHERE COMPANY = 'Third'");  // a gap in the rowids
    base.Execute("INSERT INTO data (COMPANY) VALUES ('Fourth')");
  }
  ASSERT_EQ(data.OpenContacts(folder()), "");
  for (const std::string& f : WidenedContactFields) EXPECT_EQ(ContactFieldSizeOf(data.datadane1, f), 200) << f;
  db::TTable& t = *data.dbf1;
  // Three rows went in, "Third" was deleted and "Fourth" added, so three remain. The reads below
  // also fix their order.
  ASSERT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.AsString("COMPANY"), "O'Neil & Sons");
  EXPECT_EQ(t.AsString("CITY"), "Łódź");
  EXPECT_EQ(t.AsString("EXTRA"), "kept");
  t.Next();
  EXPECT_EQ(t.AsString("NAME"), "Zoë");
  EXPECT_EQ(t.AsString("CITY"), longCity);
  EXPECT_EQ(t.AsString("MEMO1"), "line 1\r\nline 2");
  t.Next();
  EXPECT_EQ(t.AsString("COMPANY"), "Fourth");
  EXPECT_EQ(data.datadane1.IntegrityCheck(), "ok");

  // Taken after the widening, so a second restructuring on reopening would show as a higher
  // number.
  const int64_t version = schemaVersion(data.datadane1);
  data.Close();
  ASSERT_EQ(data.OpenContacts(folder()), "");
  EXPECT_EQ(schemaVersion(data.datadane1), version);  // not restructured again
  EXPECT_EQ(data.dbf1->RecordCount(), 3);
}

TEST_F(TDataModuleFixture, ADamagedContactsFileIsKeptAsideAndAnEmptyOneUsed) {
  // Held on to because the file set aside is compared with it byte by byte, the second time after
  // another damaged file has come along.
  const std::vector<uint8_t> garbage = vistrel::test::RandomBytes(3000, 7);
  vistrel::test::WriteFileBytes(contactsFile(), garbage);
  // Damage is reported in the returned text and not as an exception, and the module ends up open
  // on a new table.
  const std::string note = data.OpenContacts(folder());
  EXPECT_NE(note.find("could not be read"), std::string::npos) << note;
  EXPECT_EQ(vistrel::test::ReadFileBytes(contactsFile() + ".damaged"), garbage);
  ASSERT_TRUE(data.dbf1);
  EXPECT_TRUE(data.dbf1->IsEmpty());
  // Shows that the replacement table accepts records and is not just readable.
  data.dbf1->Insert({{"COMPANY", text("New")}});

  // A second damaged file takes the next name; the first stays.
  data.Close();
  vistrel::test::WriteFileBytes(contactsFile(), vistrel::test::RandomBytes(1000, 8));
  EXPECT_NE(data.OpenContacts(folder()), "");
  EXPECT_TRUE(fs::exists(contactsFile() + ".damaged2"));
  EXPECT_EQ(vistrel::test::ReadFileBytes(contactsFile() + ".damaged"), garbage);
}

TEST_F(TDataModuleFixture, AContactsFileHeldByAnotherProgramIsLeftAlone) {
  ASSERT_EQ(data.OpenContacts(folder()), "");
  data.dbf1->Insert({{"COMPANY", text("Mine")}});
  TDataModule second;
  try {
    // A file in use is told apart from a damaged one: this must throw, not return a note. The
    // first module still holds the file at this point.
    second.OpenContacts(folder());
    FAIL() << "opened twice";
  } catch (const EDataModuleError& e) {
    EXPECT_NE(std::string(e.what()).find("The contacts database cannot be opened: "), std::string::npos);
  }
  // Setting the file aside here would pull it from under the module using it.
  EXPECT_FALSE(fs::exists(contactsFile() + ".damaged"));
  data.Close();
  ASSERT_EQ(second.OpenContacts(folder()), "");
  EXPECT_EQ(second.dbf1->AsString("COMPANY"), "Mine");
}

TEST_F(TDataModuleFixture, AnOlderTableGetsTheFieldsItLacks) {
  {
    db::TDatabase base;
    base.Open(contactsFile(), db::TOpenMode::omCreate);
    // Only two of the contact fields exist, both already 200 wide, so this opening has to add
    // columns rather than widen them.
    base.Execute("CREATE TABLE data (COMPANY NCHAR(200), NAME NVARCHAR(200)); INSERT INTO data VALUES ('A', 'B')");
  }
  ASSERT_EQ(data.OpenContacts(folder()), "");
  EXPECT_EQ(data.dbf1->GetFieldNames().size(), ContactFields.size());
  EXPECT_EQ(data.dbf1->AsString("NAME"), "B");
  // INFO9 was missing from the table and comes in at the full width at once.
  EXPECT_EQ(ContactFieldSizeOf(data.datadane1, "INFO9"), 200);
}

TEST_F(TDataModuleFixture, TheUpdateIsMergedOnceAndItsPackageDeleted) {
  openPaper();
  // The seed file may bring layouts of its own, so the tests compare differences and not absolute
  // counts.
  const int32_t layouts = data.Paper.dbf12->RecordCount();
  writePackage("Vistrel Test Cards", {layout("2 x 5", "90"), layout("2 x 4", "85.5")});
  TUpdateMerge merge = data.MergeUpdatePackage(folder());
  EXPECT_TRUE(merge.Found);
  EXPECT_TRUE(merge.Merged);
  EXPECT_TRUE(merge.Errors.empty());
  EXPECT_EQ(merge.Note, "");
  EXPECT_FALSE(fs::exists(packageFile()));
  EXPECT_EQ(data.Paper.dbf12->RecordCount(), layouts + 2);
  // The vendor and the name are given in another letter case than the package used, and the layout
  // must still be found.
  data.Paper.FindLayout("vistrel test cards", "card", "2 x 4");
  ASSERT_EQ(data.Paper.dbf12->RecordCount(), 1);
  const printing::TPaperFormat f = printing::ReadPaperFormat(*data.Paper.dbf12);
  // 85.5 has an exact binary form, so comparing doubles for equality is sound here.
  EXPECT_EQ(f.DocW, 85.5);
  EXPECT_TRUE(f.Cut);
  EXPECT_EQ(data.Paper.dbf12->FieldValue("NUMACROSS"), TFieldValue{int64_t{2}});  // an INTEGER field
  data.Paper.FindNameRow("Vistrel Test Cards", "Card");
  EXPECT_EQ(data.Paper.dbname->RecordCount(), 1);
  data.Paper.FindVendorRow("Vistrel Test Cards");
  EXPECT_EQ(data.Paper.dbvend->RecordCount(), 1);

  // The same package again, in a later session: not merged, but deleted.
  data.Close();
  openPaper();
  writePackage("Vistrel Test Cards", {layout("2 x 5", "90"), layout("2 x 4", "85.5")});
  // The vendor now stands in the "update" table, which blocks the merge: the count below stays at
  // 2 instead of doubling to 4.
  merge = data.MergeUpdatePackage(folder());
  EXPECT_TRUE(merge.Found);
  EXPECT_FALSE(merge.Merged);
  EXPECT_FALSE(fs::exists(packageFile()));
  EXPECT_EQ(layoutsOf("Vistrel Test Cards"), 2);

  EXPECT_FALSE(data.MergeUpdatePackage(folder()).Found);
}

TEST_F(TDataModuleFixture, AVendorIsMatchedAsAWholeValue) {
  openPaper();
  // Each pair tests a way of matching too much or too little. "O'Brien" is only the start of a
  // merged name, "%" and "Acm_" would match "Acme" as LIKE patterns, and the quoted OR would be
  // true if pasted into SQL. "łódź" needs case folding beyond ASCII.
  struct Case {
    const char* merged;  // already in "update"
    const char* package;
    bool mergedAgain;
  } cases[] = {
      {"O'Brien Cards", "O'Brien Cards", false},
      {"O'Brien Cards", "o'brien cards", false},
      {"O'Brien Cards", "O'Brien", true},
      {"Acme", "x' OR '1'='1", true},
      {"Acme", "%", true},
      {"Acme", "Acm_", true},
      {"ŁÓDŹ", "łódź", false},
  };
  for (const Case& c : cases) {
    data.Paper.dbupdate->Insert({{"Vendor", text(c.merged)}});
    writePackage(c.package, {layout("1", "90")});
    const TUpdateMerge merge = data.MergeUpdatePackage(folder());
    EXPECT_EQ(merge.Merged, c.mergedAgain) << c.package;
    EXPECT_FALSE(fs::exists(packageFile())) << c.package;
    // Each case starts from an "update" table holding only its own vendor.
    db::TStatement clear(data.Paper.dbase1, "DELETE FROM \"update\"");
    clear.Run();
    // The rows were deleted by a separate statement and not through dbupdate, so the table object
    // has to reread them.
    data.Paper.dbupdate->Refresh();
  }
}

TEST_F(TDataModuleFixture, ARecordThatCannotBeCopiedIsLeftOutAndThePackageKept) {
  openPaper();
  const int32_t layouts = data.Paper.dbf12->RecordCount();
  // The bad record stands between two good ones, so "good 2" arrives only if the merge carries on
  // after a failure.
  writePackage("Broken Cards", {layout("good 1", "90"), layout("bad", "ninety"), layout("good 2", "85")});
  const TUpdateMerge merge = data.MergeUpdatePackage(folder());
  // Merged is true even with a failed record; Errors and PackageKept tell the rest.
  EXPECT_TRUE(merge.Merged);
  EXPECT_EQ(merge.Errors, std::vector<std::string>{"Could not copy record from updbf12 to dbf12."});
  EXPECT_TRUE(merge.PackageKept);
  EXPECT_TRUE(fs::exists(packageFile()));
  EXPECT_NE(merge.Note.find("was kept"), std::string::npos);
  EXPECT_EQ(data.Paper.dbf12->RecordCount(), layouts + 2);
  data.Paper.FindLayout("Broken Cards", "Card", "bad");
  EXPECT_TRUE(data.Paper.dbf12->IsEmpty());  // never posted half-filled
  data.Paper.FindLayout("Broken Cards", "Card", "good 2");
  EXPECT_EQ(data.Paper.dbf12->RecordCount(), 1);

  // The window hears the error once however many records failed.
  data.Close();
  // With this file gone the vendor no longer counts as merged. Otherwise the next package would be
  // skipped and no copy error could arise.
  fs::remove(dir.file("data/data2.ADB"));
  // "?" is no number at all, while "1e999" looks like one but is beyond the range of a double.
  writePackage("Broken Cards", {layout("bad 1", "?"), layout("bad 2", "1e999")});
  const std::vector<std::string> messages = data.Open(folder(), printing::test::SeedFile());
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Could not copy record from updbf12 to dbf12.");
  EXPECT_TRUE(fs::exists(packageFile()));
}

TEST_F(TDataModuleFixture, AnUnreadablePackageIsSetAsideAndNothingMerged) {
  openPaper();
  const int32_t layouts = data.Paper.dbf12->RecordCount();
  // This package is a sound database; the empty vendor name alone makes it count as unreadable.
  const auto emptyVendor = [&] {
    writePackage("", {layout("1", "90")});
  };
  const auto noTables = [&] {
    db::TDatabase base;
    base.Open(packageFile(), db::TOpenMode::omCreate);
    base.Execute("CREATE TABLE datavend (VENDOR TEXT)");
  };
  const auto garbage = [&] { vistrel::test::WriteFileBytes(packageFile(), vistrel::test::RandomBytes(4096, 3)); };
  const auto truncated = [&] {
    writePackage("Cut", {layout("1", "90"), layout("2", "90")});
    std::vector<uint8_t> bytes = vistrel::test::ReadFileBytes(packageFile());
    // The first half keeps the SQLite header, so the file still looks like a database while its
    // later pages are gone.
    bytes.resize(bytes.size() / 2);
    vistrel::test::WriteFileBytes(packageFile(), bytes);
  };
  const std::vector<std::function<void()>> makers = {emptyVendor, noTables, garbage, truncated};
  for (size_t i = 0; i < makers.size(); ++i) {
    // Clears the result of the previous case, so that the check for ".damaged" below speaks for
    // this one.
    fs::remove(packageFile() + ".damaged");
    makers[i]();
    const TUpdateMerge merge = data.MergeUpdatePackage(folder());
    EXPECT_TRUE(merge.Found) << i;
    EXPECT_FALSE(merge.Merged) << i;
    EXPECT_NE(merge.Note.find("could not be read"), std::string::npos) << i << merge.Note;
    EXPECT_FALSE(fs::exists(packageFile())) << i;
    EXPECT_TRUE(fs::exists(packageFile() + ".damaged")) << i;
    EXPECT_EQ(data.Paper.dbf12->RecordCount(), layouts) << i;
  }
}

TEST(CopyRecordFields, ConvertsToTheTargetsKindsAndFailsWhole) {
  vistrel::test::TempDir dir;
  db::TDatabase base;
  base.Open(dir.file("t.db"), db::TOpenMode::omCreate);
  // The src columns have no type, so SQLite stores each value as it is given. The dst names differ
  // in letter case, and both tables have a column the other lacks.
  base.Execute("CREATE TABLE src (A, B, C, D, E, ONLYHERE); CREATE TABLE dst (a INTEGER, b REAL, c TEXT, d BOOLEAN, e, f)");
  db::TTable src(base, "src"), dst(base, "dst");
  // The target column decides the result: " 12 " becomes the integer 12 in an INTEGER field, "1.5"
  // stays a real there, an empty string becomes an empty value, and "True" becomes 1 in a BOOLEAN
  // field. A TEXT field leaves 2.5 a number.
  struct Case {
    TFieldValue value;
    const char* field;
    TFieldValue expected;
  } cases[] = {
      {text(" 12 "), "A", TFieldValue{int64_t{12}}}, {text("1.5"), "A", TFieldValue{1.5}},
      {text(""), "A", TFieldValue{}},                {text("True"), "D", TFieldValue{int64_t{1}}},
      {text("false"), "D", TFieldValue{int64_t{0}}}, {text("3"), "B", TFieldValue{3.0}},
      {TFieldValue{2.5}, "C", TFieldValue{2.5}},     {text("x'y"), "C", text("x'y")},
      {text("any"), "E", text("any")},
  };
  for (const Case& c : cases) {
    src.Insert({{c.field, c.value}});
    const auto record = CopyRecordFields(src, "src1", dst, "dst1");
    ASSERT_EQ(record.size(), 5u);  // f is not in the source, ONLYHERE not in the target
    for (const auto& [name, value] : record) {
      // Only the column under test was filled, so the other four are not compared.
      if (rtl::SameText(name, c.field)) {
        EXPECT_EQ(value, c.expected) << c.field;
      }
    }
    // Leaves src empty, so the next case has just its own record to copy.
    src.Delete();
  }
  // "nan" and "inf" are in the list because common number parsers accept them, yet they must fail
  // here like plain words.
  for (const char* bad : {"abc", "1,5x", "nan", "inf", "1e999"}) {
    src.Insert({{"B", text(bad)}});
    try {
      CopyRecordFields(src, "src1", dst, "dst1");
      // ADD_FAILURE does not return as FAIL would, so the record is still deleted and the
      // remaining values are tried.
      ADD_FAILURE() << bad;
    } catch (const EDataModuleError& e) {
      EXPECT_STREQ(e.what(), "Could not copy record from src1 to dst1.");
    }
    src.Delete();
  }
}

}  // namespace
}  // namespace vistrel::app
