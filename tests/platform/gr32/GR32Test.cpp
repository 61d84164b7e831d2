// test-label: graphics
#include "platform/gr32/GR32.h"

#include <gtest/gtest.h>

namespace vistrel::gr32 {
namespace {

TEST(TBitmap32, SizeClearAndPixels) {
  TBitmap32 b(3, 2);
  EXPECT_EQ(b.GetWidth(), 3);
  EXPECT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(b.GetPixel(2, 1), 0u);
  b.Clear(0x80112233);
  EXPECT_EQ(b.GetPixel(1, 1), 0x80112233u);
  b.SetPixel(2, 1, clWhite32);
  EXPECT_EQ(b.GetBits()[5], clWhite32);
  EXPECT_EQ(b.GetScanLine(1)[2], clWhite32);
  b.SetOuterColor(0x12345678);
  EXPECT_EQ(b.GetPixelS(3, 0), 0x12345678u);
  EXPECT_EQ(b.GetPixelS(-1, 0), 0x12345678u);
  b.SetPixelS(5, 5, 0);  // ignored
  b.SetSize(-4, 7);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.GetWidth(), 0);
}

}  // namespace
}  // namespace vistrel::gr32
