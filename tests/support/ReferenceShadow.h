// The drop shadow as it stood before its passes were joined: the shape copied, its alpha made a
// level map, moved, blurred, coloured and blended under the shape, one pass each, and the wide
// shadow read back through a tested cell look-up at every pixel. Kept so the faster shadow can be
// held to the same pixels. Test code only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpComposition.h"
#include "platform/gr32/GR32.h"

namespace vistrel::reference {

namespace shadow {

// In pixels. A blur radius over twice this is handled on a reduced map, where the radius left to
// blur is at least 12 and below 18: radius 35 gives cells of 2 pixels and a blur of 17.5.
constexpr double kDetailRadius = 12;

inline int32_t roundPixels(double v) {
  // Infinity and NaN give no shift. The clamp below keeps the cast within int32_t.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -1.0e9, 1.0e9)));
}

// Fills map with one level for each k by k block: the mean alpha times 256 times intensity, so an
// opaque block at intensity 1 gives 65280. Sizes round up, so 10 pixels at k = 4 make 3 cells.
inline void reducedLevels(const gr32::TBitmap32& bitmap, int32_t k, double intensity, gr32::TBitmap32& map) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  map.SetSize((w + k - 1) / k, (h + k - 1) / k);
  const int32_t mw = map.GetWidth();
  for (int32_t by = 0; by < map.GetHeight(); ++by) {
    const int32_t y0 = by * k, y1 = std::min(h, y0 + k);
    gr32::TColor32* out = map.GetScanLine(by);
    for (int32_t bx = 0; bx < mw; ++bx) {
      const int32_t x0 = bx * k, x1 = std::min(w, x0 + k);
      uint64_t sum = 0;
      for (int32_t y = y0; y < y1; ++y) {
        const gr32::TColor32* row = bitmap.GetScanLine(y);
        for (int32_t x = x0; x < x1; ++x) sum += row[x] >> 24;
      }
      // Blocks cut off by the right or bottom edge are divided by the pixels they really cover, so
      // they are not thinned. An infinite intensity over an empty block gives NaN, which clamp
      // would let through to the cast.
      const double v = std::nearbyint(double(sum) / (double(y1 - y0) * (x1 - x0)) * 256 * intensity);
      out[bx] = std::isnan(v) ? 0 : gr32::TColor32(std::clamp(v, 0.0, 4294967295.0));
    }
  }
}

struct TBetweenCells {
  int32_t Index;
  uint32_t Weight;
};

// Finds, for each pixel along one axis, the first of the two cells whose centres it lies between,
// and the second cell's weight in 256ths. With k = 4 and no shift, pixel 0 has u = -0.375, so
// Index is -1 and Weight 160.
inline std::vector<TBetweenCells> betweenCells(int32_t count, int32_t shift, int32_t k) {
  std::vector<TBetweenCells> cells(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const double u = (double(i - shift) + 0.5) / k - 0.5;
    const double f = std::floor(u);
    // At -2 both Index and Index + 1 lie before the map and read as 0. The upper limit leaves room
    // to add 1 without overflow.
    cells[size_t(i)] = {static_cast<int32_t>(std::clamp(f, -2.0, 1.0e9)),
                        static_cast<uint32_t>(std::nearbyint((u - f) * 256))};
  }
  return cells;
}

inline void wideShadow(gr32::TBitmap32& bitmap, double intensity, double radius, int32_t sx, int32_t sy,
                       gr32::TColor32 color) {
  const int32_t k = std::max(2, static_cast<int32_t>(radius / kDetailRadius));
  gr32::TBitmap32 map;
  // Must come before the loop below, which overwrites the alpha that the levels are taken from.
  reducedLevels(bitmap, k, intensity, map);
  BoxBlurSmooth(map, radius / k);
  const int32_t w = bitmap.GetWidth(), mw = map.GetWidth(), mh = map.GetHeight();
  const std::vector<TBetweenCells> columns = betweenCells(w, sx, k), rows = betweenCells(bitmap.GetHeight(), sy, k);
  auto cell = [&](int32_t x, int32_t y) -> uint64_t {
    return x >= 0 && y >= 0 && x < mw && y < mh ? map.GetScanLine(y)[x] : 0;
  };
  const gr32::TColor32 rgb = color & 0x00FFFFFF;
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    const TBetweenCells r = rows[size_t(y)];
    gr32::TColor32* line = bitmap.GetScanLine(y);
    for (int32_t x = 0; x < w; ++x) {
      const TBetweenCells c = columns[size_t(x)];
      const uint64_t top = cell(c.Index, r.Index) * (256 - c.Weight) + cell(c.Index + 1, r.Index) * c.Weight;
      const uint64_t bottom =
          cell(c.Index, r.Index + 1) * (256 - c.Weight) + cell(c.Index + 1, r.Index + 1) * c.Weight;
      // The four cell weights total 65536, so adding half of that and shifting by 16 rounds to
      // nearest. The products outgrow 32 bits, hence the 64-bit cells.
      const auto level = static_cast<gr32::TColor32>((top * (256 - r.Weight) + bottom * r.Weight + 32768) >> 16);
      // The level's whole part becomes the alpha, capped at 255. A level under 256 has no alpha
      // and is passed on without the colour.
      const gr32::TColor32 shade = level >= 256 ? std::min<gr32::TColor32>(level >> 8, 255) << 24 | rgb : level;
      line[x] = BlendColorOver(line[x], shade, 255);
    }
  }
}

}  // namespace shadow

// TdtpShadowEffect::Apply with its properties given (color a 32-bit colour) at dpm pixels per mm.
inline void ShadowApply(gr32::TBitmap32& bitmap, double dpm, float deltaS, float deltaX, float deltaY, float blur,
                        float intensity, gr32::TColor32 color) {
  if (bitmap.Empty()) return;
  const int32_t sx = shadow::roundPixels(double(deltaS) * deltaX * dpm);
  const int32_t sy = shadow::roundPixels(double(deltaS) * deltaY * dpm);
  const double radius = double(blur) * dpm;
  if (radius > 2 * shadow::kDetailRadius) {
    shadow::wideShadow(bitmap, intensity, radius, sx, sy, color);
    return;
  }
  // The passes run on a copy because the unchanged shape is still needed for the final blend.
  // Colouring comes last, since the blur needs the levels.
  gr32::TBitmap32 copy;
  copy.Assign(bitmap);
  AlphaToLevelMap(&copy, intensity);
  ShiftPixels(copy, sx, sy);
  BoxBlurSmooth(copy, radius);
  LevelMapToColor(&copy, color);
  BlendBitmapOver(bitmap, copy, 255);
}

}  // namespace vistrel::reference
