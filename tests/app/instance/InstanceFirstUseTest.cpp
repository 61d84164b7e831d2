// test-label: firstuse
// A second start is answered at once, also while the running instance shows a message box.
#include <gtest/gtest.h>

#include "tests/app/window/ProgramRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {
namespace {

TEST(InstanceWhileABoxShows, SecondStartsEndAtOnce) {
  TempDir dir;
  const std::string home = dir.file("home"), damaged = dir.file("damaged.vsl"), good = dir.file("good.vsl");
  std::vector<uint8_t> bytes = {0x78, 0x9C};
  for (int i = 0; i < 400; ++i) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  WriteFileBytes(damaged, bytes);
  MakeDesign(good, 0x00FF00);
  TProgram first(home, {});
  ASSERT_TRUE(first.WaitFor("faded in")) << first.Errors();
  // The damaged design's message box stays open in the first: nobody closes it.
  TProgram second(home, {damaged});
  EXPECT_EQ(second.Finish(), 0) << second.Errors();
  ASSERT_TRUE(first.WaitFor("open " + damaged));
  // Handed over while that box shows: answered, not waited for.
  TProgram third(home, {good});
  EXPECT_EQ(third.Finish(), 0) << third.Errors();
  first.Stop();
}

}  // namespace
}  // namespace vistrel::test
