// test-label: transform
#include "docengine/raster/dtpPixelFilters.h"

#include <gtest/gtest.h>

#include <cmath>

#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpGraphics.h"
#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using test::Pixels;
using test::SetPixels;

using Words = std::vector<TColor32>;

TEST(PixelUtilities, Noise) {
  TBitmap32 b;
  SetPixels(b, 3, 1, {0xFF0A80F5, 0x00101010, 0x40000000});
  std::vector<int32_t> draws = {0, 9, 5, 3, 2, 8};
  size_t next = 0;
  int32_t askedRange = 0;
  const TNoiseRandom random = [&](int32_t range) {
    askedRange = range;
    return draws[next++ % draws.size()];
  };
  // range 10: offsets draw - 5 for red, green and blue; the transparent pixel draws nothing.
  AddColorNoise(b, 10, random);
  EXPECT_EQ(askedRange, 10);
  EXPECT_EQ(next, 6u);
  EXPECT_EQ(Pixels(b), (Words{0xFF0584F5, 0x00101010, 0x40000003}));
  // One draw a pixel for all three channels.
  SetPixels(b, 2, 1, {0xFF0A80F5, 0x80FE0101});
  next = 1;  // draws 9 then 5: offsets +4 and 0
  AddMonoNoise(b, 10, random);
  EXPECT_EQ(next, 3u);
  EXPECT_EQ(Pixels(b), (Words{0xFF0E84F9, 0x80FE0101}));
  AddMonoNoise(b, 0, random);
  EXPECT_EQ(next, 3u);
  // The kit's generator stays inside the range.
  TBitmap32 grey(64, 64);
  grey.Clear(0xFF808080);
  AddColorNoise(grey, 21);
  for (TColor32 c : Pixels(grey)) {
    ASSERT_EQ(c >> 24, 0xFFu);
    for (int shift = 0; shift < 24; shift += 8) ASSERT_LE(std::abs(test::Channel(c, shift) - 128), 10);
  }
}

TEST(PixelUtilities, BevelLightsTheSideFacingTheLight) {
  // An opaque grey square in a transparent frame.
  const auto square = [](TBitmap32& b) {
    b.SetSize(21, 21);
    b.Clear(0);
    b.FillRect(5, 5, 16, 16, 0xFF808080);
  };
  const auto lightness = [](TColor32 c) {
    float H, S, L;
    Color32ToHSL(c, H, S, L);
    return L;
  };
  TBitmap32 b, plain;
  square(b);
  square(plain);
  BevelBitmap(b, 0, 0, 3, 0);  // no blur: nothing
  EXPECT_EQ(Pixels(b), Pixels(plain));

  BevelBitmap(b, 0, 0, 3, 2);  // light along x in the x-z plane of the normal: top lit, bottom dark
  EXPECT_GT(lightness(b.GetPixel(10, 5)), lightness(b.GetPixel(10, 15)));
  EXPECT_EQ(b.GetPixel(10, 10) >> 24, 0xFFu);
  EXPECT_EQ(b.GetPixel(10, 0), 0u);  // transparent pixels stay
  square(b);
  BevelBitmap(b, 90, 0, 3, 2);
  EXPECT_GT(lightness(b.GetPixel(5, 10)), lightness(b.GetPixel(15, 10)));
  square(b);
  BevelBitmap(b, 180, 0, 3, 2);
  EXPECT_LT(lightness(b.GetPixel(10, 5)), lightness(b.GetPixel(10, 15)));

  // A flat half-transparent pixel: its light is unchanged, its alpha squared and the colour
  // weighted by it.
  TBitmap32 flat(3, 3);
  flat.Clear(0x80FF8040);
  BevelBitmap(flat, 30, 0, 2, 1);
  float H, S, L;
  Color32ToHSL(0x80FF8040, H, S, L);
  const TColor32 lit = HSLToColor32(H, S, L);
  const uint32_t a = 128 * 128 / 255;
  EXPECT_EQ(flat.GetPixel(0, 0), a << 24 | (((lit >> 16) & 0xFF) * a / 255) << 16 |
                                     (((lit >> 8) & 0xFF) * a / 255) << 8 | (lit & 0xFF) * a / 255);
  EXPECT_EQ(flat.GetPixel(2, 1), 0x80FF8040u);  // the last column is left out
  EXPECT_EQ(flat.GetPixel(1, 2), 0x80FF8040u);  // and the last row

  // The final blur is a stack blur of the lit result.
  TBitmap32 once, twice;
  square(once);
  square(twice);
  BevelBitmap(once, 45, 0, 3, 2);
  StackBlur(once, 2);
  BevelBitmap(twice, 45, 2.4, 3, 2);
  EXPECT_EQ(Pixels(twice), Pixels(once));
}

}  // namespace
}  // namespace vistrel
