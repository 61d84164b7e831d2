/*
 * Owns a picture's memory and keeps its size, colour block and alpha plane in step. A new size
 * passes a limit check, then the buffer either reuses a block of equal size or frees it and asks
 * for another, and width and height are stored after that has worked. A block mapped elsewhere can
 * be taken over instead of allocated. Colour lives in the buffer and alpha in a separate vector
 * that counts when FHasAlpha is set, so code that changes the size must also drop or replace the
 * alpha.
 */
#include "platform/imaging/IEBitmap.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "platform/imaging/ImageError.h"
#include "platform/rtl/PixelMemory.h"

namespace vistrel::imaging {

void CheckImageSize(int64_t width, int64_t height) {
  // The sides are tested before the product, so the multiplication sees at most 65535 x 65535,
  // which fits in 64 bits. 16384 x 8192 is exactly 2^27 pixels and passes; 16384 x 8193 throws.
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels)
    throw EImageError("Picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")");
}

// The source is left null and zero-sized, so the two destructors do not free the same block.
TIEBitmap::TPixelBuffer::TPixelBuffer(TPixelBuffer&& other) noexcept
    : FData(std::exchange(other.FData, nullptr)),
      FSize(std::exchange(other.FSize, 0)),
      FMappedSize(std::exchange(other.FMappedSize, 0)) {}

TIEBitmap::TPixelBuffer& TIEBitmap::TPixelBuffer::operator=(TPixelBuffer&& other) noexcept {
  if (this != &other) {
    Release();
    FData = std::exchange(other.FData, nullptr);
    FSize = std::exchange(other.FSize, 0);
    FMappedSize = std::exchange(other.FMappedSize, 0);
  }
  return *this;
}

bool TIEBitmap::TPixelBuffer::Reset(size_t bytes, bool clear) {
  // Equal byte counts are enough to reuse the block, whatever the shape: 200 x 100 can follow 100
  // x 200.
  if (FData && bytes == FSize) {
    if (clear) std::memset(FData, 0, bytes);
    return true;
  }
  // The old block goes before the new one is requested, so the two are not held together; a failed
  // request therefore leaves the buffer empty.
  Release();
  if (bytes == 0) return true;
  rtl::TPixelBlock block = rtl::AllocatePixelBlock(bytes);
  if (!block.Data) return false;
  FData = static_cast<uint8_t*>(block.Data);
  FMappedSize = block.MappedSize;
  FSize = bytes;
  return true;
}

void TIEBitmap::TPixelBuffer::Adopt(rtl::TPixelBlock block, size_t bytes) {
  Release();
  FData = static_cast<uint8_t*>(block.Data);
  FMappedSize = block.MappedSize;
  FSize = bytes;
}

void TIEBitmap::TPixelBuffer::Release() {
  rtl::TPixelBlock block{FData, FMappedSize};
  rtl::FreePixelBlock(block);
  FData = nullptr;
  FSize = FMappedSize = 0;
}

TIEBitmap::TIEBitmap(int32_t width, int32_t height) { Allocate(width, height); }

TIEBitmap::TIEBitmap(const TIEBitmap& source) { Assign(source); }

TIEBitmap& TIEBitmap::operator=(const TIEBitmap& source) {
  Assign(source);
  return *this;
}

TIEBitmap::TIEBitmap(TIEBitmap&& source) noexcept
    : FWidth(std::exchange(source.FWidth, 0)),
      FHeight(std::exchange(source.FHeight, 0)),
      FDpiX(source.FDpiX),
      FDpiY(source.FDpiY),
      FHasAlpha(std::exchange(source.FHasAlpha, false)),
      FPixels(std::move(source.FPixels)),
      FAlpha(std::move(source.FAlpha)) {}

TIEBitmap& TIEBitmap::operator=(TIEBitmap&& source) noexcept {
  if (this != &source) {
    FWidth = std::exchange(source.FWidth, 0);
    FHeight = std::exchange(source.FHeight, 0);
    FDpiX = source.FDpiX;
    FDpiY = source.FDpiY;
    FHasAlpha = std::exchange(source.FHasAlpha, false);
    FPixels = std::move(source.FPixels);
    FAlpha = std::move(source.FAlpha);
    source.FAlpha.clear();
  }
  return *this;
}

void TIEBitmap::Allocate(int32_t width, int32_t height) { allocate(width, height, true); }

void TIEBitmap::AllocateForOverwrite(int32_t width, int32_t height) { allocate(width, height, false); }

void TIEBitmap::allocate(int32_t width, int32_t height, bool clear) {
  CheckImageSize(width, height);
  // One zero side zeroes both: 5 x 0 is stored as 0 x 0, and Reset(0) just releases the block.
  if (width == 0 || height == 0) width = height = 0;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  FAlpha.clear();
  FAlpha.shrink_to_fit();
  if (!FPixels.Reset(bytes, clear)) {
    // Reset has already freed the old pixels, so the old width and height must go as well.
    Clear();
    throw EImageError("Not enough memory for a picture of " + std::to_string(width) + " x " +
                      std::to_string(height));
  }
  FWidth = width;
  FHeight = height;
  FHasAlpha = false;
}

void TIEBitmap::AdoptPixels(int32_t width, int32_t height, rtl::TPixelBlock block) {
  // The block belongs to this method from the call on, so each path that throws has to free it
  // first.
  const auto refuse = [&block] { rtl::FreePixelBlock(block); };
  try {
    CheckImageSize(width, height);
  } catch (...) {
    refuse();
    throw;
  }
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  // A calloc block carries MappedSize 0 and is refused here too. The bitmap's former picture is
  // still intact at this point.
  if (bytes == 0 || !block.Data || block.MappedSize < bytes) {
    refuse();
    throw EImageError("Not enough memory for a picture of " + std::to_string(width) + " x " + std::to_string(height));
  }
  FAlpha.clear();
  FAlpha.shrink_to_fit();
  FPixels.Adopt(block, bytes);
  FWidth = width;
  FHeight = height;
  FHasAlpha = false;
}

void TIEBitmap::Clear() {
  FPixels.Release();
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
  // FHasAlpha is set after the assignment has succeeded, and a failed allocation reaches callers
  // as the same exception type as one for colour.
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
  // Without this test, Reset would find its own block of equal size and zero it before the copy.
  if (&source == this) return;
  if (!FPixels.Reset(source.FPixels.Size()))
    throw EImageError("Not enough memory for a picture of " + std::to_string(source.FWidth) + " x " +
                      std::to_string(source.FHeight));
  if (source.FPixels.Size()) std::memcpy(FPixels.Data(), source.FPixels.Data(), source.FPixels.Size());
  FAlpha = source.FAlpha;
  FWidth = source.FWidth;
  FHeight = source.FHeight;
  FHasAlpha = source.FHasAlpha;
  FDpiX = source.FDpiX;
  FDpiY = source.FDpiY;
}

uint32_t TIEBitmap::GetPixelRGB(int32_t x, int32_t y) const {
  const uint8_t* p = ScanLine(y) + static_cast<size_t>(x) * 3;
  // Bytes 10 20 30 (hex) in memory give 0x302010.
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

void TIEBitmap::SetPixelRGB(int32_t x, int32_t y, uint32_t rgb) {
  uint8_t* p = ScanLine(y) + static_cast<size_t>(x) * 3;
  p[0] = static_cast<uint8_t>(rgb);
  p[1] = static_cast<uint8_t>(rgb >> 8);
  p[2] = static_cast<uint8_t>(rgb >> 16);
}

}  // namespace vistrel::imaging
