// test-label: transform
#include "docengine/raster/dtpComposition.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using test::Pixels;
using test::SetPixels;

using Words = std::vector<TColor32>;

TEST(PixelUtilities, ShiftPixels) {
  TBitmap32 b;
  SetPixels(b, 2, 2, {1, 2, 3, 4});
  ShiftPixels(b, 1, 0);  // (1, 0) moves across the row end to (0, 1); (0, 0) is cleared
  EXPECT_EQ(Pixels(b), (Words{0, 1, 2, 3}));
  SetPixels(b, 2, 2, {1, 2, 3, 4});
  ShiftPixels(b, 0, -1);
  EXPECT_EQ(Pixels(b), (Words{3, 4, 0, 0}));
  SetPixels(b, 2, 2, {1, 2, 3, 4});
  ShiftPixels(b, 1, -1);  // n = -1
  EXPECT_EQ(Pixels(b), (Words{2, 3, 4, 0}));
  SetPixels(b, 2, 2, {1, 2, 3, 4});
  ShiftPixels(b, 0, 2);  // everything moves out
  EXPECT_EQ(Pixels(b), (Words{0, 0, 0, 0}));
  SetPixels(b, 2, 2, {1, 2, 3, 4});
  ShiftPixels(b, 5, 0);
  ShiftPixels(b, 0, -3);
  ShiftPixels(b, 0, 0);
  ShiftPixels(b, 2147483647, 2147483647);
  EXPECT_EQ(Pixels(b), (Words{1, 2, 3, 4}));
}

// The compositing formula spelled out step by step, to hold BlendColorOver to it.
TColor32 blendByTheSteps(TColor32 A, TColor32 B, int32_t o) {
  const int32_t aA = int32_t(A >> 24), aB = int32_t(B >> 24);
  if (aA == 255 && o == 255) return A;
  if (aA == 255 && o == 0) return B;
  if (aA == 0) return B;
  const int32_t d = o * aA / 255;
  if (d == 255 || aB == 0) return (A & 0x00FFFFFF) | TColor32(d) << 24;
  const int32_t e = aB;
  const int32_t f = (d + e - d * e / 255) & 0xFF;
  const int32_t g = 65536 / f;
  TColor32 result = TColor32(f) << 24;
  for (int shift = 0; shift < 24; shift += 8) {
    const int32_t h = (int32_t((B >> shift) & 0xFF) * e) >> 8;
    const int32_t m = h + int32_t(std::floor(double(int32_t((A >> shift) & 0xFF) - h) * d / 256));
    result |= TColor32(((m * g) >> 8) & 0xFF) << shift;
  }
  return result;
}

TEST(PixelUtilities, BlendColorOverFollowsItsSteps) {
  EXPECT_EQ(BlendColorOver(0xFF102030, 0x80FFFFFF, 255), 0xFF102030u);
  EXPECT_EQ(BlendColorOver(0xFF102030, 0x80FFFFFF, 0), 0x80FFFFFFu);
  EXPECT_EQ(BlendColorOver(0x00102030, 0x80FFFFFF, 200), 0x80FFFFFFu);
  EXPECT_EQ(BlendColorOver(0x80102030, 0x00FFFFFF, 255), 0x80102030u);  // over nothing: A as it is
  EXPECT_EQ(BlendColorOver(0x80102030, 0x00FFFFFF, 128), 0x40102030u);
  EXPECT_EQ(BlendColorOver(0xFF102030, 0xFF000000, 300), 0xFF102030u);  // opacity held to 0..255
  EXPECT_EQ(BlendColorOver(0xFF102030, 0xFF000000, -5), 0xFF000000u);
  uint32_t s = 99;
  for (int i = 0; i < 200000; ++i) {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    const TColor32 A = s;
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    const TColor32 B = s;
    const int32_t o = int32_t(s >> 3) % 256;
    ASSERT_EQ(BlendColorOver(A, B, o), blendByTheSteps(A, B, o)) << std::hex << A << " " << B << " " << o;
  }
  // The same compositing between whole bitmaps.
  TBitmap32 a;
  SetPixels(a, 2, 1, {0x80102030, 0xFF405060});
  TBitmap32 b;
  SetPixels(b, 2, 1, {0xFF000000, 0x10FFFFFF});
  BlendBitmapOver(a, b, 100);
  EXPECT_EQ(Pixels(a), (Words{blendByTheSteps(0x80102030, 0xFF000000, 100),
                              blendByTheSteps(0xFF405060, 0x10FFFFFF, 100)}));
  TBitmap32 three;
  SetPixels(three, 3, 1, {0, 0, 0});
  BlendBitmapOver(a, three, 255);  // different pixel counts: nothing
  EXPECT_EQ(a.GetPixel(0, 0), blendByTheSteps(0x80102030, 0xFF000000, 100));
}

TEST(PixelUtilities, BlendBitmapAtClipsToTheTarget) {
  TBitmap32 source;
  SetPixels(source, 2, 2, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004});
  TBitmap32 target(3, 3);
  target.Clear(0xFF777777);
  BlendBitmapAt(source, target, 2, -1, 255);
  EXPECT_EQ(Pixels(target), (Words{0xFF777777, 0xFF777777, 0xFF000003, 0xFF777777, 0xFF777777, 0xFF777777,
                                   0xFF777777, 0xFF777777, 0xFF777777}));
  BlendBitmapAt(source, target, -2, 0, 255);  // beside the target
  BlendBitmapAt(source, target, 2147483647, 0, 255);
  BlendBitmapAt(source, target, 0, -2147483647 - 1, 255);
  EXPECT_EQ(target.GetPixel(0, 0), 0xFF777777u);
  BlendBitmapAt(source, target, 1, 1, 0);  // opaque at opacity 0: the target stays
  EXPECT_EQ(target.GetPixel(2, 2), 0xFF777777u);
  BlendBitmapAt(source, target, 1, 1, 255);
  EXPECT_EQ(target.GetPixel(2, 2), 0xFF000004u);
}

TEST(PixelUtilities, MirrorFade) {
  // 2 x 4, rows 2 and 3 (from 50 %) come back upside down into rows 1 and 0; only opaque pixels,
  // with the alpha rising after every row (step 1).
  const Words start = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004,
                       0xFF0000A1, 0x800000A2, 0xFF0000B1, 0xFF0000B2};
  TBitmap32 b;
  SetPixels(b, 2, 4, start);
  MirrorFade(&b, 1, 50, 7);
  EXPECT_EQ(Pixels(b), (Words{0x010000B1, 0x010000B2, 0x000000A1, 0xFF000004, 0xFF0000A1, 0x800000A2,
                              0xFF0000B1, 0xFF0000B2}));
  // From the top with step 2: rows 0 to 3 reversed; the alpha rises after rows 0 and 2.
  SetPixels(b, 2, 4, start);
  MirrorFade(&b, 2, 0, 0);
  EXPECT_EQ(Pixels(b), (Words{0x020000B1, 0x020000B2, 0x010000A1, 0xFF000004, 0x01000003, 0x01000004,
                              0x00000001, 0x00000002}));
  // Outside 0 to 100 the start is held at the nearest end; 100 changes nothing.
  for (const auto& [outside, inside] : {std::pair{-40.0, 0.0}, {250.0, 100.0}, {std::nan(""), 0.0}}) {
    TBitmap32 x, y;
    SetPixels(x, 2, 4, start);
    SetPixels(y, 2, 4, start);
    MirrorFade(&x, 2, outside, 0);
    MirrorFade(&y, 2, inside, 0);
    EXPECT_EQ(Pixels(x), Pixels(y)) << outside;
  }
  SetPixels(b, 2, 4, start);
  MirrorFade(&b, 0, 100, 0);
  EXPECT_EQ(Pixels(b), start);
  MirrorFade(nullptr, 1, 10, 0);
}

}  // namespace
}  // namespace vistrel
