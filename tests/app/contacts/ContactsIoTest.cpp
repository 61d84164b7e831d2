// test-label: contactsio
// The contacts' readers and writers against hostile and real files: bounds on all the text a
// file can give, notes of everything changed or left out, cut values and refused rows in the
// summary, exports that read back, formula-safe CSV, and files other programs wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/contacts/ContactsExchange.h"
#include "platform/sheets/Ods.h"
#include "platform/sheets/TextTable.h"
#include "platform/sheets/VCard.h"
#include "platform/sheets/Xlsx.h"
#include "platform/sheets/XmlTable.h"
#include "platform/sheets/ZipArchive.h"
#include "tests/app/contacts/ExchangeFixture.h"

namespace vistrel::app::test {
namespace {

namespace fs = std::filesystem;
using sheets::TSheet;
using sheets::TSheetLimits;
using Rows = std::vector<sheets::TSheetRow>;

void writeText(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readText(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

template <class F>
std::string messageOf(F f) {
  try {
    f();
  } catch (const EVistrelError& e) {
    return e.what();
  }
  return {};
}

std::string fixture(const std::string& name) { return std::string(VISTREL_TEST_DATA_DIR) + "/contacts/" + name; }

std::vector<std::string> noteTexts(const std::vector<TImportNote>& notes) {
  std::vector<std::string> texts;
  for (const TImportNote& n : notes)
    texts.push_back(std::to_string(n.FileRow) + "|" + n.Where + "|" + n.Text);
  return texts;
}

bool hasNote(const std::vector<TImportNote>& notes, const std::string& part) {
  for (const std::string& t : noteTexts(notes))
    if (t.find(part) != std::string::npos) return true;
  return false;
}

std::string xlsxOf(const std::string& sheetData, const std::string& shared) {
  sheets::TZipWriter zip;
  zip.Add("xl/workbook.xml", "<workbook><sheets><sheet name=\"s\"/></sheets></workbook>");
  zip.Add("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>");
  zip.Add("xl/sharedStrings.xml", "<sst>" + shared + "</sst>");
  return zip.Finish();
}

std::string odsOf(const std::string& rows) {
  sheets::TZipWriter zip;
  zip.Add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", true);
  zip.Add("content.xml",
          "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
          "<office:spreadsheet><table:table>" + rows + "</table:table></office:spreadsheet></office:body>"
          "</office:document-content>");
  return zip.Finish();
}

// A few kilobytes that stand for gigabytes of text: a shared text in every cell, a long cell
// repeated across its row and down the rows. Each is refused by the bound on all the text.
TEST(ContactsIoBounds, AFileCannotGiveMoreTextThanTheBoundHoweverItRepeats) {
  TSheetLimits limits;
  limits.MaxTextBytes = size_t{16} << 20;
  std::string cells;
  for (int r = 1; r <= 40; ++r) {
    cells += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 26; ++c) cells += "<c t=\"s\"><v>0</v></c>";
    cells += "</row>";
  }
  const std::string shared = xlsxOf(cells, "<si><t>" + std::string(size_t{1} << 19, 'x') + "</t></si>");
  EXPECT_LT(shared.size(), 16000u);
  EXPECT_EQ(messageOf([&] { sheets::ReadXlsx(shared, limits); }), "The file holds more than 16777216 bytes of text");
  const std::string across = odsOf("<table:table-row><table:table-cell table:number-columns-repeated=\"1000\"><text:p>" +
                                   std::string(size_t{1} << 20, 'y') + "</text:p></table:table-cell></table:table-row>");
  EXPECT_LT(across.size(), 4000u);
  EXPECT_EQ(messageOf([&] { sheets::ReadOds(across, limits); }), "The file holds more than 16777216 bytes of text");
  const std::string down = odsOf("<table:table-row table:number-rows-repeated=\"5000\"><table:table-cell><text:p>" +
                                 std::string(size_t{1} << 14, 'z') + "</text:p></table:table-cell></table:table-row>");
  EXPECT_EQ(messageOf([&] { sheets::ReadOds(down, limits); }), "The file holds more than 16777216 bytes of text");
  // Within the bound the repeats are all there.
  const TSheet few = sheets::ReadOds(odsOf("<table:table-row table:number-rows-repeated=\"3\"><table:table-cell "
                                           "table:number-columns-repeated=\"2\"><text:p>ab</text:p></table:table-cell>"
                                           "</table:table-row>"),
                                     limits);
  EXPECT_EQ(few.Rows, (Rows{{"ab", "ab"}, {"ab", "ab"}, {"ab", "ab"}}));
}

TEST(ContactsIoBounds, CharactersCountEveryByteThatIsNone) {
  EXPECT_EQ(sheets::CharCount(std::string(5000, '\xFF')), 5000u);
  EXPECT_EQ(sheets::CharCount("Łódź\x80x"), 6u);
  EXPECT_EQ(sheets::CutToChars("Łódź", 2), "Łó");
  EXPECT_EQ(sheets::CutToChars(std::string(10, '\xC3'), 3), std::string(3, '\xC3'));
}

TEST(ContactsIoVCard, ExportOfBadBytesEndsAndLongSoftBreakRunsUnfold) {
  const auto& fields = ContactVCardFields();
  sheets::TSheetRow row(fields.size());
  row[0] = std::string(300, '\x80');  // no character begins anywhere in it
  const std::string out = sheets::WriteVCards({row}, fields, sheets::TVCardVersion::vc40);
  EXPECT_LT(out.size(), 1000u);
  // 100,000 quoted-printable soft breaks, and a line folded with a tab.
  std::string card = "BEGIN:VCARD\r\nVERSION:2.1\r\nNOTE;ENCODING=QUOTED-PRINTABLE:";
  for (int i = 0; i < 100000; ++i) card += "=41=\r\n";
  card += "B\r\nFN:Anna\r\n\tNowak\r\nEND:VCARD\r\n";
  const TSheet sheet = sheets::ReadVCards(card, fields, {});
  ASSERT_EQ(sheet.Rows.size(), 2u);
  EXPECT_EQ(sheet.Rows[1][0], "AnnaNowak");
  const size_t note = static_cast<size_t>(
      std::find_if(fields.begin(), fields.end(), [](const sheets::TVCardField& f) { return f.Column == "INFO"; }) -
      fields.begin());
  EXPECT_EQ(sheet.Rows[1][note], std::string(100000, 'A') + "B");
}

// A reader keeps what the file says where it says it, and says what it could not keep.
TEST(ContactsIoNotes, NothingIsDroppedOrChangedWithoutANote) {
  // A cell reference given twice keeps its first value.
  const TSheet twice = sheets::ReadXlsx(
      xlsxOf("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>first</t></is></c><c r=\"A1\" t=\"inlineStr\"><is><t>second"
             "</t></is></c><c r=\"B1\"><v>2</v></c></row>",
             ""),
      {});
  EXPECT_EQ(twice.Rows, (Rows{{"first", "2"}}));
  ASSERT_EQ(twice.Notes.size(), 1u);
  EXPECT_EQ(twice.Notes[0].Text, "The cell A1 is given twice; its second value was left out");
  // So does a field an XML record names twice.
  const TSheet xml = sheets::ReadXmlTable("<RECORDS><RECORD><NAME>a</NAME><NAME>b</NAME></RECORD></RECORDS>", {}, {});
  EXPECT_EQ(xml.Rows, (Rows{{"NAME"}, {"a"}}));
  ASSERT_EQ(xml.Notes.size(), 1u);
  EXPECT_EQ(xml.Notes[0].Row, 2u);
  // One bad byte in a UTF-8 file leaves the rest UTF-8.
  const TSheet utf8 = sheets::ReadTextTableBytes("Łódź,Kraków\r\nab\xFF" "c,Gdańsk\r\n", {}, {});
  EXPECT_EQ(utf8.Rows, (Rows{{"Łódź", "Kraków"}, {"ab\xEF\xBF\xBD" "c", "Gdańsk"}}));
  ASSERT_EQ(utf8.Notes.size(), 1u);
  EXPECT_EQ(utf8.Notes[0].Text, "Line 2: a byte that is not UTF-8 was read as U+FFFD");
  // UTF-16 of odd length: its half character is noted.
  const TSheet utf16 = sheets::ReadTextTableBytes(std::string("\xFF\xFE" "a\0b\0c", 7), {}, {});
  EXPECT_EQ(utf16.Rows, (Rows{{"ab"}}));
  ASSERT_EQ(utf16.Notes.size(), 1u);
  EXPECT_EQ(utf16.Notes[0].Text, "The file ends in half a character, which was left out");
  // NUL and control characters never reach a cell unnoted.
  TSheet controls{{{"a\x01" "b", "ok"}, {std::string("c\0d", 3)}}};
  sheets::CleanSheet(controls, {});
  EXPECT_EQ(controls.Rows, (Rows{{"ab", "ok"}, {"cd"}}));
  EXPECT_EQ(controls.Notes.size(), 2u);
  // The list stops at its bound, saying so.
  TSheetLimits few;
  few.MaxNotes = 3;
  TSheet many{{Rows(10, {std::string("\x01")})}};
  sheets::CleanSheet(many, few);
  ASSERT_EQ(many.Notes.size(), 4u);
  EXPECT_EQ(many.Notes.back().Text, "More changes than these were made and are not listed");
}

// The first sheet is the workbook's first, whatever its part is called and wherever the
// relations put it.
TEST(ContactsIoNotes, TheFirstSheetIsFoundThroughTheRelations) {
  sheets::TZipWriter zip;
  zip.Add("xl/workbook.xml",
          "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Kontakty\" sheetId=\"7\" r:id=\"rId9\"/>"
          "<sheet name=\"Old\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  zip.Add("xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId9\" "
          "Target=\"/xl/worksheets/contacts.xml\"/><Relationship Id=\"rId3\" Type=\"http://x/sharedStrings\" "
          "Target=\"strings.xml\"/></Relationships>");
  zip.Add("xl/worksheets/sheet1.xml", "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>old</t></is></c></row>"
                                      "</sheetData></worksheet>");
  zip.Add("xl/worksheets/contacts.xml",
          "<worksheet><sheetData><row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row></sheetData></worksheet>");
  zip.Add("xl/strings.xml", "<sst><si><t>Łódź</t></si></sst>");
  EXPECT_EQ(sheets::ReadXlsx(zip.Finish(), {}).Rows, (Rows{{"", "Łódź"}}));
}

// Exports reach their bounds before they write, and never after: a table the reader would refuse
// is reported, the old file kept.
TEST(ContactsIoExport, WhatTheWritersWriteTheReadersReadBack) {
  // A CSV of 199,999 contacts, all 25 fields, most of them empty.
  TSheet big;
  big.Rows.assign(199999, sheets::TSheetRow(25));
  for (size_t r = 0; r < big.Rows.size(); ++r) big.Rows[r][r % 25] = "x";
  EXPECT_NO_THROW(sheets::CheckReadable(big, {}));
  EXPECT_EQ(sheets::ReadTextTable(sheets::WriteTextTable(big, {}), {}, {}).Rows.size(), big.Rows.size());
  // An ODS whose content would pass the reader's bound is refused before it is made.
  TSheetLimits small;
  small.MaxEntryBytes = 64 * 1024;
  TSheet ods;
  ods.Rows.assign(2000, {"Łódź", "", "", "x"});
  EXPECT_EQ(messageOf([&] { sheets::WriteOds(ods, "data", small); }),
            "The table is too large for this format: its part \"content.xml\" would pass 65536 bytes");
  ods.Rows.resize(200);
  EXPECT_EQ(sheets::ReadOds(sheets::WriteOds(ods, "data", small), small).Rows, ods.Rows);
  // A cell XLSX cannot hold, and text without a qualifier that would break its rows.
  EXPECT_EQ(messageOf([] { sheets::CheckXlsxCells({{{"a"}, {"", std::string(32768, 'm')}}}, {}); }),
            "Row 2, field 2: the value is longer than the 32767 characters a cell of this format holds");
  sheets::TTextOptions bare;
  bare.Qualifier = '\0';
  EXPECT_EQ(messageOf([&] { sheets::WriteTextTable({{{"a,b"}}}, bare); }),
            "Row 1, field 1: the value holds a separator or a line break, which text without a qualifier cannot hold");
  // The workbook's own text that looks like an escape stays what it was.
  const TSheet escapes{{{"_x0041_", "a_x00_b"}}};
  EXPECT_EQ(sheets::ReadXlsx(sheets::WriteXlsx(escapes, "data"), {}).Rows, escapes.Rows);
}

// A spreadsheet opening our CSV shows every cell as the text it is, and we read it back the same;
// a phone number, which no spreadsheet runs, is written as it is.
TEST(ContactsIoExport, CsvCellsNeverRunAsFormulas) {
  const TSheet sheet{{{"=HYPERLINK(\"http://x\",\"y\")", "+48 12 34", "-5", "@SUM(A1)", "'=quoted", "plain", "a=b",
                       "+1 (555) 123-45.67", "+A1", "+", "+(", "'+48 1", "+4|cmd"}}};
  const std::string csv = sheets::WriteTextTable(sheet, {});
  EXPECT_EQ(csv,
            "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",+48 12 34,'-5,'@SUM(A1),''=quoted,plain,a=b,"
            "+1 (555) 123-45.67,'+A1,'+,'+(,''+48 1,'+4|cmd\r\n");
  EXPECT_EQ(sheets::ReadTextTable(csv, {}, {}).Rows, sheet.Rows);
  sheets::TTextOptions tabs;
  tabs.Separator = "\t";
  EXPECT_EQ(sheets::ReadTextTable(sheets::WriteTextTable(sheet, tabs), tabs, {}).Rows, sheet.Rows);
}

struct ContactsIoImport : TExchangeFixture {
  TImportResult Run(const TImportOptions& options) {
    const TImportSource source = PrepareImport(ReadImportSheet(options), options);
    return ImportContacts(Data.datadane1, source, AutoMap(source.Columns), options.Mode);
  }
  std::string Field(size_t row, const std::string& field) {
    const auto at = std::find(ContactFields.begin(), ContactFields.end(), field) - ContactFields.begin();
    return Snapshot().at(row).at(static_cast<size_t>(at));
  }
  TImportOptions Csv(const std::string& name, const std::string& bytes) {
    TImportOptions options;
    options.Format = TImportFormat::ifText;
    options.FileName = File(name);
    writeText(options.FileName, bytes);
    return options;
  }
};

TEST_F(ContactsIoImport, ProblemsCutOrRefuseTheirRowAndTheRestComesIn) {
  const TImportResult r = Run(Csv("mixed.csv",
                                  "COMPANY,NAME,IDENTYFIKA\r\nA,a,1\r\n" + std::string(199, 'x') + "Łó,b,2\r\n"
                                  "C,c,not a number\r\nD,d,4,+48 1,d@example.pl\r\n,,,only past the names\r\nE,e,5\r\n"));
  EXPECT_EQ(r.Read, 6);
  EXPECT_EQ(r.Added, 4);
  EXPECT_EQ(r.Refused, 2);
  EXPECT_EQ(r.Cut, 1);
  EXPECT_EQ(Field(1, "COMPANY"), std::string(199, 'x') + "Ł");
  EXPECT_TRUE(hasNote(r.Notes, "3|Company|the value was cut to 200 characters (it had 201)."));
  EXPECT_TRUE(hasNote(r.Notes, "4||number: \"not a number\" is not a number; the row was left out."));
  EXPECT_TRUE(hasNote(r.Notes, "6||none of its values stands in a mapped column; the row was left out."));
  // The cells past the names are columns of their own, for the mapping to reach.
  const TImportOptions again = Csv("again.csv", "COMPANY,NAME\r\nD,d,+48 1,d@example.pl\r\n");
  const TImportSource source = PrepareImport(ReadImportSheet(again), again);
  EXPECT_EQ(source.Columns, (std::vector<std::string>{"COMPANY", "NAME", "Field3", "Field4"}));
  const std::string summary = ImportSummaryText(r);
  EXPECT_NE(summary.find("Rows read: 6, rows left out: 2, values cut: 1."), std::string::npos) << summary;
  EXPECT_NE(summary.find("Row 3, Company: the value was cut"), std::string::npos) << summary;
}

TEST_F(ContactsIoImport, NulNeverGetsInAndWhatCameInExportsAndReadsBack) {
  TImportOptions clip;
  clip.Format = TImportFormat::ifClipboard;
  clip.ClipboardText = std::string("COMPANY\tNAME\nA\0B\tx\n", 19);
  TImportResult r = Run(clip);
  EXPECT_EQ(Field(0, "COMPANY"), "AB");
  EXPECT_TRUE(hasNote(r.Notes, "NUL or control characters were left out"));
  TImportOptions xlsx;
  xlsx.Format = TImportFormat::ifExcel;
  xlsx.FileName = File("nul.xlsx");
  writeText(xlsx.FileName, xlsxOf("<row><c t=\"inlineStr\"><is><t>COMPANY</t></is></c></row><row><c t=\"inlineStr\"><is>"
                                  "<t>C_x0000_D</t></is></c></row>", ""));
  r = Run(xlsx);
  EXPECT_EQ(Field(1, "COMPANY"), "CD");
  EXPECT_TRUE(hasNote(r.Notes, "2|COMPANY|NUL or control characters were left out"));
  for (TExportFormat format : {TExportFormat::xfText, TExportFormat::xfExcel, TExportFormat::xfVCard3}) {
    TExportOptions out;
    out.Format = format;
    out.FileName = File("back");
    out.AddTitles = true;
    EXPECT_EQ(ExportContacts(Data.datadane1, out), 2);
    TImportOptions in;
    in.Format = format == TExportFormat::xfText ? TImportFormat::ifText
                : format == TExportFormat::xfExcel ? TImportFormat::ifExcel
                                                   : TImportFormat::ifVCard;
    in.FileName = out.FileName;
    const auto before = Snapshot();
    Empty();
    Run(in);
    EXPECT_EQ(Snapshot(), before) << static_cast<int>(format);
  }
}

TEST_F(ContactsIoImport, AMemoTooLongForAWorkbookIsReportedBeforeWritingAndTheOldFileStays) {
  Insert({{{"NAME", "Anna"}, {"MEMO1", std::string(40000, 'm')}}});
  TExportOptions out;
  out.Format = TExportFormat::xfExcel;
  out.FileName = File("old.xlsx");
  writeText(out.FileName, "the old file");
  const std::string message = messageOf([&] { ExportContacts(Data.datadane1, out); });
  EXPECT_NE(message.find("Row 1, field 23: the value is longer than the 32767 characters"), std::string::npos) << message;
  EXPECT_EQ(readText(out.FileName), "the old file");
  // The workbook's scratch files stand beside it: a temporary folder that cannot be written
  // changes nothing.
  Empty();
  Insert(HardContacts());
  const char* had = std::getenv("TMPDIR");
  const std::string keep = had ? had : "";
  setenv("TMPDIR", File("no such folder").c_str(), 1);
  const std::string written = messageOf([&] { ExportContacts(Data.datadane1, out); });
  if (had) setenv("TMPDIR", keep.c_str(), 1);
  else unsetenv("TMPDIR");
  EXPECT_EQ(written, "");
  EXPECT_EQ(sheets::ReadXlsx(readText(out.FileName), {}).Rows.size(), 3u);
  for (const auto& entry : fs::directory_iterator(Dir.path()))
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

// Every export format, 10,000 contacts with Polish and German names, quotes, commas, line
// breaks and 1,000-character memos: what is read back is what was written.
TEST_F(ContactsIoImport, EveryExportReadsBackIdenticalForTenThousandContacts) {
  const int kContacts = 10000;
  {
    db::TTransaction t(Data.datadane1);
    db::TStatement st(Data.datadane1,
                      "INSERT INTO data (IDENTYFIKA, COMPANY, NAME, CITY, STREET, TELEC, EMAILC, INFO, MEMO1) "
                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
    const char* names[] = {"Zofia Łęcka", "Jürgen Müller", "Grzegorz Brzęczyszczykiewicz", "Änne Strauß"};
    std::string memo;  // 1,000 characters, line breaks among them
    for (int k = 0; k < 1000; ++k) memo += k % 50 == 25 ? "\n" : k % 2 ? "ż" : "a";
    for (int i = 0; i < kContacts; ++i) {
      st.Reset();
      st.Bind(1, static_cast<double>(i) + 0.5);
      st.Bind(2, std::string_view("Firma \"" + std::to_string(i) + "\", Sp. z o.o."));
      st.Bind(3, std::string_view(names[i % 4]));
      st.Bind(4, std::string_view(i % 2 ? "Łódź" : "Köln"));
      st.Bind(5, std::string_view("ul. Długa " + std::to_string(i) + "\nlokal 2"));
      st.Bind(6, std::string_view(i % 3 ? "+48 42 123 45 67" : "=1+2"));
      st.Bind(7, std::string_view("a" + std::to_string(i) + "@example.pl"));
      st.Bind(8, std::string_view("note; with, commas"));
      st.Bind(9, std::string_view(std::to_string(i) + memo));
      st.Run();
    }
    t.Commit();
  }
  const auto before = Snapshot();
  const struct {
    TExportFormat Out;
    TImportFormat In;
  } formats[] = {{TExportFormat::xfText, TImportFormat::ifText},   {TExportFormat::xfExcel, TImportFormat::ifExcel},
                 {TExportFormat::xfOds, TImportFormat::ifOds},     {TExportFormat::xfVCard3, TImportFormat::ifVCard},
                 {TExportFormat::xfVCard4, TImportFormat::ifVCard}};
  for (const auto& f : formats) {
    TExportOptions out;
    out.Format = f.Out;
    out.FileName = File("all");
    out.AddTitles = true;
    ASSERT_EQ(ExportContacts(Data.datadane1, out), kContacts);
    Empty();
    TImportOptions in;
    in.Format = f.In;
    in.FileName = out.FileName;
    const TImportResult r = Run(in);
    EXPECT_EQ(r.Added, kContacts);
    EXPECT_TRUE(r.Notes.empty()) << noteTexts(r.Notes).front();
    const auto after = Snapshot();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
      if (after[i] != before[i]) {
        for (size_t c = 0; c < after[i].size(); ++c)
          if (after[i][c] != before[i][c])
            ADD_FAILURE() << static_cast<int>(f.Out) << " row " << i << " field " << ContactFields[c] << ": "
                          << JsonRows({{after[i][c]}}) << " vs " << JsonRows({{before[i][c]}});
        break;
      }
  }
}

// Files other programs wrote, frozen: LibreOffice's workbooks, python3-vobject's cards and a
// Google Contacts CSV.
TEST_F(ContactsIoImport, FilesOfOtherProgramsComeInWhole) {
  const Rows want = {{"COMPANY", "NAME", "CITY", "TELEC", "TELEO", "INFO"},
                     {"Kowalski \"Druk\", Sp. z o.o.", "Jan Kowalski", "Łódź", "+48 42 123 45 67", "+48 42 123 45 67",
                      "two\nlines"},
                     {"Müller & Söhne GmbH", "Jürgen Müller", "Köln", "0221 555 12", "", "spaced  out"},
                     {"Zażółć", "Zofia Łęcka", "Kraków", "12 34", "12 34", "same"},
                     {"Zażółć", "Zofia Łęcka", "Kraków", "12 34", "12 34", "same"}};
  for (const char* name : {"libreoffice.xlsx", "libreoffice.ods", "libreoffice.xls"}) {
    TImportOptions in;
    in.Format = std::string(name).find(".ods") != std::string::npos ? TImportFormat::ifOds : TImportFormat::ifExcel;
    in.FileName = fixture(name);
    const TImportSource source = PrepareImport(ReadImportSheet(in), in);
    Rows got = {source.Columns};
    for (const TImportRecord& r : source.Records) got.push_back(r.Cells);
    for (auto& row : got) row.resize(6);
    EXPECT_EQ(got, want) << name;
    EXPECT_TRUE(source.Notes.empty()) << name;
  }
  // A damaged workbook on which libfreexl reads past its own stack (found by fuzzing) is a
  // damaged file, not a crash.
  TImportOptions overread;
  overread.Format = TImportFormat::ifExcel;
  overread.FileName = fixture("freexl-overread.xls");
  EXPECT_NE(messageOf([&] { ReadImportSheet(overread); }).find("is not an Excel 97-2003 workbook or is damaged"),
            std::string::npos);
  // python3-vobject's cards: the long note comes in cut, extra numbers and parts are named.
  TImportOptions cards;
  cards.Format = TImportFormat::ifVCard;
  cards.FileName = fixture("vobject.vcf");
  const TImportResult r = Run(cards);
  EXPECT_EQ(r.Added, 2);
  EXPECT_EQ(Field(0, "NAME"), "Zofia Łęcka");
  EXPECT_EQ(Field(0, "TELEC"), "+48 12 34");
  EXPECT_EQ(Field(0, "TELEO"), "+48 22 111");
  EXPECT_EQ(Field(0, "TELEM"), "+48 600 100 200");
  EXPECT_EQ(Field(0, "EMAILO"), "zofia@example.com");
  EXPECT_EQ(Field(0, "STREET"), "ul. Długa 1");
  EXPECT_EQ(Field(0, "POSI"), "Dyrektor; \"Główna\"");
  EXPECT_EQ(sheets::CharCount(Field(0, "INFO")), 200u);
  EXPECT_EQ(Field(1, "TELEO"), "0221 555 12");
  for (const char* note : {"1||The TEL value \"+48 22 999\" has no free field and was left out",
                           "1||The EMAIL value \"third@example.com\" has no free field and was left out",
                           "1||Part 6 of ADR, \"30-001\", has no field and was left out",
                           "1||Part 2 of ORG, \"Dział druku\", has no field and was left out",
                           "1|info|the value was cut to 200 characters", "2||No field takes BDAY; left out"})
    EXPECT_TRUE(hasNote(r.Notes, note)) << note << "\n" << ImportSummaryText(r);
  // Google Contacts: the usual headers map by themselves, the name joined from its parts.
  TImportOptions google;
  google.Format = TImportFormat::ifText;
  google.FileName = fixture("google.csv");
  const TImportSource source = PrepareImport(ReadImportSheet(google), google);
  std::map<std::string, std::string> mapped;
  for (const TFieldMapping& m : AutoMap(source.Columns))
    if (!m.Column.empty()) mapped[m.Field] = m.Column;
  EXPECT_EQ(mapped, (std::map<std::string, std::string>{{"CITY", "Address 1 - City"},
                                                        {"COMPANY", "Organization Name"},
                                                        {"EMAILC", "E-mail 1 - Value"},
                                                        {"EMAILO", "E-mail 2 - Value"},
                                                        {"INFO", "Notes"},
                                                        {"NAME", "First Name Last Name"},
                                                        {"POSI", "Organization Title"},
                                                        {"STREET", "Address 1 - Street"},
                                                        {"TELEC", "Phone 1 - Value"},
                                                        {"TELEO", "Phone 2 - Value"},
                                                        {"WWW", "Website 1 - Value"}}));
  Empty();
  Run(google);
  EXPECT_EQ(Field(0, "NAME"), "Anna Nowak");
  EXPECT_EQ(Field(1, "NAME"), "Hans Schröder");
  // Our own captions and the Polish headers map as well.
  EXPECT_EQ(ContactDisplayName("TELEC"), "phone/fax");
  EXPECT_EQ(ContactDisplayName("EMAILO"), "email 2");
  EXPECT_EQ(ContactDisplayName("MEMO1"), "memo 1");
  std::vector<std::string> polish = {"Imię", "Nazwisko", "Firma", "Telefon komórkowy", "Miasto"};
  std::map<std::string, std::string> p;
  for (const TFieldMapping& m : AutoMap(polish))
    if (!m.Column.empty()) p[m.Field] = m.Column;
  EXPECT_EQ(p, (std::map<std::string, std::string>{
                   {"CITY", "Miasto"}, {"COMPANY", "Firma"}, {"TELEM", "Telefon komórkowy"}}));
}

}  // namespace
}  // namespace vistrel::app::test
