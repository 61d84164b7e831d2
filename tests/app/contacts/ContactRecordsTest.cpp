// test-label: contacts
// The contacts panel's rules without widgets: the record cursor, the prefix search (judged by the
// sqlite3 tool and python3's casefold), the bound shapes with the logo, delete all, the columns.
#include "app/contacts/ContactRecords.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/contacts/ContactsColumns.h"
#include "app/contacts/DataModule.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpGraphics.h"
#include "platform/rtl/Streams.h"
#include "docengine/resources/dtpResource.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "tests/editors/FrameFixture.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Tests the contact cursor, its table and the binding of contact fields to shapes, taking outside
// programs as judges where it can. TContactsTest opens a fresh database in a temporary folder,
// fills it through add() and moves or searches with the cursor. sqlite() closes the table, lets
// the command-line tool read the file and opens it again, so results must be on disk to be seen.
// TBindingTest needs no database: it feeds field values from a map to one binder and inspects the
// shapes on the page.
std::string run(const std::string& command) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  // The size only limits one read; longer lines arrive in pieces and are joined in out.
  char buffer[4096];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  return out;
}

// Inside single quotes the shell treats every character literally except the quote itself, so that
// one closes the string, adds an escaped quote and reopens it: a'b becomes 'a'\''b'.
std::string shellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Members are destroyed in reverse order, so the cursor goes before the data it refers to, and the
// folder is removed only after the database is gone.
struct TContactsTest : ::testing::Test {
  test::TempDir dir;
  TDataModule data;
  TContactCursor cursor{data};
  int32_t changes = 0;

  std::string folder() const { return dir.file("data"); }
  std::string file() const { return dir.file("data/data.ADB"); }
  void SetUp() override {
    ASSERT_EQ(data.OpenContacts(folder()), "");
    cursor.OnDataChange = [this] { ++changes; };
  }
  void add(const std::string& company, const std::string& name, const std::string& city = "") {
    std::vector<std::pair<std::string, db::TFieldValue>> row = {{"COMPANY", company}, {"NAME", name}};
    if (!city.empty()) row.emplace_back("CITY", city);
    data.dbf1->Insert(row);
  }
  std::vector<std::string> names() {
    std::vector<std::string> all;
    for (data.dbf1->First(); !data.dbf1->Eof(); data.dbf1->Next()) all.push_back(data.dbf1->AsString("NAME"));
    data.dbf1->First();
    return all;
  }
  // The sqlite3 tool's own answer; the table is closed around it so the tool can read the file.
  std::string sqlite(const std::string& sql) {
    data.Close();
    // The tool's error output is merged into the result, so a failure shows up in the comparison
    // instead of as an empty answer.
    const std::string out = run("sqlite3 " + shellQuote(file()) + " " + shellQuote(sql) + " 2>&1");
    EXPECT_EQ(data.OpenContacts(folder()), "");
    return out;
  }
};

// The companies hold a quote, the LIKE wildcards % and _, and letters beyond ASCII. Insertion
// order counts as well: a search for "1" by company finds two rows and stands on "100% Natural",
// which was added before "10 Downing".
const std::vector<std::pair<std::string, std::string>> kPeople = {
    {"O'Brien & Co", "Seán O'Brien"}, {"100% Natural", "Anna Kowalska"}, {"Under_score", "Jan Kowalski"},
    {"Łukasz i syn", "Łukasz Żak"},   {"Жанна ООО", "Жанна Петрова"},    {"MÜLLER GmbH", "Jürgen Müller"},
    {"Mueller AG", "Kowal Jan"},      {"Nowak", "lukasz nowak"},         {"10 Downing", "Ola Kowal"}};

TEST_F(TContactsTest, SearchIsALiteralPrefixThatFoldsBeyondAscii) {
  for (const auto& [company, name] : kPeople) add(company, name);
  // Folding changes case only: "mü" finds "MÜLLER GmbH" but not "Mueller AG", and "ł" by name
  // finds "Łukasz Żak" but not "lukasz nowak". An empty text matches all nine people.
  struct TCase {
    std::string text;
    bool byName;
    int32_t count;
    std::string first;  // NAME of the current record
  } cases[] = {
      {"o'b", false, 1, "Seán O'Brien"},  {"%", false, 0, ""},           {"_", false, 0, ""},
      {"100%", false, 1, "Anna Kowalska"}, {"Under_", false, 1, "Jan Kowalski"},
      {"Under%", false, 0, ""},           {"ł", false, 1, "Łukasz Żak"}, {"ł", true, 1, "Łukasz Żak"},
      {"ж", true, 1, "Жанна Петрова"},    {"MÜ", false, 1, "Jürgen Müller"}, {"mü", false, 1, "Jürgen Müller"},
      {"kowal", true, 1, "Kowal Jan"},    {"kowal", false, 0, ""},       {"1", false, 2, "Anna Kowalska"},
      {"\\", false, 0, ""},               {"", true, 9, "Seán O'Brien"},
  };
  for (const TCase& c : cases) {
    const int32_t before = changes;
    cursor.Search(c.text, c.byName);
    EXPECT_EQ(cursor.RecordCount(), c.count) << c.text;
    EXPECT_EQ(cursor.FieldText(6), c.first) << c.text;
    EXPECT_EQ(changes, before + 1) << "a search reports the record change";
  }
}

TEST_F(TContactsTest, SearchCountsMatchTheSqliteToolAndPythonsCasefold) {
  for (const auto& [company, name] : kPeople) add(company, name);
  // ASCII prefixes: the tool's own LIKE (which folds ASCII) must agree.
  for (const std::string prefix : {"k", "Kowal", "j", "10", "o"}) {
    cursor.Search(prefix, true);
    // The count is taken before sqlite() runs, because that call closes and reopens the table
    // under the cursor.
    const int32_t ours = cursor.RecordCount();
    EXPECT_EQ(rtl::Trim(sqlite("SELECT count(*) FROM data WHERE NAME LIKE '" + prefix + "%';")), std::to_string(ours))
        << prefix;
  }
  // Beyond ASCII python3's casefold decides.
  const std::string listFile = dir.file("names.txt");
  {
    // The stream lives in a block of its own so that it is flushed and closed before python3 reads
    // the file.
    std::ofstream out(listFile);
    for (const auto& p : kPeople) out << p.second << "\n";
  }
  // "żak" must give 0 on both sides, since "Łukasz Żak" has it only in the second word. The other
  // four prefixes each match one name.
  for (const std::string prefix : {"ŁUK", "żak", "жАН", "JÜR", "seán"}) {
    cursor.Search(prefix, true);
    const std::string script = "import sys; p=sys.argv[2].casefold(); print(sum(1 for l in open(sys.argv[1], "
                               "encoding='utf-8') if l.rstrip('\\n').casefold().startswith(p)))";
    // The search is on the whole field: NAME begins with the prefix.
    EXPECT_EQ(rtl::Trim(run("python3 -c " + shellQuote(script) + " " + shellQuote(listFile) + " " + shellQuote(prefix))),
              std::to_string(cursor.RecordCount()))
        << prefix;
  }
}

TEST_F(TContactsTest, TheNavigatorEditsAndTheFileStaysSoundForTheSqliteTool) {
  add("Alpha", "Anna");
  add("Beta", "Bob");
  cursor.First();
  cursor.Next();
  EXPECT_EQ(cursor.FieldText(1), "Beta");
  cursor.SetFieldText(2, "Kraków");
  EXPECT_TRUE(cursor.Editing());
  EXPECT_EQ(cursor.FieldText(2), "Kraków");
  cursor.Cancel();
  EXPECT_EQ(cursor.FieldText(2), "");
  cursor.SetFieldText(2, std::string(250, 'x'));
  EXPECT_EQ(cursor.FieldText(2).size(), 200u);
  cursor.Prior();  // a move posts the pending edit
  EXPECT_FALSE(cursor.Editing());
  EXPECT_EQ(cursor.FieldText(1), "Alpha");
  cursor.Insert();
  cursor.SetFieldText(1, "Gamma");
  cursor.SetFieldText(6, "Ćma Łoś");
  cursor.Post();
  EXPECT_EQ(cursor.RecordCount(), 3);
  cursor.First();
  cursor.Delete();
  EXPECT_EQ(cursor.RecordCount(), 2);
  cursor.Last();
  EXPECT_EQ(cursor.FieldText(6), "Ćma Łoś");
  // The tool's own rows equal ours.
  EXPECT_EQ(sqlite("PRAGMA integrity_check;"), "ok\n");
  // Bob's city was clipped from 250 to 200 characters. Gamma's was never set and is stored as
  // NULL, for which length() prints nothing; an empty string would print 0.
  EXPECT_EQ(sqlite("SELECT COMPANY, NAME, length(CITY) FROM data ORDER BY rowid;"),
            "Beta|Bob|200\nGamma|Ćma Łoś|\n");
  // An empty table: typing starts a record of its own.
  EXPECT_EQ(DeleteAllContacts(data), "");
  // The rows were deleted through data, not through the cursor, so the cursor has to be told
  // before it is used again.
  cursor.Reopened();
  EXPECT_EQ(cursor.RecordCount(), 0);
  EXPECT_EQ(sqlite("PRAGMA integrity_check;"), "ok\n");
  EXPECT_EQ(sqlite("SELECT count(*) FROM data;"), "0\n");
  cursor.SetFieldText(1, "Delta");
  EXPECT_TRUE(cursor.Inserting());
  cursor.Post();
  EXPECT_EQ(cursor.RecordCount(), 1);
}

TEST_F(TContactsTest, DeleteAllOnAFileDamagedMeanwhileSetsItAsideAndStartsAnEmptyOne) {
  {
    db::TTransaction t(data.datadane1);
    db::TStatement insert(data.datadane1, "INSERT INTO data (COMPANY, NAME) VALUES (?1, ?2)");
    // The filler alone comes to 400 * 600 = 240,000 bytes, so the file reaches well past offset 20
    // * 4096 = 81,920, where the overwriting below starts. One transaction covers all the inserts.
    for (int i = 0; i < 400; ++i) {
      insert.Bind(1, std::string_view(std::to_string(i) + std::string(600, 'x')));
      insert.Bind(2, std::string_view("Name " + std::to_string(i)));
      insert.Run();
      insert.Reset();
    }
    t.Commit();
  }
  // Pages in the middle of the file overwritten behind the connection's back, its cache let go.
  {
    // Opening for both reading and writing keeps the existing content; output mode alone would
    // truncate the file.
    std::fstream f(file(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(20 * 4096);
    const std::string garbage(40 * 4096, '\x5A');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  // Pages still held in the connection's cache could serve the deletion without the damage ever
  // being noticed, so they are released and must be read from disk.
  data.datadane1.Execute("PRAGMA shrink_memory");
  const std::string note = DeleteAllContacts(data);
  EXPECT_NE(note.find("data.ADB.damaged"), std::string::npos) << note;
  EXPECT_TRUE(fs::exists(file() + ".damaged"));
  ASSERT_TRUE(data.dbf1);
  EXPECT_EQ(data.dbf1->RecordCount(), 0);
  EXPECT_EQ(sqlite("PRAGMA integrity_check;"), "ok\n");
}

TEST_F(TContactsTest, ClippingKeepsWholeCharacters) {
  std::string polish;
  for (int i = 0; i < 150; ++i) polish += "ł";
  // The limit counts characters, not bytes. Each ł takes two bytes in UTF-8, so the input is 300
  // characters in 600 bytes, and the expected 300 + 100 = 400 bytes are 200 whole characters.
  EXPECT_EQ(ClipContactValue(polish + polish), polish + polish.substr(0, 100));
  EXPECT_EQ(ClipContactValue("short"), "short");
}

TEST(ContactsColumns, TwoColumnsByThePanelWidthRoundedHalfToEven) {
  // Each value is the one for width 522 plus d = (width - 522) / 2, rounded to the even neighbour
  // on a tie. Width 622 gives d = 50 and so 140 + 50 = 190. Rounding halves up would fail at 523,
  // where 140.5 would become 141.
  struct TCase {
    int32_t width;
    int32_t edit, edit15, labelLeft, rightLeft, navLeft, navWidth;
  } cases[] = {
      {522, 140, 107, 307, 377, 310, 204},
      {523, 140, 108, 308, 378, 310, 204},  // d = 0.5: 140.5 -> 140, 107.5 -> 108, 204.5 -> 204
      {525, 142, 108, 308, 378, 312, 206},  // d = 1.5: 141.5 -> 142, 108.5 -> 108
      {622, 190, 157, 357, 427, 360, 254},
  };
  for (const TCase& c : cases) {
    const TContactsColumns k = ContactsColumnsFor(c.width);
    EXPECT_EQ(k.EditWidth, c.edit) << c.width;
    EXPECT_EQ(k.Edit15Width, c.edit15) << c.width;
    EXPECT_EQ(k.LabelLeft, c.labelLeft) << c.width;
    EXPECT_EQ(k.RightEditLeft, c.rightLeft) << c.width;
    EXPECT_EQ(k.NavigatorLeft, c.navLeft) << c.width;
    EXPECT_EQ(k.NavigatorWidth, c.navWidth) << c.width;
  }
}

// Bound shapes on a page of their own document.
struct TBindingTest : ::testing::Test {
  test::TempDir dir;
  test::TFrameFixture f;
  TContactBinder binder;
  std::map<int32_t, std::string> fields;

  TBoundRefresh refresh() {
    // Looking up with count() first keeps fields[n] from adding entries to the map; a field that
    // is not there reads as empty.
    return binder.Refresh(f.doc, [this](int32_t n) { return fields.count(n) ? fields[n] : std::string(); }, 2);
  }
  // The number in the shape's name selects the field, and a tag of 1 marks the shape as bound. The
  // text "old" shows later whether a refresh touched it.
  TdtpPolygonText* text(const std::string& name, int32_t tag = 1) {
    auto* t = f.add<TdtpPolygonText>(name, 10, 10, 30, 8, false);
    t->SetTag(tag);
    t->SetText(u"old");
    return t;
  }
  std::string png(const std::string& name, int32_t w, int32_t h) {
    gr32::TBitmap32 bitmap;
    bitmap.SetSize(w, h);
    bitmap.Clear(0xFF2040C0);
    rtl::TFileStream out(dir.file(name), rtl::fmCreate);
    SaveBitmap32PngOrJpeg(bitmap, out);
    return dir.file(name);
  }
};

TEST_F(TBindingTest, BoundTextsShowTheirFieldsAndAnEmptyOneTwoBlanks) {
  TdtpPolygonText* company = text("sDBEdit1");
  TdtpPolygonText* city = text("sDBEdit2");
  TdtpPolygonText* untagged = text("sDBEdit6", 0);
  // No value is set for field 16 either, yet this shape keeps "old" where sDBEdit2 gets two
  // blanks. So the number is not taken as a bound field at all, despite the tag of 1.
  TdtpPolygonText* foreign = text("sDBEdit16");
  fields = {{1, "Łukasz i syn"}, {6, "Anna"}};
  // Undo steps from building the page are dropped first, so the count at the end reflects the
  // refresh alone.
  f.clearUndo();
  const TBoundRefresh r = refresh();
  EXPECT_EQ(company->GetText(), u"Łukasz i syn");
  EXPECT_EQ(city->GetText(), u"  ");
  EXPECT_EQ(untagged->GetText(), u"old");
  EXPECT_EQ(foreign->GetText(), u"old");
  EXPECT_EQ(r.HighlightEdit, 2);
  EXPECT_EQ(f.doc.GetUndoCount(), 0) << "contact data is no edit of the design";
}

TEST_F(TBindingTest, TheLogoKeepsItsBoxAndAMissingOrDamagedOneChangesNothing) {
  auto* logo = f.add<TdtpBitmapShape>("sDBEdit15", 12, 8, 20, 10, false);
  logo->SetTag(1);
  // The picture is 3 to 1 and the box 20 by 10, so a refresh that fitted the box to the picture
  // would change the width or height checked below.
  fields[15] = png("logo.png", 300, 100);
  TBoundRefresh r = refresh();
  EXPECT_EQ(r.LogoProblem, "");
  EXPECT_EQ(logo->GetDocRect().Left, 12);
  EXPECT_EQ(logo->GetDocRect().Top, 8);
  EXPECT_FLOAT_EQ(logo->GetDocWidth(), 20);
  EXPECT_FLOAT_EQ(logo->GetDocHeight(), 10);
  gr32::TColor32 pixel = 0;
  {
    TdtpResourceAccess access(*logo->GetImage());
    const gr32::TBitmap32* shown = logo->GetImage()->GetBitmap();
    ASSERT_TRUE(shown);
    pixel = shown->GetPixel(5, 5);
    // The picture's blue, give or take its scaling for the page.
    EXPECT_NEAR(static_cast<int>(pixel & 0xFF), 0xC0, 2);
  }
  // The same file again, and other records with it: decoded once.
  refresh();
  refresh();
  EXPECT_EQ(binder.Logos().Decodes(), 1);
  // Missing, damaged and too large files leave the picture as it was, and say why.
  std::vector<uint8_t> damaged = test::ReadFileBytes(fields[15]);
  // Half the file still begins like a PNG, so the loss shows only when it is decoded.
  damaged.resize(damaged.size() / 2);
  test::WriteFileBytes(dir.file("damaged.png"), damaged);
  {
    std::ofstream huge(dir.file("huge.png"), std::ios::binary);
    // Seeking past the end and writing one byte gives a file of MaxFileBytes + 2 bytes, just over
    // the limit, without producing that much data.
    huge.seekp(TLogoCache::MaxFileBytes + 1);
    huge.put('\0');
  }
  for (const std::string& bad : {dir.file("missing.png"), dir.file("damaged.png"), dir.file("huge.png"), std::string()}) {
    fields[15] = bad;
    r = refresh();
    // A contact without a logo is no problem to report.
    EXPECT_EQ(r.LogoProblem.empty(), bad.empty()) << bad;
    TdtpResourceAccess access(*logo->GetImage());
    ASSERT_TRUE(logo->GetImage()->GetBitmap()) << bad;
    EXPECT_EQ(logo->GetImage()->GetBitmap()->GetPixel(5, 5), pixel) << bad;
    EXPECT_FLOAT_EQ(logo->GetDocWidth(), 20);
  }
}

}  // namespace
}  // namespace vistrel::app
