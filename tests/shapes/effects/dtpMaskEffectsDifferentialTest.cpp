// test-label: decor
// The feather mask, the polygon mask's fill, CombineMaps and the mask effect's painting against
// their earlier code (kept in tests/support/ReferenceMasks.h): random alpha maps, feathers (no
// blur, windows shorter and taller than the map), figures and the caller's lines placed partly
// outside the view, flips, operations, lists of masks and worker counts, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "tests/support/ReferenceMasks.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using Rng = test::TXorShift;

// The shape's alpha as masks meet it: mostly 0 or full with soft edges around a disc and a bar,
// now and then plain noise or a single value.
TByteMap randomAlpha(int32_t w, int32_t h, Rng& rng) {
  TByteMap m(w, h);
  const uint32_t kind = rng.below(8);
  const double cx = rng.uniform(0, w), cy = rng.uniform(0, h), radius = rng.uniform(1, w + h), soft = rng.uniform(0.5, 8);
  const uint8_t flat = uint8_t(rng.below(3) == 0 ? rng.below(256) : rng.below(2) * 255);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t v = flat;
      if (kind == 0) {
        v = uint8_t(rng());
      } else if (kind > 1) {
        const double d = (std::hypot(x - cx, y - cy) - radius / 3) / soft;
        v = d >= 1 ? 0 : d <= 0 ? 255 : uint8_t(255 * (1 - d));
        if (kind == 2 && y % 5 == 0) v = 255;
      }
      m.SetValue(x, y, v);
    }
  return m;
}

// The first differing value, as "x, y: got, want"; empty when the maps are the same.
std::string firstDifference(const TByteMap& got, const TByteMap& want) {
  if (got.GetWidth() != want.GetWidth() || got.GetHeight() != want.GetHeight())
    return "sizes " + std::to_string(got.GetWidth()) + " x " + std::to_string(got.GetHeight()) + " and " +
           std::to_string(want.GetWidth()) + " x " + std::to_string(want.GetHeight());
  for (int32_t y = 0; y < got.GetHeight(); ++y)
    for (int32_t x = 0; x < got.GetWidth(); ++x)
      if (got.GetValue(x, y) != want.GetValue(x, y))
        return std::to_string(x) + ", " + std::to_string(y) + ": " + std::to_string(got.GetValue(x, y)) + ", " +
               std::to_string(want.GetValue(x, y));
  return "";
}

int32_t randomSide(Rng& rng, int32_t i) {
  if (i % 10 == 1) return 1 + int32_t(rng.below(6));
  return 6 + int32_t(rng.below(i % 50 == 0 ? 300 : 60));
}

TEST(FeatherMaskDifferential, TheSameBytesAsBefore) {
  Rng rng{20261216};
  for (int i = 0; i < 4000; ++i) {
    const int32_t w = randomSide(rng, i), h = randomSide(rng, i + 3);
    const TByteMap alpha = randomAlpha(w, h, rng);
    // Views about the map, some larger than it; feathers giving no blur, windows within the
    // map's height and, now and then, taller than it, up to the whole range the mask takes.
    const TRect view{int32_t(rng.below(5)) - 2, int32_t(rng.below(5)) - 2, w + int32_t(rng.below(9)) - 4,
                     h + int32_t(rng.below(9)) - 4};
    const uint32_t kind = rng.below(16);
    const float feather = kind == 0   ? float(rng.below(4)) * 0.004f
                          : kind == 1 ? 0.6f + float(rng.below(5)) * 0.1f
                          : kind == 2 ? (rng.below(2) ? 1.0f : 0.0f)
                                      : float(rng.uniform(0, 0.5));
    const bool flip = rng.below(4) == 0;
    SetRowWorkerCount(i % 20 == 0 ? 3 : 1);
    TdtpFeatherMask mask;
    mask.SetFeather(feather);
    mask.SetFlipAlphaChannel(flip);
    TByteMap got(w, h), want;
    mask.PaintMask(got, alpha, view);
    reference::FeatherMask(want, alpha, view, feather, flip);
    ASSERT_EQ(firstDifference(got, want), "")
        << "case " << i << ": " << w << " x " << h << ", feather " << feather << (flip ? ", flipped" : "");
    if (i % 7 == 0) {
      // In place, as a caller blurring its own map would.
      uint8_t lut[256];
      for (int32_t v = 0; v < 256; ++v) lut[v] = FeatherSharpen(uint8_t(v));
      TByteMap inPlace = alpha;
      BoxBlurByteMap(inPlace, inPlace, double(feather) * std::max(view.Right - view.Left, view.Bottom - view.Top),
                     lut);
      reference::FeatherMask(want, alpha, view, feather, false);
      ASSERT_EQ(firstDifference(inPlace, want), "") << "case " << i << " in place";
    }
  }
  SetRowWorkerCount(0);
}

TEST(FeatherMaskDifferential, WindowsAboutTheMapsHeight) {
  // The byte map blur reaches one column either way for windows up to the map's height and hands
  // taller ones to the level-map steps; narrow maps have columns with no neighbour on one side.
  Rng rng{99};
  uint8_t lut[256];
  for (int32_t v = 0; v < 256; ++v) lut[v] = FeatherSharpen(uint8_t(v));
  for (int32_t h = 3; h <= 13; ++h)
    for (int32_t w : {1, 2, 3, 7})
      for (int32_t window : {h - 1, h, h + 1, h + 2}) {
        const TByteMap alpha = randomAlpha(w, h, rng);
        const TRect view{0, 0, 1, 1};
        TByteMap got = alpha, want;
        BoxBlurByteMap(got, got, window, lut);
        reference::FeatherMask(want, alpha, view, float(window), false);
        ASSERT_EQ(firstDifference(got, want), "") << w << " x " << h << ", window " << window;
      }
}

TEST(CombineMapsDifferential, EveryOperationOnRandomMaps) {
  Rng rng{777};
  for (int i = 0; i < 600; ++i) {
    const int32_t w = randomSide(rng, i), h = randomSide(rng, i + 5);
    const TByteMap a = randomAlpha(w, h, rng), b = randomAlpha(w, h, rng);
    // The eight and one beyond them, which keeps A.
    const auto op = static_cast<TdtpMaskOperation>(i % 9);
    SetRowWorkerCount(i % 25 == 0 ? 3 : 1);
    TByteMap got, want;
    CombineMaps(&a, &b, &got, op);
    reference::CombineMaps(a, b, want, op);
    ASSERT_EQ(firstDifference(got, want), "") << "case " << i << ", operation " << op;
    TByteMap inPlace = a;
    CombineMaps(&inPlace, &b, &inPlace, op);
    ASSERT_EQ(firstDifference(inPlace, want), "") << "case " << i << " in place, operation " << op;
  }
  SetRowWorkerCount(0);
}

TEST(MaskEffectDifferential, RandomListsOfMasks) {
  Rng rng{4242};
  for (int i = 0; i < 300; ++i) {
    const int32_t w = randomSide(rng, i), h = randomSide(rng, i + 1);
    TdtpMaskEffect effect;
    for (uint32_t k = 0, count = 1 + rng.below(4); k < count; ++k) {
      const uint32_t kind = rng.below(3);
      TdtpMask* mask = effect.MaskAddClass(kind == 0   ? TdtpFeatherMask::StaticClass()
                                           : kind == 1 ? TdtpPolygonMask::StaticClass()
                                                       : TdtpMask::StaticClass(),
                                           rng.below(6) != 0);
      mask->SetOperation(static_cast<TdtpMaskOperation>(rng.below(8)));
      mask->SetFlipAlphaChannel(rng.below(3) == 0);
      if (auto* f = dynamic_cast<TdtpFeatherMask*>(mask)) f->SetFeather(float(rng.uniform(0, 0.3)));
      if (auto* p = dynamic_cast<TdtpPolygonMask*>(mask)) {
        p->SetShape(static_cast<TdtpPolygonMaskShape>(rng.below(3)));
        if (rng.below(4) == 0) {
          // The caller's own lines, crossing themselves and each other now and then.
          p->SetStyle(psUser);
          for (uint32_t line = 0, lines = 1 + rng.below(2); line < lines; ++line) {
            p->NewLine();
            for (uint32_t q = 0, points = 3 + rng.below(6); q < points; ++q)
              p->Add(float(rng.uniform(-0.2, 1.2)), float(rng.uniform(-0.2, 1.2)));
          }
        }
        p->SetBounds(float(rng.uniform(-0.5, 0.5)), float(rng.uniform(-0.5, 0.5)), float(rng.uniform(0.2, 1.5)),
                     float(rng.uniform(0.2, 1.5)));
      }
    }
    const TRect view{0, 0, w, h};
    SetRowWorkerCount(i % 15 == 0 ? 3 : 1);
    TByteMap got = randomAlpha(w, h, rng), want = got;
    effect.PaintMasks(got, view);
    reference::PaintMasks(effect, want, view);
    ASSERT_EQ(firstDifference(got, want), "") << "case " << i << ": " << w << " x " << h;
  }
  SetRowWorkerCount(0);
}

}  // namespace
}  // namespace vistrel
