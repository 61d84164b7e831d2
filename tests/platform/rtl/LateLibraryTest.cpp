// test-label: bytecore
#include "platform/rtl/LateLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace {

// zlib stands in for a library loaded late: the program links it too, so mapping it again costs
// nothing and its functions can be checked against the linked ones.
#define ZLIB_FUNCTIONS(F) F(zlibVersion) F(compressBound)
VISTREL_LATE_TABLE(TZlib, ZLIB_FUNCTIONS)
VISTREL_LATE_LOADER(TZlib, lateZlib, "libz.so.1", ZLIB_FUNCTIONS)
VISTREL_LATE_LOADER(TZlib, missingLibrary, "libvistrel-none.so.1", ZLIB_FUNCTIONS)

extern "C" int vistrelNoSuchFunction();
#define WITH_MISSING_FUNCTION(F) F(zlibVersion) F(vistrelNoSuchFunction)
VISTREL_LATE_TABLE(TWithMissing, WITH_MISSING_FUNCTION)
VISTREL_LATE_LOADER(TWithMissing, withMissing, "libz.so.1", WITH_MISSING_FUNCTION)

TEST(LateLibrary, BindsTheNamedFunctionsOnceOrNothingWhenOneCannotBeHad) {
  const TZlib* zlib = lateZlib();
  ASSERT_NE(zlib, nullptr);
  EXPECT_EQ(zlib, lateZlib());
  EXPECT_STREQ(zlib->zlibVersion(), ::zlibVersion());
  EXPECT_EQ(zlib->compressBound(1000), ::compressBound(1000));
  EXPECT_EQ(missingLibrary(), nullptr);
  EXPECT_EQ(withMissing(), nullptr);
}

}  // namespace
