// test-label: paper
#include "printing/paper/PaperInfo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/AppState.h"
#include "printing/paper/MainPaper.h"
#include "tests/printing/paper/PaperFixture.h"

namespace vistrel::printing {
namespace {

using test::TPaperFixture;

// Checks how a paper format travels inside a design and returns to a database that lacks it.
// writeDesign() stores a format and saves its record as elements under the root of the shared
// design, forget() deletes the rows, and reread() parses the design's text again and lets
// LoadPaperInfo insert what is missing. They are called in that order, since SavePaperInfo takes
// the current record of dbf12 and reread() needs a design already written. Other tests build their
// elements by hand to try boolean spellings, refused values and old encodings.
struct TPaperInfoFixture : TPaperFixture {
  std::unique_ptr<xml::TNativeXml> design = std::make_unique<xml::TNativeXml>("Document");
  xml::TXmlNode& node() { return *design->GetRoot(); }

  // Writes the current record of a format as a design would carry it.
  void writeDesign(const TPaperFormat& f, const std::vector<std::string>& nullFields = {}) {
    insert(f);
    // Makes the new row the current record, which both Update and SavePaperInfo work on.
    data.FindLayout(f.Vendor, f.LocName, f.Name);
    std::vector<std::pair<std::string, db::TFieldValue>> nulls;
    // An empty TFieldValue stands for null, so the named fields are cleared before the design is
    // written.
    for (const std::string& field : nullFields) nulls.push_back({field, db::TFieldValue{}});
    data.dbf12->Update(nulls);
    SavePaperInfo(node(), {true, f.Vendor, f.LocName}, *data.dbf12);
  }
  // Deletes the format's rows again, as when it was deleted locally.
  void forget(const TPaperFormat& f, bool rows) {
    data.FindLayout(f.Vendor, f.LocName, f.Name);
    // Each Delete removes the record that the lookup before it made current, so the pairs must
    // stay together.
    data.dbf12->Delete();
    if (!rows) return;
    data.FindNameRow(f.Vendor, f.LocName);
    data.dbname->Delete();
    data.FindVendorRow(f.Vendor);
    data.dbvend->Delete();
  }
  // A design read again from its text.
  TPaperInfoRead reread() {
    // Going through the text, not the nodes in memory, puts writing, parsing and encoding to the
    // test as well.
    xml::TNativeXml again;
    again.LoadFromString(design->SaveToString());
    return LoadPaperInfo(*again.GetRoot(), data);
  }
  int count(db::TTable& t) {
    // The lookups leave a table narrowed to their match, so the filter has to go before all rows
    // can be counted.
    t.ClearFilter();
    return t.RecordCount();
  }
};

TEST_F(TPaperInfoFixture, ElementsInOrderNullFieldsLeftOut) {
  TPaperFormat f = format("V", "F");
  // Four fields are set to null, and their elements must be absent from the list below, not
  // present and empty.
  writeDesign(f, {"COPYRIGHT", "VENDORID", "NUMACROSS", "NUMDOWN"});
  std::string names;
  for (int i = 0; i < node().NodeCount(); ++i) names += node().Nodes(i)->GetName() + " ";
  EXPECT_EQ(names,
            "ShowBleeds PaperVendor PaperModel VENDOR NAME LAYOUTGROU UNITS LANDSCAPE PAPER LOCNAME DOCH DOCW "
            "HEIGHT3 WIDTH4 BLEFT BTOP MLEFT MTOP GX GY CUT CUTTYPE1 CUTTYPE2 IDENTYFIKA ");
  EXPECT_EQ(node().ReadString("ShowBleeds"), "TAK");
  EXPECT_EQ(node().ReadString("LANDSCAPE"), "False");
  // 15 mm x 36000, written as a plain whole number.
  EXPECT_EQ(node().ReadString("MLEFT"), "540000");

  forget(f, false);
  const TPaperInfoRead read = reread();
  EXPECT_TRUE(read.Inserted);
  EXPECT_EQ(read.ShowBleeds, "TAK");
  EXPECT_EQ(read.PaperVendor, "V");
  EXPECT_EQ(read.Name, "L");
  data.FindLayout("V", "F", "L");
  ASSERT_EQ(data.dbf12->RecordCount(), 1);
  const TPaperFormat back = ReadPaperFormat(*data.dbf12);
  // The format was built with 2 across and 5 down, but both were cleared before saving; a missing
  // element is read back as 0, or as empty text.
  EXPECT_EQ(back.NumAcross, 0);
  EXPECT_EQ(back.NumDown, 0);
  EXPECT_EQ(back.Copyright, "");
  EXPECT_EQ(back.MLeft, f.MLeft);
  EXPECT_DOUBLE_EQ(back.DocW, 90);
  EXPECT_EQ(back.LayoutGroup, "Business Cards");
}

TEST_F(TPaperInfoFixture, AMissingFormatIsInsertedExactlyOnce) {
  const TPaperFormat f = format("Sigma", "Cards");
  writeDesign(f);
  // Counted while the format is still there, so these are the numbers each new insertion has to
  // restore.
  const int vendors = count(*data.dbvend), names = count(*data.dbname), layouts = count(*data.dbf12);
  forget(f, false);  // the layout only: its vendor and name rows stay
  EXPECT_TRUE(reread().Inserted);
  EXPECT_EQ(count(*data.dbf12), layouts);
  EXPECT_EQ(count(*data.dbvend), vendors);
  EXPECT_EQ(count(*data.dbname), names);
  // The layout now exists, so reading the same design again must add nothing.
  EXPECT_FALSE(reread().Inserted);
  EXPECT_EQ(count(*data.dbf12), layouts);
  forget(f, true);  // all three
  EXPECT_TRUE(reread().Inserted);
  EXPECT_EQ(count(*data.dbvend), vendors);
  EXPECT_EQ(count(*data.dbname), names);
  EXPECT_EQ(count(*data.dbf12), layouts);
  EXPECT_TRUE(data.dbf12->GetFilter().empty());  // left unnarrowed
}

TEST_F(TPaperInfoFixture, BothBooleanFormsAndMissingElements) {
  struct Case {
    const char* landscape;
    const char* cut;
    bool isLandscape, isCut;
  } cases[] = {{"True", "true", true, true}, {"False", "false", false, false}, {"true", "True", true, true}};
  int n = 0;
  for (const Case& c : cases) {
    xml::TNativeXml d("Document");
    xml::TXmlNode& r = *d.GetRoot();
    // A name of its own for each case; otherwise the second design would find the first one's
    // layout and insert nothing.
    const std::string name = "Layout " + std::to_string(n++);
    for (auto [k, v] : {std::pair{"VENDOR", "B"}, {"LOCNAME", "F"}, {"PAPER", "A4"}, {"DOCW", "90"}, {"DOCH", "50"}})
      r.WriteString(k, v);
    r.WriteString("NAME", name);
    r.WriteString("LANDSCAPE", c.landscape);
    r.WriteString("CUT", c.cut);
    ASSERT_TRUE(LoadPaperInfo(r, data).Inserted) << c.landscape;
    data.FindLayout("B", "F", name);
    EXPECT_EQ(data.dbf12->AsBoolean("LANDSCAPE"), c.isLandscape);
    EXPECT_EQ(data.dbf12->AsBoolean("CUT"), c.isCut);
  }
  // A design without paper elements is not an error: the bleed flag reads as NIE, the names are
  // empty and no row is added.
  xml::TNativeXml empty("Document");
  const TPaperInfoRead read = LoadPaperInfo(*empty.GetRoot(), data);
  EXPECT_EQ(read.ShowBleeds, "NIE");
  EXPECT_EQ(read.PaperVendor, "");
  EXPECT_FALSE(read.Inserted);
}

// One bad value at a time is written into an otherwise good format: no width, a gap of -1 mm, a
// million columns, a height that is no number, and a margin one EMU beyond -1000 mm.
TEST_F(TPaperInfoFixture, ValuesOutsideTheFormatRulesAreRefused) {
  struct Case {
    const char* element;
    const char* value;
  } cases[] = {{"DOCW", "0"}, {"GX", "-36000"}, {"NUMACROSS", "1000000"}, {"DOCH", "NAN"}, {"MLEFT", "-36000001"}};
  const int layouts = count(*data.dbf12);
  for (const Case& c : cases) {
    xml::TNativeXml d("Document");
    xml::TXmlNode& r = *d.GetRoot();
    for (auto [k, v] : {std::pair{"VENDOR", "Bad"}, {"NAME", "L"}, {"LOCNAME", "F"}, {"PAPER", "A4"},
                        {"DOCW", "90"}, {"DOCH", "50"}})
      r.WriteString(k, v);
    r.WriteString(c.element, c.value);
    const TPaperInfoRead read = LoadPaperInfo(r, data);
    EXPECT_FALSE(read.Inserted) << c.element;
    EXPECT_FALSE(read.Refused.empty()) << c.element;
    EXPECT_EQ(read.PaperVendor, "");  // the rest of the design reads on
  }
  EXPECT_EQ(count(*data.dbf12), layouts);
  // A refusal comes before any insertion, so not even the vendor row may remain.
  data.FindVendorRow("Bad");
  EXPECT_TRUE(data.dbvend->IsEmpty());
}

TEST_F(TPaperInfoFixture, NamesBeyondAsciiAreWrittenAsUtf8AndOldFilesReadAsWindows1252) {
  const TPaperFormat f = format("Łódź Papier", "Visitenkarten für Bürokräfte");
  writeDesign(f);
  const std::string file = dir.file("design.xml");
  // The temporary stream closes at the end of this statement, so the file is complete when xmllint
  // opens it. The tool must be installed for the next check to pass.
  std::ofstream(file, std::ios::binary) << design->SaveToString();
  EXPECT_EQ(std::system(("xmllint --noout '" + file + "' 2>/dev/null").c_str()), 0);
  forget(f, true);
  const TPaperInfoRead read = reread();
  EXPECT_TRUE(read.Inserted);
  EXPECT_EQ(read.PaperVendor, "Łódź Papier");
  // Searched in the opposite case, to show that lookups also ignore case for letters beyond ASCII.
  data.FindLayout("ŁÓDŹ PAPIER", "visitenkarten für bürokräfte", "L");
  EXPECT_EQ(data.dbf12->RecordCount(), 1);

  // A design of the old writer: single-byte texts in a file that says UTF-8.
  xml::TNativeXml old;
  // The byte FC is ü in Windows-1252 but not valid UTF-8 here, so the texts are converted although
  // the header names UTF-8. When editing, note that a hex escape swallows any hex digits that
  // follow it.
  old.LoadFromString(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><Document><PaperVendor>M\xfcller</PaperVendor>"
      "<VENDOR>M\xfcller</VENDOR><NAME>L</NAME><LOCNAME>Karten f\xfcr B\xfcros</LOCNAME><PAPER>A4</PAPER>"
      "<DOCW>90</DOCW><DOCH>50</DOCH></Document>");
  const TPaperInfoRead oldRead = LoadPaperInfo(*old.GetRoot(), data);
  EXPECT_TRUE(oldRead.Inserted);
  EXPECT_EQ(oldRead.PaperVendor, "Müller");
  data.FindLayout("MÜLLER", "Karten für Büros", "L");
  EXPECT_EQ(data.dbf12->RecordCount(), 1);
  // Byte 80 is the euro sign in Windows-1252. Text that is already valid UTF-8, as in the next
  // check, must pass unchanged and not be converted twice.
  EXPECT_EQ(DesignText("B\xfcro \x80 5"), "Büro € 5");
  EXPECT_EQ(DesignText("Büro"), "Büro");
}

TEST_F(TPaperInfoFixture, TheSuspendedMainWindowWritesNothing) {
  app::TAppState state;
  TfrmMainPaper paper(state, data);
  // With this tag set the save handler returns without adding elements; the same call writes them
  // once the tag is 0.
  state.MainTag = app::MainSuspendedTag;
  paper.DocumentSaveAdditionalInfo(&node());
  EXPECT_EQ(node().NodeCount(), 0);
  state.MainTag = 0;
  paper.DocumentSaveAdditionalInfo(&node());
  // The full set is 28: three leading elements and 25 record fields.
  EXPECT_EQ(node().NodeCount(), 28 - 2);  // the unnarrowed first record: VENDORID and IDENTYFIKA are null
}

}  // namespace
}  // namespace vistrel::printing
