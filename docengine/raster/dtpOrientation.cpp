/*
 * Turns and flips a bitmap by moving whole pixels, with the rows shared out through forRows. The
 * quarter turns swap width and height and read from a scratch copy of the old pixels, while the
 * flips swap pixels within the bitmap and the half turn is made of both flips.
 */
#include "docengine/raster/dtpOrientation.h"

#include <algorithm>

#include "docengine/raster/dtpPixelLoops.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using namespace pixel_loops;

void RotateBitmapLeft(TBitmap32& bitmap) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  // The copy must be made before SetSize, which changes the row length that the old pixels are
  // indexed by.
  TColor32* old = scratchWords(pixelCount(bitmap));
  std::copy_n(bitmap.GetBits(), pixelCount(bitmap), old);
  bitmap.SetSize(h, w);
  // Fetched after SetSize, because resizing may move the pixels. For w = 3, new row 0 reads old
  // column 2.
  TColor32* p = bitmap.GetBits();
  // New row ny holds old column w - 1 - ny, top to bottom.
  forRows(w, h, [&](int32_t r0, int32_t r1) {
    for (int32_t ny = r0; ny < r1; ++ny)
      for (int32_t nx = 0; nx < h; ++nx)
        p[std::ptrdiff_t(ny) * h + nx] = old[std::ptrdiff_t(nx) * w + (w - 1 - ny)];
  });
}

void RotateBitmapRight(TBitmap32& bitmap) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  TColor32* old = scratchWords(pixelCount(bitmap));
  std::copy_n(bitmap.GetBits(), pixelCount(bitmap), old);
  bitmap.SetSize(h, w);
  TColor32* p = bitmap.GetBits();
  // New row ny holds old column ny, bottom to top.
  forRows(w, h, [&](int32_t r0, int32_t r1) {
    for (int32_t ny = r0; ny < r1; ++ny)
      for (int32_t nx = 0; nx < h; ++nx)
        p[std::ptrdiff_t(ny) * h + nx] = old[std::ptrdiff_t(h - 1 - nx) * w + ny];
  });
}

void RotateBitmap180(TBitmap32& bitmap) {
  // Together the flips send (x, y) to (w - 1 - x, h - 1 - y); their order does not matter.
  FlipBitmapHorz(bitmap);
  FlipBitmapVert(bitmap);
}

void FlipBitmapHorz(TBitmap32& bitmap) {
  const int32_t w = bitmap.GetWidth();
  forRows(bitmap.GetHeight(), w, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y) std::reverse(bitmap.GetScanLine(y), bitmap.GetScanLine(y) + w);
  });
}

void FlipBitmapVert(TBitmap32& bitmap) {
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  // Only the upper half is visited, since a full pass would swap every pair back. With h = 5, rows
  // 0 and 1 trade with 4 and 3 and row 2 stays; no two workers touch the same pair.
  forRows(h / 2, w, [&](int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      std::swap_ranges(bitmap.GetScanLine(y), bitmap.GetScanLine(y) + w, bitmap.GetScanLine(h - 1 - y));
  });
}

}  // namespace vistrel
