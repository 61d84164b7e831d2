// test-label: shell
// Two starts of the program on one profile: the second hands its names to the first and ends.
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <algorithm>

#include "app/AppState.h"
#include "app/instance/InstanceHandOver.h"
#include "app/instance/SingleInstance.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {
namespace {

bool has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What a peer that is not ours gets for a frame: the one answer byte, or -1 for none.
int answerTo(const std::string& socketName, const std::vector<uint8_t>& frame) {
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(socketName));
  if (!socket.waitForConnected(kProgramWaitMs)) return -1;
  socket.write(reinterpret_cast<const char*>(frame.data()), qint64(frame.size()));
  socket.waitForBytesWritten(kProgramWaitMs);
  while (socket.bytesAvailable() < 1)
    if (!socket.waitForReadyRead(kProgramWaitMs)) return -1;
  char answer = 0;
  return socket.read(&answer, 1) == 1 ? answer : -1;
}

class InstanceProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    home = dir.file("home");
    a = dir.file("a.vsl");
    b = dir.file("b.vsl");
    MakeDesign(a, 0x0000FF);
    MakeDesign(b, 0x00FF00);
    // Past its start dialog, which would have the names ignored.
    first = std::make_unique<TProgram>(home, std::vector<std::string>{},
                                       std::vector<std::string>{"VISTREL_TEST_NO_WELCOME=1"});
    ASSERT_TRUE(first->WaitFor("faded in")) << first->Errors();
  }
  void TearDown() override {
    if (first) first->Stop();
  }

  TempDir dir;
  std::string home, a, b;
  std::unique_ptr<TProgram> first;
};

TEST_F(InstanceProcesses, ASecondStartHandsBothNamesToTheFirstAndEndsWithoutAWindow) {
  TProgram second(home, {a, b});
  EXPECT_EQ(second.Finish(), 0) << second.Errors();
  // The second never came as far as a window.
  EXPECT_FALSE(has(second.Lines(), "shown"));
  EXPECT_TRUE(second.Lines().empty());

  // Both were opened in turn, the last stays open, then the window came to the front; the second
  // waited for all of it.
  ASSERT_TRUE(first->WaitFor("open " + a));
  ASSERT_TRUE(first->WaitFor("file " + a));
  ASSERT_TRUE(first->WaitFor("open " + b));
  ASSERT_TRUE(first->WaitFor("file " + b));
  ASSERT_TRUE(first->WaitFor("activate"));

  // Without names only the activation travels.
  TProgram third(home, {});
  EXPECT_EQ(third.Finish(), 0) << third.Errors();
  EXPECT_TRUE(third.Lines().empty());
  ASSERT_TRUE(first->WaitFor("activate"));
}

TEST_F(InstanceProcesses, APeerThatIsNotOursGetsNothingDone) {
  const std::string name = app::InstanceSocketName(home + "/");
  // A wrong tag, a right tag over a block without its final zero, a frame cut short.
  EXPECT_EQ(answerTo(name, app::FrameMessage({0x12345678, app::EncodeCommandLine({a})})), 0);
  std::vector<uint8_t> open = app::EncodeCommandLine({a});
  open.resize(open.size() - 2);
  EXPECT_EQ(answerTo(name, app::FrameMessage({app::CopyDataTag, open})), 0);
  std::vector<uint8_t> huge = app::FrameMessage({app::CopyDataTag, {}});
  huge[7] = 0x40;  // 1 GiB announced
  EXPECT_EQ(answerTo(name, huge), 0);

  // Each refusal is told in the first's error box; while that box shows, a start of our own is
  // answered and its name not opened.
  ASSERT_TRUE(first->WaitFor("hand-over refused"));
  TProgram second(home, {b});
  EXPECT_EQ(second.Finish(), 0) << second.Errors();
  ASSERT_TRUE(first->WaitFor("ignored " + b));
  EXPECT_FALSE(has(first->Lines(), "open " + a));
  EXPECT_FALSE(has(first->Lines(), "open " + b));
}

}  // namespace
}  // namespace vistrel::test
