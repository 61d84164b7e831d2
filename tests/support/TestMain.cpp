// The tests' entry: the kit starts first, as in the program, and a broken invariant fails the test
// that was running when it was reported.
#include <gtest/gtest.h>

#include <cstdio>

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
  const int status = RUN_ALL_TESTS();
  // A suite runs as one CTest test: it counts as skipped only when all of it was.
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  if (unit.test_to_run_count() > 0 && unit.skipped_test_count() == unit.test_to_run_count())
    std::puts("[ EVERY TEST SKIPPED ]");
  return status;
}
