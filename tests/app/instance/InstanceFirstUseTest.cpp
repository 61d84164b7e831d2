// test-label: firstuse
// A second start is answered once its design is opened, and at once while the running instance
// shows a message box, whose names it then does not open.
#include <gtest/gtest.h>

#include "tests/app/window/ProgramRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {
namespace {

TEST(InstanceWhileABoxShows, ASecondStartIsAnsweredAndItsNameNotOpened) {
  TempDir dir;
  const std::string home = dir.file("home"), damaged = dir.file("damaged.vsl"), good = dir.file("good.vsl");
  std::vector<uint8_t> bytes = {0x78, 0x9C};
  for (int i = 0; i < 400; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  WriteFileBytes(damaged, bytes);
  MakeDesign(good, 0x00FF00);
  TProgram first(home, {}, {"VISTREL_TEST_NO_WELCOME=1"});
  ASSERT_TRUE(first.WaitFor("faded in")) << first.Errors();
  // The damaged design's message box stays open in the first: nobody closes it, and the second
  // start waits for its opening.
  TProgram second(home, {damaged});
  ASSERT_TRUE(first.WaitFor("open " + damaged));
  // Handed over while that box shows: answered at once, the name not opened.
  TProgram third(home, {good});
  EXPECT_EQ(third.Finish(), 0) << third.Errors();
  ASSERT_TRUE(first.WaitFor("ignored " + good));
  first.Stop();
}

}  // namespace
}  // namespace vistrel::test
