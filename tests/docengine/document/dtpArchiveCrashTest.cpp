// test-label: crash
// Saves cut off by SIGKILL: whenever the process dies, the file must open with the old content or
// the new one, never a mix.
//
// The child is a forked copy of the test. It counts the calls that change files and kills itself
// just before the chosen one, so every trial is repeatable; a program of its own keeps these
// stand-ins away from every other test. The resource cache runs without its thread here, which
// could hold the resource lock at the fork and leave the child waiting for it forever.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/resources/dtpResource.h"
#include "tests/support/TestSupport.h"

namespace {

std::atomic<long> gCallsBeforeKill{-1};  // negative: not counting
std::atomic<long> gCalls{0};

void ChangePoint() {
  if (gCallsBeforeKill.load() < 0) return;
  ++gCalls;
  if (gCallsBeforeKill.fetch_sub(1) == 0) ::raise(SIGKILL);
}

}  // namespace

// Every call of the program that changes a file passes here first. A killed process loses nothing
// that the system has taken, so the syncs are kill points that need not wait for the disk.
extern "C" {
ssize_t write(int fd, const void* buffer, size_t count) {
  ChangePoint();
  return ::syscall(SYS_write, fd, buffer, count);
}
int ftruncate(int fd, off_t length) {
  ChangePoint();
  return static_cast<int>(::syscall(SYS_ftruncate, fd, length));
}
int fdatasync(int) {
  ChangePoint();
  return 0;
}
int fsync(int) {
  ChangePoint();
  return 0;
}
int rename(const char* from, const char* to) {
  ChangePoint();
  return static_cast<int>(::syscall(SYS_rename, from, to));
}
int unlink(const char* name) {
  ChangePoint();
  return static_cast<int>(::syscall(SYS_unlink, name));
}
}

namespace vistrel {
namespace {

namespace fs = std::filesystem;

constexpr int kPages = 6;
constexpr int kTrials = 20;

void FillDocument(TdtpDocument& doc, const std::string& prefix) {
  for (int i = 0; i < kPages; ++i) {
    doc.SetCurrentPageIndex(i);
    TdtpPage* page = doc.GetPages(i);
    if (page->GetShapeCount() == 0) page->ShapeAdd(std::make_unique<TdtpShape>());
    // Names long enough that a page takes more than one piece of the copy buffer.
    page->GetShapes(0)->SetName(prefix + std::to_string(i) + std::string(100, 'x'));
  }
  doc.SetDefaultGridSize(prefix == "old" ? 5 : 7);
}

// "old", "new", or what is wrong.
std::string ContentOf(const std::string& file) {
  try {
    TdtpDocument doc;
    doc.LoadFromFile(file);
    if (doc.GetPageCount() != kPages) return "page count " + std::to_string(doc.GetPageCount());
    std::string seen;
    for (int i = 0; i < kPages; ++i) {
      doc.SetCurrentPageIndex(i);
      TdtpShape* shape = doc.GetPages(i)->GetShapes(0);
      if (!shape) return "page " + std::to_string(i) + " empty";
      const std::string name = shape->GetName();
      const std::string prefix = name.substr(0, 3);
      if (name != prefix + std::to_string(i) + std::string(100, 'x'))
        return "page " + std::to_string(i) + " damaged";
      if (!seen.empty() && prefix != seen) return "pages of both";
      seen = prefix;
    }
    if (doc.GetDefaultGridSize() != (seen == "old" ? 5.0f : 7.0f)) return "index of the other save";
    return seen;
  } catch (const std::exception& e) {
    return std::string("refused: ") + e.what();
  }
}

// The child saves the document the parent made ready and ends, counting the calls or cut off.
// The parent keeps its document for every trial: the file is put back to the same bytes before each.
int RunChildProcess(TdtpDocument& doc, const std::string& file, long killAt, const std::string& countFile) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    try {
      gCalls = 0;
      gCallsBeforeKill = killAt;
      doc.SaveToFile(file);
      gCallsBeforeKill = -1;
    } catch (...) {
      std::_Exit(2);
    }
    std::ofstream(countFile) << gCalls.load();
    std::_Exit(0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool HasLeftovers(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().rfind(".card.vsl.", 0) == 0) return true;
  return false;
}

TEST(ArchiveCrash, SaveCutOffAnywhereLeavesTheOldOrTheNewContent) {
  StartResourceThread({}, false);
  for (const bool direct : {false, true}) {
    SCOPED_TRACE(direct ? "working on the file" : "saving a copy over it");
    test::TempDir dir;
    const std::string file = dir.file("card.vsl");
    const std::string countFile = dir.file("count.txt");
    {
      TdtpDocument doc;
      doc.SetPageCount(kPages);
      FillDocument(doc, "old");
      doc.SaveToFile(file);
    }
    const std::vector<uint8_t> old = test::ReadFileBytes(file);
    ASSERT_EQ(ContentOf(file), "old");
    TdtpDocument doc;
    doc.SetArchiveDirect(direct);
    doc.LoadFromFile(file);
    FillDocument(doc, "new");

    // A save that runs through: how many calls it makes, and the new content.
    ASSERT_EQ(RunChildProcess(doc, file, 1L << 40, countFile), 0);
    long calls = 0;
    std::ifstream(countFile) >> calls;
    ASSERT_GT(calls, 3);
    ASSERT_EQ(ContentOf(file), "new");

    std::mt19937 random(direct ? 2027 : 1913);
    int olds = 0, news = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
      test::WriteFileBytes(file, old);
      // One point in each twentieth of the save, so that its last calls are tried too.
      const long from = calls * trial / kTrials;
      const long to = std::max(from + 1, calls * (trial + 1) / kTrials);
      const long killAt = from + static_cast<long>(random() % static_cast<unsigned long>(to - from));
      ASSERT_EQ(RunChildProcess(doc, file, killAt, countFile), 128 + SIGKILL) << "call " << killAt;
      const std::string content = ContentOf(file);
      ASSERT_TRUE(content == "old" || content == "new")
          << "killed before call " << killAt << " of " << calls << ": " << content;
      (content == "old" ? olds : news)++;
    }
    // Working on the file, the switch to the new index is the save's last call.
    EXPECT_GT(olds, 0);
    if (!direct) {
      EXPECT_GT(news, 0);
    }

    // What a cut-off copy left beside the file goes with the next save that succeeds.
    if (!direct) {
      EXPECT_TRUE(HasLeftovers(dir.path()));
      test::WriteFileBytes(file, old);
      ASSERT_EQ(RunChildProcess(doc, file, 1L << 40, countFile), 0);
      EXPECT_FALSE(HasLeftovers(dir.path()));
      EXPECT_EQ(ContentOf(file), "new");
    }
  }
}

}  // namespace
}  // namespace vistrel
