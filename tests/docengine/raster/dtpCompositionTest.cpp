// test-label: transform
#include "docengine/raster/dtpBlur.h"

#include <gtest/gtest.h>

#include <cmath>

#include "docengine/raster/dtpGraphics.h"
#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TPoint;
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

TEST(PixelUtilities, AlphaConversions) {
  const Words pixels = {0x00123456, 0x80123456, 0xFF123456, 0x01000000};
  TBitmap32 b;
  SetPixels(b, 2, 2, pixels);
  MakeOpaqueWhite(&b);
  EXPECT_EQ(Pixels(b), (Words{0xFFFFFFFF, 0xFF123456, 0xFF123456, 0xFF000000}));
  MakeOpaqueWhite(nullptr);

  SetPixels(b, 2, 2, pixels);
  InvertAlpha(&b);
  EXPECT_EQ(Pixels(b), (Words{0xFF123456, 0x7F123456, 0x00123456, 0xFE000000}));
  InvertAlpha(nullptr);

  SetPixels(b, 2, 2, pixels);
  AlphaToMask(b);
  EXPECT_EQ(Pixels(b), (Words{0xFFFFFFFF, CombineColor32(0xFF000000, 0xFFFFFFFF, 0x80), 0xFF000000,
                              CombineColor32(0xFF000000, 0xFFFFFFFF, 1)}));

  // Alpha into grey and luminance into alpha, over the pixels both have; both notify.
  TBitmap32 target;
  SetPixels(target, 3, 1, {0x11AABBCC, 0x22AABBCC, 0x33AABBCC});
  int changes = 0;
  target.OnChange = [&](TBitmap32&) { ++changes; };
  TBitmap32 source;
  SetPixels(source, 2, 1, {0x80FFFFFF, 0x05102030});
  AlphaToGray(target, source);
  EXPECT_EQ(Pixels(target), (Words{0x11808080, 0x22050505, 0x33AABBCC}));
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
  AlphaToLevelMap(&b, 1);
  EXPECT_EQ(Pixels(b), (Words{32768, 256, 768, 65280}));
  SetPixels(b, 4, 1, {0x01000000, 0x03000000, 0xFF000000, 0x10000000});
  AlphaToLevelMap(&b, 1.0 / 512);  // 0.5 and 1.5: ties to even
  EXPECT_EQ(Pixels(b), (Words{0, 2, 128, 8}));
  SetPixels(b, 3, 1, {0xFF000000, 0xFF000000, 0xFF000000});
  AlphaToLevelMap(&b, -2);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  b.Clear(0xFF000000);
  AlphaToLevelMap(&b, 1e12);  // held to the word
  EXPECT_EQ(b.GetPixel(0, 0), 0xFFFFFFFFu);
  AlphaToLevelMap(nullptr, 1);

  SetPixels(b, 6, 1, {32768, 70000, 200, 256, 65279, 65280});
  LevelMapToColor(&b, 0x00FF0000);
  EXPECT_EQ(Pixels(b), (Words{0x80FF0000, 0xFFFF0000, 200, 0x01FF0000, 0xFEFF0000, 0xFFFF0000}));
  LevelMapToColor(nullptr, 0);
}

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

TEST(PixelUtilities, PointSegmentDistance) {
  struct Case {
    TPoint p, a, b;
    float want;
  };
  const Case cases[] = {
      {{3, 4}, {0, 0}, {0, 0}, 25},    // a point for a segment
      {{5, 3}, {0, 0}, {10, 0}, 9},    // the foot inside
      {{-3, 4}, {0, 0}, {10, 0}, 25},  // before the start
      {{14, 3}, {0, 0}, {10, 0}, 25},  // beyond the end
      {{1, 0}, {0, 0}, {1, 1}, 1},     // foot (0.5, 0.5) rounds to (0, 0), ties to even
      {{3, 0}, {0, 0}, {3, 3}, 5},     // foot (1.5, 1.5) rounds to (2, 2)
      {{1, 0}, {0, 0}, {2, 1}, 0},     // foot (0.8, 0.4) rounds onto P
  };
  for (const Case& c : cases) EXPECT_EQ(PointSegmentDistance(c.p, c.a, c.b), c.want) << c.p.X << "," << c.p.Y;
  EXPECT_EQ(DistanceSquared({1, 2}, {4, 6}), 25);
  EXPECT_EQ(DistanceSquared({0, 0}, {65536, 0}), 0);                     // 2^32 wraps
  EXPECT_EQ(DistanceSquared({-2147483647 - 1, 0}, {2147483647, 0}), 1);  // (2^32 - 1)^2 wraps to 1
}

}  // namespace
}  // namespace vistrel
