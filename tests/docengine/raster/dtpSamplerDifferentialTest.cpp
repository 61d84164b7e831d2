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

TEST(TdtpMapSamplerDifferential, TheSameSamplesAsBefore) {
  Rng rng{4242};
  for (int i = 0; i < 10000; ++i) {
    const bool wide = rng.below(8) == 0;  // spans inside the map longer than a chunk
    const int32_t mw = wide ? 40 + int32_t(rng.below(41)) : 1 + int32_t(rng.below(16)),
                  mh = 1 + int32_t(rng.below(16));
    TBitmap32 map(mw, mh);
    // Opaque pictures take the equal-alpha path inside; mixed alpha the raster layer's.
    const uint32_t kind = rng.below(3);
    for (int64_t p = 0; p < int64_t(mw) * mh; ++p) {
      const TColor32 c = rng();
      map.GetBits()[p] = kind == 0 ? c | 0xFF000000u : kind == 1 ? c : (c & 0x00FFFFFF) | (rng.below(2) ? 0xFF000000u : 0x80000000u);
    }
    if (rng.below(4) == 0) {
      const int32_t l = int32_t(rng.below(uint32_t(mw))), t = int32_t(rng.below(uint32_t(mh)));
      map.SetClipRect(gr32::TRect{l, t, l + int32_t(rng.below(uint32_t(mw - l + 1))), t + int32_t(rng.below(uint32_t(mh - t + 1)))});
    }
    if (rng.below(4) == 0) map.SetOuterColor(rng());
    if (rng.below(4) == 0) map.SetMasterAlpha(rng.below(256));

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
    ours.SetOverSampling(v);
    theirs.SetOverSampling(v);
    ours.SetTransform(&t);
    theirs.SetTransform(&t);
    ours.SetMap(&map);
    theirs.SetMap(&map);
    const std::string where = "case " + std::to_string(i) + ": map " + std::to_string(mw) + " x " +
                              std::to_string(mh) + ", oversampling " + std::to_string(v);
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

}  // namespace
}  // namespace vistrel
