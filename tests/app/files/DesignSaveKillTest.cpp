// test-label: shell
// A save killed at any moment leaves the old design readable. The saving child is this test
// program itself, started again for one case, so it owns its threads (a fork of a process with
// running workers would not).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "app/files/DesignFiles.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "tests/app/files/DesignFixture.h"
#include "tests/docengine/ShapeTestHelpers.h"

extern char** environ;

namespace vistrel::app {
namespace {

constexpr const char* kFileVariable = "VISTREL_KILLED_SAVE_FILE";
constexpr const char* kPipeVariable = "VISTREL_KILLED_SAVE_PIPE";

// A design worth some time to save: shapes and 1 MiB of picture bytes that do not compress.
void makeHeavy(test::TDesignFixture& f, const std::string& tag) {
  f.makeCard(90, 50);
  for (int i = 0; i < 40; ++i) f.doc.GetPages(0)->ShapeAdd(test::box(float(i % 80), float(i % 40), 5, 5, tag));
  const std::vector<uint8_t> picture = test::RandomBytes(1 << 20, tag == "old" ? 1 : 2);
  rtl::TBorrowedMemoryStream s(picture.data(), static_cast<int64_t>(picture.size()));
  f.doc.GetArchive().StreamWrite("picture.bin", s);
}

struct TSaveKill : test::TDesignFixture {};

// The child's part; skipped unless the parent below started it.
TEST_F(TSaveKill, ChildSavesWhenAsked) {
  const char* file = std::getenv(kFileVariable);
  const char* pipe = std::getenv(kPipeVariable);
  if (!file || !pipe) GTEST_SKIP() << "run by KilledSavesLeaveTheOldDesign";
  makeHeavy(*this, "new");
  const int fd = std::atoi(pipe);
  ASSERT_EQ(::write(fd, "r", 1), 1);
  files.SaveDocument(file);
  ASSERT_EQ(::write(fd, "d", 1), 1);
}

pid_t startChild(const std::string& file, int writeEnd) {
  const std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(std::string(kFileVariable) + "=" + file);
  env.push_back(std::string(kPipeVariable) + "=" + std::to_string(writeEnd));
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--gtest_filter=TSaveKill.ChildSavesWhenAsked";
  char* argv[] = {const_cast<char*>(exe.c_str()), filter.data(), nullptr};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

TEST_F(TSaveKill, KilledSavesLeaveTheOldDesign) {
  const std::string file = dir.file("card.vsl");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);

  makeHeavy(*this, "old");
  files.SaveDocument(file);
  const std::vector<uint8_t> old = test::ReadFileBytes(file);
  auto writeOld = [&] { test::WriteFileBytes(file, old); };
  auto readBack = [&]() -> std::string {
    EXPECT_NO_THROW(files.LoadDocument(file));
    if (named(0, "old")) return "old";
    if (named(0, "new")) return "new";
    return "neither";
  };
  auto readByte = [&] {
    char c = 0;
    return ::read(fds[0], &c, 1) == 1 ? c : 0;
  };

  // One whole save, timed from the child's start of saving to its end.
  writeOld();
  pid_t pid = startChild(file, fds[1]);
  ASSERT_GT(pid, 0);
  ASSERT_EQ(readByte(), 'r');
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(readByte(), 'd');
  const auto saveMicros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  int status = 0;
  ::waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(readBack(), "new");

  test::TXorShift random{20261215};
  int olds = 0, news = 0;
  for (int run = 0; run < 6; ++run) {
    writeOld();
    pid = startChild(file, fds[1]);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(readByte(), 'r');
    std::this_thread::sleep_for(std::chrono::microseconds(random.below(uint32_t(saveMicros * 11 / 10) + 1)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    const std::string got = readBack();
    EXPECT_TRUE(got == "old" || got == "new") << "run " << run << ": " << got;
    (got == "old" ? olds : news) += 1;
    // A child that finished before the kill left its 'd': drain it for the next run.
    const int flags = ::fcntl(fds[0], F_GETFL);
    ::fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
    while (readByte() != 0) {
    }
    ::fcntl(fds[0], F_SETFL, flags);
  }
  ::close(fds[0]);
  ::close(fds[1]);
  RecordProperty("old", olds);
  RecordProperty("new", news);
}

}  // namespace
}  // namespace vistrel::app
