// test-label: transform
#include "docengine/raster/dtpOrientation.h"

#include <gtest/gtest.h>

#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using test::FillRandom;
using test::Pixels;
using test::SetPixels;

using Words = std::vector<TColor32>;

TEST(PixelUtilities, TurnsAndFlips) {
  // 3 x 2:  a b c
  //         d e f
  const Words abc = {1, 2, 3, 4, 5, 6};
  TBitmap32 b;
  SetPixels(b, 3, 2, abc);
  RotateBitmapLeft(b);  // top-right source pixel at the top-left
  EXPECT_EQ(b.GetWidth(), 2);
  EXPECT_EQ(b.GetHeight(), 3);
  EXPECT_EQ(Pixels(b), (Words{3, 6, 2, 5, 1, 4}));
  RotateBitmapRight(b);
  EXPECT_EQ(Pixels(b), abc);
  RotateBitmapRight(b);
  EXPECT_EQ(b.GetWidth(), 2);
  EXPECT_EQ(Pixels(b), (Words{4, 1, 5, 2, 6, 3}));

  SetPixels(b, 3, 2, abc);
  RotateBitmap180(b);
  EXPECT_EQ(Pixels(b), (Words{6, 5, 4, 3, 2, 1}));
  SetPixels(b, 3, 2, abc);
  FlipBitmapHorz(b);
  EXPECT_EQ(Pixels(b), (Words{3, 2, 1, 6, 5, 4}));
  SetPixels(b, 3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  FlipBitmapVert(b);  // the middle row stays
  EXPECT_EQ(Pixels(b), (Words{7, 8, 9, 4, 5, 6, 1, 2, 3}));

  // Larger than one band of rows, against the definitions.
  TBitmap32 big(257, 301);
  FillRandom(big, 31);
  const Words src = Pixels(big);
  RotateBitmapLeft(big);
  for (int32_t y = 0; y < 301; y += 7)
    for (int32_t x = 0; x < 257; x += 5) ASSERT_EQ(big.GetPixel(y, 256 - x), src[size_t(y) * 257 + x]);
  TBitmap32 empty;
  RotateBitmapRight(empty);
  FlipBitmapVert(empty);
}

}  // namespace
}  // namespace vistrel
