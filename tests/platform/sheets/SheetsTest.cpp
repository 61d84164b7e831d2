// test-label: exchange
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sheets/Ods.h"
#include "platform/sheets/Sheets.h"
#include "platform/sheets/TextTable.h"
#include "platform/sheets/VCard.h"
#include "platform/sheets/Xlsx.h"
#include "platform/sheets/XmlTable.h"
#include "platform/sheets/ZipArchive.h"

namespace vistrel::sheets {
namespace {

using Rows = std::vector<TSheetRow>;

// Runs f and returns the text of the ESheetError it throws, or "(no error)" when it returns
// normally, so a refusal that fails to come shows up as a plain mismatch of texts. An exception of
// another type is not caught here and fails the test by itself.
std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ESheetError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(SheetTextTest, DecodesTheEncodingsOtherProgramsWrite) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"UTF-8 with its mark", "\xEF\xBB\xBF" "\xC5\x82\xD0\x96", "ł" "Ж"},
      {"UTF-8 without", "\xC5\x82\xD0\x96", "łЖ"},
      {"UTF-16 LE", std::string("\xFF\xFE\x42\x01\x16\x04", 6), "łЖ"},
      {"UTF-16 BE", std::string("\xFE\xFF\x01\x42\x04\x16", 6), "łЖ"},
      {"Windows-1250", "\xB3\xF3\x9F\xEA", "łóźę"},
      {"an overlong form is no UTF-8", "\xC0\xAF", "ŔŻ"},
  };
  // The last two cases carry no byte-order mark and are not valid UTF-8, so they must come out as
  // Windows-1250. C0 AF is the two-byte overlong form of "/"; a lax decoder would give that slash,
  // while the strict one falls back and yields "ŔŻ".
  for (const Case& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.text) << c.name;
  // The explicit lengths matter: built from the bare literal, the string would end at its first
  // zero byte and lose the very bytes that mark the data as no text.
  EXPECT_EQ(messageOf([] { DecodeText(std::string("PK\x03\x04\x00\x00", 6)); }), "The file is not a text file");
  EXPECT_EQ(messageOf([] { DecodeText(std::string("\xFF\xFE\x00\x00", 4)); }), "The file is not a text file");
}

TEST(SheetTextTest, ReadsDelimitedTextByTheRules) {
  TTextOptions comma;
  TTextOptions semicolon;
  semicolon.Separator = ";";
  TTextOptions bare;
  // With no qualifier a quotation mark is an ordinary character, so the cell keeps both of its
  // quotes.
  bare.Qualifier = '\0';
  struct Case {
    const char* name;
    std::string text;
    TTextOptions options;
    Rows rows;
  } cases[] = {
      {"quoted separator, doubled quote", "a,\"b,c\",\"say \"\"hi\"\"\"\r\n", comma, {{"a", "b,c", "say \"hi\""}}},
      {"line break inside quotes", "\"one\r\ntwo\",x\nlast", comma, {{"one\r\ntwo", "x"}, {"last"}}},
      {"CR alone ends a record", "a\rb\r", comma, {{"a"}, {"b"}}},
      {"empty fields and an empty line", ",,\r\n\r\nz", comma, {{"", "", ""}, {""}, {"z"}}},
      {"semicolon", "a;b,c;\"d;e\"", semicolon, {{"a", "b,c", "d;e"}}},
      {"no qualifier", "\"a\",b", bare, {{"\"a\"", "b"}}},
      {"no final line break", "a,b", comma, {{"a", "b"}}},
  };
  // An empty line is a row of one empty field, not a row without fields, and ",," gives three. A
  // line break at the very end adds no further row.
  for (const Case& c : cases) EXPECT_EQ(ReadTextTable(c.text, c.options, {}).Rows, c.rows) << c.name;
  // The message names the row in which the quoted field opened. The line break after "open"
  // belongs to the field, so the count is still 2 when the text runs out.
  EXPECT_EQ(messageOf([&] { ReadTextTable("a\r\nb,\"open\r\nstill", comma, {}); }),
            "Row 2: a quoted field is not closed");
}

TEST(SheetTextTest, WritesWhatItReadsAndKeepsToTheBounds) {
  // These cells hold what a writer has to quote: the qualifier itself, a comma, a line break. The
  // empty last cell checks that a trailing separator is written and read back as a field.
  const Rows rows = {{"a \"q\"", "x,y", "line\nbreak", ""}, {"ł", "Ж"}};
  for (const char* sep : {",", ";", "\t", "|"}) {
    TTextOptions options;
    options.Separator = sep;
    TSheet sheet{rows};
    EXPECT_EQ(ReadTextTable(WriteTextTable(sheet, options), options, {}).Rows, rows) << sep;
  }
  TSheetLimits limits;
  limits.MaxRows = 2;
  EXPECT_EQ(messageOf([&] { ReadTextTable("a\nb\nc\n", {}, limits); }), "The file has more than 2 rows");
  // Back to the default bounds, so that the next refusal can come from the column bound alone.
  limits = {};
  limits.MaxColumns = 3;
  EXPECT_EQ(messageOf([&] { ReadTextTable("a,b,c,d", {}, limits); }), "A row of the file has more than 3 fields");
}

TEST(SheetTextTest, FixedWidthCountsCharactersNotBytes) {
  TTextOptions fixed;
  fixed.FixedWidth = true;
  TSheet sheet{{{"Łódź", "12"}, {"Kraków", ""}, {"a", "b"}}};
  const std::string text = WriteTextTable(sheet, fixed);
  // The first column is as wide as its longest cell, "Kraków" with 6 characters, plus one blank,
  // so the second starts at character 7. The row whose last cell is empty ends without padding.
  EXPECT_EQ(text, "Łódź   12\r\nKraków\r\na      b\r\n");
  // Starts are counted in characters too. "Łódź" takes 7 bytes, so a start of 7 taken as bytes
  // would cut right behind the word and put the padding into the second field. Read back, the
  // padding stays in the first cell, since the reader does not trim.
  fixed.FieldStarts = {0, 7};
  const Rows back = ReadTextTable(text, fixed, {}).Rows;
  EXPECT_EQ(back, (Rows{{"Łódź   ", "12"}, {"Kraków", ""}, {"a      ", "b"}}));
}

// A zip holding one entry, its sizes in both headers set to claimed.
std::string zipClaiming(const std::string& name, const std::string& data, uint32_t claimed) {
  TZipWriter writer;
  writer.Add(name, data);
  std::string zip = writer.Finish();
  // Overwrites four bytes at the given place with claimed, lowest byte first as zip stores its
  // numbers: 10 becomes 0A 00 00 00.
  const auto put = [&](size_t at) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
  };
  // The uncompressed size lies 22 bytes into a local header and 24 bytes into a central directory
  // entry. The compressed size is left as it was, so the data can still be found. The search goes
  // by signature alone, so data containing the same four bytes would be altered as well.
  for (size_t at = 0; (at = zip.find("PK\x03\x04", at)) != std::string::npos; at += 4) put(at + 22);
  for (size_t at = 0; (at = zip.find("PK\x01\x02", at)) != std::string::npos; at += 4) put(at + 24);
  return zip;
}

TEST(SheetZipTest, InflatesWithinTheBoundWhateverTheHeaderSays) {
  TSheetLimits limits;
  limits.MaxEntryBytes = 100000;
  const std::string big(300000, 'x');
  {
    TZipWriter writer;
    writer.Add("a.xml", big);
    const std::string zip = writer.Finish();
    const TZipReader reader(zip, limits);
    EXPECT_EQ(messageOf([&] { (void)reader.Read("a.xml"); }), "The entry \"a.xml\" inflates past 100000 bytes");
    // An entry the archive lacks is an empty result, not an error; callers have to check for it.
    EXPECT_FALSE(reader.Read("b.xml").has_value());
  }
  // The header claims 10 bytes: the reader stops at the bound or at the damage, never beyond.
  const std::string lying = zipClaiming("a.xml", big, 10);
  // The reader is built inside the lambda, so a refusal on opening counts as much as one on
  // reading. Which of the two it is, and its wording, is left open; there just has to be an
  // ESheetError.
  const std::string message = messageOf([&] {
    const TZipReader reader(lying, limits);
    (void)reader.Read("a.xml");
  });
  EXPECT_NE(message, "(no error)");
  TZipWriter writer;
  writer.Add("mimetype", "text", true);
  writer.Add("b", "bytes");
  const std::string zip = writer.Finish();
  EXPECT_EQ(TZipReader(zip, {}).FirstName(), "mimetype");
  // The cuts leave nothing, part of the first local header, half the archive, and an end record
  // short of its last 5 bytes. Each loses the complete end record by which a zip is opened, hence
  // the one message for them all.
  for (size_t cut : {size_t{0}, size_t{10}, zip.size() / 2, zip.size() - 5})
    EXPECT_EQ(messageOf([&] { TZipReader(zip.substr(0, cut), {}); }), "The file is not a zip archive or is damaged")
        << cut;
}

// Builds the smallest workbook the tests need: the sheet's r:id leads through the relationships to
// its part, with targets relative to xl/. An empty sharedXml leaves the shared strings part out
// although its relationship stays.
std::string minimalXlsx(const std::string& sheetXml, const std::string& sharedXml) {
  TZipWriter writer;
  writer.Add("xl/workbook.xml",
             "<workbook xmlns:r=\"r\"><sheets><sheet name=\"s\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
  writer.Add("xl/_rels/workbook.xml.rels",
             "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>");
  writer.Add("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetXml + "</sheetData></worksheet>");
  if (!sharedXml.empty()) writer.Add("xl/sharedStrings.xml", "<sst>" + sharedXml + "</sst>");
  return writer.Finish();
}

TEST(SheetXlsxTest, ReadsCellsByTheirReferences) {
  const std::string xlsx = minimalXlsx(
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> x </t></is></c></row>"
      "<row r=\"3\"><c r=\"B3\"><v>42</v></c><c r=\"C3\" t=\"b\"><v>1</v></c><c t=\"str\"><v>a_x000D_b</v></c></row>",
      "<si><t>zero</t></si><si><r><t>Łó</t></r><r><t>dź</t></r></si>");
  // Shared text 1 is the second entry, its two runs joined. C1 without B1 leaves an empty cell
  // between, and the absent row 2 becomes an empty row. The cell without a reference follows C3
  // into column D, and _x000D_ is the escape for a carriage return.
  EXPECT_EQ(ReadXlsx(xlsx, {}).Rows, (Rows{{"Łódź", "", " x "}, {}, {"", "42", "True", "a\rb"}}));
  TSheet sheet{{{"COMPANY", "NAME"}, {"O\"Neil, Ltd.", "Ж\nł"}, {"", "  two  "}}};
  EXPECT_EQ(ReadXlsx(WriteXlsx(sheet, "data"), {}).Rows, sheet.Rows);

  struct Bad {
    const char* name;
    std::string sheet;
    std::string message;
  } bad[] = {
      {"shared index past the end", "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c></row>",
       "The cell A1 refers to shared text 2, which the workbook lacks"},
      {"negative shared index", "<row><c t=\"s\"><v>-1</v></c></row>", "The cell ? refers to shared text -1, which the workbook lacks"},
      {"column past the bound", "<row r=\"1\"><c r=\"XFD1\"><v>1</v></c></row>", "A row of the file has more than 1024 fields"},
      {"row past the bound", "<row r=\"900000\"><c><v>1</v></c></row>", "The file has more than 200000 rows"},
      {"rows going back", "<row r=\"2\"/><row r=\"1\"/>", "The worksheet's rows are out of order"},
      {"reference of another row", "<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>", "The cell reference \"A2\" is not valid here"},
  };
  // The shared table holds one text, so 0 is the one valid index. XFD is column 16384, far past
  // the default 1024. A cell without a reference is named "?" in the message.
  for (const Bad& b : bad) EXPECT_EQ(messageOf([&] { ReadXlsx(minimalXlsx(b.sheet, "<si><t>a</t></si>"), {}); }), b.message) << b.name;
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "<a>";
  // The hundred open tags already go deeper than 64 levels, yet the missing end tags are what gets
  // reported.
  EXPECT_EQ(messageOf([&] { ReadXlsx(minimalXlsx(deep, ""), {}); }),
            "The part \"xl/worksheets/sheet1.xml\" is not well-formed XML");
  // Closing the tags makes the same XML well-formed, which leaves the depth as the reason to
  // refuse it.
  for (int i = 0; i < 100; ++i) deep += "</a>";
  EXPECT_EQ(messageOf([&] { ReadXlsx(minimalXlsx(deep, ""), {}); }),
            "The part \"xl/worksheets/sheet1.xml\" is nested deeper than 64 levels");
}

std::string odsOf(const std::string& tableXml) {
  TZipWriter writer;
  writer.Add("mimetype", "application/vnd.oasis.opendocument.spreadsheet", true);
  writer.Add("content.xml",
             "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
             "<office:spreadsheet><table:table>" + tableXml + "</table:table></office:spreadsheet></office:body>"
             "</office:document-content>");
  return writer.Finish();
}

TEST(SheetOdsTest, KeepsBlanksAndLinesAndCostsNothingForEmptyRepeats) {
  // OpenDocument collapses plain runs of blanks, so leading, doubled and trailing blanks, the tab
  // and the line break survive only if the writer uses the elements made for them.
  TSheet sheet{{{" lead", "a  b", "tab\there", "two\nlines", "", "end "}, {"ł", "Ж"}}};
  EXPECT_EQ(ReadOds(WriteOds(sheet, "data"), {}).Rows, sheet.Rows);
  // A spreadsheet's empty tail: a million rows and 16384 columns repeated.
  const std::string tail = odsOf(
      "<table:table-row><table:table-cell><text:p>v<text:span>a<text:s text:c=\"2\"/>l</text:span></text:p>"
      "</table:table-cell><table:table-cell table:number-columns-repeated=\"16383\"/></table:table-row>"
      "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell "
      "table:number-columns-repeated=\"16384\"/></table:table-row>");
  // Empty repeats at the end of a row or of the table add nothing, so one cell remains: "v", the
  // span's "a", two blanks from text:c="2", then "l".
  EXPECT_EQ(ReadOds(tail, {}).Rows, (Rows{{"va  l"}}));
  EXPECT_EQ(messageOf([] {
              ReadOds(odsOf("<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell><text:p>x"
                            "</text:p></table:table-cell></table:table-row>"),
                      {});
            }),
            "The file has more than 200000 rows");
  // Empty cells before a filled one do count, because they fix its column: here x would stand in
  // column 5001.
  EXPECT_EQ(messageOf([] {
              ReadOds(odsOf("<table:table-row><table:table-cell table:number-columns-repeated=\"5000\"/>"
                            "<table:table-cell><text:p>x</text:p></table:table-cell></table:table-row>"),
                      {});
            }),
            "A row of the file has more than 1024 fields");
  // A few bytes that would stand for 200 million cells.
  EXPECT_EQ(messageOf([] {
              // 199999 rows and 1000 columns each keep within their own bound; the bound on the
              // total number of fields is what stops this one.
              ReadOds(odsOf("<table:table-row table:number-rows-repeated=\"199999\"><table:table-cell "
                            "table:number-columns-repeated=\"1000\"><text:p>x</text:p></table:table-cell></table:table-row>"),
                      {});
            }),
            "The file has more than 6000000 fields in all");
  EXPECT_EQ(messageOf([] { ReadOds(odsOf("<table:table-row><table:table-cell><text:p><text:s text:c=\"99999999\"/>"
                                         "</text:p></table:table-cell></table:table-row>"), {}); }),
            "A field of the file is too long");
}

// Each entry ties a column to a vCard property and type. The number picks one part of a value
// split at semicolons, counted from 0, and -1 takes the value whole: STREET and CITY are parts 2
// and 3 of the same work address.
const std::vector<TVCardField> kFields = {
    {"NAME", "FN", "", -1, false},     {"COMPANY", "ORG", "", 0, false}, {"STREET", "ADR", "work", 2, true},
    {"CITY", "ADR", "work", 3, true},  {"TELW", "TEL", "work", -1, false}, {"TELH", "TEL", "home", -1, true},
    {"TELM", "TEL", "cell", -1, false}, {"NOTE", "NOTE", "", -1, false},
};

TEST(SheetVCardTest, FoldsEscapesAndMapsTypes) {
  // After "NOTE:" the 70 letters bring the line to 75 bytes, so folding has to happen right where
  // the two-byte letters begin. The rest needs escaping in a vCard.
  const std::string longNote = std::string(70, 'a') + "łłłłł; \\, end";
  const std::vector<TSheetRow> rows = {{"Jan Kowalski", "Firma; \"X\", Sp.", "ul. Długa 1", "Łódź", "+48 1", "", "600", longNote},
                                       {"", "", "", "", "", "", "", "two\nlines"}};
  for (TVCardVersion v : {TVCardVersion::vc30, TVCardVersion::vc40}) {
    const std::string text = WriteVCards(rows, kFields, v);
    size_t start = 0;
    // Measures each line in bytes without its line break, as the format's limit of 75 does.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      EXPECT_LE(end - start, 75u) << text.substr(start, end - start);
    Rows expected = {{"NAME", "COMPANY", "STREET", "CITY", "TELW", "TELH", "TELM", "NOTE"}};
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(ReadVCards(text, kFields, {}).Rows, expected);
  }
  // 2.1: bare types, quoted-printable with a soft break, a group, N without FN.
  const std::string old =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Nowak;Anna\r\nitem1.TEL;WORK;VOICE:11\r\nTEL;PREF:22\r\nTEL;CELL:33\r\n"
      "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=C5=81=C3=B3d=\r\n=C5=BA\r\nADR;WORK:;;Main 1;Kielce;;;\r\nEND:VCARD\r\n";
  // Row 0 holds the column names. Without FN the name is put together from N, given name first.
  // The number marked just PREF, being neither work, home nor cell, lands in TELH. The
  // quoted-printable bytes go on across the soft break: C5 81 is "Ł", C5 BA is "ź".
  EXPECT_EQ(ReadVCards(old, kFields, {}).Rows[1], (TSheetRow{"Anna Nowak", "", "Main 1", "Kielce", "11", "22", "33", "Łódź"}));
  EXPECT_EQ(messageOf([] { ReadVCards("BEGIN:VCARD\r\nFN:a\r\nEND:VCARD\r\nBEGIN:VCARD\r\nFN:b\r\n", kFields, {}); }),
            "Card 2 has no END:VCARD");
  EXPECT_EQ(messageOf([] { ReadVCards("FN:a\r\n", kFields, {}); }), "The file holds no vCard");
}

TEST(SheetXmlTableTest, ReadsRecordsByTheirTags) {
  const std::string xml =
      "<?xml version=\"1.0\"?><RECORDS><RECORD><COMPANY>A &amp; B</COMPANY><ROW name=\"NAME\">Ł</ROW></RECORD>"
      "<RECORD CITY=\"Kielce\"><NAME>Ж</NAME></RECORD></RECORDS>";
  // Columns stand in the order in which their names first appear, whether as an element, a name
  // attribute or an attribute of the record. CITY turns up in the second record, so the first row
  // stays shorter, while the second gets an empty COMPANY.
  EXPECT_EQ(ReadXmlTable(xml, {}, {}).Rows, (Rows{{"COMPANY", "NAME", "CITY"}, {"A & B", "Ł"}, {"", "Ж", "Kielce"}}));
  TXmlTags tags;
  tags.Records = "list";
  // A tag that was asked for and is not there is an error, not an empty table.
  EXPECT_EQ(messageOf([&] { ReadXmlTable(xml, tags, {}); }), "The XML document has no element \"list\"");
}

}  // namespace
}  // namespace vistrel::sheets
