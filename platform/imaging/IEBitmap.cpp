#include "platform/imaging/IEBitmap.h"

#include <new>
#include <string>

#include "platform/imaging/ImageError.h"

namespace vistrel::imaging {

void CheckImageSize(int64_t width, int64_t height) {
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels)
    throw EImageError("Picture too large (" + std::to_string(width) + " x " +
                      std::to_string(height) + ")");
}

TIEBitmap::TIEBitmap(int32_t width, int32_t height) { Allocate(width, height); }

void TIEBitmap::Allocate(int32_t width, int32_t height) {
  CheckImageSize(width, height);
  if (width == 0 || height == 0) width = height = 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  try {
    FPixels.assign(bytes, 0);
    FAlpha.clear();
    FAlpha.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    Clear();
    throw EImageError("Not enough memory for a picture of " + std::to_string(width) + " x " +
                      std::to_string(height));
  }
  FWidth = width;
  FHeight = height;
  FHasAlpha = false;
}

void TIEBitmap::Clear() {
  FPixels.clear();
  FPixels.shrink_to_fit();
  FAlpha.clear();
  FAlpha.shrink_to_fit();
  FWidth = FHeight = 0;
  FHasAlpha = false;
}

uint8_t* TIEBitmap::AlphaChannel() {
  if (!FHasAlpha) FillAlphaChannel(255);
  return FAlpha.data();
}

void TIEBitmap::FillAlphaChannel(uint8_t value) {
  try {
    FAlpha.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight), value);
  } catch (const std::bad_alloc&) {
    throw EImageError("Not enough memory for a picture of " + std::to_string(FWidth) + " x " +
                      std::to_string(FHeight));
  }
  FHasAlpha = true;
}

void TIEBitmap::RemoveAlphaChannel() {
  FAlpha.clear();
  FAlpha.shrink_to_fit();
  FHasAlpha = false;
}

void TIEBitmap::Assign(const TIEBitmap& source) {
  if (&source == this) return;
  FPixels = source.FPixels;
  FAlpha = source.FAlpha;
  FWidth = source.FWidth;
  FHeight = source.FHeight;
  FHasAlpha = source.FHasAlpha;
  FDpiX = source.FDpiX;
  FDpiY = source.FDpiY;
}

uint32_t TIEBitmap::GetPixelRGB(int32_t x, int32_t y) const {
  const uint8_t* p = ScanLine(y) + static_cast<size_t>(x) * 3;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

void TIEBitmap::SetPixelRGB(int32_t x, int32_t y, uint32_t rgb) {
  uint8_t* p = ScanLine(y) + static_cast<size_t>(x) * 3;
  p[0] = static_cast<uint8_t>(rgb);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb >> 16);
}

}  // namespace vistrel::imaging
