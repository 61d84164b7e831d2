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
  // A plain function pointer with two arguments, so an operation that also takes a weight needs a
  // wrapper that fixes it before it can go in the table.
  TColor32 (*op)(TColor32, TColor32);
  TColor32 f, b, expected;
};

TColor32 blend(TColor32 f, TColor32 b) { return BlendReg(f, b); }
TColor32 merge(TColor32 f, TColor32 b) { return MergeReg(f, b); }
// CombineReg weights its first argument, so 128 gives F 128/255 and B the remaining 127/255. White
// over zero then gives 255 * 128 / 255 = 128, the 0x80 expected in all four bytes.
TColor32 combineHalf(TColor32 f, TColor32 b) { return CombineReg(f, b, 128); }
TColor32 combineAll(TColor32 f, TColor32 b) { return CombineReg(f, b, 255); }
TColor32 combineNone(TColor32 f, TColor32 b) { return CombineReg(f, b, 0); }
TColor32 blendM0(TColor32 f, TColor32 b) { return BlendRegEx(f, b, 0); }
// The opacity scales F's alpha before the blend. An opaque F at 128 has weight 128 * 255 / 255 =
// 128, which is why its row expects the same pixel as F with alpha 128 at full opacity.
TColor32 blendM128(TColor32 f, TColor32 b) { return BlendRegEx(f, b, 128); }
TColor32 mergeM128(TColor32 f, TColor32 b) { return MergeRegEx(f, b, 128); }

TEST(ColorArithmetic, ExactValues) {
  // Blend and merge differ in rounding, and the rows pin that down. For 0x80FF0000 over 0xFF0000FF
  // the red is 255 * 128 / 256 = 127.5, floored to 0x7F by the blend, but 255 * 128 / 255 = 128 =
  // 0x80 in the merge. For white over black, both at alpha 128, the blend gives 0xA9 and the merge
  // 0xAA. Swapping one formula for the other therefore fails here.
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
  // One loop serves all the rows, so the name is streamed to tell which one failed. EXPECT_EQ lets
  // the remaining rows run after a failure.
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
  // Opacities past 255 are clamped first. Otherwise d could exceed 255 and 256 - d below would
  // wrap round as an unsigned number.
  M = std::min<uint32_t>(M, 255);
  const uint32_t fa = F >> 24, e = B >> 24;
  // A fully transparent F leaves B as it is, bit for bit, even where B is transparent and its
  // colour cannot be seen. The general path would floor B's channels on the way through.
  if (fa == 0) return B;
  if (fa == 255 && M == 255) return F;
  // B must come back exactly. Through the formula below with d = 0, a channel of 255 in an opaque
  // B would become 255 * 255 / 256 = 254, then 254 * 257 / 256 = 254, one step darker.
  if (fa == 255 && M == 0) return B;
  // Floored, where expectedMergeEx rounds to nearest: alpha 3 at opacity 128 is 384 / 255 = 1.5,
  // so 1 here and 2 there.
  const uint32_t d = M * fa / 255;
  // Over a transparent B there is nothing to mix, so F's colour is kept and only its alpha becomes
  // d. This return must also come before the division by f: with d and e both 0, f would be 0.
  // Past this line e is at least 1, and so is f.
  if (d == 255 || e == 0) return (F & 0x00FFFFFF) | d << 24;
  // Only the product is floored, so the alpha can land above the real value but by less than one
  // step. For d = e = 128 the product is 64.25, floored to 64, and f is 192 where the real alpha
  // is 191.75. The result stays at or below 255.
  const uint32_t f = d + e - d * e / 255;
  // This is 256 / f held in units of 1/256, again floored: f = 192 gives 341 for 341.33. It undoes
  // the weighting by alpha that the mix leaves in each channel.
  const uint32_t scale = f == 255 ? 257 : 65536 / f;
  // Held in 64 bits and cut to 32 only at the return, so a red channel that overran would spill
  // into the alpha bits rather than be lost.
  uint64_t result = uint64_t(f) << 24;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t a = (F >> shift) & 0xFF, b = (B >> shift) & 0xFF;
    const uint32_t h = b * e / 256;
    // The weights 256 - d and d add up to 256, so m cannot exceed the larger of h and a. White at
    // alpha 128 over black at alpha 128: h = 0, m = 255 * 128 / 256 = 127, and 127 * 341 / 256 =
    // 169 = 0xA9.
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
  // Tested before B's alpha, so two transparent pixels give B, not F. From here on fa is at least
  // 1 and wf at least 255, so wf + wb is a valid divisor.
  if (fa == 0) return B;
  if (ba == 0) return F;
  // Both weights carry an extra factor of 255 to stay whole numbers, and it cancels when a channel
  // is divided by their sum. For alpha 128 over alpha 128, wf = 32640 and wb = 16256. The alpha is
  // 48896 / 255 = 191.75, rounded to 192, and white over black gives 255 * 32640 / 48896 = 170.2,
  // rounded to 170.
  const uint64_t wf = 255 * fa, wb = ba * (255 - fa);
  // The colours below divide by the exact sum wf + wb and not by this rounded alpha, so the
  // rounding here does not carry over into them.
  uint32_t result = nearest(wf + wb, 255) << 24;
  for (int shift = 0; shift <= 16; shift += 8)
    result |= nearest(((F >> shift) & 0xFF) * wf + ((B >> shift) & 0xFF) * wb, wf + wb) << shift;
  return result;
}

TColor32 expectedMergeEx(TColor32 F, TColor32 B, uint32_t M) {
  M = std::min<uint32_t>(M, 255);
  // The opacity goes into F's alpha first, rounded to a whole step, and the ordinary merge
  // follows, so two roundings take place. Opacity 0 makes that alpha 0 and gives back B unchanged.
  return expectedMerge((F & 0x00FFFFFF) | nearest((F >> 24) * M, 255) << 24, B);
}

// The combine: every channel, alpha too, X W / 255 + Y (255 - W) / 255 to the nearest.
TColor32 expectedCombine(TColor32 X, TColor32 Y, uint32_t W) {
  W = std::min<uint32_t>(W, 255);
  uint32_t result = 0;
  // The shift runs to 24 here, since alpha is mixed like any other channel and does not weight the
  // colours. The weights add up to 255, so no channel can pass 255 and carry into its neighbour.
  for (int shift = 0; shift <= 24; shift += 8)
    result |= nearest(((X >> shift) & 0xFF) * W + ((Y >> shift) & 0xFF) * (255 - W), 255) << shift;
  return result;
}

// Channel values that reach every edge: both ends, their neighbours, powers of two and one less,
// and a few in between.
constexpr uint32_t kChannels[] = {0,   1,   2,   3,   7,   8,   15,  16,  31,  64,  99,  127,
                                  128, 129, 170, 191, 224, 240, 253, 254, 255};
// There are 21 values, which make 441 pairs. Three to a pixel, that is 147 pixels for each pair of
// alphas, so every value added here lengthens the big loop noticeably.
constexpr size_t kChannelCount = std::size(kChannels);

// The colour pairs of the grid, three to a pixel (one a channel): F's channel a over B's c.
template <class Check>
void forChannelPairs(Check check) {
  constexpr size_t pairs = kChannelCount * kChannelCount;
  for (size_t p = 0; p < pairs; p += 3) {
    uint32_t f = 0, b = 0;
    for (size_t k = 0; k < 3; ++k) {
      // The pair number q is read as two digits in base kChannelCount: the quotient picks F's
      // value and the remainder B's. The modulo wraps the last pixel round to the first pairs when
      // the number of pairs is not a multiple of 3, which keeps the index inside the table.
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
    // The order matters: failures is incremented only on a mismatch, because || stops at a match.
    // The first ten mismatches are printed and later ones only counted, so a broken formula does
    // not flood the log with millions of lines.
    if (got == expected || ++failures > 10) return;
    ADD_FAILURE() << what << std::hex << " F " << f << " B " << b << " M " << m << ": " << got
                  << ", expected " << expected;
  };
  // 65536 pairs of alphas times 147 pixels is about 9.6 million pixels, each put through both
  // operations.
  for (uint32_t fa = 0; fa < 256; ++fa)
    for (uint32_t ba = 0; ba < 256; ++ba)
      forChannelPairs([&](uint32_t fc, uint32_t bc) {
        // The grid colours arrive with an empty top byte, so the alpha can simply be ORed in.
        const TColor32 f = fa << 24 | fc, b = ba << 24 | bc;
        check("blend", f, b, 255, BlendReg(f, b), expectedBlend(f, b, 255));
        check("merge", f, b, 255, MergeReg(f, b), expectedMerge(f, b));
      });
  for (uint32_t m = 0; m < 256; ++m)
    for (uint32_t fa = 0; fa < 256; ++fa)
      for (uint32_t ba : kChannels) {
        // The fixed colours put a different mix in each channel: 255 over 1 in red, 128 over 255
        // in green and 1 over 128 in blue. A mix-up of channels or of the two operands would
        // therefore show.
        const TColor32 f = fa << 24 | 0x00FF8001, b = ba << 24 | 0x0001FF80;
        check("blend", f, b, m, BlendRegEx(f, b, m), expectedBlend(f, b, m));
        check("merge", f, b, m, MergeRegEx(f, b, m), expectedMergeEx(f, b, m));
      }
  // Opacities above 255 count as 255.
  check("blend", 0x80FF0000, 0x800000FF, 1000, BlendRegEx(0x80FF0000, 0x800000FF, 1000),
        BlendReg(0x80FF0000, 0x800000FF));
  // And everything at once, for pixels off the grid.
  std::mt19937 rng(11);
  // The generator has a fixed seed, and the draws for f, b and m come in a set order, so each run
  // tests the same pixels and a failure can be repeated.
  for (int i = 0; i < 200000; ++i) {
    const TColor32 f = rng(), b = rng();
    const uint32_t m = rng() % 256;
    check("blend", f, b, m, BlendRegEx(f, b, m), expectedBlend(f, b, m));
    check("merge", f, b, m, MergeRegEx(f, b, m), expectedMergeEx(f, b, m));
  }
  // The lambda stops reporting after ten mismatches, so this line gives the full count.
  EXPECT_EQ(failures, 0);
}

// Every pair of channel values at every weight, four pairs to a call.
TEST(ColorArithmetic, CombineMatchesItsFormulaEverywhere) {
  int failures = 0;
  for (uint32_t w = 0; w < 256; ++w)
    for (uint32_t x = 0; x < 256; ++x)
      for (uint32_t y = 0; y < 256; y += 4) {
        // The four bytes of b hold consecutive values of y. As y advances by 4 from 0, y + 3 is at
        // most 255 and no byte spills into the next. The bytes of b differ within a call, so
        // swapped channels would show as well.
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
    // The real-valued over with alphas from 0 to 1: B only shows through the part that F leaves
    // open.
    const double ra = fa + ba * (1 - fa);
    const TColor32 r = BlendReg(f, b);
    // One whole step is allowed because the integer alpha floors a product, as with 192 for a real
    // 191.75. ASSERT ends the test at the first bad pixel.
    ASSERT_NEAR(AlphaComponent(r), ra * 255, 1) << std::hex << f << " " << b;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double fc = (f >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
      // The colour is compared after weighting by alpha. At low alpha the floored values are
      // scaled up by a large factor, so the bare channel may be far off while what it adds to a
      // picture is not. It also avoids dividing by ra, which can be 0. White over black, both at
      // alpha 128, gives 169 * 192 / 255 = 127.2 against a real 128.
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
    // Rounding to nearest is off by at most one half, and the 1e-9 only absorbs the error of the
    // double arithmetic. A floor in place of the rounding would break this limit.
    ASSERT_NEAR(AlphaComponent(r), ra * 255, 0.5 + 1e-9);
    // With both alphas 0 no colour is defined, and the comparison below would divide by zero.
    if (ra == 0) continue;
    for (int shift = 0; shift <= 16; shift += 8) {
      const double fc = (f >> shift) & 0xFF, bc = (b >> shift) & 0xFF;
      // Unlike in the blend's test, the channel is compared unweighted, so it has to be right to
      // half a step even at the lowest alphas.
      ASSERT_NEAR((r >> shift) & 0xFF, (fc * fa + bc * ba * (1 - fa)) / ra, 0.5 + 1e-9)
          << std::hex << f << " " << b;
    }
  }
}

TEST(ColorArithmetic, LinesApplyTheRegisterForm) {
  // The three pixels take the three paths in turn: a partial alpha is mixed, alpha 0 leaves dst
  // alone although its colour is white, and an opaque pixel replaces dst.
  const TColor32 src[] = {0x80FF0000, 0x00FFFFFF, 0xFF00FF00};
  TColor32 dst[] = {0xFF0000FF, 0xFF0000FF, 0xFF0000FF};
  BlendLineEx(src, dst, 3, 255);
  EXPECT_EQ(dst[0], 0xFF7F007Fu);
  EXPECT_EQ(dst[1], 0xFF0000FFu);
  EXPECT_EQ(dst[2], 0xFF00FF00u);
  TColor32 run[4] = {0xFF0000FF, 0xFF0000FF, 0x00000000, 0xFF0000FF};
  // One colour is applied along the whole run. The red of 0x7F expected below also shows that
  // cmBlend picks the blend, as the merge would give 0x80. The transparent third pixel takes the
  // colour with its own alpha of 0x80.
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
  // Hue is a fraction of a full turn, with red at 0, green at 1/3 and blue at 2/3.
  EXPECT_NEAR(h, 2.0 / 3.0, 1e-6);
  RGBtoHSL(0xFF808080, h, s, l);
  EXPECT_EQ(s, 0);
  // Uses the h, s and l just computed for the grey. With saturation 0 the hue has no effect, so
  // its value is not checked. Without a fourth argument the result is opaque, while the next line
  // passes an alpha of its own.
  EXPECT_EQ(HSLtoRGB(h, s, l), 0xFF808080u);
  EXPECT_EQ(HSLtoRGB(1.0f / 3.0f, 1, 0.5f, 0x40), 0x4000FF00u);
  std::mt19937 rng(3);
  for (int i = 0; i < 5000; ++i) {
    // HSL carries no alpha, so the colour is made opaque and only the three colour bytes are
    // compared after the round trip.
    const TColor32 c = rng() | 0xFF000000;
    RGBtoHSL(c, h, s, l);
    const TColor32 back = HSLtoRGB(h, s, l);
    // One step per channel is allowed because h, s and l are floats and the way back has to round
    // to whole bytes.
    for (int shift = 0; shift <= 16; shift += 8)
      ASSERT_NEAR(int((back >> shift) & 0xFF), int((c >> shift) & 0xFF), 1) << std::hex << c;
  }
}


// The picture adjustments' HSV before it moved here, on fixed and random colours: the same doubles
// and bytes to the last bit. Recorded from that code.
TEST(ColorArithmetic, HsvKeepsThePictureAdjustmentsResults) {
  struct ToHsv {
    TColor32 c;
    double h, s, v;
  };
  // Hexadecimal literals give the exact bits of each double, with no decimal rounding. For
  // 0xFFC8641E, which is 200, 100, 30: v = 200 / 255, s = (200 - 30) / 200 = 0.85 and h = (100 -
  // 30) / 170 / 6 = 0.0686. Greys and black have hue and saturation 0. A red with a trace of blue,
  // 0xFFFE0001, has a hue just under 1 and not a negative one.
  const ToHsv to[] = {
      {0xFF000000, 0x0p+0, 0x0p+0, 0x0p+0},
      {0xFFFFFFFF, 0x0p+0, 0x0p+0, 0x1p+0},
      {0xFF808080, 0x0p+0, 0x0p+0, 0x1.010101010101p-1},
      {0xFFFF0000, 0x0p+0, 0x1p+0, 0x1p+0},
      {0xFF00FF00, 0x1.5555555555555p-2, 0x1p+0, 0x1p+0},
      {0xFF0000FF, 0x1.5555555555555p-1, 0x1p+0, 0x1p+0},
      {0xFFFFFF00, 0x1.5555555555555p-3, 0x1p+0, 0x1p+0},
      {0xFF00FFFF, 0x1p-1, 0x1p+0, 0x1p+0},
      {0xFFFF00FF, 0x1.aaaaaaaaaaaabp-1, 0x1p+0, 0x1p+0},
      {0xFF010000, 0x0p+0, 0x1p+0, 0x1.010101010101p-8},
      {0xFFFE0001, 0x1.ffa9fea7fa9ffp-1, 0x1p+0, 0x1.fdfdfdfdfdfep-1},
      {0xFF7F8081, 0x1.2aaaaaaaaaaabp-1, 0x1.fc07f01fc07d1p-7, 0x1.030303030303p-1},
      {0xFF102030, 0x1.2aaaaaaaaaaabp-1, 0x1.5555555555555p-1, 0x1.8181818181818p-3},
      {0xFFC8641E, 0x1.1919191919192p-4, 0x1.b333333333333p-1, 0x1.9191919191919p-1},
      {0xFFE5747A, 0x1.fb78121fb7812p-1, 0x1.f94ae649c81aep-2, 0x1.cbcbcbcbcbcbdp-1},
      {0xFF2A09AF, 0x1.664c148fef8cdp-1, 0x1.e5ab277f44c12p-1, 0x1.5f5f5f5f5f5f6p-1},
      {0xFFE08FA0, 0x1.ee172d4ce7c5p-1, 0x1.7249249249249p-2, 0x1.c1c1c1c1c1c1cp-1},
      {0xFF8E41EA, 0x1.7c368854d4123p-1, 0x1.71c71c71c71c7p-1, 0x1.d5d5d5d5d5d5dp-1},
      {0xFFD8A9D3, 0x1.b3bea3677d46dp-1, 0x1.bda12f684bda2p-3, 0x1.b1b1b1b1b1b1bp-1},
      {0xFFB81262, 0x1.d6e020e64c149p-1, 0x1.cde9bd37a6f4ep-1, 0x1.7171717171717p-1},
      {0xFF726198, 0x1.6fb586fb586fcp-1, 0x1.7286bca1af287p-2, 0x1.3131313131313p-1},
      {0xFF663F38, 0x1.9f89467e251a3p-6, 0x1.cdcdcdcdcdcdep-2, 0x1.999999999999ap-2},
      {0xFFA71E78, 0x1.c7f10d148e03cp-1, 0x1.a40621b97c2aep-1, 0x1.4f4f4f4f4f4f5p-1},
      {0xFF6D104C, 0x1.c8f23c8f23c8fp-1, 0x1.b4d812c9fb4d8p-1, 0x1.b5b5b5b5b5b5bp-2},
      {0xFFF48FBE, 0x1.d84a598ec9152p-1, 0x1.a7de6d1d60865p-2, 0x1.e9e9e9e9e9e9fp-1},
      {0xFF6136DF, 0x1.6b0b9d089575bp-1, 0x1.840497889c202p-1, 0x1.bfbfbfbfbfbfcp-1},
      {0xFFE3AB42, 0x1.bd37a6f4de9bcp-4, 0x1.6b22f5d9a8091p-1, 0x1.c7c7c7c7c7c7cp-1},
      {0xFFF50767, 0x1.dd946fdd946fep-1, 0x1.f15f15f15f15fp-1, 0x1.ebebebebebebfp-1},
      {0xFF2FDE0B, 0x1.38370067884a7p-2, 0x1.e6a171024e6a2p-1, 0x1.bdbdbdbdbdbdcp-1},
      {0xFF3C59FC, 0x1.4871c71c71c72p-1, 0x1.8618618618618p-1, 0x1.f9f9f9f9f9fap-1},
      {0xFF74E55D, 0x1.3878787878787p-2, 0x1.3011e2ef3b3fcp-1, 0x1.cbcbcbcbcbcbdp-1},
      {0xFF3E0E72, 0x1.7e4b17e4b17e4p-1, 0x1.c11f7047dc12p-1, 0x1.c9c9c9c9c9c9dp-2},
      {0xFFF98F4A, 0x1.0d2a6c405d9f7p-4, 0x1.67d6e020e64c2p-1, 0x1.f3f3f3f3f3f3fp-1},
      {0xFF0BC082, 0x1.c58a22e33dc2bp-2, 0x1.e2aaaaaaaaaabp-1, 0x1.8181818181818p-1},
      {0xFF609BEF, 0x1.32203949660acp-1, 0x1.3257d527a1bd9p-1, 0x1.dfdfdfdfdfdfep-1},
      {0xFFB25541, 0x1.e34dc81e34dc8p-6, 0x1.4508a11422845p-1, 0x1.6565656565656p-1},
      {0xFF5A6ACC, 0x1.495b5256d495bp-1, 0x1.1e1e1e1e1e1e2p-1, 0x1.999999999999ap-1},
      {0xFF7C826D, 0x1.b6db6db6db6dbp-3, 0x1.4ad4ad4ad4ad4p-3, 0x1.050505050505p-1},
      {0xFF1A35D5, 0x1.490331bd6049p-1, 0x1.c18099d722dacp-1, 0x1.ababababababbp-1},
      {0xFFBD7C25, 0x1.86bca1af286bdp-4, 0x1.9bc466f119bc4p-1, 0x1.7b7b7b7b7b7b8p-1},
      {0xFF02CF99, 0x1.d30b3d30b3d3p-2, 0x1.fb0d9a96e1151p-1, 0x1.9f9f9f9f9f9fap-1},
      {0xFFCB5841, 0x1.c71c71c71c71fp-6, 0x1.5c0f220c9c5fdp-1, 0x1.9797979797979p-1},
      {0xFFA22D20, 0x1.1111111111113p-6, 0x1.9add3c0ca4588p-1, 0x1.4545454545454p-1},
      {0xFFCC06C3, 0x1.ae8ba2e8ba2e9p-1, 0x1.f0f0f0f0f0f0fp-1, 0x1.999999999999ap-1},
      {0xFF910069, 0x1.c234f72c234f7p-1, 0x1p+0, 0x1.2323232323232p-1},
      {0xFF1DDA47, 0x1.7b425ed097b43p-2, 0x1.bbe3d1070bbe3p-1, 0x1.b5b5b5b5b5b5bp-1},
      {0xFFF70D4D, 0x1.e8a9353dfe8a9p-1, 0x1.e50d79435e50dp-1, 0x1.efefefefefeffp-1},
      {0xFF8AEE22, 0x1.fca751fca752p-3, 0x1.b6db6db6db6dcp-1, 0x1.ddddddddddddep-1},
      {0xFF93AAA5, 0x1.dae6076b981ddp-2, 0x1.1515151515152p-3, 0x1.5555555555555p-1},
      {0xFF296806, 0x1.1861861861861p-2, 0x1.e276276276276p-1, 0x1.a1a1a1a1a1a1ap-2},
      {0xFF189AD2, 0x1.19b116f066c46p-1, 0x1.c57c57c57c57cp-1, 0x1.a5a5a5a5a5a5ap-1},
      {0xFF1ECF13, 0x1.4b58f6ec07433p-2, 0x1.d1013c995a47cp-1, 0x1.9f9f9f9f9f9fap-1},
      {0xFF6D01CD, 0x1.8282828282828p-1, 0x1.fd809fd809fd8p-1, 0x1.9b9b9b9b9b9bap-1},
      {0xFFC31187, 0x1.c76e431db90c7p-1, 0x1.d35d35d35d35dp-1, 0x1.8787878787878p-1},
      {0xFF8AE6BE, 0x1.b5cc0ed7303b5p-2, 0x1.999999999999ap-2, 0x1.cdcdcdcdcdcddp-1},
      {0xFFF8CD10, 0x1.1611a7b9611a8p-3, 0x1.def7bdef7bdefp-1, 0x1.f1f1f1f1f1f1fp-1},
      {0xFF054A1D, 0x1.90b21642c859p-2, 0x1.dd67c8a60dd68p-1, 0x1.2929292929293p-2},
      {0xFF95EC7E, 0x1.31a6031a6031bp-2, 0x1.dd49c34115b1ep-2, 0x1.d9d9d9d9d9d9ep-1},
      {0xFF5CD913, 0x1.16692883044f5p-2, 0x1.d32ba6574caeap-1, 0x1.b3b3b3b3b3b3bp-1},
      {0xFFAF4BAC, 0x1.ad3a06d3a06d4p-1, 0x1.2492492492492p-1, 0x1.5f5f5f5f5f5f6p-1},
      {0xFF8717E1, 0x1.84a598ec9152p-1, 0x1.cba987654321p-1, 0x1.c3c3c3c3c3c3cp-1},
      {0xFF1684DC, 0x1.25ed097b425edp-1, 0x1.ccccccccccccdp-1, 0x1.b9b9b9b9b9b9cp-1},
      {0xFF2950DA, 0x1.4287f46debc06p-1, 0x1.9fb4d812c9fb5p-1, 0x1.b5b5b5b5b5b5bp-1},
      {0xFF7B0223, 0x1.e8ba2e8ba2e8cp-1, 0x1.f7acbf7acbf7ap-1, 0x1.ededededededfp-2},
  };
  for (const ToHsv& e : to) {
    double h, s, v;
    RGBtoHSV(e.c, h, s, v);
    // Compared with EXPECT_EQ and no tolerance on purpose. Even a rearrangement that is equal on
    // paper, such as multiplying by 1 / 255 instead of dividing by 255, may change the last bit
    // and fail here.
    EXPECT_EQ(h, e.h) << std::hex << e.c;
    EXPECT_EQ(s, e.s) << std::hex << e.c;
    EXPECT_EQ(v, e.v) << std::hex << e.c;
  }
  // Hues outside 0 to 1 wrap; saturation 0 gives a grey.
  struct FromHsv {
    double h, s, v;
    TColor32 c;
  };
  // Only the fractional part of the hue counts. In the fourth row h is about 2.675 and acts as
  // 0.675, just past blue, and v = 0.344 gives 87.7, rounded to 88 = 0x58 in the blue byte. In the
  // seventh row h = -0.09 acts as 0.91, a pinkish red. Every expected colour is opaque, as HSV has
  // no alpha.
  const FromHsv from[] = {
      {0x1.df3b645a1cac1p-1, 0x0p+0, 0x1.6e978d4fdf3b6p-3, 0xFF2E2E2E},
      {0x1.624dd2f1a9fbep-2, 0x1.4e5604189374cp-1, 0x1.09374bc6a7efap-1, 0xFF2E8434},
      {0x1.472b020c49ba6p-1, 0x1.2e147ae147ae1p-1, 0x1.bced916872b02p-1, 0xFF5B71DE},
      {0x1.5666666666666p+1, 0x1.33b645a1cac08p-1, 0x1.604189374bc6ap-2, 0xFF262358},
      {0x1.4ba5e353f7ceep+1, 0x1.65e353f7ced91p-1, 0x1.74bc6a7ef9db2p-4, 0xFF070E17},
      {0x1.a6e978d4fdf3bp+0, 0x1.989374bc6a7fp-1, 0x1.89374bc6a7efap-4, 0xFF050718},
      {-0x1.70a3d70a3d70ap-4, 0x1.6872b020c49bap-1, 0x1.fa5e353f7ced9p-1, 0xFFFC4BAB},
      {-0x1.56872b020c49cp-1, 0x1.44189374bc6a8p-1, 0x1.d2f1a9fbe76c9p-4, 0xFF0B1D0B},
      {-0x1.6a7ef9db22d0ep-1, 0x1.5810624dd2f1bp-4, 0x1.6353f7ced9168p-2, 0xFF535851},
      {-0x1.4bc6a7ef9db23p-1, 0x1.3b645a1cac083p-4, 0x1.ccccccccccccdp-1, 0xFFD4E6D6},
      {0x1.13d70a3d70a3dp+1, 0x0p+0, 0x1.ab020c49ba5e3p-1, 0xFFD5D5D5},
      {0x1.25604189374bcp+1, 0x1.76c8b43958106p-2, 0x1.589374bc6a7fp-1, 0xFF7CAC6D},
      {0x1.716872b020c4ap+1, 0x0p+0, 0x1.1eb851eb851ecp-3, 0xFF242424},
      {-0x1.c5a1cac083127p-1, 0x1.b645a1cac0831p-2, 0x1.f0a3d70a3d70ap-1, 0xFFF7D68D},
      {0x1.d74bc6a7ef9dbp+0, 0x1.8dd2f1a9fbe77p-1, 0x1.f5c28f5c28f5cp-2, 0xFF7D1C78},
      {0x1.570a3d70a3d71p+0, 0x1.245a1cac08312p-1, 0x1.10624dd2f1aap-2, 0xFF1D441F},
      {0x1.2126e978d4fdfp+1, 0x1.f1a9fbe76c8b4p-3, 0x1.c28f5c28f5c29p-3, 0xFF31382A},
      {-0x1.73b645a1cac08p-1, 0x1.fced916872b02p-1, 0x1.c10624dd2f1aap-1, 0xFF50E001},
      {-0x1.c9ba5e353f7cfp-2, 0x1.322d0e5604189p-2, 0x1.1a9fbe76c8b44p-2, 0xFF314046},
      {-0x1.ed916872b020cp-1, 0x1.7851eb851eb85p-1, 0x1.a1cac083126e9p-4, 0xFF1A0B07},
      {0x1.62d0e56041893p+1, 0x0p+0, 0x1.ca3d70a3d70a4p-1, 0xFFE4E4E4},
      {0x1.3c6a7ef9db22dp+1, 0x1.fced916872b02p-1, 0x1.7ced916872b02p-3, 0xFF002F28},
      {0x1.1e353f7ced917p-1, 0x1.95810624dd2f2p-4, 0x1.c6a7ef9db22d1p-1, 0xFFCCDBE2},
      {0x1.34bc6a7ef9db2p+0, 0x1.916872b020c4ap-2, 0x1.f0a3d70a3d70ap-1, 0xFFE0F796},
      {0x1.651eb851eb852p+1, 0x1.eb851eb851eb8p-2, 0x1.46a7ef9db22d1p-2, 0xFF472A51},
      {0x1.b374bc6a7ef9ep+0, 0x1.d810624dd2f1bp-2, 0x1.a8f5c28f5c28fp-2, 0xFF43396A},
      {0x1.f3f7ced916873p+0, 0x1.e9fbe76c8b439p-1, 0x1.7a5e353f7ced9p-1, 0xFFBC083B},
      {0x1.416872b020c4ap+1, 0x1.f0a3d70a3d70ap-1, 0x1.f9db22d0e5604p-2, 0xFF04767E},
      {-0x1.47ae147ae147bp-8, 0x1.b1a9fbe76c8b4p-1, 0x1.ac8b439581062p-1, 0xFFD52126},
      {0x1.64189374bc6a8p+0, 0x1.5c28f5c28f5c3p-1, 0x1.34395810624ddp-1, 0xFF319A55},
      {0x1.52f1a9fbe76c9p+0, 0x0p+0, 0x1.50e5604189375p-2, 0xFF545454},
      {0x1.1395810624dd3p+1, 0x1.051eb851eb852p-1, 0x1.7e76c8b439581p-1, 0xFFBEB75D},
      {0x1.2e147ae147ae1p-1, 0x1.9fbe76c8b4396p-1, 0x1.f4395810624ddp-1, 0xFF2F8CF9},
      {0x1.4a3d70a3d70a4p+1, 0x1.eb851eb851eb8p-1, 0x1p-1, 0xFF054580},
      {0x1.04bc6a7ef9db2p+1, 0x1.e353f7ced9168p-4, 0x1.49374bc6a7efap-1, 0xFFA49591},
      {0x1.05c28f5c28f5cp+1, 0x1.2872b020c49bap-1, 0x1.3851eb851eb85p-1, 0xFF9C5A41},
      {-0x1.199999999999ap-2, 0x1.04189374bc6a8p-1, 0x1.395810624dd2fp-1, 0xFF694D9C},
      {0x1.f9db22d0e5604p+0, 0x1.147ae147ae148p-3, 0x1.31a9fbe76c8b4p-1, 0xFF988487},
      {-0x1.a9fbe76c8b439p-3, 0x1.db22d0e560419p-2, 0x1.199999999999ap-2, 0xFF3E2646},
      {0x1.cf1a9fbe76c8bp+0, 0x1.b333333333333p-2, 0x1.d78d4fdf3b646p-1, 0xFFDC87EB},
      {0x1.ed4fdf3b645a2p+0, 0x0p+0, 0x1.43126e978d4fep-1, 0xFFA1A1A1},
      {0x1.9d70a3d70a3d7p+0, 0x1.4189374bc6a7fp-3, 0x1.0a3d70a3d70a4p-1, 0xFF707685},
      {-0x1.0dd2f1a9fbe77p-1, 0x1.4083126e978d5p-2, 0x1.0b4395810624ep-1, 0xFF5B857E},
      {0x1.cdd2f1a9fbe77p-2, 0x1.ef9db22d0e56p-4, 0x1.79db22d0e5604p-1, 0xFFA5BCB5},
      {0x1.7ac083126e979p+1, 0x1.5db22d0e56042p-1, 0x1.3126e978d4fdfp-2, 0xFF4C1825},
      {0x1.08b4395810625p+0, 0x1.f2b020c49ba5ep-2, 0x1.978d4fdf3b646p-2, 0xFF653E34},
      {-0x1.6e978d4fdf3b6p-3, 0x1.b74bc6a7ef9dbp-1, 0x1.64dd2f1a9fbe7p-1, 0xFFA619B2},
      {0x1.189374bc6a7fp-1, 0x1.a24dd2f1a9fbep-1, 0x1.3d70a3d70a3d7p-1, 0xFF1D799E},
      {-0x1.bf7ced916872bp-2, 0x1.d2f1a9fbe76c9p-1, 0x1.15810624dd2f2p-2, 0xFF062D45},
      {-0x1.0cccccccccccdp-1, 0x1.47ae147ae147bp-7, 0x1.604189374bc6ap-4, 0xFF161616},
      {0x1.7b851eb851eb8p+1, 0x0p+0, 0x1.ac083126e978dp-1, 0xFFD5D5D5},
      {0x1.1ae147ae147aep+0, 0x1.3a5e353f7ced9p-2, 0x1.f126e978d4fdfp-1, 0xFFF8DBAC},
      {-0x1.b74bc6a7ef9dbp-1, 0x1.a8f5c28f5c28fp-1, 0x1.a5e353f7ced91p-2, 0xFF695C12},
      {0x1.ed916872b020cp-3, 0x1.6353f7ced9168p-2, 0x1.872b020c49ba6p-3, 0xFF293120},
      {0x1.f4395810624ddp-1, 0x1.a2d0e56041893p-1, 0x1.ced916872b021p-1, 0xFFE72A44},
      {0x1.128f5c28f5c29p+1, 0x1.178d4fdf3b646p-1, 0x1.90624dd2f1aap-2, 0xFF645D2D},
      {-0x1.ee147ae147ae1p-1, 0x1.bd70a3d70a3d7p-1, 0x1.25e353f7ced91p-1, 0xFF922E13},
      {0x1.70624dd2f1aap+1, 0x1.5fbe76c8b4396p-1, 0x1.6c8b439581062p-3, 0xFF2D0E25},
      {0x1.26a7ef9db22d1p+0, 0x1.ad916872b020cp-1, 0x1.4fdf3b645a1cbp-1, 0xFFA79A1B},
      {0x1.916872b020c4ap-2, 0x1.4f5c28f5c28f6p-1, 0x1.e5604189374bcp-3, 0xFF153C23},
  };
  // The result is whole bytes, so one comparison of the packed colour covers the three channels
  // and the alpha. The inputs are printed because the expected colour alone does not identify the
  // row: 0xFFD5D5D5 occurs twice.
  for (const FromHsv& e : from) EXPECT_EQ(HSVtoRGB(e.h, e.s, e.v), e.c) << e.h << " " << e.s << " " << e.v;
}

}  // namespace
}  // namespace vistrel::gr32
