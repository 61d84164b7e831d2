// test-label: startup
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QStandardPaths>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/contacts/ContactsExchange.h"
#include "app/contacts/ContactsFormats.h"
#include "app/contacts/DataModule.h"
#include "app/settings/ContentCheck.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "platform/db/Table.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/ChildProcess.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/UnicodeCase.h"
#include "platform/sheets/SheetJob.h"
#include "platform/sheets/reader/ReaderJobs.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "tests/app/contacts/FormatFixtures.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;
namespace vt = ::vistrel::test;
namespace fixtures = ::vistrel::app::test;

// The libraries only the import and export of other programs' files need, printing to a queue, Qt's
// networking, which the single-instance socket does without, and the readers of TIFF, JPEG 2000 and
// GIF pictures.
const char* const kReaderLibraries[] = {"libwv", "libgsf", "libpst", "libmdb", "libwps", "librevenge", "libpx.",
                                        "libreadstat", "libodbc", "libxml2", "libfreexl", "libxlsxwriter",
                                        "libzip", "libminizip", "libcups", "libQt6Network", "libproxy",
                                        "libgssapi_krb5", "libtiff", "libLerc", "libjbig", "libopenjp2",
                                        "libgif"};

// The reader libraries a process has mapped, by /proc/<pid>/maps.
std::set<std::string> readerLibrariesOf(const std::string& pid) {
  std::ifstream maps("/proc/" + pid + "/maps");
  std::set<std::string> found;
  for (std::string line; std::getline(maps, line);) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    for (const char* library : kReaderLibraries)
      if (name.rfind(library, 0) == 0) found.insert(library);
  }
  return found;
}

TEST(Startup, TheProgramStartsWithoutTheReadersLibraries) {
  // This test program links the readers: the names are those of the libraries really mapped.
  EXPECT_EQ(readerLibrariesOf("self").size(), std::size(kReaderLibraries));
  vt::TempDir dir;
  vt::TProgram program(dir.file("home"), {}, {"VISTREL_TEST_NO_WELCOME=1"});
  ASSERT_TRUE(program.WaitFor("shown")) << program.Errors();
  EXPECT_EQ(readerLibrariesOf(std::to_string(program.Process().processId())), std::set<std::string>{});
  program.Stop();
}

// What a start allocates lands in huge pages: a region of the heap advised for them, that holds
// memory by the time the window shows (a region given back at the start's first large free would
// hold none). Under the sanitizers their own allocator serves, and this is not done.
TEST(Startup, TheStartsHeapIsAdvisedForHugePages) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocator serves the heap";
#endif
  if (!fs::exists("/sys/kernel/mm/transparent_hugepage/enabled")) GTEST_SKIP() << "this kernel has no huge pages";
  vt::TempDir dir;
  vt::TProgram program(dir.file("home"), {}, {"VISTREL_TEST_NO_WELCOME=1"});
  ASSERT_TRUE(program.WaitFor("shown")) << program.Errors();
  std::ifstream smaps("/proc/" + std::to_string(program.Process().processId()) + "/smaps");
  bool heap = false, found = false;
  long rssKb = 0;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first == "Rss:") {
      fields >> rssKb;
    } else if (first == "VmFlags:") {
      const std::string flags = line + " ";
      if (heap && rssKb > 0 && flags.find(" hg ") != std::string::npos) found = true;
    } else if (first.find('-') != std::string::npos && first.back() != ':') {
      heap = line.find("[heap]") != std::string::npos;
      rssKb = 0;
    }
  }
  EXPECT_TRUE(found);
  program.Stop();
}

// A design holding a TIFF, a JPEG 2000 and a GIF picture, opened from the command line: the
// libraries a start leaves out are loaded for the pictures when the page first shows them.
TEST(Startup, TheTiffJpeg2000AndGifLibrariesAreLoadedForTheirFirstPicture) {
  vt::TempDir dir;
  const std::string design = dir.file("pictures.vsl");
  {
    TdtpDocument doc;
    doc.SetBounds(0, 0, 400, 300);
    doc.New();
    doc.GetPages(0)->SetPageWidth(90);
    doc.GetPages(0)->SetPageHeight(50);
    imaging::TIEBitmap red;
    red.Allocate(60, 40);
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 60; ++x) std::memcpy(red.ScanLine(y) + 3 * x, "\0\0\xff", 3);
    float left = 0;
    for (const imaging::TIOFileType kind : {imaging::TIOFileType::ioTIFF, imaging::TIOFileType::ioJP2,
                                            imaging::TIOFileType::ioGIF}) {
      rtl::TMemoryStream bytes;
      imaging::SaveImageToStream(bytes, red, kind, {});
      bytes.SetPosition(0);
      auto picture = std::make_unique<TdtpBitmapShape>();
      picture->GetImage()->LoadFromStream(&bytes, imaging::ExtensionOfFileType(kind), bytes.GetSize());
      picture->SetDocBounds(left, 0, 30, 20);
      left += 30;
      doc.ShapeAdd(std::move(picture));
    }
    WriteDesignFile(doc, design);
  }
  vt::TProgram program(dir.file("home"), {design});
  ASSERT_TRUE(program.WaitFor("loaded " + design)) << program.Errors();
  ASSERT_TRUE(program.WaitFor("faded in")) << program.Errors();
  const std::set<std::string> mapped = readerLibrariesOf(std::to_string(program.Process().processId()));
  for (const char* library : {"libtiff", "libopenjp2", "libgif"}) EXPECT_EQ(mapped.count(library), 1u) << library;
  program.Stop();
}

class ThroughReader : public ::testing::Test {
 protected:
  void SetUp() override { lang::LangManager().Open(VISTREL_BINARY_DIR "/resources/lang"); }
  vt::TempDir Dir;
  TImportOptions options(TImportFormat format, const std::string& file) {
    TImportOptions o;
    o.Format = format;
    o.FileName = file;
    return o;
  }
};

TEST_F(ThroughReader, ParadoxAccessAndWordFilesComeInThroughTheReaderProgram) {
  const std::string paradox = Dir.file("kontakty.db");
  fixtures::writeParadox(paradox, {{fixtures::kZazolc1250, fixtures::kLodz1250, "7"}});
  EXPECT_EQ(ReadImportSheet(options(TImportFormat::ifParadox, paradox)).Rows,
            (std::vector<sheets::TSheetRow>{{"NAME", "CITY", "IDENT"}, {"Zażółć", "Łódź", "7"}}));
  const sheets::TSheet word = ReadImportSheet(options(TImportFormat::ifWord, VISTREL_TEST_DATA_DIR "/contacts/lista.doc"));
  ASSERT_EQ(word.Rows.size(), 3u);
  EXPECT_EQ(word.Rows[1][0], "Zażółć gęślą");
  // mdbtools cannot write a database: a file that is none gets the Access reader's own answer.
  const std::string mdb = Dir.file("baza.mdb");
  fixtures::writeBytes(mdb, std::string(4096, '\x01'));
  try {
    ReadImportSheet(options(TImportFormat::ifAccess, mdb));
    ADD_FAILURE() << "read";
  } catch (const EExchangeError& e) {
    EXPECT_EQ(std::string(e.what()), "The file " + mdb + " cannot be read:\nThe file is not an Access database or is damaged");
  }
  // The notes of a reader come back with its rows: an XLSX cell given twice.
  const sheets::TSheet excel = ReadImportSheet(options(TImportFormat::ifExcel, VISTREL_TEST_DATA_DIR "/contacts/libreoffice.xlsx"));
  EXPECT_FALSE(excel.Rows.empty());
}

TEST_F(ThroughReader, ExportsAreWrittenByTheReaderAndReadBack) {
  sheets::TSheet sheet;
  sheet.Rows = {{"COMPANY", "NAME"}, {"Zażółć", "Jan"}};
  for (const auto& [format, import] : {std::pair{TExportFormat::xfExcel, TImportFormat::ifExcel},
                                       std::pair{TExportFormat::xfOds, TImportFormat::ifOds}}) {
    const std::string file = Dir.file(format == TExportFormat::xfExcel ? "k.xlsx" : "k.ods");
    WriteLibraryFormat(format, sheet, "Kontakty", file, false);
    EXPECT_EQ(ReadImportSheet(options(import, file)).Rows, sheet.Rows) << file;
  }
  EXPECT_THROW(WriteLibraryFormat(TExportFormat::xfExcel, sheet, "Kontakty", Dir.file("no/such/folder/k.xlsx"), false),
               rtl::EFCreateError);
}

// The reader program's own start maps no reader's library: each comes with its family's module.
TEST(ReaderProgram, StartsWithoutTheReadersLibraries) {
  int request[2];
  ASSERT_EQ(::pipe(request), 0);
  const std::string program = sheets::ReaderProgram();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(request[0], STDIN_FILENO);
    ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    ::close(request[1]);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(request[0]);
  // It waits for its job, its libraries all mapped, once it sleeps with libstdc++ mapped.
  const std::string id = std::to_string(pid);
  bool waiting = false;
  for (int i = 0; i < 500 && !waiting; ++i) {
    std::ifstream stat("/proc/" + id + "/stat"), maps("/proc/" + id + "/maps");
    const std::string state((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    const size_t close = state.rfind(") ");
    waiting = close != std::string::npos && state[close + 2] == 'S' && mapped.find("libstdc++") != std::string::npos;
    if (!waiting) ::usleep(10000);
  }
  EXPECT_TRUE(waiting);
  EXPECT_EQ(readerLibrariesOf(id), std::set<std::string>{});
  ::close(request[1]);  // an empty job: answered as damaged
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Each family's module loads (every name it needs found) and answers with its reader's reason
// for a file that is none of its format.
TEST_F(ThroughReader, EachFormatsModuleLoadsAndReads) {
  const std::string junk = Dir.file("junk.bin");
  fixtures::writeBytes(junk, std::string(4096, '\x01'));
  for (const char* format : {"paradox", "dbase", "html", "wps", "access", "word", "spss", "outlook", "excel", "ods",
                             "odbc"}) {
    sheets::TSheetJob job;
    job.Format = format;
    job.FileName = job.Format == "odbc" ? "DSN=vistrel-no-such-source" : junk;
    try {
      sheets::ReadThroughReader(job, "damaged");
    } catch (const sheets::ESheetError& e) {
      const std::string reason = e.what();
      EXPECT_EQ(reason.find("cannot be loaded"), std::string::npos) << format << ": " << reason;
      EXPECT_NE(reason, "damaged") << format;
    }
  }
  // The office family also writes; an unknown format loads nothing.
  sheets::TSheetJob write;
  write.Kind = sheets::TSheetJobKind::jkWrite;
  write.Format = "ods";
  write.FileName = Dir.file("k.ods");
  write.Sheet.Rows = {{"NAME"}, {"Jan"}};
  sheets::WriteThroughReader(write, "damaged");
  EXPECT_TRUE(fs::exists(write.FileName));
  write.Format = "../../tmp/x";
  try {
    sheets::WriteThroughReader(write, "damaged");
    ADD_FAILURE() << "written";
  } catch (const sheets::ESheetError& e) {
    EXPECT_EQ(std::string(e.what()), "The format \"../../tmp/x\" is not known");
  }
}

// One reader serves the session's jobs; one that has died between them is started again, and the
// job is read all the same.
TEST_F(ThroughReader, TheSessionsReaderServesEveryJobAndIsStartedAgainWhenItHasDied) {
  const std::string paradox = Dir.file("kontakty.db");
  fixtures::writeParadox(paradox, {{"Jan", fixtures::kLodz1250, "7"}});
  const auto read = [&] { return ReadImportSheet(options(TImportFormat::ifParadox, paradox)).Rows.size(); };
  ASSERT_EQ(read(), 2u);
  const pid_t first = sheets::ReaderSessionProcess();
  ASSERT_GT(first, 0);
  EXPECT_GT(sheets::ReaderSessionSeconds(), 0.0);
  EXPECT_EQ(read(), 2u);
  EXPECT_EQ(ReadImportSheet(options(TImportFormat::ifWord, VISTREL_TEST_DATA_DIR "/contacts/lista.doc")).Rows.size(), 3u);
  EXPECT_EQ(sheets::ReaderSessionProcess(), first);
  // A job that failed ends its reader; the next job has a new one.
  const std::string junk = Dir.file("junk.db");
  fixtures::writeBytes(junk, std::string(4096, '\x01'));
  EXPECT_THROW(ReadImportSheet(options(TImportFormat::ifParadox, junk)), EExchangeError);
  EXPECT_EQ(read(), 2u);
  EXPECT_NE(sheets::ReaderSessionProcess(), first);
  // Killed while it waits: reaped by the next job, or found gone only when the job is sent.
  for (const bool reapFirst : {true, false}) {
    const pid_t reader = sheets::ReaderSessionProcess();
    ASSERT_EQ(::kill(reader, SIGKILL), 0);
    if (reapFirst) {
      siginfo_t info{};
      ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(reader), &info, WEXITED | WNOWAIT), 0);
    }
    EXPECT_EQ(read(), 2u) << reapFirst;
    EXPECT_GT(sheets::ReaderSessionProcess(), 0);
    EXPECT_NE(sheets::ReaderSessionProcess(), reader);
  }
  // Its end leaves no process behind.
  sheets::EndReaderSession();
  EXPECT_EQ(sheets::ReaderSessionProcess(), -1);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

// A reader that dies in the middle of a job (killed, as a limit or a library's crash would end
// it) costs the program nothing: the job is read again by a new reader.
TEST_F(ThroughReader, AReaderThatDiesInAJobIsReplacedAndTheJobReadAgain) {
  const std::string small = Dir.file("small.db"), large = Dir.file("large.db");
  fixtures::writeParadox(small, {{"Jan", fixtures::kLodz1250, "7"}});
  std::vector<sheets::TSheetRow> rows(10000, sheets::TSheetRow{"Jan Kowalski", fixtures::kLodz1250, "7"});
  fixtures::writeParadox(large, rows);
  ASSERT_EQ(ReadImportSheet(options(TImportFormat::ifParadox, small)).Rows.size(), 2u);
  const pid_t reader = sheets::ReaderSessionProcess();
  ASSERT_GT(reader, 0);
  // Its processor time in clock ticks, from /proc.
  const auto ticks = [](pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long total = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i >= 14) total += std::stol(field);
    return total;
  };
  const long idle = ticks(reader);
  std::atomic<bool> done = false, killed = false;
  std::thread killer([&] {
    while (!done && ticks(reader) < idle + 3) ::usleep(1000);
    killed = !done && ::kill(reader, SIGKILL) == 0;
  });
  const size_t read = ReadImportSheet(options(TImportFormat::ifParadox, large)).Rows.size();
  done = true;
  killer.join();
  EXPECT_TRUE(killed) << "the job ended before the reader was killed";
  EXPECT_EQ(read, rows.size() + 1);
  EXPECT_GT(sheets::ReaderSessionProcess(), 0);
  EXPECT_NE(sheets::ReaderSessionProcess(), reader);
}

// The session's reader spoken to through its socket: an answer past its bound costs that job
// alone and the same reader answers the next one; after a job that failed it ends.
TEST_F(ThroughReader, AJobsLimitEndsThatJobAloneInTheSessionsReader) {
  const std::string paradox = Dir.file("kontakty.db");
  fixtures::writeParadox(paradox, {{"Jan", fixtures::kLodz1250, "7"}});
  sheets::TSheetJob job;
  job.Format = "paradox";
  job.FileName = paradox;
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const pid_t reader = rtl::SpawnProgram(sheets::ReaderProgram(), {"--session", std::to_string(::getpid())}, pair[1]);
  ::close(pair[1]);
  ASSERT_GT(reader, 0);
  const auto ask = [&](const sheets::TSheetJob& job, size_t maxAnswer) {
    const std::string frame = sheets::EncodeReaderRequest(sheets::EncodeSheetJob(job), std::chrono::seconds(30), maxAnswer);
    EXPECT_EQ(::write(pair[0], frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    std::string head(sheets::kReaderReplyHead, '\0');
    EXPECT_EQ(::recv(pair[0], head.data(), head.size(), MSG_WAITALL), static_cast<ssize_t>(head.size()));
    const sheets::TReaderReply reply = sheets::DecodeReaderReplyHead(head);
    std::string answer(reply.Length, '\0');
    if (reply.Length) {
      EXPECT_EQ(::recv(pair[0], answer.data(), answer.size(), MSG_WAITALL), static_cast<ssize_t>(reply.Length));
    }
    return std::pair{static_cast<rtl::TChildRun::TEnd>(reply.End), answer};
  };
  const size_t enough = sheets::MaxSheetAnswerBytes(job.Limits);
  using TEnd = rtl::TChildRun::TEnd;
  EXPECT_EQ(ask(job, 8), std::pair(TEnd::OutputTooLong, std::string()));
  const auto [end, answer] = ask(job, enough);
  ASSERT_EQ(end, TEnd::Exited);
  EXPECT_EQ(sheets::DecodeSheetAnswer(answer, job.Limits, [] { FAIL() << "damaged"; }).Rows,
            (std::vector<sheets::TSheetRow>{{"NAME", "CITY", "IDENT"}, {"Jan", "Łódź", "7"}}));
  // A file that is no Paradox table: the reader's reason, then its end.
  const std::string junk = Dir.file("junk.db");
  fixtures::writeBytes(junk, std::string(4096, '\x01'));
  job.FileName = junk;
  const auto [failedEnd, failed] = ask(job, enough);
  EXPECT_EQ(failedEnd, TEnd::Exited);
  EXPECT_TRUE(sheets::IsFailureAnswer(failed)) << failed;
  char more = 0;
  EXPECT_EQ(::recv(pair[0], &more, 1, MSG_WAITALL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ::close(pair[0]);
}

TEST(ReaderJobs, ADamagedRequestIsAnsweredSo) {
  for (const std::string& request : {std::string(), std::string("VSJ1"), std::string("VSJ1X"), std::string("garbage")}) {
    try {
      sheets::DecodeSheetAnswer(sheets::AnswerSheetJob(request), {}, [] { FAIL() << "no answer"; });
      ADD_FAILURE() << "read";
    } catch (const sheets::ESheetError& e) {
      EXPECT_EQ(std::string(e.what()), "The request is damaged");
    }
  }
  sheets::TSheetJob job;
  job.Format = "paradox";
  job.FileName = "/nonexistent/k.db";
  job.TableName = "tabela \"A\"";
  job.Sheet.Rows = {{"a", "", "b"}, {}};
  job.Sheet.Notes = {{1, 2, "note"}};
  const sheets::TSheetJob back = sheets::DecodeSheetJob(sheets::EncodeSheetJob(job));
  EXPECT_EQ(back.FileName, job.FileName);
  EXPECT_EQ(back.TableName, job.TableName);
  EXPECT_EQ(back.Sheet.Rows, job.Sheet.Rows);
  ASSERT_EQ(back.Sheet.Notes.size(), 1u);
  EXPECT_EQ(back.Sheet.Notes[0].Text, "note");
  EXPECT_EQ(back.Sheet.Notes[0].Column, 2u);
}

// --- A content folder that cannot serve ---------------------------------------------------

// A content folder with what a start needs, its paper seed given.
std::string contentWithSeed(const vt::TempDir& dir, const std::string& seedBytes) {
  const std::string folder = dir.file("content");
  fs::create_directories(folder + "/lang");
  fs::create_directories(folder + "/data");
  fs::copy_file(VISTREL_BINARY_DIR "/resources/lang/english.lng", folder + "/lang/english.lng");
  fs::copy_file(VISTREL_BINARY_DIR "/resources/lang/polish.lng", folder + "/lang/polish.lng");
  fixtures::writeBytes(folder + "/data/data2.ADB", seedBytes);
  return folder;
}

TEST(ContentFolder, EachFaultIsNamedWithItsFolder) {
  vt::TempDir dir;
  const std::string noUserPaper = dir.file("home/data/data2.ADB");
  EXPECT_EQ(CheckContentFolder(VISTREL_BINARY_DIR "/resources", noUserPaper).Fault, TContentFault::cfNone);

  const TContentCheck missing = CheckContentFolder(dir.file("nowhere"), noUserPaper);
  EXPECT_EQ(missing.Fault, TContentFault::cfMissing);
  EXPECT_EQ(ContentProblemText(missing, 1033),
            "The program's content folder " + dir.file("nowhere") +
                " does not exist. Install the program again or set VISTREL_DATA_DIR to its content folder.");

  const TContentCheck checkout = CheckContentFolder(VISTREL_SOURCE_DIR "/resources/", noUserPaper);
  EXPECT_EQ(checkout.Fault, TContentFault::cfNotBuilt);
  EXPECT_EQ(checkout.Folder, VISTREL_SOURCE_DIR "/resources");
  EXPECT_EQ(checkout.What, "data/data2.ADB");
  // In Polish from the folder's own language file.
  EXPECT_NE(ContentProblemText(checkout, 1045).find("brakuje data/data2.ADB"), std::string::npos)
      << ContentProblemText(checkout, 1045);

  const std::string damaged = contentWithSeed(dir, std::string(8192, '\x5A'));
  const TContentCheck seed = CheckContentFolder(damaged, noUserPaper);
  EXPECT_EQ(seed.Fault, TContentFault::cfPaperDamaged);
  EXPECT_NE(ContentProblemText(seed, 1033).find(damaged), std::string::npos);
  // A profile that has its own paper formats does not need the seed.
  fixtures::writeBytes(dir.file("own.ADB"), "x");
  EXPECT_EQ(CheckContentFolder(damaged, dir.file("own.ADB")).Fault, TContentFault::cfNone);
}

// A run of the program on content; its exit code and what it said.
struct TStart {
  int Exit = 0;
  std::string Event, Errors;
};

TStart startOn(const std::string& home, const std::string& content, const std::vector<std::string>& extra) {
  std::vector<std::string> env = {"VISTREL_DATA_DIR=" + content, "VISTREL_TEST_NO_WELCOME=1"};
  env.insert(env.end(), extra.begin(), extra.end());
  vt::TProgram program(home, {}, env);
  TStart start;
  start.Exit = program.Finish();
  for (const std::string& line : program.Lines())
    if (line.rfind("start failed: ", 0) == 0) start.Event = line.substr(14);
  start.Errors = program.Errors();
  return start;
}

TEST(ContentFolder, TheProgramSaysWhatIsWrongAndEndsCleanly) {
  vt::TempDir dir;
  const std::string damaged = contentWithSeed(dir, std::string(8192, '\x5A'));
  struct TCase {
    const char* What;
    std::string Content;
    std::vector<std::string> Env;
    std::string Expected;
  };
  const TCase cases[] = {
      {"missing", dir.file("nowhere"), {"LANG=C"}, "The program's content folder " + dir.file("nowhere") + " does not exist"},
      {"the checkout's own", VISTREL_SOURCE_DIR "/resources", {"LANG=pl_PL.UTF-8"},
       "Folder " VISTREL_SOURCE_DIR "/resources nie jest folderem z zawartością programu: brakuje data/data2.ADB"},
      {"a damaged paper seed", damaged, {"LANG=C"}, "The paper-format database of the program's content folder " + damaged + " is damaged"},
  };
  for (const TCase& c : cases) {
    const TStart start = startOn(dir.file(std::string("home-") + c.What), c.Content, c.Env);
    EXPECT_EQ(start.Exit, 1) << c.What << "\n" << start.Errors;
    EXPECT_EQ(start.Event.rfind(c.Expected, 0), 0u) << c.What << ": " << start.Event;
    EXPECT_EQ(start.Errors.find("Sanitizer"), std::string::npos) << c.What << "\n" << start.Errors;
  }
}

TEST(ContentFolder, AnUnreadableFolderIsSaidToBeSo) {
  // Permissions bind everyone but the superuser: as root the program runs as nobody.
  const bool root = ::geteuid() == 0;
  const QString setpriv = QStandardPaths::findExecutable("setpriv");
  if (root && setpriv.isEmpty()) GTEST_SKIP() << "running as root without setpriv";
  vt::TempDir dir;
  const std::string content = contentWithSeed(dir, "");
  const std::string home = dir.file("home");
  fs::create_directories(home);
  ::chmod(dir.path().c_str(), 0755);
  ::chmod(home.c_str(), 0777);
  ::chmod(content.c_str(), 0);
  QProcess program;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("VISTREL_HOME", QString::fromStdString(home));
  env.insert("VISTREL_DATA_DIR", QString::fromStdString(content));
  env.insert("VISTREL_TEST_EVENTS", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home));
  env.insert("LANG", "C");
  program.setProcessEnvironment(env);
  const QString exe = QString::fromStdString(vt::ProgramFile());
  if (root)
    program.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", exe});
  else
    program.start(exe, {});
  ASSERT_TRUE(program.waitForFinished(vt::kProgramWaitMs));
  ::chmod(content.c_str(), 0755);
  const std::string out = program.readAllStandardOutput().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 1) << program.readAllStandardError().toStdString();
  EXPECT_NE(out.find("start failed: The program's content folder " + content + " cannot be read."), std::string::npos)
      << out;
}

// --- The contacts' search at every keystroke ------------------------------------------------

TEST(ContactsSearch, AHundredThousandContactsAnswerAsAFullScanDoes) {
  vt::TempDir dir;
  TDataModule data;
  data.OpenContacts(dir.path().string());
  const char* const first[] = {"Kowalski", "kowal", "KOWALCZYK", "Łukasz", "łódź", "Müller", "MÜLLER", "Straße",
                               "50% off", "a_b", "back\\slash", "Żaneta", "", "Ko", "k", "Zoë"};
  {
    db::TTransaction t(data.datadane1);
    db::TStatement insert(data.datadane1, "INSERT INTO data (NAME, COMPANY) VALUES (?1, ?2)");
    vt::TXorShift random{12345};
    for (int i = 0; i < 100000; ++i) {
      // Each name is one of its own, so that the rows found are told by their names.
      const std::string name = std::string(first[random.below(std::size(first))]) + " " + std::to_string(i);
      if (i % 997 == 0) {
        insert.BindNull(1);  // no name at all
      } else {
        insert.Bind(1, std::string_view(name));
      }
      insert.Bind(2, std::string_view(first[random.below(std::size(first))]));
      insert.Run();
      insert.Reset();
    }
    t.Commit();
  }
  data.dbf1->Refresh();
  const auto search = [&](const std::string& field, const std::string& prefix) {
    data.dbf1->SetFilter({{field, db::TFilterKind::fkBeginsWith, prefix}});
    std::vector<std::string> names;
    for (data.dbf1->First(); !data.dbf1->Eof(); data.dbf1->Next()) names.push_back(data.dbf1->AsString("NAME"));
    return names;
  };
  // The full scan: every row's folded key, read once, against the prefix's.
  std::vector<std::pair<std::string, std::string>> keys;  // NAME's and COMPANY's, in rowid order
  std::vector<std::string> names;
  {
    db::TStatement all(data.datadane1, "SELECT NAME, COMPANY FROM data ORDER BY rowid");
    while (all.Step()) {
      const db::TFieldValue name = all.Column(0), company = all.Column(1);
      const auto text = [](const db::TFieldValue& v) { return v.index() == 3 ? std::get<std::string>(v) : std::string(); };
      names.push_back(text(name));
      // A null field begins with nothing: a key no prefix begins.
      keys.emplace_back(name.index() == 3 ? rtl::AnsiFoldKey(text(name)) : std::string("\xFF"),
                        company.index() == 3 ? rtl::AnsiFoldKey(text(company)) : std::string("\xFF"));
    }
  }
  const auto scan = [&](const std::string& field, const std::string& prefix) {
    const std::string key = rtl::AnsiFoldKey(prefix);
    std::vector<std::string> found;
    for (size_t i = 0; i < keys.size(); ++i)
      if ((field == "NAME" ? keys[i].first : keys[i].second).starts_with(key)) found.push_back(names[i]);
    return found;
  };
  // And the engine's LIKE over every row, as the search was made before.
  const auto like = [&](const std::string& field, const std::string& prefix) {
    db::TStatement all(data.datadane1, "SELECT ifnull(NAME, '') FROM data NOT INDEXED WHERE " +
                                           db::QuoteIdentifier(field) + " LIKE ?1 ESCAPE '\\' ORDER BY rowid");
    all.Bind(1, std::string_view(db::EscapeLike(prefix) + "%"));
    std::vector<std::string> found;
    while (all.Step()) found.push_back(std::get<std::string>(all.Column(0)));
    return found;
  };
  for (const char* field : {"NAME", "COMPANY"}) {
    for (const std::string prefix : {"k", "Ko", "KOWAL", "kowalc", "ł", "ŁÓ", "mü", "STRASSE", "stra", "50%", "a_",
                                     "back\\", "z", "Zoë 1", "%", "_", "q"}) {
      const std::vector<std::string> found = search(field, prefix);
      EXPECT_EQ(found, scan(field, prefix)) << field << " " << prefix;
    }
  }
  for (const std::string prefix : {"kOw", "ŁÓ", "50%"}) EXPECT_EQ(search("NAME", prefix), like("NAME", prefix)) << prefix;
  EXPECT_GT(search("NAME", "k").size(), 20000u);
  // The search reads the index's ranges, not the table; the sqlite3 tool still reads the file.
  // The search's own form: a SELECT a spelling, joined by UNION ALL.
  db::TStatement plan(data.datadane1,
                      "EXPLAIN QUERY PLAN SELECT rowid FROM data WHERE \"NAME\" >= ?1 AND \"NAME\" < ?2 UNION ALL "
                      "SELECT rowid FROM data WHERE \"NAME\" >= ?3 AND \"NAME\" < ?4 ORDER BY 1");
  std::string steps;
  while (plan.Step()) steps += plan.Column(3).index() == 3 ? std::get<std::string>(plan.Column(3)) + "\n" : "";
  EXPECT_NE(steps.find("data_NAME_search"), std::string::npos) << steps;
  EXPECT_EQ(steps.find("SCAN data\n"), std::string::npos) << steps;
}

}  // namespace
}  // namespace vistrel::app
