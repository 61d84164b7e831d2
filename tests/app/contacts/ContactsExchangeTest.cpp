// test-label: exchange
#include "app/contacts/ContactsExchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/sheets/Ods.h"
#include "platform/sheets/Xlsx.h"
#include "platform/sheets/ZipArchive.h"
#include "tests/app/contacts/ExchangeFixture.h"

namespace vistrel::app::test {
namespace {

namespace fs = std::filesystem;

// Binary mode and truncation make the file hold exactly these bytes: CR LF pairs and zero bytes go
// out unchanged, and a second call with the same name leaves nothing of the first. The stream
// closes on return, so a reader may open the file straight after.
void writeText(const std::string& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string readText(const std::string& file) { return sheets::ReadFileBytes(file, {}); }

// The import options that read back what ExportContacts wrote with titles.
TImportOptions importOf(TExportFormat format, const std::string& file) {
  TImportOptions options;
  options.FileName = file;
  switch (format) {
    case TExportFormat::xfText: options.Format = TImportFormat::ifText; break;
    case TExportFormat::xfExcel: options.Format = TImportFormat::ifExcel; break;
    case TExportFormat::xfOds: options.Format = TImportFormat::ifOds; break;
    // Both vCard versions land here, because the import has one vCard format for them. A value
    // added to TExportFormat needs a case of its own, or its file would be read as a vCard.
    default: options.Format = TImportFormat::ifVCard; break;
  }
  return options;
}

struct TFormatCase {
  const char* Name;
  TExportFormat Format;
  const char* Extension;
};
// The two vCard cases share one file name, so the second overwrites the first. That works because
// each round reads its file back before the next one exports.
const TFormatCase kFormats[] = {
    {"CSV", TExportFormat::xfText, ".csv"},          {"XLSX", TExportFormat::xfExcel, ".xlsx"},
    {"ODS", TExportFormat::xfOds, ".ods"},           {"vCard 3.0", TExportFormat::xfVCard3, ".vcf"},
    {"vCard 4.0", TExportFormat::xfVCard4, ".vcf"},
};

TEST_F(TExchangeFixture, EveryFormatBringsTheContactsBackEqual) {
  Insert(HardContacts());
  // The reference is taken from the table and not from HardContacts, so stored values are compared
  // with stored values.
  const auto before = Snapshot();
  ASSERT_EQ(before.size(), 3u);
  for (const TFormatCase& c : kFormats) {
    TExportOptions out;
    out.Format = c.Format;
    out.FileName = File(std::string("contacts") + c.Extension);
    out.AddTitles = true;
    ASSERT_EQ(ExportContacts(Data.datadane1, out), 3) << c.Name;
    // With the table emptied, the rows found afterwards can come from the file alone. The next
    // round then exports what this import stored, so a value lost in one format also shows up in
    // the rounds after it; look at the first failing name.
    Empty();
    TImportResult result;
    EXPECT_EQ(Import(importOf(c.Format, out.FileName), {}, &result), "") << c.Name;
    EXPECT_EQ(result.Added, 3) << c.Name;
    EXPECT_EQ(Snapshot(), before) << c.Name;
  }
}

TEST_F(TExchangeFixture, TextIsUtf8WithItsMarkAndTheDataFormats) {
  Insert(HardContacts());
  TExportOptions out;
  out.Format = TExportFormat::xfText;
  out.FileName = File("c.csv");
  ExportContacts(Data.datadane1, out);
  const std::string bytes = readText(out.FileName);
  // Offsets count bytes: the UTF-8 byte order mark takes 0 to 2, so the first record starts at 3.
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // No field titles by default; the number with the decimal comma and the thousands blank.
  EXPECT_EQ(bytes.substr(3, 11), "\"1 234,5\",\"");
  EXPECT_NE(bytes.find("Иванов"), std::string::npos);
  EXPECT_EQ(FormatExchangeNumber(-1234567.25), "-1 234 567,25");
  // The parser takes more than the formatter writes: the thousands blank is dropped, and both the
  // comma and the point serve as the decimal mark. Text that is no number gives an empty optional,
  // not zero.
  EXPECT_EQ(ParseExchangeNumber("1 234,5"), 1234.5);
  EXPECT_EQ(ParseExchangeNumber("1.5"), 1.5);
  EXPECT_FALSE(ParseExchangeNumber("x1").has_value());
}

TEST_F(TExchangeFixture, AFailedExportKeepsTheOldFile) {
  Insert(HardContacts());
  const std::string file = File("old.ods");
  writeText(file, "old contents");
  TExportOptions out;
  out.Format = TExportFormat::xfOds;
  // The first attempt fails on the target, whose folder does not exist, while the data can still
  // be read.
  out.FileName = File("no/such/folder/c.ods");
  try {
    ExportContacts(Data.datadane1, out);
    ADD_FAILURE() << "exported";
  } catch (const EExchangeError& e) {
    // rfind with position 0 tests for a prefix. The text after the line break is left open here
    // and printed when the check fails.
    EXPECT_EQ(std::string(e.what()).rfind("The file cannot be created.\n", 0), 0u) << e.what();
  }
  out.FileName = file;
  // Now the target is fine and the data is what fails. The table goes after the first attempt,
  // which needs it in place so that the folder is the sole cause there.
  Data.datadane1.Execute("DROP TABLE data");
  try {
    ExportContacts(Data.datadane1, out);
    ADD_FAILURE() << "exported";
  } catch (const EExchangeError& e) {
    EXPECT_EQ(std::string(e.what()).rfind("The export failed.\n", 0), 0u) << e.what();
  }
  // This holds only if the export leaves the target alone until its new contents are complete;
  // opening it for writing at the start would already have emptied it.
  EXPECT_EQ(readText(file), "old contents");
}

// A zip keeps its directory of entries at the end, so the first half still starts like an archive
// but has lost that directory.
std::string zipCut(const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); }

// Builds a workbook from three parts, without content types or relationships. The cases using it
// expect errors about the sheet's contents, so the reader has to get that far with these parts.
// Both arguments are pasted in as raw XML and must already be escaped.
std::string xlsxOfSheet(const std::string& sheetData, const std::string& shared) {
  sheets::TZipWriter zip;
  zip.Add("xl/workbook.xml", "<workbook><sheets><sheet name=\"s\"/></sheets></workbook>");
  zip.Add("xl/worksheets/sheet1.xml", "<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>");
  zip.Add("xl/sharedStrings.xml", "<sst>" + shared + "</sst>");
  return zip.Finish();
}

TEST_F(TExchangeFixture, ADamagedFileLeavesTheTableAsItWas) {
  Insert(HardContacts());
  const auto before = Snapshot();
  TExportOptions out;
  out.Format = TExportFormat::xfExcel;
  out.FileName = File("good.xlsx");
  out.AddTitles = true;
  ExportContacts(Data.datadane1, out);
  const std::string goodXlsx = readText(out.FileName);
  sheets::TSheetLimits small;
  // 64 * 1024 is the 65536 named in the expected message; the 200000 letters of that case exceed
  // it.
  small.MaxEntryBytes = 64 * 1024;
  const std::string header = "COMPANY,NAME\r\n";
  struct Case {
    const char* Name;
    const char* FileName;
    // The binary case holds zero bytes, so it is built with its length of 16; from the literal
    // alone the string would end at the first zero.
    std::string Bytes;
    TImportFormat Format;
    sheets::TSheetLimits Limits;
    // A fragment looked for anywhere in the reported text. Rows count from 1 with the header
    // included: in open.csv the header is row 1, "A,a" row 2, and the open quote starts in row 3.
    // In shared.xlsx the list has one text, number 0, so A1 resolves and the 7 in A2 does not.
    std::string Message;
  } cases[] = {
      {"a truncated zip", "cut.xlsx", zipCut(goodXlsx), TImportFormat::ifExcel, {}, "is not a zip archive or is damaged"},
      {"an entry inflating past the bound", "big.xlsx",
       xlsxOfSheet("<row><c t=\"inlineStr\"><is><t>" + std::string(200000, 'a') + "</t></is></c></row>", ""),
       TImportFormat::ifExcel, small, "inflates past 65536 bytes"},
      {"an unclosed quote", "open.csv", header + "A,a\r\n\"B,b\r\n", TImportFormat::ifText, {},
       "Row 3: a quoted field is not closed"},
      {"a shared text out of range", "shared.xlsx",
       xlsxOfSheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row><row r=\"2\"><c r=\"A2\" t=\"s\"><v>7</v></c></row>",
                   "<si><t>COMPANY</t></si>"),
       TImportFormat::ifExcel, {}, "The cell A2 refers to shared text 7, which the workbook lacks"},
      {"an empty file", "empty.csv", "", TImportFormat::ifText, {}, "The file is empty"},
      {"a binary file named .csv", "binary.csv", std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), TImportFormat::ifText,
       {}, "The file is not a text file"},
      {"a vCard without END", "open.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n", TImportFormat::ifVCard, {},
       "Card 1 has no END:VCARD"},
      {"no contact in it", "names.csv", header, TImportFormat::ifText, {}, "The file holds no contacts to import."},
  };
  for (const Case& c : cases) {
    TImportOptions options;
    options.Format = c.Format;
    options.FileName = File(c.FileName);
    writeText(options.FileName, c.Bytes);
    // Import returns the error text, or an empty string on success. No expected fragment is empty,
    // so an import that goes through by mistake fails the next check.
    const std::string message = Import(options, c.Limits);
    EXPECT_NE(message.find(c.Message), std::string::npos) << c.Name << ": " << message;
    // Errors worded as "The file ... cannot be read" must name the file. The second condition
    // leaves out "The file holds no contacts to import.", which starts the same way but carries no
    // path.
    if (message.rfind("The file ", 0) == 0 && message.find("cannot be read") != std::string::npos) {
      EXPECT_NE(message.find(options.FileName), std::string::npos) << c.Name;
    }
    EXPECT_EQ(Snapshot(), before) << c.Name;
  }
  // A mapping to a column the file lacks.
  TImportOptions options;
  options.Format = TImportFormat::ifText;
  options.FileName = File("two.csv");
  writeText(options.FileName, header + "A,a\r\n");
  // The steps are called one by one here because the test has to pass a mapping of its own. The
  // file has the columns COMPANY and NAME, so FIRMA cannot be found.
  const TImportSource source = PrepareImport(ReadImportSheet(options), options);
  try {
    ImportContacts(Data.datadane1, source, {{"COMPANY", "FIRMA"}}, TImportMode::imAppend);
    ADD_FAILURE() << "imported";
  } catch (const EExchangeError& e) {
    EXPECT_STREQ(e.what(), "The field COMPANY is mapped to the column \"FIRMA\", which the file does not have.");
  }
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(TExchangeFixture, TheReadersReasonsSpeakTheUsersLanguage) {
  const std::string file = File("bad.ods");
  // The text begins with the signature of a zip entry, so a look at the first four bytes would
  // accept it; what follows is no archive.
  writeText(file, "PK\x03\x04 not really");
  TImportOptions options;
  options.Format = TImportFormat::ifOds;
  options.FileName = file;
  // English comes first, since loading the language below changes the answer of the same call:
  // both the sentence around the reason and the reason itself are translated.
  EXPECT_EQ(Import(options), "The file " + file + " cannot be read:\nThe file is not a zip archive or is damaged");
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  EXPECT_EQ(Import(options), "Nie można odczytać pliku " + file + ":\nPlik nie jest archiwum zip albo jest uszkodzony.");
  // The reader's reasons carry values, here B7 and 12, which have to reappear in the translated
  // sentence. A reason without a translation comes back unchanged, as the last check shows, so the
  // user still sees something.
  EXPECT_EQ(LocalReason("The cell B7 refers to shared text 12, which the workbook lacks"),
            "Komórka B7 odwołuje się do wspólnego tekstu 12, którego nie ma w skoroszycie.");
  EXPECT_EQ(LocalReason("The entry \"xl/a.xml\" inflates past 10 bytes"),
            "Element „xl/a.xml” po rozpakowaniu przekracza 10 bajtów.");
  EXPECT_EQ(LocalReason("something else"), "something else");
}

TEST_F(TExchangeFixture, TheSixModes) {
  const std::string file = File("modes.csv");
  // The first row matches the stored A/a in spite of the swapped case, the second is new and has
  // blanks to be trimmed, and the third has nothing but empty fields and must not become a
  // contact.
  writeText(file, "COMPANY;NAME;CITY\r\na;A;new\r\n  C ; c ;new\r\n;;\r\n");
  using Rows = std::vector<std::vector<std::string>>;
  struct Case {
    TImportMode Mode;
    // Order counts: stored rows come first, added ones after them. An updated row takes the file's
    // spelling too, so "A", "a" becomes "a", "A". imUpdate ignores C, imAppendNew ignores the row
    // that matches, and imDelete removes the match without adding anything.
    Rows Expected;
  } cases[] = {
      {TImportMode::imAppend, {{"A", "a", "old"}, {"B", "b", "old"}, {"a", "A", "new"}, {"C", "c", "new"}}},
      {TImportMode::imUpdate, {{"a", "A", "new"}, {"B", "b", "old"}}},
      {TImportMode::imAppendUpdate, {{"a", "A", "new"}, {"B", "b", "old"}, {"C", "c", "new"}}},
      {TImportMode::imDelete, {{"B", "b", "old"}}},
      {TImportMode::imEmptyAppend, {{"a", "A", "new"}, {"C", "c", "new"}}},
      {TImportMode::imAppendNew, {{"A", "a", "old"}, {"B", "b", "old"}, {"C", "c", "new"}}},
  };
  for (const Case& c : cases) {
    // Each mode starts from the same two contacts, as the round before has changed the table.
    Empty();
    Insert({{{"COMPANY", "A"}, {"NAME", "a"}, {"CITY", "old"}}, {{"COMPANY", "B"}, {"NAME", "b"}, {"CITY", "old"}}});
    TImportOptions options;
    options.Format = TImportFormat::ifText;
    options.FileName = file;
    options.Text.Separator = ";";
    options.Mode = c.Mode;
    EXPECT_EQ(Import(options), "") << static_cast<int>(c.Mode);
    Rows got;
    // Snapshot rows follow the order of ContactFields: 1 is COMPANY, 8 is NAME and 2 is CITY.
    for (const auto& row : Snapshot()) got.push_back({row[1], row[8], row[2]});
    EXPECT_EQ(got, c.Expected) << static_cast<int>(c.Mode);
  }
}

TEST_F(TExchangeFixture, RowsAndNamesAsTheWizardSetsThem) {
  const sheets::TSheet sheet{{{"junk"}, {"Firma", "Imię"}, {"A", "a"}, {"", " "}, {"B", "b"}, {"C", "c"}}};
  TImportOptions options;
  options.Format = TImportFormat::ifText;
  // Row numbers count from 1. The names stand in row 2, so although FirstRow is 1 the records
  // begin below them: row 3 is A, the blank row 4 is dropped, row 5 is B, and C in row 6 lies past
  // LastRow. That leaves two records, the second from file row 5.
  options.FieldNameRow = 2;
  options.FirstRow = 1;
  options.LastRow = 5;
  const TImportSource source = PrepareImport(sheet, options);
  EXPECT_EQ(source.Columns, (std::vector<std::string>{"Firma", "Imię"}));
  ASSERT_EQ(source.Records.size(), 2u);
  EXPECT_EQ(source.Records[1].FileRow, 5);
  // Zero means no row of names, so the columns are called Field1 and Field2. A LastRow of zero
  // means up to the end, so starting at row 6 gives the single record C.
  options.FieldNameRow = 0;
  options.FirstRow = 6;
  options.LastRow = 0;
  const TImportSource bare = PrepareImport(sheet, options);
  EXPECT_EQ(bare.Columns, (std::vector<std::string>{"Field1", "Field2"}));
  EXPECT_EQ(bare.Records.size(), 1u);
  // Names match without regard to case or outer blanks, but the mapping keeps the column as the
  // file spells it, blanks included. Fields that found no column keep an empty one, hence the
  // count of 2.
  const std::vector<TFieldMapping> map = AutoMap({" company ", "Name", "nothing"});
  EXPECT_EQ(map[1].Column, " company ");
  EXPECT_EQ(map[8].Column, "Name");
  EXPECT_EQ(std::count_if(map.begin(), map.end(), [](const TFieldMapping& m) { return !m.Column.empty(); }), 2);
}

TEST_F(TExchangeFixture, ReadsPolishTextInItsOldCodePageAndUtf16) {
  const std::string file = File("pl.csv");
  struct Case {
    const char* Name;
    // The literals in the first case are split because a hex escape takes in all hex digits after
    // it: "\xF3d" would be read as one escape. The second case starts with its mark alone and gets
    // its text below.
    std::string Bytes;
  } cases[] = {
      {"Windows-1250", "COMPANY;NAME\r\n\xA3\xF3" "d\x9F;Zo\xBF" "ena\r\n"},
      {"UTF-16 with its mark", std::string("\xFF\xFE", 2)},
  };
  const std::u16string utf16 = u"COMPANY;NAME\r\nŁódź;Zożena\r\n";
  // Low byte first, as the mark FF FE announces: Ł, U+0141, becomes 41 01. Both cases thus spell
  // the same contact and share the checks below.
  for (char16_t u : utf16) cases[1].Bytes += std::string{static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  for (const Case& c : cases) {
    Empty();
    writeText(file, c.Bytes);
    TImportOptions options;
    options.Format = TImportFormat::ifText;
    options.FileName = file;
    options.Text.Separator = GuessSeparator(c.Bytes);
    ASSERT_EQ(Import(options), "") << c.Name;
    const auto rows = Snapshot();
    ASSERT_EQ(rows.size(), 1u) << c.Name;
    EXPECT_EQ(rows[0][1], "Łódź") << c.Name;
    EXPECT_EQ(rows[0][8], "Zożena") << c.Name;
  }
}

// ------------------------------------------------------------------------------------------
// Outside judges

std::string runPython(const std::string& python, const std::string& script, const std::string& dir) {
  const std::string file = dir + "/judge.py";
  writeText(file, script);
  std::string output;
  // Error output is joined to the rest, so a Python traceback or a failed assert ends up in the
  // text that is compared, and the test fails with the reason in view.
  vistrel::test::RunCommand(python + " " + file + " 2>&1", output);
  return output;
}

// Gives the rows as a file with titles holds them. The titles become row 0, so the number
// conversion starts at row 1; a stored 1234.5 turns into "1 234,5".
std::vector<std::vector<std::string>> withTitles(std::vector<std::vector<std::string>> rows) {
  rows.insert(rows.begin(), ContactFields);
  // The export writes numbers in the data formats.
  for (size_t r = 1; r < rows.size(); ++r)
    if (!rows[r][0].empty()) rows[r][0] = FormatExchangeNumber(std::stod(rows[r][0]));
  return rows;
}

// What another program reads of our CSV: a cell it would run as a formula carries the apostrophe
// that keeps it text; a phone number ("+48 42 123 45 67") is no formula and comes as it is.
std::vector<std::vector<std::string>> csvAsOthersRead(std::vector<std::vector<std::string>> rows) {
  // A phone number is a plus, then a digit or an opening bracket, then nothing but digits, blanks
  // and ()-. signs. A cell such as "+A1" fails this and gets the apostrophe, as does "=1+1". The
  // rule mirrors what the CSV export is expected to do, so the two change together.
  const auto phone = [](const std::string& cell) {
    return cell.size() > 1 && cell[0] == '+' && cell.find_first_not_of("0123456789 ()-.", 1) == std::string::npos &&
           cell.find_first_of("0123456789") != std::string::npos && (cell[1] == '(' || (cell[1] >= '0' && cell[1] <= '9'));
  };
  for (auto& row : rows)
    for (std::string& cell : row)
      if (!cell.empty() && std::string_view("=+-@").find(cell[0]) != std::string_view::npos && !phone(cell))
        cell = "'" + cell;
  return rows;
}

TEST_F(TExchangeFixture, PythonReadsOurCsvVCardsAndZipParts) {
  const std::string python = vistrel::test::PythonWith("vobject");
  if (python.empty()) GTEST_SKIP() << "python3-vobject is not installed";
  Insert(HardContacts());
  const auto rows = withTitles(Snapshot());
  for (const char* sep : {",", ";", "\t"}) {
    TExportOptions out;
    out.Format = TExportFormat::xfText;
    out.FileName = File("judge.csv");
    out.AddTitles = true;
    out.Text.Separator = sep;
    ExportContacts(Data.datadane1, out);
    writeText(File("expected.json"), JsonRows(csvAsOthersRead(rows)));
    // The utf-8-sig codec removes the mark, which would otherwise stick to the first title, and
    // newline='' leaves line breaks inside quoted fields to the csv module. The tab is passed as
    // an escape for Python to resolve. On a mismatch the script prints the rows it read.
    const std::string script =
        "import csv, json\n"
        "rows = list(csv.reader(open(r'" + out.FileName + "', encoding='utf-8-sig', newline=''), delimiter='" +
        (std::string(sep) == "\t" ? "\\t" : sep) + "'))\n"
        "print('same' if rows == json.load(open(r'" + File("expected.json") + "', encoding='utf-8')) else rows)\n";
    EXPECT_EQ(runPython(python, script, Dir.path().string()), "same\n") << sep;
  }
  for (TExportFormat format : {TExportFormat::xfVCard3, TExportFormat::xfVCard4}) {
    TExportOptions out;
    out.Format = format;
    out.FileName = File("judge.vcf");
    ExportContacts(Data.datadane1, out);
    // Phones and addresses are sorted, so their order within a card does not matter; the order of
    // the cards does. Both vCard versions must give the same three lines.
    const std::string script =
        "import vobject\n"
        "for card in vobject.readComponents(open(r'" + out.FileName + "', encoding='utf-8').read()):\n"
        "    tels = sorted(t.value for t in card.contents.get('tel', []))\n"
        "    mails = sorted(e.value for e in card.contents.get('email', []))\n"
        "    print(card.fn.value, '|', ','.join(tels), '|', ','.join(mails))\n";
    EXPECT_EQ(runPython(python, script, Dir.path().string()),
              "Jan Kowalski | +48 42 123 45 67 | biuro@druk.example\n"
              "Иван Иванов | 600 100 200 | ivan@example.ru\n"
              "Zofia Łęcka | 12 34 | z@example.pl\n");
  }
  TExportOptions xlsx{TExportFormat::xfExcel, File("judge.xlsx"), true, {}};
  TExportOptions ods{TExportFormat::xfOds, File("judge.ods"), true, {}};
  ExportContacts(Data.datadane1, xlsx);
  ExportContacts(Data.datadane1, ods);
  // Parsing is the check for the XLSX parts: malformed XML raises an error. An OpenDocument file
  // needs its mimetype entry first and uncompressed, so that its type can be told from the leading
  // bytes.
  const std::string script =
      "import zipfile, xml.etree.ElementTree as ET\n"
      "x = zipfile.ZipFile(r'" + xlsx.FileName + "')\n"
      "for part in ['[Content_Types].xml', '_rels/.rels', 'xl/workbook.xml', 'xl/worksheets/sheet1.xml']:\n"
      "    ET.fromstring(x.read(part))\n"
      "o = zipfile.ZipFile(r'" + ods.FileName + "')\n"
      "first = o.infolist()[0]\n"
      "assert first.filename == 'mimetype' and first.compress_type == zipfile.ZIP_STORED, first\n"
      "assert o.read('mimetype') == b'application/vnd.oasis.opendocument.spreadsheet'\n"
      "ns = {'m': 'urn:oasis:names:tc:opendocument:xmlns:manifest:1.0', 't': 'urn:oasis:names:tc:opendocument:xmlns:table:1.0'}\n"
      "paths = [e.get('{%s}full-path' % ns['m']) for e in ET.fromstring(o.read('META-INF/manifest.xml'))]\n"
      "assert paths == ['/', 'content.xml'], paths\n"
      "rows = ET.fromstring(o.read('content.xml')).findall('.//t:table-row', ns)\n"
      "print(len(rows))\n";
  // One row of titles and three contacts.
  EXPECT_EQ(runPython(python, script, Dir.path().string()), "4\n");
}

// LibreOffice, with a profile of its own, converting files in dir; false when it is not there.
bool libreOffice(const std::string& dir, const std::string& convertTo, const std::string& inFilter,
                 const std::vector<std::string>& files, std::string& log) {
  if (!fs::exists("/usr/bin/soffice")) return false;
  // A home and profile inside dir keep the run apart from the user's settings and from an instance
  // already open, and the timeout ends a conversion that hangs. Paths stand in single quotes, so
  // they must not contain one.
  std::string command = "cd '" + dir + "' && HOME='" + dir + "' timeout 180 /usr/bin/soffice -env:UserInstallation=file://" +
                        dir + "/profile --headless --norestore --convert-to '" + convertTo + "'";
  if (!inFilter.empty()) command += " --infilter='" + inFilter + "'";
  command += " --outdir '" + dir + "/out'";
  for (const std::string& f : files) command += " '" + f + "'";
  vistrel::test::RunCommand(command + " 2>&1", log);
  // True says that LibreOffice was there and was started, not that the conversion worked; callers
  // find that out from the files in out and from the log.
  return true;
}

TEST_F(TExchangeFixture, LibreOfficeAgreesWithOurSpreadsheets) {
  if (!fs::exists("/usr/bin/soffice")) GTEST_SKIP() << "libreoffice-calc-nogui is not installed";
  const std::string python = vistrel::test::PythonWith("csv");
  Insert(HardContacts());
  const auto before = Snapshot();
  const auto rows = withTitles(before);
  const std::string dir = Dir.path().string();
  // The three base names differ because a converted file keeps the base name of its source:
  // ours.xlsx and ours2.ods become ours.csv and ours2.csv in the same folder.
  TExportOptions xlsx{TExportFormat::xfExcel, File("ours.xlsx"), true, {}};
  TExportOptions ods{TExportFormat::xfOds, File("ours2.ods"), true, {}};
  TExportOptions csv{TExportFormat::xfText, File("ours3.csv"), true, {}};
  // All three files are written now, while the table still holds the contacts; the import loop
  // below empties it.
  for (const TExportOptions* o : {&xlsx, &ods, &csv}) ExportContacts(Data.datadane1, *o);
  std::string log;
  // Our workbooks as LibreOffice's CSV: comma, quote, UTF-8.
  libreOffice(dir, "csv:Text - txt - csv (StarCalc):44,34,76,1", "", {xlsx.FileName, ods.FileName}, log);
  // The plain rows are expected here, without the apostrophes that the CSV export adds.
  writeText(File("expected.json"), JsonRows(rows));
  for (const char* name : {"ours", "ours2"}) {
    // Short rows are filled up to the width of the titles, so empty cells left out at the end of a
    // row do not count as a difference.
    const std::string script =
        "import csv, json\n"
        "rows = list(csv.reader(open(r'" + dir + "/out/" + name + ".csv', encoding='utf-8-sig', newline='')))\n"
        "want = json.load(open(r'" + File("expected.json") + "', encoding='utf-8'))\n"
        "rows = [r + [''] * (len(want[0]) - len(r)) for r in rows]\n"
        "print('same' if rows == want else rows)\n";
    EXPECT_EQ(runPython(python, script, dir), "same\n") << name << "\n" << log;
  }
  // LibreOffice's workbooks from our CSV, every column read as text.
  std::string columns;
  // Builds pairs of column number and type, where 2 stands for text: three columns would give
  // "1/2/2/2/3/2". Read as text, phone numbers and numbers with a decimal comma are not
  // reinterpreted on the way.
  for (size_t c = 1; c <= ContactFields.size(); ++c) columns += (c > 1 ? "/" : "") + std::to_string(c) + "/2";
  const std::string inFilter = "Text - txt - csv (StarCalc):44,34,76,1," + columns;
  const struct {
    const char* ConvertTo;
    const char* Out;
    TImportFormat Format;
  } made[] = {{"xlsx", "ours3.xlsx", TImportFormat::ifExcel},
              {"ods", "ours3.ods", TImportFormat::ifOds},
              {"xls:MS Excel 97", "ours3.xls", TImportFormat::ifExcel}};
  for (const auto& m : made) {
    libreOffice(dir, m.ConvertTo, inFilter, {csv.FileName}, log);
    Empty();
    TImportOptions options;
    options.Format = m.Format;
    options.FileName = dir + "/out/" + m.Out;
    EXPECT_EQ(Import(options), "") << m.Out << "\n" << log;
    // The apostrophes from our CSV have become part of the cells, so they are expected in the
    // table. The comparison starts from before and not from rows, since the import turns "1 234,5"
    // back into a number.
    EXPECT_EQ(Snapshot(), csvAsOthersRead(before)) << m.Out;
  }
}

}  // namespace
}  // namespace vistrel::app::test
