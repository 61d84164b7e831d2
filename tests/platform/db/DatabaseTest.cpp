// test-label: paper
#include "platform/db/Database.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/db/Table.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel::db {
namespace {

using test::TempDir;

// These tests run the database layer on real files in a temporary directory: the LIKE matcher, a
// table's filter and cursor, transactions, statements, compaction and the errors of opening. The
// fixture gives each of its tests a new database with one empty table, which a TTable then fills
// and reads through the same connection. The matcher's test needs no database, and the two tests
// of opening make their own, since they depend on who holds the file and what is in it.
struct TDatabaseFixture : ::testing::Test {
  // Declared before the database, so it is destroyed after it and the directory outlives the open
  // file.
  TempDir dir;
  TDatabase base;
  void SetUp() override {
    base.Open(dir.file("t.db"), TOpenMode::omCreate);
    base.Execute("CREATE TABLE names (VENDOR TEXT, LOCNAME TEXT, N INTEGER)");
  }
  // N is left out, so a row starts without a value there.
  void add(TTable& t, const std::string& vendor, const std::string& locName = "x") {
    t.Insert({{"VENDOR", TFieldValue{vendor}}, {"LOCNAME", TFieldValue{locName}}});
  }
};

TEST(LikeMatch, WildcardsAndCaseBeyondAscii) {
  // "%" stands for any run of characters, even none, and "_" for exactly one: "a_c" takes "ABC"
  // but not "abbc". The literal "a\xFF" "b" is split because the hex escape would otherwise take
  // in the b.
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"%ódź%", "ŁÓDŹ Kaliska", true}, {"a_c", "ABC", true},   {"a_c", "abbc", false}, {"%", "", true},
      {"a%b%c", "axxbyyc", true},      {"a%b%c", "axxbyy", false}, {"zweckform", "ZWECKFORM", true},
      // Prefixes, which fold only the text's first characters.
      {"łuk%", "ŁUKASZ", true},        {"łuk%", "Łu", false},     {"жан%%", "Жанна", true},
      {"ab%", "a\xFF" "b", false},     {"\xFF%", "\xFFz", true},   {"x%", "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LikeMatch(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
  // After the escape character a "%" is an ordinary character, so "100!%" needs a real percent
  // sign. In "1!%%" the first is literal and the second is still a wildcard.
  EXPECT_TRUE(LikeMatch("100!%", "100%", U'!'));
  EXPECT_FALSE(LikeMatch("100!%", "1000", U'!'));
  EXPECT_TRUE(LikeMatch("1!%%", "1%23", U'!'));
  EXPECT_FALSE(LikeMatch("1!%%", "123", U'!'));
}

TEST_F(TDatabaseFixture, WholeValueLookUpsFoldCaseAndTakeEveryValueLiterally) {
  TTable t(base, "names");
  // A_B stands beside AxB so that an underscore taken as a wildcard would find two rows instead of
  // one.
  for (const char* v : {"Standard", "O'Brien", "100% Paper", "A_B", "AxB", "Zweckform", "Łódź", "Other"}) add(t, v);
  struct Case {
    const char* value;
    const char* found;  // nullptr: no row
  } cases[] = {{"standard", "Standard"}, {"O'Brien", "O'Brien"},   {"100% paper", "100% Paper"},
               {"A_B", "A_B"},           {"ZWECKFORM", "Zweckform"}, {"ŁÓDŹ", "Łódź"},
               {"%", nullptr},           {"' OR '1'='1", nullptr},   {"Stand", nullptr}};
  for (const Case& c : cases) {
    // The value must equal the whole field apart from case: "Stand" does not find "Standard", and
    // "%" or a quote is only text to compare.
    t.SetFilter({{"VENDOR", TFilterKind::fkEquals, c.value}});
    if (c.found) {
      ASSERT_EQ(t.RecordCount(), 1) << c.value;
      EXPECT_EQ(t.AsString("VENDOR"), c.found);
    } else {
      EXPECT_TRUE(t.IsEmpty()) << c.value;
    }
  }
  // "contains" adds the only wildcards of its own: typed ones keep their meaning.
  t.SetFilter({{"VENDOR", TFilterKind::fkContains, "ó"}});
  EXPECT_EQ(t.RecordCount(), 1);
  // The underscore matches any one character before a "b" of either case; in O'Brien that is the
  // apostrophe.
  t.SetFilter({{"VENDOR", TFilterKind::fkContains, "_B"}});
  EXPECT_EQ(t.RecordCount(), 3);  // A_B, AxB and O'Brien
}

TEST_F(TDatabaseFixture, CurrentRecordRecordNumbersAndEditing) {
  TTable t(base, "names");
  // Record numbers start at 1, so 0 means there is no current record, and a field then reads as
  // null.
  EXPECT_EQ(t.GetRecNo(), 0);
  EXPECT_TRUE(t.IsNullField("VENDOR"));
  add(t, "a");
  add(t, "b");
  add(t, "c");
  t.ClearFilter();
  EXPECT_EQ(t.RecordCount(), 3);
  EXPECT_EQ(t.GetRecNo(), 1);
  // Both the field name and the value are found regardless of case.
  ASSERT_TRUE(t.Locate("vendor", "C"));
  EXPECT_EQ(t.GetRecNo(), 3);
  t.Update({{"N", TFieldValue{int64_t{7}}}});
  EXPECT_EQ(t.AsInteger("N"), 7);
  EXPECT_EQ(t.GetRecNo(), 3);
  // Record 2 is "b"; once it is deleted, the walk below must give "ac".
  t.SetRecNo(2);
  t.Delete();
  EXPECT_EQ(t.RecordCount(), 2);
  std::string seen;
  for (t.First(); !t.Eof(); t.Next()) seen += t.AsString("VENDOR");
  EXPECT_EQ(seen, "ac");
  // The order ignores case: "B" comes between "a" and "c", where plain byte order would put it
  // first.
  t.SetIndexFieldNames("VENDOR");
  add(t, "B");
  seen.clear();
  for (t.First(); !t.Eof(); t.Next()) seen += t.AsString("VENDOR");
  EXPECT_EQ(seen, "aBc");
  EXPECT_THROW(t.AsString("NOPE"), EDatabaseError);
  EXPECT_THROW(t.SetFilter({{"NOPE", TFilterKind::fkEquals, "x"}}), EDatabaseError);
  EXPECT_THROW(TTable(base, "missing"), EDatabaseError);
}

TEST_F(TDatabaseFixture, TransactionsRollBackUnlessCommitted) {
  TTable t(base, "names");
  {
    // Leaving the block without Commit() undoes the insert.
    TTransaction tr(base);
    add(t, "gone");
  }
  // Read again, so that the check sees the database's rows and not what the table held from the
  // insert.
  t.Refresh();
  EXPECT_TRUE(t.IsEmpty());
  {
    TTransaction tr(base);
    add(t, "kept");
    tr.Commit();
  }
  t.Refresh();
  EXPECT_EQ(t.RecordCount(), 1);
  EXPECT_FALSE(base.InTransaction());
}

TEST_F(TDatabaseFixture, SchemaVersionIntegrityAndCompaction) {
  EXPECT_EQ(base.GetSchemaVersion(), 0);
  base.SetSchemaVersion(3);
  EXPECT_EQ(base.GetSchemaVersion(), 3);
  EXPECT_EQ(base.IntegrityCheck(), "ok");
  base.Execute("CREATE TABLE big (x TEXT)");
  {
    TTransaction tr(base);
    TStatement st(base, "INSERT INTO big VALUES (?1)");
    for (int i = 0; i < 200; ++i) {
      st.Bind(1, std::string(1000, 'x'));
      st.Run();
      // The one statement is run 200 times, and Reset() readies it for the next value.
      st.Reset();
    }
    tr.Commit();
  }
  base.Execute("DELETE FROM big");
  // Measured after the delete, so the drop in size is due to Compact() alone.
  const auto before = std::filesystem::file_size(dir.file("t.db"));
  base.Compact();
  EXPECT_LT(std::filesystem::file_size(dir.file("t.db")), before);
  EXPECT_EQ(base.TableColumns("names"), (std::vector<std::string>{"VENDOR", "LOCNAME", "N"}));
}

TEST(Database, AFileThatCannotBeHadNowIsNotCalledDamaged) {
  TempDir dir;
  const std::string file = dir.file("a.db");
  TDatabase first;
  first.Open(file, TOpenMode::omCreate, true);
  first.Execute("CREATE TABLE t (x)");
  TDatabase second;
  EXPECT_EQ(test::errorOf([&] { second.Open(file, TOpenMode::omReadWrite, true); }),
            "Database \"" + file + "\" is in use by another program");
  // The busy error has a type of its own, so a caller can tell it from damage. The same object
  // opens the file once the first has closed it.
  EXPECT_THROW(second.Open(file, TOpenMode::omReadWrite, true), EDatabaseBusy);
  first.Close();
  second.Open(file, TOpenMode::omReadWrite, true);
  EXPECT_TRUE(second.IsOpen());
}

TEST(Database, ForeignAndDamagedFilesGiveAClearError) {
  TempDir dir;
  TDatabase base;
  const std::string text = dir.file("text.ADB");
  // The temporary stream closes at the end of this statement, so the text is on disk before Open()
  // reads it.
  std::ofstream(text) << "this is no database at all, only some text that is long enough to have a header";
  try {
    base.Open(text, TOpenMode::omReadWrite);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(std::string(e.what()), "File \"" + text + "\" is not a database or is damaged");
  }
  EXPECT_FALSE(base.IsOpen());
  // omReadWrite does not create a file: a missing one is an error.
  EXPECT_THROW(base.Open(dir.file("missing.ADB"), TOpenMode::omReadWrite), EDatabaseError);
}

}  // namespace
}  // namespace vistrel::db
