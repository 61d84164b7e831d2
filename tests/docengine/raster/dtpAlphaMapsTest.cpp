// test-label: transform
#include "docengine/raster/dtpAlphaMaps.h"

#include <gtest/gtest.h>

#include "docengine/raster/dtpGraphics.h"
#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using test::Pixels;
using test::SetPixels;

using Words = std::vector<TColor32>;

TEST(PixelUtilities, AlphaConversions) {
  const Words pixels = {0x00123456, 0x80123456, 0xFF123456, 0x01000000};
  TBitmap32 b;
  SetPixels(b, 2, 2, pixels);
  // Only a fully clear pixel turns white; any other keeps its colour and just gets full alpha,
  // with no blending, so 0x01000000 ends as solid black.
  MakeOpaqueWhite(&b);
  EXPECT_EQ(Pixels(b), (Words{0xFFFFFFFF, 0xFF123456, 0xFF123456, 0xFF000000}));
  MakeOpaqueWhite(nullptr);

  SetPixels(b, 2, 2, pixels);
  InvertAlpha(&b);
  EXPECT_EQ(Pixels(b), (Words{0xFF123456, 0x7F123456, 0x00123456, 0xFE000000}));
  InvertAlpha(nullptr);

  SetPixels(b, 2, 2, pixels);
  // Alpha becomes black over white: 0 gives white, 255 black. The values between are expected
  // through CombineColor32, so its rounding is matched exactly.
  AlphaToMask(b);
  EXPECT_EQ(Pixels(b), (Words{0xFFFFFFFF, CombineColor32(0xFF000000, 0xFFFFFFFF, 0x80), 0xFF000000,
                              CombineColor32(0xFF000000, 0xFFFFFFFF, 1)}));

  // Alpha into grey and luminance into alpha, over the pixels both have; both notify.
  TBitmap32 target;
  SetPixels(target, 3, 1, {0x11AABBCC, 0x22AABBCC, 0x33AABBCC});
  int changes = 0;
  target.OnChange = [&](TBitmap32&) { ++changes; };
  TBitmap32 source;
  // One pixel narrower than the target, so the target's third pixel must survive both calls.
  SetPixels(source, 2, 1, {0x80FFFFFF, 0x05102030});
  AlphaToGray(target, source);
  EXPECT_EQ(Pixels(target), (Words{0x11808080, 0x22050505, 0x33AABBCC}));
  // The weights 61, 174 and 21 add up to 256, so white gives exactly 255. The second pixel gives
  // 7552 >> 8 = 29, and the grey left by AlphaToGray stays.
  LuminanceToAlpha(target, source);
  EXPECT_EQ(
      Pixels(target),
      (Words{0xFF808080, TColor32((61 * 0x10 + 174 * 0x20 + 21 * 0x30) >> 8) << 24 | 0x050505, 0x33AABBCC}));
  EXPECT_EQ(changes, 2);
  TBitmap32 larger;
  SetPixels(larger, 4, 1, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
  AlphaToGray(target, larger);  // only the target's three pixels
  EXPECT_EQ(target.GetPixel(2, 0), 0x33FFFFFFu);
}

TEST(PixelUtilities, LevelMaps) {
  TBitmap32 b;
  SetPixels(b, 4, 1, {0x80000000, 0x01000000, 0x03000000, 0xFF000000});
  // A level is alpha * 256 * factor, so 0x80 gives 128 * 256 = 32768.
  AlphaToLevelMap(&b, 1);
  EXPECT_EQ(Pixels(b), (Words{32768, 256, 768, 65280}));
  SetPixels(b, 4, 1, {0x01000000, 0x03000000, 0xFF000000, 0x10000000});
  AlphaToLevelMap(&b, 1.0 / 512);  // 0.5 and 1.5: ties to even
  EXPECT_EQ(Pixels(b), (Words{0, 2, 128, 8}));
  SetPixels(b, 3, 1, {0xFF000000, 0xFF000000, 0xFF000000});
  // A negative product is held at 0 rather than wrapping round.
  AlphaToLevelMap(&b, -2);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  b.Clear(0xFF000000);
  AlphaToLevelMap(&b, 1e12);  // held to the word
  EXPECT_EQ(b.GetPixel(0, 0), 0xFFFFFFFFu);
  AlphaToLevelMap(nullptr, 1);

  SetPixels(b, 6, 1, {32768, 70000, 200, 256, 65279, 65280});
  // Alpha is the word / 256, capped at 255: 65279 gives 254 and 70000 (273) gives 255. Words below
  // 256 stay as they are, hence the 200.
  LevelMapToColor(&b, 0x00FF0000);
  EXPECT_EQ(Pixels(b), (Words{0x80FF0000, 0xFFFF0000, 200, 0x01FF0000, 0xFEFF0000, 0xFFFF0000}));
  LevelMapToColor(nullptr, 0);
}

}  // namespace
}  // namespace vistrel
