// test-label: graphics
#include "platform/gr32/GR32Blend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vistrel::gr32 {
namespace {

struct BlendCase {
  const char* name;
  TColor32 (*op)(TColor32, TColor32);
  TColor32 f, b, expected;
};

TColor32 blend(TColor32 f, TColor32 b) { return BlendReg(f, b); }
TColor32 merge(TColor32 f, TColor32 b) { return MergeReg(f, b); }
TColor32 combineHalf(TColor32 f, TColor32 b) { return CombineReg(f, b, 128); }
TColor32 combineAll(TColor32 f, TColor32 b) { return CombineReg(f, b, 255); }
TColor32 combineNone(TColor32 f, TColor32 b) { return CombineReg(f, b, 0); }
TColor32 blendM0(TColor32 f, TColor32 b) { return BlendRegEx(f, b, 0); }
TColor32 blendM128(TColor32 f, TColor32 b) { return BlendRegEx(f, b, 128); }
TColor32 mergeM128(TColor32 f, TColor32 b) { return MergeRegEx(f, b, 128); }

TEST(ColorArithmetic, ExactValues) {
  const BlendCase cases[] = {
      {"blend alpha 0 keeps B", blend, 0x00FF0000, 0xFF0000FF, 0xFF0000FF},
      {"blend alpha 255 gives F", blend, 0xFFFF0000, 0xFF0000FF, 0xFFFF0000},
      {"blend alpha 128 over opaque is half", blend, 0x80FF0000, 0xFF0000FF, 0xFF7F007F},
      {"blend over transparent takes F", blend, 0x80FF0000, 0x00123456, 0x80FF0000},
      {"blend two half-transparent", blend, 0x80FFFFFF, 0x80000000, 0xC0A9A9A9},
      {"blend with opacity 0 keeps B", blendM0, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF},
      {"blend with opacity 128 is half", blendM128, 0xFFFF0000, 0xFF0000FF, 0xFF7F007F},
      {"merge alpha 0 keeps B", merge, 0x00FF0000, 0x800000FF, 0x800000FF},
      {"merge alpha 255 gives F", merge, 0xFFFF0000, 0x800000FF, 0xFFFF0000},
      {"merge over transparent takes F", merge, 0x40FF0000, 0x000000FF, 0x40FF0000},
      {"merge alpha 128 over opaque is half", merge, 0x80FF0000, 0xFF0000FF, 0xFF80007F},
      {"merge two half-transparent", merge, 0x80FFFFFF, 0x80000000, 0xC0AAAAAA},
      {"merge with opacity 128", mergeM128, 0xFFFF0000, 0xFF0000FF, 0xFF80007F},
      {"combine 255 gives X", combineAll, 0x12345678, 0x9ABCDEF0, 0x12345678},
      {"combine 0 gives Y", combineNone, 0x12345678, 0x9ABCDEF0, 0x9ABCDEF0},
      {"combine 128 mixes every channel", combineHalf, 0xFFFFFFFF, 0x00000000, 0x80808080},
  };
  for (const auto& c : cases) EXPECT_EQ(c.op(c.f, c.b), c.expected) << c.name;
}

// Merge against the real-valued over: every channel within rounding.
TEST(ColorArithmetic, MergeMatchesExactOver) {
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const TColor32 f = rng(), b = rng();
    const double fa = (f >> 24) / 255.0, ba = (b >> 24) / 255.0;
    const double ra = fa + ba * (1 - fa);
    const TColor32 r = MergeReg(f, b);
    ASSERT_NEAR(AlphaComponent(r), ra * 255, 0.5 + 1e-9);
    if (ra == 0) continue;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double fc = (f >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
      ASSERT_NEAR((r >> shift) & 0xFF, (fc * fa + bc * ba * (1 - fa)) / ra, 0.5 + 1e-9)
          << std::hex << f << " " << b;
    }
  }
}

TEST(ColorArithmetic, LinesApplyTheRegisterForm) {
  const TColor32 src[] = {0x80FF0000, 0x00FFFFFF, 0xFF00FF00};
  TColor32 dst[] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  BlendLineEx(src, dst, 3, 255);
  EXPECT_EQ(dst[0], 0xFF7F007Fu);
  EXPECT_EQ(dst[1], 0xFF0000FFu);
  EXPECT_EQ(dst[2], 0xFF00FF00u);
  TColor32 run[4] = {0xFF0000FF, 0xFF0000FF, 0x00000000, 0xFF0000FF};
  BlendColorLineEx(cmBlend, 0x80FF0000, run, 4, 255);
  EXPECT_EQ(run[0], 0xFF7F007Fu);
  EXPECT_EQ(run[2], 0x80FF0000u);
  EXPECT_EQ(run[3], 0xFF7F007Fu);
}

TEST(ColorArithmetic, HslRoundTrip) {
  float h, s, l;
  RGBtoHSL(0xFFFF0000, h, s, l);
  EXPECT_FLOAT_EQ(h, 0);
  EXPECT_FLOAT_EQ(s, 1);
  EXPECT_FLOAT_EQ(l, 0.5f);
  RGBtoHSL(0xFF0000FF, h, s, l);
  EXPECT_NEAR(h, 2.0 / 3.0, 1e-6);
  RGBtoHSL(0xFF808080, h, s, l);
  EXPECT_EQ(s, 0);
  EXPECT_EQ(HSLtoRGB(h, s, l), 0xFF808080u);
  EXPECT_EQ(HSLtoRGB(1.0f / 3.0f, 1, 0.5f, 0x40), 0x4000FF00u);
  std::mt19937 rng(3);
  for (int i = 0; i < 5000; ++i) {
    const TColor32 c = rng() | 0xFF000000;
    RGBtoHSL(c, h, s, l);
    const TColor32 back = HSLtoRGB(h, s, l);
    for (int shift = 0; shift <= 16; shift += 8)
      ASSERT_NEAR(int((back >> shift) & 0xFF), int((c >> shift) & 0xFF), 1) << std::hex << c;
  }
}

}  // namespace
}  // namespace vistrel::gr32
