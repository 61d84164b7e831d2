// The feather mask, the polygon mask's fill and CombineMaps as they stood before the byte map blur,
// the coverage renderer and the row kernels: the feather through a 32-bit level map
// (AlphaToLevelMap, BoxBlur, LevelMapToColor) and a sharpening pass, the polygon filled on a 32-bit
// canvas, the combination one byte pair at a time, and the mask effect's loop over its masks with
// those. The reference the differential tests hold the shipping code to, bit for bit. Test
// code only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpBlur.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel::reference {

inline void CombineMaps(const TByteMap& A, const TByteMap& B, TByteMap& R, TdtpMaskOperation operation) {
  const int32_t w = A.GetWidth(), h = A.GetHeight();
  if (&R != &A) R.SetSize(w, h);
  auto combine = [operation](int32_t a, int32_t b) -> uint8_t {
    switch (operation) {
      case moMultiply: return uint8_t(a * b / 255);
      case moAdd: return uint8_t(std::min(255, a + b));
      case moSubstract: return uint8_t(std::max(0, a - b));
      case moReplace: return uint8_t(b);
      case moMax: return uint8_t(std::max(a, b));
      case moMin: return uint8_t(std::min(a, b));
      case moDifference: return uint8_t(std::abs(a - b));
      case moExclusion: return uint8_t(255 - (255 - a) * (255 - b) / 255);
    }
    return uint8_t(a);
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) R.SetValue(x, y, combine(A.GetValue(x, y), B.GetValue(x, y)));
}

inline void FeatherMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view, float feather, bool flip) {
  const int32_t w = alphaMap.GetWidth(), h = alphaMap.GetHeight();
  gr32::TBitmap32 levels(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) levels.SetPixel(x, y, gr32::TColor32(alphaMap.GetValue(x, y)) << 24);
  AlphaToLevelMap(&levels, 1);
  const int32_t side = std::max(view.Right - view.Left, view.Bottom - view.Top);
  BoxBlur(levels, static_cast<double>(feather) * side);
  LevelMapToColor(&levels, 0);
  map.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t v = FeatherSharpen(uint8_t(levels.GetPixel(x, y) >> 24));
      map.SetValue(x, y, flip ? uint8_t(255 - v) : v);
    }
}

// The polygon mask of a shape or the caller's points (not glyphs) as it painted: the lines placed
// and filled in white on a transparent 32-bit canvas by cmMerge, the canvas's alpha read back. mask
// must have painted once, so that its lines are made.
inline void PolygonMask(TByteMap& map, const TByteMap& alphaMap, const TRect& view, TdtpPolygonMask& mask) {
  bool any = false;
  for (const auto& line : mask.GetPts()) any = any || !line.empty();
  if (any && !map.Empty()) {
    const double w = view.Right - view.Left, h = view.Bottom - view.Top;
    TdtpMatrix placement{w * mask.GetWidth(), 0, 0, h * mask.GetHeight(), view.Left + w * mask.GetLeft(),
                         view.Top + h * mask.GetTop()};
    TPolygon32Ex polygon;
    PointsToPolygon32(mask.GetPts(), placement, polygon, true);
    gr32::TBitmap32 canvas(map.GetWidth(), map.GetHeight());
    canvas.Clear(0);
    canvas.SetCombineMode(gr32::cmMerge);
    polygon.DrawFillandOutline(canvas, 0, gr32::clWhite32, 0, false, false, true);
    map.ReadFrom(canvas, gr32::ctAlpha);
  }
  if (mask.GetFlipAlphaChannel() && !map.Empty())
    for (int32_t y = 0; y < map.GetHeight(); ++y)
      for (int32_t x = 0; x < map.GetWidth(); ++x) map.SetValue(x, y, uint8_t(255 - map.GetValue(x, y)));
  (void)alphaMap;
}

// TdtpMaskEffect::PaintMasks with the masks above; the others paint as they ship.
inline void PaintMasks(const TdtpMaskEffect& effect, TByteMap& map, const TRect& view) {
  TByteMap work(map.GetWidth(), map.GetHeight());
  for (int32_t i = 0; i < effect.GetMaskCount(); ++i) {
    TdtpMask* mask = effect.GetMasks(i);
    if (!mask->GetEnabled()) continue;
    work.Clear(0);
    if (auto* f = dynamic_cast<TdtpFeatherMask*>(mask)) {
      FeatherMask(work, map, view, f->GetFeather(), f->GetFlipAlphaChannel());
    } else if (auto* p = dynamic_cast<TdtpPolygonMask*>(mask)) {
      // Painted once into a spare map for its lines.
      TByteMap spare(work.GetWidth(), work.GetHeight());
      p->PaintMask(spare, map, view);
      PolygonMask(work, map, view, *p);
    } else
      mask->PaintMask(work, map, view);
    CombineMaps(map, work, map, mask->GetOperation());
  }
}

}  // namespace vistrel::reference
