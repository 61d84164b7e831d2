// test-label: transform
// The map sampler against its earlier span filling (kept in tests/support/ReferenceSampler.h) on
// 10,000 random cases: map sizes and clip rectangles, scales 0.05 to 8, turns, shears along either
// axis, shifts, oversampling 1 to 6, opaque and mixed alpha, spans read directly (some longer than
// the sampler's chunks) and whole rectangles drawn, some leaving rectangles of the target alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpTransform.h"
#include "tests/docengine/PixelTestHelpers.h"
#include "tests/support/ReferenceSampler.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using test::FirstDifference;
using test::Pixels;

using Rng = test::TXorShift;

// Random pixels of one of three kinds: opaque pictures take the equal-alpha path inside, any alpha
// the raster layer's, and opaque mixed with half-transparent both, side by side.
void fillMap(Rng& rng, TBitmap32& map, uint32_t kind) {
  for (int64_t p = 0; p < int64_t(map.GetWidth()) * map.GetHeight(); ++p) {
    const TColor32 c = rng();
    map.GetBits()[p] = kind == 0 ? c | 0xFF000000u : kind == 1 ? c : (c & 0x00FFFFFF) | (rng.below(2) ? 0xFF000000u : 0x80000000u);
  }
}

// Now and then a clip rectangle, an outer colour (one time in outerOdds) and a master alpha.
void randomSettings(Rng& rng, TBitmap32& map, uint32_t outerOdds) {
  const int32_t mw = map.GetWidth(), mh = map.GetHeight();
  if (rng.below(4) == 0) {
    const int32_t l = int32_t(rng.below(uint32_t(mw))), t = int32_t(rng.below(uint32_t(mh)));
    map.SetClipRect(gr32::TRect{l, t, l + int32_t(rng.below(uint32_t(mw - l + 1))), t + int32_t(rng.below(uint32_t(mh - t + 1)))});
  }
  if (rng.below(outerOdds) == 0) map.SetOuterColor(rng());
  if (rng.below(4) == 0) map.SetMasterAlpha(rng.below(256));
}

// Both samplers set up alike; gives case i's description for a failure.
std::string setAlike(TdtpMapSampler& ours, reference::MapSampler& theirs, int32_t v, TdtpTransform& t, TBitmap32& map,
                     int i) {
  ours.SetOverSampling(v);
  theirs.SetOverSampling(v);
  ours.SetTransform(&t);
  theirs.SetTransform(&t);
  ours.SetMap(&map);
  theirs.SetMap(&map);
  return "case " + std::to_string(i) + ": map " + std::to_string(map.GetWidth()) + " x " +
         std::to_string(map.GetHeight()) + ", oversampling " + std::to_string(v);
}

TEST(TdtpMapSamplerDifferential, TheSameSamplesAsBefore) {
  Rng rng{4242};
  for (int i = 0; i < 10000; ++i) {
    const bool wide = rng.below(8) == 0;  // spans inside the map longer than a chunk
    const int32_t mw = wide ? 40 + int32_t(rng.below(41)) : 1 + int32_t(rng.below(16)),
                  mh = 1 + int32_t(rng.below(16));
    TBitmap32 map(mw, mh);
    fillMap(rng, map, rng.below(3));
    randomSettings(rng, map, 4);

    TdtpTransform t;
    t.Translate(-mw / 2.0, -mh / 2.0);
    const uint32_t size = wide ? 1 + rng.below(2) : rng.below(6);
    const double scale = size == 0   ? rng.uniform(0.05, 0.5)
                         : size == 1 ? rng.uniform(4, 8)
                                     : rng.uniform(0.5, 4);
    t.Scale(scale, rng.below(3) == 0 ? rng.uniform(0.3, 3) : scale);
    const uint32_t turn = rng.below(4);
    t.Rotate(turn == 0 ? 0 : turn == 1 ? 90.0 * rng.below(4) : rng.uniform(-180, 180));
    t.Translate(rng.uniform(-6, 26), rng.uniform(-6, 26));
    // Shear along x keeps each sample on one map row along a span, at its own column; along y
    // moves the rows.
    if (const uint32_t shear = rng.below(5); shear < 2) {
      TdtpMatrix m = t.GetMatrix();
      (shear == 0 ? m.C : m.B) += rng.uniform(-0.7, 0.7);
      t.SetMatrix(m);
    }
    const int32_t v = rng.below(4) == 0 ? 4 + int32_t(rng.below(3)) : 1 + int32_t(rng.below(3));

    TdtpMapSampler ours;
    reference::MapSampler theirs;
    const std::string where = setAlike(ours, theirs, v, t, map, i);
    if (i % 2 == 0) {
      const int32_t x = wide ? -int32_t(rng.below(400)) : int32_t(rng.below(40)) - 8,
                    y = int32_t(rng.below(40)) - 8;
      const int32_t count = int32_t(rng.below(wide ? 700 : 48));
      const TColor32* a = ours.SampleSpan(x, y, count);
      const std::vector<TColor32> got(a, a + count);
      const TColor32* b = theirs.SampleSpan(x, y, count);
      ASSERT_EQ(FirstDifference(got, std::vector<TColor32>(b, b + count), std::max(count, 1)), "") << where;
    } else {
      TBitmap32 target(20, 20), want(20, 20);
      for (int64_t p = 0; p < 20 * 20; ++p) target.GetBits()[p] = want.GetBits()[p] = rng.below(2) ? rng() : 0;
      SetRowWorkerCount(i % 20 == 1 ? 3 : 1);
      ours.SetDest(&target);
      theirs.SetDest(&want);
      // Skipped rectangles, overlapping or reaching outside, keep the target's pixels.
      std::vector<gr32::TRect> skipped;
      if (i % 4 == 3)
        for (uint32_t k = 0, n = 1 + rng.below(3); k < n; ++k) {
          const int32_t l = int32_t(rng.below(24)) - 2, t = int32_t(rng.below(24)) - 2;
          skipped.push_back({l, t, l + int32_t(rng.below(14)), t + int32_t(rng.below(14))});
        }
      const std::vector<TColor32> before = Pixels(want);
      ours.SetSkipRects(skipped.empty() ? nullptr : &skipped);
      const gr32::TFloatRect rect{0, 0, float(mw), float(mh)};
      ours.SampleRect(rect);
      theirs.SampleRect(rect);
      for (const gr32::TRect& r : skipped)
        for (int32_t y = std::max(r.Top, 0); y < std::min(r.Bottom, 20); ++y)
          for (int32_t x = std::max(r.Left, 0); x < std::min(r.Right, 20); ++x)
            want.SetPixel(x, y, before[size_t(y * 20 + x)]);
      ASSERT_EQ(FirstDifference(Pixels(target), Pixels(want), 20), "") << where << (skipped.empty() ? "" : ", skipping");
    }
  }
  SetRowWorkerCount(0);
}

// Maps drawn back at nearly their own size without a turn, as a shape's cache is: each map row is
// mixed across once and shared among the samples and the rows of one drawing. Scales of exactly 1,
// within 1e-4 and 2 % of it, and further off, either way round; row offsets that put the samples
// just before, on and after a map row; shear that moves the columns from row to row; clip
// rectangles, outer colours, master alpha; targets smaller and larger than the map and drawn
// partly; one and three row workers; the map changed between two drawings of the same geometry,
// spans read between them, and a map drawn onto itself.
TEST(TdtpMapSamplerDifferential, NearScaleOneTheSameAsBefore) {
  Rng rng{777};
  auto nearOne = [&] {
    switch (rng.below(4)) {
      case 0: return 1.0;
      case 1: return 1 + rng.uniform(-1e-4, 1e-4);
      case 2: return 1 + rng.uniform(-0.02, 0.02);
      default: return rng.uniform(0.4, 2.5);
    }
  };
  // A shift whose fraction in 1/256 pixel sits at or next to where the samples cross a row.
  auto shift = [&] {
    static constexpr int32_t kEdges[] = {0, 1, 63, 64, 65, 127, 128, 129, 191, 192, 193, 255};
    const int32_t f = rng.below(3) ? kEdges[rng.below(12)] : int32_t(rng.below(256));
    return double(int32_t(rng.below(7)) - 3) + f / 256.0;
  };
  for (int i = 0; i < 1500; ++i) {
    // Now and then longer than the sampler's pieces of a span.
    const bool wide = i % 30 == 0;
    const int32_t mw = wide ? 2050 + int32_t(rng.below(150)) : 1 + int32_t(rng.below(300)),
                  mh = wide ? 3 + int32_t(rng.below(6)) : 1 + int32_t(rng.below(24));
    TBitmap32 map(mw, mh);
    const uint32_t kind = rng.below(3);
    fillMap(rng, map, kind);
    randomSettings(rng, map, 3);

    TdtpTransform t;
    const double sx = nearOne();
    t.Scale(rng.below(8) == 0 ? -sx : sx, rng.below(2) ? sx : nearOne());
    if (rng.below(8) == 0) t.Rotate(180);
    t.Translate(shift(), shift());
    if (rng.below(6) == 0) {
      TdtpMatrix m = t.GetMatrix();
      (rng.below(2) ? m.C : m.B) += rng.uniform(-0.3, 0.3);
      t.SetMatrix(m);
    }
    const int32_t v = rng.below(6) == 0 ? 4 + int32_t(rng.below(3)) : 1 + int32_t(rng.below(3));

    TdtpMapSampler ours;
    reference::MapSampler theirs;
    const std::string where = setAlike(ours, theirs, v, t, map, i);
    const int32_t tw = std::max(1, mw + int32_t(rng.below(41)) - 20), th = std::max(1, mh + int32_t(rng.below(11)) - 5);
    TBitmap32 target(tw, th), want(tw, th);
    for (int64_t p = 0; p < int64_t(tw) * th; ++p) target.GetBits()[p] = want.GetBits()[p] = rng.below(2) ? rng() : 0;
    ours.SetDest(&target);
    theirs.SetDest(&want);
    gr32::TFloatRect rect{0, 0, float(mw), float(mh)};
    if (rng.below(4) == 0) rect = {float(rng.below(uint32_t(mw))), float(rng.below(uint32_t(mh))), float(mw), float(mh)};
    SetRowWorkerCount(rng.below(3) == 0 ? 3 : 1);
    for (int drawing = 0; drawing < 2; ++drawing) {
      ours.SampleRect(rect);
      theirs.SampleRect(rect);
      ASSERT_EQ(FirstDifference(Pixels(target), Pixels(want), tw), "") << where << ", drawing " << drawing;
      // The same geometry again over a changed map must not reuse the old map's rows.
      fillMap(rng, map, kind);
      if (rng.below(2)) {
        const int32_t y = int32_t(rng.below(uint32_t(th)));
        const TColor32* a = ours.SampleSpan(0, y, tw);
        const std::vector<TColor32> got(a, a + tw);
        const TColor32* b = theirs.SampleSpan(0, y, tw);
        ASSERT_EQ(FirstDifference(got, std::vector<TColor32>(b, b + tw), tw), "") << where << ", span " << y;
      }
    }
    if (i % 25 == 0) {
      // Drawn onto itself on one worker, row by row as the reference does.
      TBitmap32 copy(mw, mh);
      std::copy(map.GetBits(), map.GetBits() + int64_t(mw) * mh, copy.GetBits());
      copy.SetClipRect(map.GetClipRect());
      copy.SetOuterColor(map.GetOuterColor());
      copy.SetMasterAlpha(map.GetMasterAlpha());
      SetRowWorkerCount(1);
      ours.SetDest(&map);
      theirs.SetMap(&copy);
      theirs.SetDest(&copy);
      ours.SampleRect(rect);
      theirs.SampleRect(rect);
      ASSERT_EQ(FirstDifference(Pixels(map), Pixels(copy), mw), "") << where << ", onto itself";
    }
  }
  SetRowWorkerCount(0);
}

}  // namespace
}  // namespace vistrel
