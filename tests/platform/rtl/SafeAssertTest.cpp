// test-label: bytecore
#include "platform/rtl/SafeAssert.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace vistrel::rtl {
namespace {

// Breaks invariants on purpose and counts the reports through catchers, which take them for as
// long as they are in scope; guarded returns -1 when its check fails.
int guarded(int value) {
  VISTREL_SAFE_ASSERT_RECOVER(value >= 0) { return -1; }
  return value * 2;
}

TEST(SafeAssert, ABrokenInvariantIsReportedAndTheCallerRecovers) {
  TSafeAssertCatcher catcher;
  EXPECT_EQ(guarded(4), 8);
  EXPECT_EQ(catcher.Count(), 0);
  EXPECT_EQ(guarded(-3), -1);
  // The NOOP form reports and simply goes on, which makes the second report after guarded(-3).
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(1 + 1 == 3);
  EXPECT_EQ(catcher.Count(), 2);
}

TEST(SafeAssert, CatchersNestAndRestoreTheHandlerBefore) {
  // The current handler can be read only by replacing it, so it is put back at once.
  TSafeAssertHandler outer = SetSafeAssertHandler(nullptr);
  SetSafeAssertHandler(outer);
  {
    TSafeAssertCatcher first;
    {
      TSafeAssertCatcher second;
      guarded(-1);
      EXPECT_EQ(second.Count(), 1);
    }
    guarded(-1);
    // The break made under second counts here too: a nested catcher also passes reports on to the
    // one before it.
    EXPECT_EQ(first.Count(), 2);
  }
  EXPECT_EQ(SetSafeAssertHandler(outer), outer);
}

// The tests' main installs a handler that fails the running test, naming where.
TEST(SafeAssert, InTheTestsAReportFailsTheRunningTest) {
  EXPECT_NONFATAL_FAILURE(SafeAssertFailed("a == b", "here.cpp", 7),
                          "broken invariant (a == b) at here.cpp:7");
}

}  // namespace
}  // namespace vistrel::rtl
