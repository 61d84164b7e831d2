// test-label: bytecore
#include "platform/rtl/SafeAssert.h"

#include <gtest/gtest.h>

namespace vistrel::rtl {
namespace {

int guarded(int value) {
  VISTREL_SAFE_ASSERT_RECOVER(value >= 0) { return -1; }
  return value * 2;
}

TEST(SafeAssert, ABrokenInvariantIsReportedAndTheCallerRecovers) {
  TSafeAssertCatcher catcher;
  EXPECT_EQ(guarded(4), 8);
  EXPECT_EQ(catcher.Count(), 0);
  EXPECT_EQ(guarded(-3), -1);
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(1 + 1 == 3);
  EXPECT_EQ(catcher.Count(), 2);
}

TEST(SafeAssert, CatchersNestAndRestoreTheHandlerBefore) {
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
    EXPECT_EQ(first.Count(), 2);
  }
  EXPECT_EQ(SetSafeAssertHandler(outer), outer);
}

}  // namespace
}  // namespace vistrel::rtl
