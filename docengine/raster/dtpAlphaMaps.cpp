/*
 * Moves alpha into colour and back, one pixel at a time, so chunks can be worked in any order. For
 * a blur, AlphaToLevelMap turns alphas into levels with 8 fraction bits, and LevelMapToColor turns
 * the levels back into alpha under one colour. The routines that change a single bitmap in place
 * send no change notification.
 */
#include "docengine/raster/dtpAlphaMaps.h"

#include <algorithm>
#include <cmath>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpPixelLoops.h"
#include "platform/rtl/VectorClones.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using namespace pixel_loops;

void AlphaToGray(TBitmap32& target, const TBitmap32& source) {
  TColor32* t = target.GetBits();
  const TColor32* s = source.GetBits();
  forChunks(std::min(pixelCount(target), pixelCount(source)), kChunkPixels, [&](int64_t i0, int64_t i1) {
    // The multiplication copies the alpha into three bytes: 0x80 becomes 0x808080.
    for (int64_t i = i0; i < i1; ++i) t[i] = (t[i] & 0xFF000000) | (s[i] >> 24) * 0x010101u;
  });
  target.Changed();
}

void LuminanceToAlpha(TBitmap32& target, const TBitmap32& source) {
  TColor32* t = target.GetBits();
  const TColor32* s = source.GetBits();
  forChunks(std::min(pixelCount(target), pixelCount(source)), kChunkPixels, [&](int64_t i0, int64_t i1) {
    for (int64_t i = i0; i < i1; ++i) {
      const TColor32 c = s[i];
      // The weights add up to 256, so white gives 255 x 256 shr 8 = 255 and the result never
      // exceeds a byte.
      const uint32_t a = (61 * channel(c, 2) + 174 * channel(c, 1) + 21 * channel(c, 0)) >> 8;
      t[i] = (t[i] & 0x00FFFFFF) | a << 24;
    }
  });
  target.Changed();
}

void AlphaToMask(TBitmap32& bitmap) {
  TColor32* p = bitmap.GetBits();
  forChunks(pixelCount(bitmap), kChunkPixels, [&](int64_t i0, int64_t i1) {
    for (int64_t i = i0; i < i1; ++i) p[i] = CombineColor32(gr32::clBlack32, gr32::clWhite32, p[i] >> 24);
  });
}

void MakeOpaqueWhite(TBitmap32* bitmap) {
  if (!bitmap) return;
  TColor32* p = bitmap->GetBits();
  forChunks(pixelCount(*bitmap), kChunkPixels, [&](int64_t i0, int64_t i1) {
    // Colour under alpha 0 is discarded: 0x00FF0000 turns white, while 0x01FF0000 turns opaque
    // red.
    for (int64_t i = i0; i < i1; ++i)
      if ((p[i] >> 24) == 0)
        p[i] = 0xFFFFFFFF;
      else
        p[i] |= 0xFF000000;
  });
}

std::array<TColor32, 256> AlphaLevels(double factor) {
  std::array<TColor32, 256> levels{};
  for (uint32_t a = 0; a < 256; ++a) {
    const double v = std::nearbyint(double(a) * 256 * factor);
    // An infinite factor times alpha 0 is NaN, which clamp would let through; clamping comes
    // before the cast because converting an out-of-range double is undefined.
    levels[a] = std::isnan(v) ? 0 : TColor32(std::clamp(v, 0.0, 4294967295.0));
  }
  return levels;
}

void AlphaToLevelMap(TBitmap32* bitmap, double factor) {
  if (!bitmap) return;
  TColor32* p = bitmap->GetBits();
  // Only 256 inputs exist, so the rounding is done once per alpha, not per pixel. With factor 0.5,
  // alpha 3 becomes 384, which LevelColor reads as alpha 1.
  const std::array<TColor32, 256> levels = AlphaLevels(factor);
  forChunks(pixelCount(*bitmap), kChunkPixels, [&](int64_t i0, int64_t i1) {
    for (int64_t i = i0; i < i1; ++i) p[i] = levels[p[i] >> 24];
  });
}

VISTREL_VECTOR_CLONES void LevelsToColors(const uint32_t* levels, TColor32* colours, int64_t n, TColor32 rgb) {
  for (int64_t i = 0; i < n; ++i) colours[i] = LevelColor(levels[i], rgb);
}

void LevelMapToColor(TBitmap32* bitmap, TColor32 color) {
  if (!bitmap) return;
  TColor32* p = bitmap->GetBits();
  const TColor32 rgb = color & 0x00FFFFFF;
  forChunks(pixelCount(*bitmap), kChunkPixels,
            [&](int64_t i0, int64_t i1) { LevelsToColors(p + i0, p + i0, i1 - i0, rgb); });
}

void InvertAlpha(TBitmap32* bitmap) {
  if (!bitmap) return;
  TColor32* p = bitmap->GetBits();
  forChunks(pixelCount(*bitmap), kChunkPixels, [&](int64_t i0, int64_t i1) {
    // For a byte, flipping all bits equals 255 - alpha: 0x40 becomes 0xBF, and a second call
    // restores it.
    for (int64_t i = i0; i < i1; ++i) p[i] ^= 0xFF000000;
  });
}

}  // namespace vistrel
