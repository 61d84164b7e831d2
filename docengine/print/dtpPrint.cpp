/*
 * Puts rendered bitmaps on a printer page or into a canvas's bitmap, and orients them for turned,
 * mirrored or flipped prints. TransformPrintBitmap changes the pixels and PlacePrintRect the
 * destination by one rule, the turn first and the reflections after it, so both must get the same
 * rotation, mirrored and flipped values.
 */
#include "docengine/print/dtpPrint.h"

#include <algorithm>
#include <utility>

#include "docengine/raster/dtpOrientation.h"
#include "docengine/raster/dtpStretch.h"
#include "platform/gr32/GR32.h"
#include "platform/print/Printers.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {

void TdtpPrinterSurface::StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) {
  FPrinter.StretchDraw(dest, bitmap);
}

void TdtpCanvasSurface::StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) {
  gr32::TBitmap32* target = FCanvas.GetBitmap();
  if (!target || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return;
  if (dest.Right <= dest.Left || dest.Bottom <= dest.Top) return;
  // dmOpaque replaces the target's pixels instead of blending them by the source's alpha.
  StretchBitmap32(*target, dest, FCanvas.GetClipRect(), bitmap, bitmap.GetBoundsRect(), target->GetResampler(),
                  gr32::dmOpaque, nullptr);
}

void TransformPrintBitmap(gr32::TBitmap32& bitmap, int32_t rotation, bool mirrored, bool flipped) {
  if (bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return;
  switch (rotation) {
    case 1: RotateBitmapLeft(bitmap); break;
    case 2: RotateBitmap180(bitmap); break;
    case 3: RotateBitmapRight(bitmap); break;
    default: break;
  }
  if (mirrored) FlipBitmapHorz(bitmap);
  if (flipped) FlipBitmapVert(bitmap);
}

gr32::TRect PlacePrintRect(const gr32::TRect& r, const gr32::TRect& d0, int32_t rotation, bool mirrored,
                           bool flipped) {
  gr32::TRect d = d0;
  const bool quarter = rotation == 1 || rotation == 3;
  // The reflections follow the turn but are applied here to the unturned page; a quarter turn
  // exchanges the axes, so mirroring left to right reflects y here.
  const bool reflectX = quarter ? flipped : mirrored;
  const bool reflectY = quarter ? mirrored : flipped;
  if (reflectX) {
    d.Left = r.Left + r.Right - d0.Right;
    d.Right = r.Left + r.Right - d0.Left;
  }
  if (reflectY) {
    d.Top = r.Top + r.Bottom - d0.Bottom;
    d.Bottom = r.Top + r.Bottom - d0.Top;
  }
  const int32_t w = d.Right - d.Left, h = d.Bottom - d.Top;
  int32_t x = d.Left, y = d.Top;
  switch (rotation) {
    case 1:
      // With r {0, 0, 200, 100} and d {10, 20, 60, 40}, w is 50 and h 20: x = 20, y = 200 - 10 -
      // 50 = 140, giving {20, 140, 40, 190}.
      x = r.Left + d.Top - r.Top;
      y = r.Top + r.Right - d.Left - w;
      return {x, y, x + h, y + w};
    case 2:
      x = r.Left + r.Right - d.Left - w;
      y = r.Top + r.Bottom - d.Top - h;
      return {x, y, x + w, y + h};
    case 3:
      x = r.Left + r.Bottom - d.Top - h;
      y = r.Top + d.Left - r.Left;
      return {x, y, x + h, y + w};
    default: return {x, y, x + w, y + h};
  }
}

}  // namespace vistrel
