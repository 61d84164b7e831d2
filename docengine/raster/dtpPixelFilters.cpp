#include "docengine/raster/dtpPixelFilters.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpPixelLoops.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using namespace pixel_loops;

namespace {

int32_t defaultRandom(int32_t range) {
  thread_local std::mt19937 generator;  // default seed: the same noise in every run
  return std::uniform_int_distribution<int32_t>(0, range - 1)(generator);
}

inline uint32_t clampChannel(int64_t v) { return uint32_t(v < 0 ? 0 : (v > 255 ? 255 : v)); }

template <bool Mono>
void addNoise(TBitmap32& bitmap, int32_t range, const TNoiseRandom& random) {
  if (range <= 0) return;
  const auto draw = [&]() -> int64_t {
    return int64_t(random ? random(range) : defaultRandom(range)) - range / 2;
  };
  // In pixel order on this thread, so that the draws are repeatable.
  TColor32* p = bitmap.GetBits();
  for (int64_t i = 0, n = pixelCount(bitmap); i < n; ++i) {
    const TColor32 c = p[i];
    if ((c >> 24) == 0) continue;
    int64_t r = channel(c, 2), g = channel(c, 1), b = channel(c, 0);
    if (Mono) {
      const int64_t o = draw();
      r += o, g += o, b += o;
    } else {
      r += draw();
      g += draw();
      b += draw();
    }
    p[i] = (c & 0xFF000000) | clampChannel(r) << 16 | clampChannel(g) << 8 | clampChannel(b);
  }
}

}  // namespace

void AddColorNoise(TBitmap32& bitmap, int32_t range, const TNoiseRandom& random) {
  addNoise<false>(bitmap, range, random);
}

void AddMonoNoise(TBitmap32& bitmap, int32_t range, const TNoiseRandom& random) {
  addNoise<true>(bitmap, range, random);
}

void BevelBitmap(TBitmap32& bitmap, double lightAngle, double finalBlur, double depth, double blur) {
  if (blur == 0) return;
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  TBitmap32 heights(w, h);
  std::copy_n(bitmap.GetBits(), pixelCount(bitmap), heights.GetBits());
  StackBlur(heights, roundToInt(blur));
  const double theta = lightAngle * std::numbers::pi / 180;
  const double lx = std::cos(theta), lz = std::sin(theta);  // the light lies in the x-z plane
  const double lightLength = std::sqrt(lx * lx + lz * lz);
  const double s = depth * 0.3;
  // Each pixel reads the blurred copy and changes only itself, so rows are independent. The last
  // row and column have no neighbour below or to the right and stay as they are.
  forRows(h - 1, w, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) {
      TColor32* row = bitmap.GetScanLine(y);
      const TColor32* here = heights.GetScanLine(y);
      const TColor32* below = heights.GetScanLine(y + 1);
      for (int32_t x = 0; x < w - 1; ++x) {
        const uint32_t alpha = row[x] >> 24;
        if (alpha == 0) continue;
        const double gx = s * (double(below[x] >> 24) - double(below[x + 1] >> 24)) / 255;
        const double gy = s * (double(here[x + 1] >> 24) - double(below[x + 1] >> 24)) / 255;
        // Normal (-gy, 1, -gx); k is the cosine between it and the light.
        const double lengths = lightLength * std::sqrt(gy * gy + 1 + gx * gx);
        const double k = lengths <= 1e-40 ? 1 : (-gy * lx - gx * lz) / lengths;
        float H, S, Lt;
        Color32ToHSL(row[x], H, S, Lt);
        const float lit = float(std::clamp(double(Lt) + blur * k * 0.9, 0.0, 1.0));
        const TColor32 c = HSLToColor32(H, S, lit);
        const uint32_t a = alpha * alpha / 255;
        row[x] = a << 24 | (channel(c, 2) * a / 255) << 16 | (channel(c, 1) * a / 255) << 8 |
                 channel(c, 0) * a / 255;
      }
    }
  });
  const int32_t last = roundToInt(finalBlur);
  if (last != 0) StackBlur(bitmap, last);
}

}  // namespace vistrel
