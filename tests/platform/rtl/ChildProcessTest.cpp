// test-label: startup
#include "platform/rtl/ChildProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/sheets/Sheets.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using rtl::TChildRun;

TChildRun sh(const std::string& script, std::string_view input, rtl::TChildLimits limits = {}) {
  return rtl::RunChildProgram("/bin/sh", {"-c", script}, input, limits);
}

TEST(ChildProgram, EveryEndOfTheProgramIsTold) {
  // More than a pipe holds, both ways at once: neither side may wait on the other.
  std::string big(3 << 20, 'x');
  for (size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  const TChildRun echoed = sh("cat", big);
  EXPECT_EQ(echoed.End, TChildRun::TEnd::Exited);
  EXPECT_EQ(echoed.ExitCode, 0);
  EXPECT_TRUE(echoed.Output == big);

  // A program that stops reading its input is no failure of the parent.
  const TChildRun deaf = sh("exit 3", big);
  EXPECT_EQ(deaf.End, TChildRun::TEnd::Exited);
  EXPECT_EQ(deaf.ExitCode, 3);

  const TChildRun crashed = sh("kill -SEGV $$", {});
  EXPECT_EQ(crashed.End, TChildRun::TEnd::Signalled);
  EXPECT_EQ(crashed.Signal, SIGSEGV);

  rtl::TChildLimits brief;
  brief.WallTime = std::chrono::milliseconds(200);
  EXPECT_EQ(sh("exec sleep 30", {}, brief).End, TChildRun::TEnd::TimedOut);
  // Its output closed, it still has to end in time.
  EXPECT_EQ(sh("exec 1>&-; exec sleep 30", {}, brief).End, TChildRun::TEnd::TimedOut);

  rtl::TChildLimits small;
  small.MaxOutputBytes = 1000;
  EXPECT_EQ(sh("exec yes", {}, small).End, TChildRun::TEnd::OutputTooLong);

  // Its errors go nowhere; what it prints is all the output.
  EXPECT_EQ(sh("echo out; echo err >&2", {}).Output, "out\n");

  const TChildRun missing = rtl::RunChildProgram("/nonexistent/program", {}, {}, {});
  EXPECT_EQ(missing.End, TChildRun::TEnd::Exited);
  EXPECT_EQ(missing.ExitCode, 127);
}

TEST(ChildProgram, ALoopEndsAtItsCpuLimit) {
  rtl::TChildLimits limits;
  limits.CpuTime = std::chrono::seconds(1);
  limits.WallTime = std::chrono::seconds(20);
  const auto start = std::chrono::steady_clock::now();
  const TChildRun run = sh("while :; do :; done", {}, limits);
  EXPECT_EQ(run.End, TChildRun::TEnd::Signalled);
  EXPECT_TRUE(run.Signal == SIGXCPU || run.Signal == SIGKILL) << run.Signal;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

// The pid a child of a child wrote to file, once there.
pid_t waitForPid(const std::string& file) {
  for (int i = 0; i < 20000; ++i) {
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    ::usleep(1000);
  }
  return 0;
}

// Starts run in a process of its own, which starts a child that writes its pid to file; kills
// that process and tells whether the child was gone within a second. This process takes in the
// orphans meanwhile (a subreaper), so that the child is reaped here and seen gone.
bool childEndsWithItsParent(const std::function<void(const std::string& pidFile)>& run) {
  test::TempDir dir;
  const std::string pidFile = dir.file("child.pid");
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  const pid_t parent = ::fork();
  if (parent == 0) {
    run(pidFile);
    ::_exit(0);
  }
  const pid_t child = waitForPid(pidFile);
  EXPECT_GT(child, 0);
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  bool gone = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (child > 0 && !gone && std::chrono::steady_clock::now() < deadline) {
    gone = ::waitpid(child, nullptr, WNOHANG) == child || ::kill(child, 0) != 0;
    if (!gone) ::usleep(1000);
  }
  if (!gone && child > 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  return gone;
}

TEST(ChildProgram, TheChildEndsWithItsParent) {
  // The reader program's way: a program started with its limits.
  EXPECT_TRUE(childEndsWithItsParent([](const std::string& pidFile) {
    rtl::TChildLimits limits;
    limits.WallTime = std::chrono::seconds(30);
    sh("echo $$ > '" + pidFile + "'; exec sleep 30", {}, limits);
  }));
  // The Word 97-2003 and XLS readers' way: a forked copy that reads.
  EXPECT_TRUE(childEndsWithItsParent([](const std::string& pidFile) {
    try {
      sheets::ReadSheetInChild(
          [&] {
            std::ofstream(pidFile) << ::getpid() << "\n";
            ::pause();
            return sheets::TSheet{};
          },
          {}, "damaged", std::chrono::seconds(30));
    } catch (const sheets::ESheetError&) {
    }
  }));
}

}  // namespace
}  // namespace vistrel
