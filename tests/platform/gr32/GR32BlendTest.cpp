// test-label: graphics
#include "platform/gr32/GR32Blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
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

// --- the three formulas, written apart from the code from what each is meant to compute ---

// a / b to the nearest integer (b > 0; no ties arise where it is used, as b is odd or the
// quotient never ends in a half).
uint32_t nearest(uint64_t a, uint64_t b) { return uint32_t((2 * a + b) / (2 * b)); }

// The blend: F's weight is d = M alpha(F) / 255; over a B of alpha e, the result has alpha
// f = d + e - d e / 255. B's channel is weighted by e in 1/256, F is mixed over it by d / 256,
// and the sum is scaled back by 256 / f (257 for an opaque result). Every division is a floor,
// of a quotient that is never negative here.
TColor32 expectedBlend(TColor32 F, TColor32 B, uint32_t M) {
  M = std::min<uint32_t>(M, 255);
  const uint32_t fa = F >> 24, e = B >> 24;
  if (fa == 0) return B;
  if (fa == 255 && M == 255) return F;
  if (fa == 255 && M == 0) return B;
  const uint32_t d = M * fa / 255;
  if (d == 255 || e == 0) return (F & 0x00FFFFFF) | d << 24;
  const uint32_t f = d + e - d * e / 255;
  const uint32_t scale = f == 255 ? 257 : 65536 / f;
  uint64_t result = uint64_t(f) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t a = (F >> shift) & 0xFF, b = (B >> shift) & 0xFF;
    const uint32_t h = b * e / 256;
    const uint32_t m = (h * (256 - d) + a * d) / 256;
    // Not masked: a channel that ran past 255 would not match the code's.
    result |= uint64_t(m * scale / 256) << shift;
  }
  return TColor32(result);
}

// The merge: the Porter-Duff over of straight-alpha pixels, rounded to nearest.
// alpha = fa + ba (255 - fa) / 255; channel = (Fc fa 255 + Bc ba (255 - fa)) / (255 alpha).
TColor32 expectedMerge(TColor32 F, TColor32 B) {
  const uint64_t fa = F >> 24, ba = B >> 24;
  if (fa == 0) return B;
  if (ba == 0) return F;
  const uint64_t wf = 255 * fa, wb = ba * (255 - fa);
  uint32_t result = nearest(wf + wb, 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8)
    result |= nearest(((F >> shift) & 0xFF) * wf + ((B >> shift) & 0xFF) * wb, wf + wb) << shift;
  return result;
}

TColor32 expectedMergeEx(TColor32 F, TColor32 B, uint32_t M) {
  M = std::min<uint32_t>(M, 255);
  return expectedMerge((F & 0x00FFFFFF) | nearest((F >> 24) * M, 255) << 24, B);
}

// The combine: every channel, alpha too, X W / 255 + Y (255 - W) / 255 to the nearest.
TColor32 expectedCombine(TColor32 X, TColor32 Y, uint32_t W) {
  W = std::min<uint32_t>(W, 255);
  uint32_t result = 0;
  for (int shift = 0; shift <= 24; shift += 8)
    result |= nearest(((X >> shift) & 0xFF) * W + ((Y >> shift) & 0xFF) * (255 - W), 255) << shift;
  return result;
}

// Channel values that reach every edge: both ends, their neighbours, powers of two and one less,
// and a few in between.
constexpr uint32_t kChannels[] = {0,   1,   2,   3,   7,   8,   15,  16,  31,  64,  99,  127,
                                  128, 129, 170, 191, 224, 240, 253, 254, 255};
constexpr size_t kChannelCount = std::size(kChannels);

// The colour pairs of the grid, three to a pixel (one a channel): F's channel a over B's c.
template <class Check>
void forChannelPairs(Check check) {
  constexpr size_t pairs = kChannelCount * kChannelCount;
  for (size_t p = 0; p < pairs; p += 3) {
    uint32_t f = 0, b = 0;
    for (size_t k = 0; k < 3; ++k) {
      const size_t q = (p + k) % pairs;
      f |= kChannels[q / kChannelCount] << (8 * k);
      b |= kChannels[q % kChannelCount] << (8 * k);
    }
    check(f, b);
  }
}

// Every pair of alphas, with colours on the grid, and every opacity for alphas on the grid. The
// blend's channel grows with both channels, so the grid's 255 over 255 at every pair of weights
// is the largest value a channel can take: it shows no channel ever passes 255.
TEST(ColorArithmetic, BlendAndMergeMatchTheirFormulasOverEveryAlpha) {
  int failures = 0;
  auto check = [&failures](const char* what, TColor32 f, TColor32 b, uint32_t m, TColor32 got,
                           TColor32 expected) {
    if (got == expected || ++failures > 10) return;
    ADD_FAILURE() << what << std::hex << " F " << f << " B " << b << " M " << m << ": " << got
                  << ", expected " << expected;
  };
  for (uint32_t fa = 0; fa < 256; ++fa)
    for (uint32_t ba = 0; ba < 256; ++ba)
      forChannelPairs([&](uint32_t fc, uint32_t bc) {
        const TColor32 f = fa << 24 | fc, b = ba << 24 | bc;
        check("blend", f, b, 255, BlendReg(f, b), expectedBlend(f, b, 255));
        check("merge", f, b, 255, MergeReg(f, b), expectedMerge(f, b));
      });
  for (uint32_t m = 0; m < 256; ++m)
    for (uint32_t fa = 0; fa < 256; ++fa)
      for (uint32_t ba : kChannels) {
        const TColor32 f = fa << 24 | 0x00FF8001, b = ba << 24 | 0x0001FF80;
        check("blend", f, b, m, BlendRegEx(f, b, m), expectedBlend(f, b, m));
        check("merge", f, b, m, MergeRegEx(f, b, m), expectedMergeEx(f, b, m));
      }
  // Opacities above 255 count as 255.
  check("blend", 0x80FF0000, 0x800000FF, 1000, BlendRegEx(0x80FF0000, 0x800000FF, 1000),
        BlendReg(0x80FF0000, 0x800000FF));
  // And everything at once, for pixels off the grid.
  std::mt19937 rng(11);
  for (int i = 0; i < 200000; ++i) {
    const TColor32 f = rng(), b = rng();
    const uint32_t m = rng() % 256;
    check("blend", f, b, m, BlendRegEx(f, b, m), expectedBlend(f, b, m));
    check("merge", f, b, m, MergeRegEx(f, b, m), expectedMergeEx(f, b, m));
  }
  EXPECT_EQ(failures, 0);
}

// Every pair of channel values at every weight, four pairs to a call.
TEST(ColorArithmetic, CombineMatchesItsFormulaEverywhere) {
  int failures = 0;
  for (uint32_t w = 0; w < 256; ++w)
    for (uint32_t x = 0; x < 256; ++x)
      for (uint32_t y = 0; y < 256; y += 4) {
        const TColor32 a = x * 0x01010101u, b = y | (y + 1) << 8 | (y + 2) << 16 | (y + 3) << 24;
        const TColor32 got = CombineReg(a, b, w), expected = expectedCombine(a, b, w);
        if (got != expected && ++failures <= 10)
          ADD_FAILURE() << std::hex << a << " " << b << " " << w << ": " << got << ", expected " << expected;
      }
  EXPECT_EQ(failures, 0);
}

// The blend is the straight-alpha over in integers: the alpha within one step, the colour within
// four steps once weighted by the alpha.
TEST(ColorArithmetic, BlendStaysCloseToTheRealOver) {
  std::mt19937 rng(5);
  for (int i = 0; i < 200000; ++i) {
    const TColor32 f = rng(), b = rng();
    const double fa = (f >> 24) / 255.0, ba = (b >> 24) / 255.0;
    const double ra = fa + ba * (1 - fa);
    const TColor32 r = BlendReg(f, b);
    ASSERT_NEAR(AlphaComponent(r), ra * 255, 1) << std::hex << f << " " << b;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double fc = (f >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
      ASSERT_NEAR(((r >> shift) & 0xFF) * AlphaComponent(r) / 255.0, fc * fa + bc * ba * (1 - fa), 4)
          << std::hex << f << " " << b;
    }
  }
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
