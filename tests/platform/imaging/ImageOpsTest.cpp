// test-label: graphics
#include "platform/imaging/ImageOps.h"

#include <gtest/gtest.h>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "tests/platform/imaging/ImagingTestSupport.h"

namespace vistrel::imaging {
namespace {

TIEBitmap filled(int32_t w, int32_t h, uint32_t rgb) {
  TIEBitmap b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixelRGB(x, y, rgb);
  return b;
}

TEST(FastLinearResample, ShrinksToTheAskedSizeAndKeepsFlatColour) {
  // The picture of the document box example: 3000 x 2000 shown 591 pixels wide.
  TIEBitmap source = filled(3000, 2000, 0x336699);
  source.SetDpiX(300);
  TIEBitmap target;
  FastLinearResample(source, target, 591, 394);
  ASSERT_EQ(target.GetWidth(), 591);
  ASSERT_EQ(target.GetHeight(), 394);
  EXPECT_EQ(target.GetDpiX(), 300);
  EXPECT_FALSE(target.HasAlphaChannel());
  for (int32_t y : {0, 200, 393})
    for (int32_t x : {0, 300, 590}) EXPECT_EQ(target.GetPixelRGB(x, y), 0x336699u);
}

TEST(FastLinearResample, ShrinkAveragesInsteadOfSkipping) {
  // One-pixel black and white stripes shrunk by 4: every pixel is mid grey, not a stripe.
  TIEBitmap stripes(400, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 400; ++x) stripes.SetPixelRGB(x, y, x % 2 ? 0xFFFFFF : 0x000000);
  TIEBitmap target;
  FastLinearResample(stripes, target, 100, 2);
  for (int32_t x = 1; x < 99; ++x) EXPECT_NEAR(int(target.GetPixelRGB(x, 1) & 255), 128, 2) << x;
}

TEST(FastLinearResample, TransparentColourDoesNotBleed) {
  // Left half transparent green, right half opaque red: the shrunk edge stays red, half covered.
  TIEBitmap source = filled(8, 2, 0x00FF00);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      if (x >= 4) source.SetPixelRGB(x, y, 0xFF0000);
      source.AlphaScanLine(y)[x] = x >= 4 ? 255 : 0;
    }
  TIEBitmap target;
  FastLinearResample(source, target, 2, 1);
  ASSERT_TRUE(target.HasAlphaChannel());
  EXPECT_EQ(target.GetPixelRGB(1, 0), 0xFF0000u);
  EXPECT_GT(target.AlphaScanLine(0)[1], 200);  // the tent reaches two transparent pixels
  EXPECT_LT(target.AlphaScanLine(0)[0], 128);
  // Where anything shows, it is red: the transparent green has no weight.
  if (target.AlphaScanLine(0)[0] > 0) {
    EXPECT_EQ(target.GetPixelRGB(0, 0), 0xFF0000u);
  }
}

TEST(FastLinearResample, EnlargementInterpolatesBetweenNeighbours) {
  TIEBitmap source(2, 1);
  source.SetPixelRGB(0, 0, 0x000000);
  source.SetPixelRGB(1, 0, 0xC8C8C8);
  TIEBitmap target;
  FastLinearResample(source, target, 4, 1);
  const int expected[] = {0, 50, 150, 200};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(int(target.GetPixelRGB(x, 0) & 255), expected[x]) << x;
}

TEST(FastLinearResample, RefusesEmptySourceAndBadSizes) {
  TIEBitmap empty, target;
  EXPECT_THROW(FastLinearResample(empty, target, 10, 10), EImageError);
  const TIEBitmap source = filled(4, 4, 0);
  EXPECT_THROW(FastLinearResample(source, target, 0, 10), EImageError);
  EXPECT_THROW(FastLinearResample(source, target, 70000, 10), EImageError);
}

TEST(ApplyExifOrientation, QuarterTurnsSwapSidesAndResolution) {
  TIEBitmap b = test::MakePattern(3, 2, true);
  b.SetDpiX(300);
  b.SetDpiY(100);
  const TIEBitmap original = b;
  ApplyExifOrientation(b, 6);
  ASSERT_EQ(b.GetWidth(), 2);
  ASSERT_EQ(b.GetHeight(), 3);
  EXPECT_EQ(b.GetDpiX(), 100);
  // A quarter turn clockwise: the stored bottom-left pixel is now at the top left.
  EXPECT_EQ(b.GetPixelRGB(0, 0), original.GetPixelRGB(0, 1));
  EXPECT_EQ(b.AlphaScanLine(0)[0], original.AlphaScanLine(1)[0]);
  // Three more quarter turns bring the picture back.
  for (int i = 0; i < 3; ++i) ApplyExifOrientation(b, 6);
  EXPECT_TRUE(test::SamePixels(b, original));
  // Mirror twice is no change; 1 and unknown values change nothing.
  for (int o : {2, 4}) {
    ApplyExifOrientation(b, o);
    ApplyExifOrientation(b, o);
  }
  ApplyExifOrientation(b, 1);
  ApplyExifOrientation(b, 9);
  EXPECT_TRUE(test::SamePixels(b, original));
}

}  // namespace
}  // namespace vistrel::imaging
