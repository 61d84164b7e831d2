// The tests' entry: the kit starts first, as in the program, and a broken invariant fails the test
// that was running when it was reported.
#include <gtest/gtest.h>

#include "platform/rtl/SafeAssert.h"
#include "shapes/dtpKit.h"

namespace {

void failRunningTest(const char* condition, const char* file, int line) {
  ADD_FAILURE() << "broken invariant (" << condition << ") at " << file << ":" << line;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  vistrel::rtl::SetSafeAssertHandler(failRunningTest);
  vistrel::StartKit();
  return RUN_ALL_TESTS();
}
