/*
 * Settles which resolution a codec writes, converts it between units, and turns the bitmap's
 * blue-green-red rows into the red-first order that codecs exchange with their libraries.
 */
#include "platform/imaging/ImageCodec.h"

#include <cmath>

#include "platform/imaging/IEBitmap.h"

namespace vistrel::imaging {

int32_t SaveDpiX(const TIEBitmap& bitmap, const TIOParams& params) {
  if (params.DpiX > 0) return params.DpiX;
  return bitmap.GetDpiX() > 0 ? bitmap.GetDpiX() : 0;
}

int32_t SaveDpiY(const TIEBitmap& bitmap, const TIOParams& params) {
  if (params.DpiY > 0) return params.DpiY;
  return bitmap.GetDpiY() > 0 ? bitmap.GetDpiY() : 0;
}

int32_t DpiFromDotsPerMetre(double dotsPerMetre) {
  const double dpi = std::nearbyint(dotsPerMetre * 0.0254);
  // The range is tested before the cast, since converting an oversized double to an integer is
  // undefined; NaN fails both comparisons and gives 0. 2835 dots per metre is 72.009, so 72.
  return dpi >= 1 && dpi <= 1e6 ? static_cast<int32_t>(dpi) : 0;
}

uint32_t DotsPerMetreFromDpi(int32_t dpi) {
  if (dpi <= 0) return 0;
  // 72 dpi is 2834.6 and rounds to 2835, which converts back to 72.
  return static_cast<uint32_t>(std::nearbyint(dpi / 0.0254));
}

void RowToRGBA(const TIEBitmap& bitmap, int32_t y, uint8_t* rgba) {
  const uint8_t* src = bitmap.ScanLine(y);
  // The bitmap is const, so this overload returns null for a missing plane instead of adding one.
  const uint8_t* alpha = bitmap.AlphaScanLine(y);
  const int32_t w = bitmap.GetWidth();
  for (int32_t x = 0; x < w; ++x, src += 3, rgba += 4) {
    rgba[0] = src[2];
    rgba[1] = src[1];
    rgba[2] = src[0];
    rgba[3] = alpha ? alpha[x] : 255;
  }
}

void RowToRGB(const TIEBitmap& bitmap, int32_t y, uint8_t* rgb) {
  const uint8_t* src = bitmap.ScanLine(y);
  const int32_t w = bitmap.GetWidth();
  for (int32_t x = 0; x < w; ++x, src += 3, rgb += 3) {
    rgb[0] = src[2];
    rgb[1] = src[1];
    rgb[2] = src[0];
  }
}

void SetLoadedPicture(TIOParams& params, TIEBitmap& bitmap, int32_t width, int32_t height,
                      int32_t dpiX, int32_t dpiY) {
  params.OriginalWidth = width;
  params.OriginalHeight = height;
  params.DpiX = dpiX;
  params.DpiY = dpiY;
  bitmap.SetDpiX(dpiX);
  bitmap.SetDpiY(dpiY);
}

}  // namespace vistrel::imaging
