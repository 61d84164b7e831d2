// test-label: transform
#include "docengine/raster/dtpSampler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "docengine/raster/dtpTransform.h"
#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Resamplers.h"
#include "tests/docengine/PixelTestHelpers.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TFloatPoint;
using gr32::TFloatRect;
using test::FillRandom;
using test::Pixels;
using test::SetPixels;

TFloatRect boundsOf(const TBitmap32& b) {
  return TFloatRect{0, 0, float(b.GetWidth()), float(b.GetHeight())};
}

// Samples map onto target through t with oversampling v.
void sample(TBitmap32& target, TBitmap32& map, TdtpTransform& t, int32_t v) {
  TdtpMapSampler s;
  s.SetOverSampling(v);
  s.SetTransform(&t);
  s.SetMap(&map);
  s.SetDest(&target);
  s.SampleRect(boundsOf(map));
}

std::vector<TColor32> flipped(const TBitmap32& b) {
  std::vector<TColor32> p = Pixels(b);
  std::reverse(p.begin(), p.end());
  return p;
}

TEST(SpreadPositions, EndsAtTheTotalForEitherSign) {
  int64_t p[8];
  SpreadPositions(1024, 4, p);
  EXPECT_EQ(std::vector<int64_t>(p, p + 5), (std::vector<int64_t>{0, 256, 512, 768, 1024}));
  SpreadPositions(10, 4, p);
  EXPECT_EQ(std::vector<int64_t>(p, p + 5), (std::vector<int64_t>{0, 2, 5, 7, 10}));
  SpreadPositions(-10, 4, p);
  EXPECT_EQ(std::vector<int64_t>(p, p + 5), (std::vector<int64_t>{0, -3, -5, -8, -10}));
  p[1] = 99;
  SpreadPositions(5, 0, p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 99);
  std::vector<int64_t> q(2001);
  for (int64_t total : {-4096, -1000001, -1, 3, 777777}) {
    for (int32_t n : {1, 7, 24, 2000}) {
      SpreadPositions(total, n, q.data());
      for (int32_t k = 0; k <= n; ++k)
        ASSERT_EQ(q[size_t(k)], int64_t(std::floor(double(k) * double(total) / n)))
            << total << " " << n << " " << k;
    }
  }
}

TEST(TdtpMapSampler, OversamplingOneToSix) {
  TdtpMapSampler s;
  EXPECT_EQ(s.GetSamplingCount(), 4);
  s.SetOverSampling(2);
  EXPECT_EQ(s.GetSamplingCount(), 4);
  for (int32_t v = 1; v <= 6; ++v) {
    s.SetOverSampling(v);
    EXPECT_EQ(s.GetSamplingCount(), v * v);
  }
  for (int32_t bad : {0, 7, -1}) {
    try {
      s.SetOverSampling(bad);
      FAIL() << bad;
    } catch (const EVistrelError& e) {
      EXPECT_STREQ(e.what(), "Illegal oversampling value");
    }
    EXPECT_EQ(s.GetSamplingCount(), 36);
  }
}

// Each target pixel of the box written from the definition: the truncated channel average of v x v
// bilinear reads at the inverse-mapped sample points, blended over the target with the map's master
// alpha. The box is the transformed map's bounding box, widened to whole pixels and clipped.
// The transforms used map a target step to whole 1/256 source steps, so the sampler's integer
// stepping along a span must give exactly these positions.
std::vector<TColor32> referenceSample(const TBitmap32& target, const TBitmap32& map, const TdtpTransform& t,
                                      int32_t v, const gr32::TRect& box) {
  TdtpTransform inv;
  inv.Assign(t);
  inv.Invert();
  std::vector<TColor32> out = Pixels(target);
  for (int32_t y = box.Top; y < box.Bottom; ++y)
    for (int32_t x = box.Left; x < box.Right; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int32_t i = 0; i < v; ++i)
        for (int32_t j = 0; j < v; ++j) {
          const float ox = float((i + 0.5) / v - 0.5), oy = float((j + 0.5) / v - 0.5);
          const TFloatPoint q = inv.XFormP(TFloatPoint{float(x + 0.5) + ox, float(y + 0.5) + oy});
          const TColor32 c = gr32::SampleBilinear256(map, int32_t(std::nearbyint(q.X * 256.0)) - 128,
                                                     int32_t(std::nearbyint(q.Y * 256.0)) - 128);
          for (int ch = 0; ch < 4; ++ch) sum[ch] += (c >> (8 * ch)) & 0xFF;
        }
      TColor32 avg = 0;
      for (int ch = 0; ch < 4; ++ch) avg |= (sum[ch] / uint32_t(v * v)) << (8 * ch);
      TColor32& p = out[size_t(y) * target.GetWidth() + x];
      p = gr32::BlendRegEx(avg, p, map.GetMasterAlpha());
    }
  return out;
}

TEST(TdtpMapSampler, EverySamplingEqualsTheDefinition) {
  // Twice the size, turned a quarter: a target pixel is half a source pixel, 128 steps. The map
  // covers x 2 to 16 and y 1 to 19, so the box is columns 2 to 16 and rows 1 to 19.
  TdtpTransform t;
  t.Scale(2, 2);
  t.Rotate(90, 0, 0);
  t.Translate(16, 1);
  for (bool mixedAlpha : {true, false}) {  // opaque neighbours take a shorter road
    TBitmap32 map(9, 7);
    FillRandom(map, 3, mixedAlpha);
    map.SetMasterAlpha(200);
    for (int32_t v = 1; v <= 6; ++v) {
      SCOPED_TRACE(v);
      TBitmap32 target(19, 22);
      FillRandom(target, 4, false);
      const std::vector<TColor32> want = referenceSample(target, map, t, v, gr32::TRect{2, 1, 17, 20});
      sample(target, map, t, v);
      EXPECT_EQ(test::FirstDifference(Pixels(target), want, 19), "") << mixedAlpha;
    }
  }
}

// Not linear for the sampler, so every point goes through the transform on its own.
struct PointwiseTransform : TdtpTransform {
  bool IsLinear() const override { return false; }
  std::unique_ptr<TdtpGenericTransform> NewInstance() const override {
    return std::make_unique<PointwiseTransform>();
  }
};

TEST(TdtpMapSampler, PointwiseMappingGivesWhatSpansGive) {
  TBitmap32 map(11, 8);
  FillRandom(map, 5);
  PointwiseTransform p;
  p.Scale(2, 2);
  p.Rotate(-90, 0, 0);
  p.Translate(-3, 25);
  TdtpTransform t(p.GetMatrix());
  for (int32_t v : {1, 3}) {
    TBitmap32 a(20, 25), b(20, 25);
    sample(a, map, t, v);
    sample(b, map, p, v);
    EXPECT_EQ(Pixels(a), Pixels(b)) << v;
  }
}

TEST(TdtpMapSampler, IdentityCopiesExactly) {
  TBitmap32 map(13, 9);
  FillRandom(map, 6);
  TdtpTransform identity;
  TBitmap32 target(13, 9);
  sample(target, map, identity, 1);
  EXPECT_EQ(Pixels(target), Pixels(map));
  // With oversampling an even colour stays inside; the edge pixels fade out (their outer samples
  // reach a quarter pixel beyond the map).
  map.Clear(0x80336699);
  target.Clear(0);
  sample(target, map, identity, 2);
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 0; x < 13; ++x) {
      const bool edge = x == 0 || y == 0 || x == 12 || y == 8;
      EXPECT_EQ(target.GetPixel(x, y) == 0x80336699u, !edge) << x << " " << y;
    }
  // Two of four samples read three quarters of the edge pixel: (96 + 96 + 128 + 128) / 4.
  EXPECT_EQ(target.GetPixel(0, 4), 0x70336699u);
  EXPECT_EQ(target.GetPixel(0, 0), 0x62336699u);  // (72 + 96 + 96 + 128) / 4
}

TEST(TdtpMapSampler, HalfATurnAboutTheCentreIsAPixelFlip) {
  TBitmap32 map(15, 11);
  FillRandom(map, 7);
  for (int32_t v = 1; v <= 3; ++v) {
    SCOPED_TRACE(v);
    TdtpTransform identity;
    TdtpTransform turned;
    turned.Rotate(180, 7.5, 5.5);
    TBitmap32 plain(15, 11), target(15, 11);
    sample(plain, map, identity, v);
    sample(target, map, turned, v);
    EXPECT_EQ(Pixels(target), flipped(plain));
    if (v == 1) {
      EXPECT_EQ(Pixels(target), flipped(map));  // oversampled edges fade out
    }
  }
}

// Enlarged by 1.5 and centred in a smaller target, every span steps 4096 / 24 = 170.67 units: the
// remainder must be spread going right to left too, or the half turn drifts by 16 units a span.
TEST(TdtpMapSampler, HalfATurnOfAnEnlargementIsTheFlippedEnlargement) {
  TBitmap32 map(20, 14);
  FillRandom(map, 8);
  for (int32_t v = 1; v <= 3; ++v) {
    SCOPED_TRACE(v);
    TdtpTransform plain;
    plain.Scale(1.5, 1.5);
    plain.Translate(-2.5, -2);
    TdtpTransform turned(plain.GetMatrix());
    turned.Rotate(180, 12.5, 8.5);
    TBitmap32 a(25, 17), b(25, 17);
    sample(a, map, plain, v);
    sample(b, map, turned, v);
    EXPECT_EQ(Pixels(b), flipped(a));
  }
}

TEST(TdtpMapSampler, OffTargetSamplingTouchesNothing) {
  TBitmap32 map(10, 10);
  FillRandom(map, 9, false);
  TBitmap32 target(30, 20);
  FillRandom(target, 10);
  const std::vector<TColor32> before = Pixels(target);
  for (auto [dx, dy] : {std::pair{-15.0, 0.0}, {35.0, 0.0}, {0.0, -12.0}, {0.0, 21.0}, {-1e30, 0.0}}) {
    TdtpTransform t;
    t.Rotate(10, 5, 5);
    t.Translate(dx, dy);
    sample(target, map, t, 2);
    EXPECT_EQ(Pixels(target), before) << dx << " " << dy;
  }
  TdtpTransform nan;
  nan.Translate(std::nan(""), 0);
  sample(target, map, nan, 2);
  EXPECT_EQ(Pixels(target), before);
}

TEST(TdtpMapSampler, OnlyTheBoundingBoxChanges) {
  TBitmap32 map(6, 4);
  map.Clear(0xFF204060);
  TBitmap32 target(20, 15);
  target.Clear(0xFF000000);
  TdtpTransform t;
  t.Translate(3.25, 5.5);  // covers x 3.25 to 9.25, y 5.5 to 9.5
  sample(target, map, t, 2);
  for (int32_t y = 0; y < 15; ++y)
    for (int32_t x = 0; x < 20; ++x) {
      const bool inBox = x >= 3 && x <= 10 && y >= 5 && y <= 10;
      if (!inBox) {
        ASSERT_EQ(target.GetPixel(x, y), 0xFF000000u) << x << " " << y;
      }
    }
  EXPECT_EQ(target.GetPixel(6, 7), 0xFF204060u);  // fully inside
  EXPECT_NE(target.GetPixel(3, 7), 0xFF000000u);  // three quarters covered
  EXPECT_NE(target.GetPixel(3, 7), 0xFF204060u);
}

TEST(TdtpMapSampler, SpansAndMissingParts) {
  TBitmap32 map(4, 1);
  SetPixels(map, 4, 1, {0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040});
  TdtpMapSampler s;
  s.SetOverSampling(1);
  EXPECT_EQ(s.SampleSpan(0, 0, 3)[2], 0u);  // no map, no transform: transparent
  TdtpTransform t;
  t.Translate(1, 0);
  s.SetTransform(&t);
  s.SetMap(&map);
  map.SetOuterColor(0x00ABCDEF);
  const TColor32* span = s.SampleSpan(-1, 0, 7);
  EXPECT_EQ(std::vector<TColor32>(span, span + 7),
            (std::vector<TColor32>{0x00ABCDEF, 0x00ABCDEF, 0xFF000010, 0xFF000020, 0xFF000030, 0xFF000040,
                                   0x00ABCDEF}));
  s.SampleRect(TFloatRect{0, 0, 4, 1});  // no target: nothing
  TdtpTransform flat;
  flat.Scale(1, 0);
  EXPECT_THROW(s.SetTransform(&flat), EZeroDivide);
  EXPECT_EQ(s.GetTransform(), &t);
  EXPECT_EQ(s.SampleSpan(2, 0, 1)[0], 0xFF000020u);
}

}  // namespace
}  // namespace vistrel
