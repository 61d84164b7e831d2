/*
 * Blends one bitmap over another, shifts the flat pixel array and makes a fading mirror image, all
 * in the caller's pixels. The blends first settle which pixels take part, then hand ranges to
 * forRows or forChunks, whose lambdas write only inside the range they are given. MirrorFade sets
 * aside the pixels and alphas its rows depend on before starting them. ShiftPixels takes its
 * distance from ShiftPixelsDistance, so both agree on when nothing moves.
 */
#include "docengine/raster/dtpComposition.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "docengine/raster/dtpPixelLoops.h"
#include "platform/gr32/GR32Blend.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using namespace pixel_loops;

void BlendBitmapAt(const TBitmap32& source, TBitmap32& target, int32_t x, int32_t y, int32_t opacity) {
  // Source columns i0 to i1 - 1 land inside the target: with x = -3, a source 10 wide and a target
  // 5 wide, columns 3 to 7 land on 0 to 4. The 64-bit arithmetic keeps -x from overflowing at the
  // lowest int32_t.
  const int64_t i0 = std::max<int64_t>(0, -int64_t(x));
  const int64_t i1 = std::min<int64_t>(source.GetWidth(), int64_t(target.GetWidth()) - x);
  const int64_t j0 = std::max<int64_t>(0, -int64_t(y));
  const int64_t j1 = std::min<int64_t>(source.GetHeight(), int64_t(target.GetHeight()) - y);
  if (i1 <= i0 || j1 <= j0) return;
  forRows(int32_t(j1 - j0), int32_t(i1 - i0), [&](int32_t r0, int32_t r1) {
    for (int32_t r = r0; r < r1; ++r) {
      const int32_t j = int32_t(j0) + r;
      const TColor32* s = source.GetScanLine(j);
      TColor32* t = target.GetScanLine(int32_t(y + j));
      for (int64_t i = i0; i < i1; ++i) t[x + i] = BlendColorOver(s[i], t[x + i], opacity);
    }
  });
}

void BlendBitmapOver(TBitmap32& first, const TBitmap32& second, int32_t opacity) {
  if (pixelCount(first) != pixelCount(second)) return;
  TColor32* a = first.GetBits();
  const TColor32* b = second.GetBits();
  forChunks(pixelCount(first), kChunkPixels, [&](int64_t i0, int64_t i1) {
    for (int64_t i = i0; i < i1; ++i) a[i] = BlendColorOver(a[i], b[i], opacity);
  });
}

void MirrorFade(TBitmap32* bitmap, int32_t step, double startPercent, int32_t) {
  if (!bitmap || bitmap->Empty()) return;
  const int32_t w = bitmap->GetWidth(), h = bitmap->GetHeight();
  // Outside 0 to 100 the start row would lie outside the bitmap.
  const double p = std::isnan(startPercent) ? 0 : std::clamp(startPercent, 0.0, 100.0);
  const int32_t start = std::clamp(roundToInt(h / 100.0 * p), 0, h);
  if (start >= h) return;
  // The rows read (start to h - 1) are kept aside, so the rows written may overlap them.
  TColor32* kept = scratchWords(int64_t(h - start) * w);
  std::copy_n(bitmap->GetScanLine(start), int64_t(h - start) * w, kept);
  std::vector<uint8_t> fade(size_t(h - start));
  const int32_t every = std::max(step, 1);
  // Divisibility goes by the row number in the bitmap, so the first step can be short: start 5 and
  // step 3 give alpha 0 to rows 5 and 6, 1 to rows 7 to 9 and 2 to rows 10 to 12.
  for (int32_t r = start, v = 0; r < h; ++r) {
    fade[size_t(r - start)] = uint8_t(v);
    if (r % every == 0) v = std::min(v + 1, 255);
  }
  forRows(h - start, w, [&](int32_t i0, int32_t i1) {
    for (int32_t i = i0; i < i1; ++i) {
      const TColor32* s = kept + std::ptrdiff_t(i) * w;
      TColor32* t = bitmap->GetScanLine(h - 1 - (start + i));
      const TColor32 alpha = TColor32(fade[size_t(i)]) << 24;
      for (int32_t x = 0; x < w; ++x)
        if ((s[x] >> 24) == 255) t[x] = (s[x] & 0x00FFFFFF) | alpha;
    }
  });
}

int64_t ShiftPixelsDistance(const TBitmap32& bitmap, int32_t dx, int32_t dy) {
  const int64_t count = pixelCount(bitmap);
  const int64_t n = int64_t(dx) + int64_t(dy) * bitmap.GetWidth();
  return n > count || n < -count ? 0 : n;
}

void ShiftPixels(TBitmap32& bitmap, int32_t dx, int32_t dy) {
  const int64_t count = pixelCount(bitmap);
  const int64_t n = ShiftPixelsDistance(bitmap, dx, dy);
  if (n == 0) return;
  TColor32* p = bitmap.GetBits();
  const int64_t m = n < 0 ? -n : n;
  if (n > 0) {
    // The vacated words are cleared only after the move, which still reads them. The two ranges
    // can overlap, hence memmove.
    std::memmove(p + m, p, size_t(count - m) * sizeof(TColor32));
    std::fill_n(p, m, TColor32(0));
  } else {
    std::memmove(p, p + m, size_t(count - m) * sizeof(TColor32));
    std::fill_n(p + (count - m), m, TColor32(0));
  }
}

}  // namespace vistrel
