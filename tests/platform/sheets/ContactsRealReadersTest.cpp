// test-label: contactsreal_readers
// The import's readers with the files other programs write and with hostile ones, each small and
// made here: read with the application's bounds in a child whose address space cannot grow by
// more than a few hundred megabytes, so that a reader that builds gigabytes dies there; every
// value read as the file holds it, or its loss told in a note.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/Dbf.h"
#include "platform/sheets/Docx.h"
#include "platform/sheets/HtmlTable.h"
#include "platform/sheets/Mdb.h"
#include "platform/sheets/Odbc.h"
#include "platform/sheets/Paradox.h"
#include "platform/sheets/Wps.h"
#include "platform/sheets/ZipArchive.h"
#include "tests/app/contacts/FormatFixtures.h"
#include "tests/support/LotusSheet.h"
#include "tests/support/TestSupport.h"

namespace vistrel::sheets::test {
namespace {

// The rows of sheet, "|" between cells and "/" after each row, then its notes, each as
// " #row,column text".
std::string shown(const sheets::TSheet& sheet) {
  std::string out;
  for (const sheets::TSheetRow& row : sheet.Rows) {
    for (size_t c = 0; c < row.size(); ++c) out += (c ? "|" : "") + row[c];
    out += "/";
  }
  for (const sheets::TSheetNote& n : sheet.Notes)
    out += " #" + std::to_string(n.Row) + "," + std::to_string(n.Column) + " " + n.Text;
  return out;
}

using app::test::writeBytes;
using app::test::writeParadox;
using app::test::kLodz1250;
using app::test::kZazolc1250;

using TRead = std::function<sheets::TSheet(const std::string& file, const sheets::TSheetLimits&)>;

// What read gives of file with the application's bounds (or limits), cleaned as the import cleans every
// reader's cells, in a child of this process whose address space may grow by 512 MB at most:
// shown(the sheet), or "! " and the reason it gives; "died" when the child ends without an answer
// (a reader that outgrows the bound), "hung" past a minute of processor time.
std::string boundedRead(const TRead& read, const std::string& file, const sheets::TSheetLimits& limits = {}) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    const rlim_t space = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{512} << 20);
    const rlimit cap{space, space};
    ::setrlimit(RLIMIT_AS, &cap);
    const rlimit cpu{60, 60};
    ::setrlimit(RLIMIT_CPU, &cpu);
    std::string answer;
    try {
      sheets::TSheet sheet = read(file, limits);
      sheets::CleanSheet(sheet, limits);
      answer = shown(sheet);
    } catch (const EVistrelError& e) {
      answer = std::string("! ") + e.what();
    }
    for (std::string_view rest = answer; !rest.empty();) {
      const ssize_t n = ::write(fds[1], rest.data(), rest.size());
      if (n <= 0) break;
      rest.remove_prefix(static_cast<size_t>(n));
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string answer;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    answer.append(buffer, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) return "hung";
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "died";
  return answer;
}

std::string u16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string u32(uint32_t v) { return u16(static_cast<uint16_t>(v & 0xFFFF)) + u16(static_cast<uint16_t>(v >> 16)); }
std::string be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16 & 0xFF), static_cast<char>(v >> 8 & 0xFF),
          static_cast<char>(v & 0xFF)};
}
std::string be64(uint64_t v) { return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v)); }
std::string le64(uint64_t v) { return u32(static_cast<uint32_t>(v)) + u32(static_cast<uint32_t>(v >> 32)); }

struct TDbfField {
  std::string Name;
  char Type;
  size_t Length;
};

// A dBase table as the programs write it: version byte, language byte, field descriptors (of 48
// bytes for dBase 7, else 32), the records with the fields' bytes as given; count, when given,
// is what the header claims.
std::string dbfTable(unsigned char version, unsigned char language, const std::vector<TDbfField>& fields,
                     const std::vector<std::vector<std::string>>& records, std::optional<uint32_t> count = {}) {
  const bool seven = version == 0x04 || version == 0x8C;
  const bool fox = version == 0x30;
  std::string descriptors;
  size_t recordLength = 1;
  for (const TDbfField& f : fields) {
    std::string d(seven ? 48 : 32, '\0');
    d.replace(0, f.Name.size(), f.Name);
    d[seven ? 32 : 11] = f.Type;
    d[seven ? 33 : 16] = static_cast<char>(f.Length);
    descriptors += d;
    recordLength += f.Length;
  }
  descriptors += "\x0D";
  if (fox) descriptors += std::string(263, '\0');  // the database container's name
  const size_t headerLength = (seven ? 68 : 32) + descriptors.size();
  std::string out(seven ? 68 : 32, '\0');
  out[0] = static_cast<char>(version);
  out.replace(1, 3, "\x7D\x0C\x02");
  out.replace(4, 4, u32(count.value_or(static_cast<uint32_t>(records.size()))));
  out.replace(8, 2, u16(static_cast<uint16_t>(headerLength)));
  out.replace(10, 2, u16(static_cast<uint16_t>(recordLength)));
  out[29] = static_cast<char>(language);
  out += descriptors;
  for (const auto& record : records) {
    out += ' ';
    for (size_t f = 0; f < fields.size(); ++f) {
      std::string v = record[f];
      v.resize(fields[f].Length, fields[f].Type == 'C' || fields[f].Type == 'M' ? ' ' : '\0');
      out += v;
    }
  }
  return out + "\x1A";
}

std::string repeated(const std::string& piece, size_t bytes) {
  std::string s;
  s.reserve(bytes + piece.size());
  while (s.size() < bytes) s += piece;
  return s;
}

// A dBase III memo field's block number, as its ten characters.
std::string block(uint32_t n) {
  std::string s = std::to_string(n);
  return std::string(10 - s.size(), ' ') + s;
}

std::string docx(const std::string& body) {
  sheets::TZipWriter zip;
  zip.Add("[Content_Types].xml", "<Types/>");
  zip.Add("word/document.xml",
          "<w:document xmlns:w='http://schemas.openxmlformats.org/wordprocessingml/2006/main'><w:body>" + body +
              "</w:body></w:document>");
  return zip.Finish();
}
std::string wcell(const std::string& runs) { return "<w:tc><w:p><w:r>" + runs + "</w:r></w:p></w:tc>"; }
std::string wt(const std::string& text) { return "<w:t>" + text + "</w:t>"; }

// Milliseconds of the day 13:45:30.
constexpr uint32_t kAfternoon = (13 * 3600 + 45 * 60 + 30) * 1000;
constexpr uint32_t kDecember2 = 2459551;  // 2021-12-02 as a Julian day

// The readers as the import calls them, a table chosen by name where the format has several.
const TRead kDbase = [](const std::string& file, const sheets::TSheetLimits& limits) {
  return sheets::ReadDbfFile(file, limits);
};
const TRead kHtml = [](const std::string& file, const sheets::TSheetLimits& limits) {
  return sheets::ReadNamedHtmlTable(sheets::ReadFileBytes(file, limits), "", limits);
};
const TRead kWord = [](const std::string& file, const sheets::TSheetLimits& limits) {
  return sheets::ReadDocxTable(sheets::ReadFileBytes(file, limits), limits);
};
const TRead kParadox = [](const std::string& file, const sheets::TSheetLimits& limits) {
  return sheets::ReadParadoxFile(file, limits);
};

struct ContactsReal : ::testing::Test {
  vistrel::test::TempDir Dir;
  std::string File(const std::string& name) const { return Dir.file(name); }
};

struct TReadCase {
  const char* What;
  const TRead& Read;
  std::string Name;
  std::string Bytes;
  std::vector<std::pair<std::string, std::string>> Beside;  // files next to it
  std::string Expected;
  sheets::TSheetLimits Limits{};
};

// Each case's file (and the files beside it) written to dir and read as boundedRead reads it.
void readCases(const vistrel::test::TempDir& dir, const std::vector<TReadCase>& cases) {
  for (const TReadCase& c : cases) {
    const std::string file = dir.file(c.Name);
    writeBytes(file, c.Bytes);
    for (const auto& [name, bytes] : c.Beside) writeBytes(dir.file(name), bytes);
    EXPECT_EQ(boundedRead(c.Read, file, c.Limits), c.Expected) << c.What;
  }
}

TEST_F(ContactsReal, DbaseTablesReadWithinTheBoundsAndTellTheirLosses) {
  const std::string memoOfOneMiB = std::string(512, '\0').replace(0, 4, u32(4)) + std::string(1 << 20, 'a') + "\x1A\x1A";
  std::vector<TDbfField> thousandMemos;
  std::vector<std::string> sameBlock;
  for (int i = 0; i < 1024; ++i) {
    thousandMemos.push_back({"M" + std::to_string(i), 'M', 10});
    sameBlock.push_back(block(1));
  }
  std::string fpt(512, '\0');
  fpt.replace(0, 4, be32(9));
  fpt.replace(6, 2, std::string("\x00\x40", 2));  // blocks of 64 bytes
  fpt += be32(1) + be32(7) + "Notatka";
  const double rate = 1995.5;
  uint64_t rateBits;
  std::memcpy(&rateBits, &rate, sizeof rate);
  // dBase 7 keeps numbers so that their bytes sort: big-endian, the sign bit turned for positive
  // ones; its time stamps count milliseconds from the Julian day 0.
  const double stamp = static_cast<double>(kDecember2) * 86400000.0 + kAfternoon;
  uint64_t stampBits;
  std::memcpy(&stampBits, &stamp, sizeof stamp);
  // The text bound of the first case is a sixth of the application's, so that reaching it is
  // quick in a checking build; the reader meets either the same way, cell by cell.
  sheets::TSheetLimits textOf32MiB;
  textOf32MiB.MaxTextBytes = size_t{32} << 20;
  readCases(Dir, {
      {"dBase: a thousand memo fields name one memo of 1 MiB", kDbase, "memo.dbf",
       dbfTable(0x83, 0xC8, thousandMemos, {sameBlock}), {{"memo.dbt", memoOfOneMiB}},
       "! The file holds more than 33554432 bytes of text", textOf32MiB},
      {"dBase: the memo file is missing", kDbase, "bez.dbf",
       dbfTable(0x83, 0xC8, {{"NAME", 'C', 10}, {"NOTE", 'M', 10}}, {{"Ala", block(1)}, {"Ola", block(0)}}), {},
       "NAME|NOTE/Ala/Ola/ #0,0 The memo file is missing or too short; the memo fields were read empty"},
      {"dBase: the table is cut short, with a picture field", kDbase, "cut.dbf",
       dbfTable(0x03, 0xC8, {{"NAME", 'C', 10}, {"LOGO", 'G', 10}}, {{"Ala", block(3)}}, 3), {},
       "NAME|LOGO/Ala/ #0,2 The field LOGO holds data of the kind \"OLE object\", which is no text; it was left out"
       " #0,0 The table is cut short: 1 of its 3 records were read"},
      {"FoxPro: currency, date and time, double, integer and a memo in .fpt beside a .dbt", kDbase,
       "fox.dbf",
       dbfTable(0x30, 0xC8,
                {{"PRICE", 'Y', 8}, {"WHEN", 'T', 8}, {"RATE", 'B', 8}, {"N", 'I', 4}, {"NOTE", 'M', 4}},
                {{le64(123400), u32(kDecember2) + u32(kAfternoon), le64(rateBits), u32(static_cast<uint32_t>(-7)),
                  u32(8)}}),
       {{"fox.dbt", "not FoxPro's"}, {"fox.fpt", fpt}},
       "PRICE|WHEN|RATE|N|NOTE/12.34|2021-12-02 13:45:30|1995.5|-7|Notatka/"},
      {"dBase 7: autoincrement, double and time stamp", kDbase, "seven.dbf",
       dbfTable(0x04, 0xC8, {{"ID", '+', 4}, {"AMOUNT", 'O', 8}, {"STAMP", '@', 8}},
                {{be32(5u ^ 0x80000000u), be64(rateBits ^ (uint64_t{1} << 63)), be64(stampBits ^ (uint64_t{1} << 63))}}),
       {}, "ID|AMOUNT|STAMP/5|1995.5|2021-12-02 13:45:30/"},
  });
}

TEST_F(ContactsReal, HtmlPagesAndWordDocumentsReadAsTheyShow) {
  std::u16string utf16 = u"\uFEFF<table><tr><td>Łódź</td><td>Zażółć</td></tr></table>";
  std::string utf16Bytes;
  for (const char16_t c : utf16) utf16Bytes += u16(c);

  readCases(Dir, {
      {"HTML: 16 MiB of cells", kHtml, "cells.html", "<table><tr>" + repeated("<td>", size_t{16} << 20),
       {}, "! A row of the file has more than 1024 fields"},
      {"HTML: a cell spanning rows, as LibreOffice Calc writes merged cells", kHtml, "span.html",
       "<table><tr><td rowspan=2>A</td><td>B</td><td>C</td></tr><tr><td>D</td><td>E</td></tr>"
       "<tr><td colspan=2 rowspan=2>F</td><td>G</td></tr><tr><td>H</td></tr><tr><td>I</td><td>J</td></tr></table>",
       {}, "A|B|C/|D|E/F||G/||H/I|J/"},
      {"HTML: a table nested in a cell, a script and a style", kHtml, "nested.html",
       "<style>td{color:red}</style><table><tr><td>Kraków<table><tr><td>ul.</td><td>Długa</td></tr><tr><td>1</td>"
       "</tr></table>Polska</td><td>x<script>document.write('<td>y</td>')</script></td></tr></table>",
       {}, "Kraków\nul. Długa\n1\nPolska|x/"},
      {"HTML: a UTF-16 page with its byte-order mark", kHtml, "utf16.html", utf16Bytes, {},
       "Łódź|Zażółć/"},
      {"HTML: a page that says UTF-8 and holds Windows-1250", kHtml, "cp1250.html",
       "<meta charset=\"utf-8\"><table><tr><td>" + kLodz1250 + "</td></tr></table>", {},
       "Łódź/ #0,0 The page says it is in UTF-8 but is not; it was read as Windows-1250"},
      {"HTML: a page in ISO 8859-2 that says so", kHtml, "latin2.html",
       "<meta http-equiv=Content-Type content='text/html; charset=iso-8859-2'><table><tr><td>\xA3\xF3\x64\xBC"
       "</td></tr></table>",
       {}, "Łódź/"},
      {"HTML: the footer's rows come last", kHtml, "foot.html",
       "<table><thead><tr><th>H</th></tr></thead><tfoot><tr><td>F</td></tr></tfoot><tbody><tr><td>B</td></tr>"
       "</tbody></table>",
       {}, "H/B/F/"},
      {"Word: rows and cells in content controls and custom XML, a symbol, a non-breaking hyphen",
       kWord, "sdt.docx",
       docx("<w:tbl><w:tr>" + wcell(wt("A")) + "<w:customXml w:element='x'>" + wcell(wt("B")) + "</w:customXml>" +
            wcell(wt("C")) + "</w:tr><w:sdt><w:sdtPr/><w:sdtContent><w:tr>" +
            wcell(wt("D") + "<w:noBreakHyphen/>" + wt("E")) + "<w:sdt><w:sdtContent>" +
            wcell("<w:sym w:font='Arial' w:char='2013'/>" + wt("F")) + "</w:sdtContent></w:sdt>" + wcell(wt("G")) +
            "</w:tr></w:sdtContent></w:sdt></w:tbl>"),
       {}, "A|B|C/D\u2011E|\u2013F|G/"},
  });
}

TEST_F(ContactsReal, AParadoxTextKeepsWhatItsCodePageHolds) {
  // 0x81 is one of the five bytes code page 1250 leaves undefined.
  const std::string file = File("firmy.db");
  writeParadox(file, {{kZazolc1250, "\x81" + kLodz1250, "1"}, {"Beta", "", ""}});
  EXPECT_EQ(boundedRead(kParadox, file),
            "NAME|CITY|IDENT/Zażółć|\uFFFDŁódź|1/Beta/ #2,2 Letters the code page lacks were read as U+FFFD");
}

// libwps keeps a model of every cell (some 600 bytes each) and takes tens of microseconds a cell
// building it and sending it on; what the reader keeps besides stays small.
TEST_F(ContactsReal, ALotusSheetOfAHundredThousandLabelsReadsWithinTheBound) {
  const std::string file = File("labels.wk1");
  writeBytes(file, vistrel::test::LotusLabels(10000, 10));
  const TRead lotus = [](const std::string& name, const sheets::TSheetLimits& limits) {
    return sheets::ReadWpsSheet(sheets::ReadFileBytes(name, limits), limits);
  };
  std::string expected;
  for (int r = 0; r < 10000; ++r) {
    for (int c = 0; c < 10; ++c)
      expected += (c ? "|" : "") + (r ? "r" + std::to_string(r) + " c" + std::to_string(c) : "F" + std::to_string(c));
    expected += "/";
  }
  const std::string read = boundedRead(lotus, file);
  EXPECT_EQ(read.size(), expected.size()) << read.substr(0, 200);
  EXPECT_TRUE(read == expected) << read.substr(0, 200);
}

TEST_F(ContactsReal, AnOdbcSourceGivesTextsWholeAndLeavesBinaryDataOut) {
  const std::string base = File("zrodlo.sqlite");
  const std::string table = "firmy " + std::string(600, 'x');  // a name past 511 bytes
  writeBytes(File("make.sql"), "CREATE TABLE \"" + table + "\" (COMPANY TEXT, LOGO BLOB, CITY TEXT);"
                               "INSERT INTO \"" + table + "\" VALUES ('Alfa', "
                               "X'89504E47', 'Łódź');");
  ASSERT_EQ(std::system(("sqlite3 '" + base + "' < '" + File("make.sql") + "'").c_str()), 0);
  const std::string connection = "Driver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so;Database=" + base;
  EXPECT_EQ(sheets::OdbcTableNames(connection), (std::vector<std::string>{table}));
  const TRead odbc = [&](const std::string&, const sheets::TSheetLimits& limits) {
    return sheets::ReadOdbcTable(connection, table, limits);
  };
  EXPECT_EQ(boundedRead(odbc, connection), "COMPANY|LOGO|CITY/Alfa||Łódź/"
                                           " #0,2 The field LOGO holds data of the kind \"binary\", which is no "
                                           "text; it was left out");
}

// The Access 2000 fixture with row 6's memo moved out of the row into a chain of long-value
// pages appended to the file, as Access keeps a memo too long for its row: text longer than
// libmdb's 16 KiB default buffer.
std::string withLongMemo(const std::u16string& text) {
  std::ifstream in(VISTREL_TEST_DATA_DIR "/contacts/DateTestDatabase.mdb", std::ios::binary);
  std::string db((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t inlineText = db.find("\xFF\xFENew line");
  if (inlineText == std::string::npos || inlineText < 12) return {};
  const size_t header = inlineText - 12;
  if (db.substr(header, 4) != std::string("\x14\x00\x00\x80", 4)) return {};  // 20 bytes, in the row
  std::string bytes;
  for (const char16_t c : text) bytes += u16(c);
  constexpr size_t kPage = 4096, kChunk = 3600;
  const auto first = static_cast<uint32_t>(db.size() / kPage);
  // The memo's length with no flag: its text is on other pages, the first named by page and row.
  db.replace(header, 8, u32(static_cast<uint32_t>(bytes.size())) + u32(first << 8));
  for (size_t at = 0, page = first; at < bytes.size(); at += kChunk, ++page) {
    const std::string chunk = bytes.substr(at, kChunk);
    const bool last = at + kChunk >= bytes.size();
    std::string p(kPage, '\0');
    p[0] = '\x01';
    p[1] = '\x01';
    p.replace(4, 4, "LVAL");
    p.replace(12, 2, u16(1));
    const size_t start = kPage - 4 - chunk.size();
    p.replace(14, 2, u16(static_cast<uint16_t>(start)));
    p.replace(start, 4, u32(last ? 0 : static_cast<uint32_t>((page + 1) << 8)));
    p.replace(start + 4, chunk.size(), chunk);
    db += p;
  }
  return db;
}

TEST_F(ContactsReal, AnAccessMemoLongerThanLibmdbsBufferComesInWhole) {
  std::u16string text;
  for (int i = 0; i < 667; ++i) text += u"Zażółć gęślą jaźń ";
  const std::string db = withLongMemo(text);
  ASSERT_FALSE(db.empty());
  const std::string file = File("long.mdb");
  writeBytes(file, db);
  const sheets::TSheet sheet = sheets::ReadMdbTable(db, "DateTest", {});
  ASSERT_EQ(sheet.Rows.size(), 7u);
  ASSERT_GE(sheet.Rows[6].size(), 6u);
  std::string expected = rtl::Utf16ToUtf8(text);
  expected.pop_back();  // the trailing blank, which every reader drops
  EXPECT_GT(expected.size(), 16384u);
  EXPECT_EQ(sheet.Rows[6][4], expected);
  EXPECT_EQ(sheet.Rows[6][5], "No new line");
  // Past a field's bound it is refused, as every reader refuses it.
  sheets::TSheetLimits small;
  small.MaxCellBytes = 10000;
  try {
    sheets::ReadMdbTable(db, "DateTest", small);
    ADD_FAILURE() << "read";
  } catch (const sheets::ESheetError& e) {
    EXPECT_NE(std::string(e.what()).find("A field of the file is longer than 10000 bytes"), std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace vistrel::sheets::test
