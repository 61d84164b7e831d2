// test-label: contactsformats
// Contacts from the files of other programs, each written by the format's own library or tools (or
// built byte by byte where nothing here writes it), imported with their rows, Polish letters and
// empty cells; damaged files answer with the reader's reason.
#include "app/contacts/ContactsFormats.h"

#include <gtest/gtest.h>

#include <readstat.h>
#include <shapefil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include "platform/sheets/SheetJob.h"
#include "platform/sheets/WordDoc.h"
#include "platform/sheets/ZipArchive.h"
#include "tests/app/contacts/ExchangeFixture.h"
#include "tests/app/contacts/FormatFixtures.h"
#include "tests/support/LotusSheet.h"

namespace vistrel::app::test {
namespace {

using Rows = std::vector<sheets::TSheetRow>;

struct ContactsFormats : TExchangeFixture {
  TImportOptions options(TImportFormat format, const std::string& file, const std::string& table = {}) {
    TImportOptions o;
    o.Format = format;
    o.FileName = file;
    o.TableName = table;
    return o;
  }
  Rows read(const TImportOptions& o) { return ReadImportSheet(o).Rows; }
  // The reason an import of o gives.
  std::string failure(const TImportOptions& o) {
    try {
      ReadImportSheet(o);
    } catch (const EExchangeError& e) {
      return e.what();
    }
    return "read";
  }
  // A whole import with the automatic mapping: COMPANY, NAME, CITY of each contact.
  Rows imported(const TImportOptions& o) {
    Empty();
    EXPECT_EQ(Import(o), "");
    Rows out;
    for (const auto& row : Snapshot()) out.push_back({row[1], row[8], row[2]});
    return out;
  }
};

TEST_F(ContactsFormats, ParadoxTablesComeInFromTheirCodePage) {
  const std::string file = File("kontakty.db");
  writeParadox(file, {{kZazolc1250, kLodz1250, "7"},
                      {"Jan", "", ""},
                      {"\xAF"
                       "aneta",
                       "Gda\xF1sk", "-12"}});
  EXPECT_EQ(read(options(TImportFormat::ifParadox, file)),
            (Rows{{"NAME", "CITY", "IDENT"}, {"Zażółć", "Łódź", "7"}, {"Jan"}, {"Żaneta", "Gdańsk", "-12"}}));
  Empty();
  ASSERT_EQ(Import(options(TImportFormat::ifParadox, file)), "");
  const auto rows = Snapshot();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0][8], "Zażółć");
  EXPECT_EQ(rows[1][2], "");
  EXPECT_EQ(rows[2][2], "Gdańsk");

  writeBytes(file, std::string(3000, '\x7F'));
  EXPECT_EQ(failure(options(TImportFormat::ifParadox, file)),
            "The file " + file + " cannot be read:\nThe file is not a Paradox table or is damaged");
}

// A dBase III table with a memo field, as dBase writes it: the header, the field descriptors, the
// records and, in the .dbt beside it, the memo blocks of 512 bytes ended by two 0x1A.
std::string dbaseWithMemo(const std::vector<std::pair<std::string, std::string>>& records, uint8_t language,
                          std::string& memo) {
  std::string dbf(32, '\0');
  dbf[0] = '\x83';
  const auto le = [](std::string& s, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  };
  le(dbf, 4, static_cast<uint32_t>(records.size()), 4);
  le(dbf, 8, 32 + 2 * 32 + 1, 2);
  le(dbf, 10, 1 + 20 + 10, 2);
  dbf[29] = static_cast<char>(language);
  const auto field = [&](const char* name, char type, uint8_t length) {
    std::string d(32, '\0');
    std::memcpy(d.data(), name, std::strlen(name));
    d[11] = type;
    d[16] = static_cast<char>(length);
    dbf += d;
  };
  field("NAME", 'C', 20);
  field("MEMO1", 'M', 10);
  dbf += '\x0D';
  memo.assign(512, '\0');
  le(memo, 0, 1, 4);
  for (const auto& [name, note] : records) {
    std::string block = "          ";
    if (!note.empty()) {
      const std::string number = std::to_string(memo.size() / 512);
      block.replace(10 - number.size(), number.size(), number);
      std::string data = note + "\x1A\x1A";
      data.resize((data.size() + 511) / 512 * 512, '\0');
      memo += data;
    }
    std::string padded = name;
    padded.resize(20, ' ');
    dbf += " " + padded + block;
  }
  dbf += '\x1A';
  return dbf;
}

TEST_F(ContactsFormats, DbaseTablesComeInWithTheirMemosAndLanguage) {
  // Written by shapelib, which marks the code page and keeps the bytes as given.
  const std::string file = File("adresy.dbf");
  DBFHandle h = DBFCreateEx(file.c_str(), "LDID/200");
  ASSERT_NE(h, nullptr);
  DBFAddField(h, "COMPANY", FTString, 30, 0);
  DBFAddField(h, "CITY", FTString, 20, 0);
  DBFAddField(h, "IDENTYFIKA", FTInteger, 8, 0);
  DBFWriteStringAttribute(h, 0, 0, kZazolc1250.c_str());
  DBFWriteStringAttribute(h, 0, 1, kLodz1250.c_str());
  DBFWriteIntegerAttribute(h, 0, 2, 42);
  DBFWriteStringAttribute(h, 1, 0, "Beta");
  DBFWriteNULLAttribute(h, 1, 1);
  DBFWriteNULLAttribute(h, 1, 2);
  DBFMarkRecordDeleted(h, 1, false);
  DBFWriteStringAttribute(h, 2, 0, "Gone");
  DBFMarkRecordDeleted(h, 2, true);
  DBFClose(h);
  EXPECT_EQ(read(options(TImportFormat::ifDBase, file)),
            (Rows{{"COMPANY", "CITY", "IDENTYFIKA"}, {"Zażółć", "Łódź", "42"}, {"Beta"}}));

  std::string memo;
  const std::string table =
      dbaseWithMemo({{"Ala", "Notatka: \xBF\xF3\xB3w\r\ndruga linia"}, {"Ola", ""}}, 0xC8, memo);
  const std::string withMemo = File("memo.dbf");
  writeBytes(withMemo, table);
  writeBytes(File("memo.DBT"), memo);
  const Rows rows = read(options(TImportFormat::ifDBase, withMemo));
  // The CR LF of the memo comes in as one line feed, as every format's.
  EXPECT_EQ(rows, (Rows{{"NAME", "MEMO1"}, {"Ala", "Notatka: żółw\ndruga linia"}, {"Ola"}}));
  // A memo block past the end of the memo file is damage, not an empty note.
  writeBytes(File("memo.DBT"), memo.substr(0, 512));
  EXPECT_EQ(failure(options(TImportFormat::ifDBase, withMemo)),
            "The file " + withMemo + " cannot be read:\nThe memo file is damaged");
  writeBytes(withMemo, table.substr(0, 40));
  EXPECT_EQ(failure(options(TImportFormat::ifDBase, withMemo)),
            "The file " + withMemo + " cannot be read:\nThe file is not a dBase table or is damaged");
}

TEST_F(ContactsFormats, HtmlPagesOfferTheirTablesAndTheChosenOneComesIn) {
  const std::string file = File("strona.html");
  writeBytes(file,
             "<html><body><p>Lista</p><table id='menu'><tr><td>x</td></tr></table>"
             "<table><caption>Kontakty</caption>"
             "<tr><th>COMPANY</th><th>NAME</th><th>CITY</th></tr>"
             "<tr><td>Zażółć &amp; syn</td><td>  Jan\n   Kowalski </td><td>Łódź</td></tr>"
             "<tr><td colspan=2>Beta</td><td>Kraków<table><tr><td>nested</td></tr></table></td></tr>"
             "<tr><td></td><td>Ola<br>Nowak</td></tr>"
             "</table></body></html>");
  TImportOptions o = options(TImportFormat::ifHtml, file);
  EXPECT_EQ(ImportTableNames(o), (std::vector<std::string>{"menu", "Kontakty", "Table 3"}));
  EXPECT_EQ(read(o), (Rows{{"x"}}));  // the first table when none is chosen
  o.TableName = "Kontakty";
  EXPECT_EQ(imported(o),
            (Rows{{"Zażółć & syn", "Jan Kowalski", "Łódź"}, {"Beta", "", "Kraków\nnested"}, {"", "Ola\nNowak", ""}}));
  // A page in Windows-1250 that does not say so.
  writeBytes(file, "<table><tr><td>CITY</td></tr><tr><td>" + kLodz1250 + "</td></tr></table>");
  EXPECT_EQ(read(options(TImportFormat::ifHtml, file)), (Rows{{"CITY"}, {"Łódź"}}));
  writeBytes(file, "<p>no tables</p>");
  EXPECT_EQ(failure(options(TImportFormat::ifHtml, file)),
            "The file " + file + " cannot be read:\nThe page holds no table");
}

TEST_F(ContactsFormats, LotusAndQuattroSheetsComeInThroughLibwps) {
  const std::vector<std::tuple<uint16_t, uint16_t, std::string>> cells = {
      {0, 0, "COMPANY"}, {1, 0, "NAME"},    {2, 0, "CITY"}, {3, 0, "IDENTYFIKA"}, {0, 1, kZazolc1250},
      {1, 1, "Jan"},     {2, 1, kLodz1250}, {3, 1, "#17"},  {0, 2, "Beta"},       {2, 2, "Radom"}};
  for (const auto& [format, version, name] :
       {std::tuple{TImportFormat::ifLotus, vistrel::test::kLotusRelease2, "a.wk1"},
        std::tuple{TImportFormat::ifQuattro, vistrel::test::kQuattroPro, "a.wq1"}}) {
    const std::string file = File(name);
    writeBytes(file, vistrel::test::LotusSheet(version, cells));
    EXPECT_EQ(read(options(format, file)), (Rows{{"COMPANY", "NAME", "CITY", "IDENTYFIKA"},
                                                 {"Zażółć", "Jan", "Łódź", "17"},
                                                 {"Beta", "", "Radom"}}))
        << name;
  }
  const std::string file = File("b.wk1");
  writeBytes(file, "not a worksheet at all");
  EXPECT_EQ(failure(options(TImportFormat::ifLotus, file)),
            "The file " + file +
                " cannot be read:\nThe file is not a Lotus 1-2-3 or Quattro Pro spreadsheet or is damaged");
}

TEST_F(ContactsFormats, WordDocumentsGiveTheirFirstTable) {
  const auto cell = [](const std::string& text, int span = 1) {
    std::string props =
        span > 1 ? "<w:tcPr><w:gridSpan w:val=\"" + std::to_string(span) + "\"/></w:tcPr>" : "";
    return "<w:tc>" + props + "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
  };
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
      "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
      "<w:p><w:r><w:t>Lista kontaktów</w:t></w:r></w:p><w:tbl>"
      "<w:tr>" +
      cell("COMPANY") + cell("NAME") + cell("CITY") +
      "</w:tr>"
      "<w:tr>" +
      cell("Zażółć") +
      "<w:tc><w:p><w:r><w:t>Jan</w:t></w:r></w:p><w:p><w:r><w:t>Kowalski</w:t></w:r></w:p></w:tc>" +
      cell("Łódź") +
      "</w:tr>"
      "<w:tr>" +
      cell("Beta", 2) + cell("") +
      "</w:tr>"
      "</w:tbl><w:tbl><w:tr>" +
      cell("second") + "</w:tr></w:tbl></w:body></w:document>";
  sheets::TZipWriter zip;
  zip.Add("[Content_Types].xml", "<Types/>");
  zip.Add("word/document.xml", body);
  const std::string file = File("lista.docx");
  writeBytes(file, zip.Finish());
  EXPECT_EQ(imported(options(TImportFormat::ifWord, file)),
            (Rows{{"Zażółć", "Jan\nKowalski", "Łódź"}, {"Beta", "", ""}}));
  // A .doc written by LibreOffice Writer from a page with two tables, the first with a cell of two
  // paragraphs and an empty one.
  const std::string lista = VISTREL_TEST_DATA_DIR "/contacts/lista.doc";
  EXPECT_EQ(imported(options(TImportFormat::ifWord, lista)),
            (Rows{{"Zażółć gęślą", "Jan\nKowalski", "Łódź"}, {"Beta", "", "Kraków"}}));
  // Damaged ones, where libwv fails or crashes, answer that and leave this process running.
  std::string bytes;
  {
    std::ifstream in(lista, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 4096u);
  std::string scrambled = bytes;
  for (size_t i = 512; i < scrambled.size(); i += 7) scrambled[i] = static_cast<char>(0xFF ^ (i * 31));
  std::string badSectors = bytes;
  for (size_t i = 0x4C; i < 0x200; ++i) badSectors[i] = '\xFE';
  const std::pair<const char*, std::string> damaged[] = {
      {"header only", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0')},
      {"cut short", bytes.substr(0, bytes.size() / 3)},
      {"scrambled", scrambled},
      {"sector table overwritten", badSectors},
  };
  for (const auto& [what, content] : damaged) {
    const std::string doc = File("zly.doc");
    writeBytes(doc, content);
    EXPECT_EQ(failure(options(TImportFormat::ifWord, doc)),
              "The file " + doc + " cannot be read:\nThe file is not a Word document or is damaged")
        << what;
  }
  // Found by fuzzing: lista.doc changed so that libwv dies of a segmentation fault.
  const std::string crash = VISTREL_TEST_DATA_DIR "/contacts/libwv-crash.doc";
  EXPECT_EQ(failure(options(TImportFormat::ifWord, crash)),
            "The file " + crash + " cannot be read:\nThe file is not a Word document or is damaged");
  // The document's encryption flag set.
  std::string locked = bytes;
  ASSERT_EQ(locked.substr(0x1200, 2), "\xEC\xA5");  // the file information block of the text stream
  locked[0x120B] = static_cast<char>(locked[0x120B] | 0x01);
  const std::string doc = File("haslo.doc");
  writeBytes(doc, locked);
  EXPECT_EQ(failure(options(TImportFormat::ifWord, doc)),
            "The file " + doc + " cannot be read:\nThe document is protected by a password");
}

TEST(WordDoc, ADocumentLibwvLoopsOnIsStoppedAtTheLimit) {
  // Found by fuzzing: lista.doc changed so that libwv never ends (as the sanitizers' build lays out
  // its memory; without them it fails at once), stopped at a short limit.
  std::ifstream in(VISTREL_TEST_DATA_DIR "/contacts/libwv-loop.doc", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(bytes.empty());
  try {
    sheets::ReadWordDocTable(bytes, {}, std::chrono::milliseconds(500));
    ADD_FAILURE() << "read";
  } catch (const sheets::ESheetError& e) {
    EXPECT_STREQ(e.what(), "The file is not a Word document or is damaged");
  }
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// The rows ReadSheetInChild gives for read ("|" after each cell, "/" after each row), or its error.
// A child that answers gets time to spare on a loaded machine; one that hangs is given up on sooner.
std::string childAnswer(const std::function<sheets::TSheet()>& read,
                        std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  sheets::TSheetLimits limits;
  limits.MaxColumns = 4;
  try {
    const sheets::TSheet sheet = sheets::ReadSheetInChild(read, limits, "damaged", deadline);
    std::string rows;
    for (const auto& row : sheet.Rows) {
      for (const auto& cell : row) rows += cell + "|";
      rows += "/";
    }
    for (const auto& note : sheet.Notes)
      rows += "[" + std::to_string(note.Row) + "," + std::to_string(note.Column) + "]" + note.Text;
    return rows;
  } catch (const sheets::ESheetError& e) {
    return e.what();
  }
}

// The child process a distrusted library reads in: whatever the child does, this process gets an
// answer within the bounds or the damaged file's error, in time, and keeps no child behind.
TEST(SheetChild, AnyEndOfTheChildIsAnAnswerOrTheDamagedError) {
  using TRead = std::function<sheets::TSheet()>;
  const std::string kDamaged = "damaged";
  const TRead hang = []() -> sheets::TSheet {
    for (;;) ::pause();
  };
  const struct {
    const char* What;
    TRead Read;
    std::string Answer;
    bool Hangs = false;
  } cases[] = {
      {"rows",
       [] {
         return sheets::TSheet{{{"a", "", ""}, {}, {"Łódź", "b"}}};
       },
       "a|//Łódź|b|/"},
      {"rows and notes",
       [] {
         return sheets::TSheet{{{"a"}}, {{1, 1, "one"}, {0, 0, ""}}};
       },
       "a|/[1,1]one[0,0]"},
      {"a reason", []() -> sheets::TSheet { throw sheets::ESheetError("The file is empty"); },
       "The file is empty"},
      {"another exception", []() -> sheets::TSheet { throw std::runtime_error("inside"); }, kDamaged},
      {"a crash", []() -> sheets::TSheet { std::raise(SIGSEGV), std::abort(); }, kDamaged},
      {"an abort", []() -> sheets::TSheet { std::abort(); }, kDamaged},
      {"an exit without an answer", []() -> sheets::TSheet { ::_exit(0); }, kDamaged},
      {"an exit code", []() -> sheets::TSheet { ::_exit(3); }, kDamaged},
      {"a hang", hang, kDamaged, true},
      {"a closed pipe and a hang",
       [&]() -> sheets::TSheet {
         for (int fd = 3; fd < 1024; ++fd) ::close(fd);
         return hang();
       },
       kDamaged, true},
      {"too many fields",
       [] {
         return sheets::TSheet{{{"1", "2", "3", "4", "5"}}};
       },
       kDamaged},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(childAnswer(c.Read, c.Hangs ? std::chrono::milliseconds(300) : std::chrono::seconds(10)), c.Answer)
        << c.What;
    errno = 0;
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << c.What << ": a child is left";
    EXPECT_EQ(errno, ECHILD) << c.What;
  }
}

TEST(SheetChild, AHugeAllocationEndsTheChildAlone) {
  // Two of its pages touched, so it costs little where the cap is missing; the cap refuses it.
  const auto read = []() -> sheets::TSheet {
    constexpr size_t kBytes = size_t{3} << 30;
    char* volatile block = new char[kBytes];
    block[0] = block[kBytes - 1] = 1;
    return sheets::TSheet{{{"allocated"}}};
  };
  EXPECT_EQ(childAnswer(read), "damaged");
}

ssize_t appendBytes(const void* data, size_t len, void* ctx) {
  static_cast<std::string*>(ctx)->append(static_cast<const char*>(data), len);
  return static_cast<ssize_t>(len);
}

TEST_F(ContactsFormats, SpssFilesWrittenByReadstatComeIn) {
  std::string sav;
  readstat_writer_t* w = readstat_writer_init();
  readstat_set_data_writer(w, appendBytes);
  readstat_variable_t* company = readstat_add_variable(w, "COMPANY", READSTAT_TYPE_STRING, 40);
  readstat_variable_t* city = readstat_add_variable(w, "CITY", READSTAT_TYPE_STRING, 40);
  readstat_variable_t* ident = readstat_add_variable(w, "IDENTYFIKA", READSTAT_TYPE_DOUBLE, 0);
  ASSERT_EQ(readstat_begin_writing_sav(w, &sav, 2), READSTAT_OK);
  readstat_begin_row(w);
  readstat_insert_string_value(w, company, "Zażółć gęślą");
  readstat_insert_string_value(w, city, "Łódź");
  readstat_insert_double_value(w, ident, 12.5);
  readstat_end_row(w);
  readstat_begin_row(w);
  readstat_insert_string_value(w, company, "Beta");
  readstat_insert_string_value(w, city, "");
  readstat_insert_missing_value(w, ident);
  readstat_end_row(w);
  ASSERT_EQ(readstat_end_writing(w), READSTAT_OK);
  readstat_writer_free(w);
  const std::string file = File("ankieta.sav");
  writeBytes(file, sav);
  EXPECT_EQ(read(options(TImportFormat::ifSpss, file)),
            (Rows{{"COMPANY", "CITY", "IDENTYFIKA"}, {"Zażółć gęślą", "Łódź", "12.5"}, {"Beta"}}));
  writeBytes(file, sav.substr(0, sav.size() / 3));
  EXPECT_EQ(failure(options(TImportFormat::ifSpss, file)),
            "The file " + file + " cannot be read:\nThe file is not an SPSS data file or is damaged");
}

// Nothing on this system writes Access databases or Outlook data files: their damage is what a
// test can give them here (the fuzz targets run their readers further).
TEST_F(ContactsFormats, AccessAndOutlookFilesThatAreNotSaySo) {
  const std::string mdb = File("baza.mdb");
  writeBytes(mdb, std::string(8192, 'x'));
  EXPECT_EQ(failure(options(TImportFormat::ifAccess, mdb)),
            "The file " + mdb + " cannot be read:\nThe file is not an Access database or is damaged");
  const std::string pst = File("outlook.pst");
  writeBytes(pst, "!BDN" + std::string(600, '\0'));
  EXPECT_EQ(failure(options(TImportFormat::ifOutlook, pst)),
            "The file " + pst + " cannot be read:\nThe file is not an Outlook data file or is damaged");
}

// libpst reads in a child process: Outlook's own file comes back with its contact and its note, and
// the same file with one byte of its extended attributes' names damaged, for which libpst asks for
// over a gigabyte and copies it, costs only the damaged file's error.
TEST_F(ContactsFormats, AnOutlookFileReadsInAChildThatItsDamageEndsAlone) {
  const std::string outlook = VISTREL_TEST_DATA_DIR "/contacts/passworded.pst";
  const sheets::TSheet sheet = ReadImportSheet(options(TImportFormat::ifOutlook, outlook));
  ASSERT_EQ(sheet.Rows.size(), 2u);
  EXPECT_EQ(std::count(sheet.Rows[1].begin(), sheet.Rows[1].end(), "contact1@rjohnson.id.au"), 1);
  ASSERT_EQ(sheet.Notes.size(), 1u);
  EXPECT_EQ(sheet.Notes[0].Text.rfind("Outlook protects the file with a password", 0), 0u) << sheet.Notes[0].Text;

  std::ifstream in(outlook, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(bytes.size(), 271360u);
  ASSERT_EQ(bytes[128155], 'A');
  bytes[128155] = '\0';
  const std::string damaged = File("damaged.pst");
  writeBytes(damaged, bytes);
  EXPECT_EQ(failure(options(TImportFormat::ifOutlook, damaged)),
            "The file " + damaged + " cannot be read:\nThe file is not an Outlook data file or is damaged");
  // The session's reader is the one child kept.
  sheets::EndReaderSession();
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

constexpr const char* kSqliteDriver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";

TEST_F(ContactsFormats, OdbcSourcesOfferTheirTablesAndQuoteTheChosenName) {
  const std::string base = File("zrodlo.sqlite");
  const std::string sql =
      "CREATE TABLE \"firmy \"\"A\"\"\" (COMPANY TEXT, NAME TEXT, CITY TEXT);"
      "INSERT INTO \"firmy \"\"A\"\"\" VALUES ('Zażółć', 'Jan', 'Łódź'), ('Beta', NULL, '');"
      "CREATE TABLE other (x TEXT);";
  writeBytes(File("make.sql"), sql);
  ASSERT_EQ(std::system(("sqlite3 '" + base + "' < '" + File("make.sql") + "'").c_str()), 0);
  const std::string connection = std::string("Driver=") + kSqliteDriver + ";Database=" + base;
  TImportOptions o = options(TImportFormat::ifAdo, connection);
  EXPECT_EQ(ImportTableNames(o), (std::vector<std::string>{"firmy \"A\"", "other"}));
  o.TableName = "firmy \"A\"";
  EXPECT_EQ(imported(o), (Rows{{"Zażółć", "Jan", "Łódź"}, {"Beta", "", ""}}));
  // A name the source does not offer never reaches a statement.
  o.TableName = "other; DROP TABLE other";
  EXPECT_EQ(failure(o), "The file " + connection +
                            " cannot be read:\nThe data source has no table \"other; DROP TABLE other\"");
  // A password of the connection is never shown.
  o.FileName = "DSN=nowhere-vistrel;UID=me;PWD=secret";
  const std::string message = failure(o);
  EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  EXPECT_NE(message.find("DSN=nowhere-vistrel;UID=me;PWD=***"), std::string::npos) << message;
}

TEST_F(ContactsFormats, FormatsWithoutALibrarySayTheyCannotBeRead) {
  ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  for (TImportFormat f :
       {TImportFormat::ifAdt, TImportFormat::ifDbisam, TImportFormat::ifClarion, TImportFormat::ifWab}) {
    EXPECT_FALSE(ImportFormatInfo(f).Available);
    const std::string message = failure(options(f, File("x")));
    EXPECT_NE(message.find("nie potrafi odczytać formatu"), std::string::npos) << message;
  }
  EXPECT_EQ(std::string(ImportFormatInfo(TImportFormat::ifClarion).Filter), "*.tps *.dat");
  // The readers' reasons come in the user's language.
  const std::string file = File("zla.db");
  writeBytes(file, std::string(3000, '\x7F'));
  EXPECT_NE(failure(options(TImportFormat::ifParadox, file)).find("Plik nie jest tabelą Paradox"),
            std::string::npos);
}

}  // namespace
}  // namespace vistrel::app::test
