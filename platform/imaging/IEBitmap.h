// The image library's picture in memory: 24-bit colour plus an optional 8-bit alpha plane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rtl/PixelMemory.h"

namespace vistrel::imaging {

// Largest side and pixel count a picture may have. Decoders check a file's size against these
// before they allocate, so a hostile header cannot ask for gigabytes.
inline constexpr int32_t kMaxImageSide = 65535;
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 27;  // 134 megapixels, 402 MB of colour

// Colour rows run top-down, 3 bytes per pixel in the order blue, green, red (the Windows DIB
// order), packed without padding: row y starts at y * GetRowBytes(). The alpha plane, when there
// is one, is one byte per pixel (0 transparent, 255 opaque), rows top-down, GetWidth() bytes each.
// A new or empty bitmap has no alpha plane.
class TIEBitmap {
 public:
  TIEBitmap() = default;
  // Allocate(width, height).
  TIEBitmap(int32_t width, int32_t height);
  // Copies as Assign does.
  TIEBitmap(const TIEBitmap& source);
  TIEBitmap& operator=(const TIEBitmap& source);
  TIEBitmap(TIEBitmap&& source) noexcept;
  TIEBitmap& operator=(TIEBitmap&& source) noexcept;
  ~TIEBitmap() = default;

  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }
  size_t GetRowBytes() const { return static_cast<size_t>(FWidth) * 3; }

  // Makes the bitmap width x height pixels, colour black, the alpha plane dropped. The same
  // number of pixels as before reuses the memory. 0 x 0 (or any
  // side 0) gives an empty bitmap. A negative side, a side above kMaxImageSide or more than
  // kMaxImagePixels pixels raise EImageError; memory that cannot be had raises EImageError too.
  void Allocate(int32_t width, int32_t height);
  // Allocate for a writer that fills every colour byte itself: reused memory keeps whatever it
  // held (fresh memory is still black), sparing a clear the writer would overwrite at once.
  void AllocateForOverwrite(int32_t width, int32_t height);
  // Releases the pixels: 0 x 0, no alpha plane. Resolution is kept.
  void Clear();
  // Makes the bitmap width x height pixels whose colour rows are the mapped block's first bytes
  // (MappedSize at least width * height * 3), taken: it is unmapped with the bitmap's memory. The
  // alpha plane is dropped. Sizes are checked as Allocate checks them; on EImageError the block is
  // unmapped.
  void AdoptPixels(int32_t width, int32_t height, rtl::TPixelBlock block);

  // Colour row y (0 <= y < GetHeight()): GetRowBytes() bytes, B G R per pixel.
  uint8_t* ScanLine(int32_t y) { return FPixels.Data() + static_cast<size_t>(y) * GetRowBytes(); }
  const uint8_t* ScanLine(int32_t y) const { return FPixels.Data() + static_cast<size_t>(y) * GetRowBytes(); }
  // All colour rows, height * GetRowBytes() bytes.
  uint8_t* Pixels() { return FPixels.Data(); }
  const uint8_t* Pixels() const { return FPixels.Data(); }

  bool HasAlphaChannel() const { return FHasAlpha; }
  // The alpha plane (width * height bytes); one full of 255 is added first when there is none.
  uint8_t* AlphaChannel();
  // The alpha plane or nullptr when there is none.
  const uint8_t* AlphaChannel() const { return FHasAlpha ? FAlpha.data() : nullptr; }
  // Alpha row y; the plane is added (full of 255) when there is none.
  uint8_t* AlphaScanLine(int32_t y) { return AlphaChannel() + static_cast<size_t>(y) * FWidth; }
  const uint8_t* AlphaScanLine(int32_t y) const {
    return FHasAlpha ? FAlpha.data() + static_cast<size_t>(y) * FWidth : nullptr;
  }
  // Adds an alpha plane, or refills the existing one, with the value.
  void FillAlphaChannel(uint8_t value);
  void RemoveAlphaChannel();

  // Copies size, pixels, alpha plane and resolution.
  void Assign(const TIEBitmap& source);

  // Resolution in dots per inch as the file gave it; 0 when it gave none.
  int32_t GetDpiX() const { return FDpiX; }
  int32_t GetDpiY() const { return FDpiY; }
  void SetDpiX(int32_t value) { FDpiX = value; }
  void SetDpiY(int32_t value) { FDpiY = value; }

  // Pixel access for tests and small code: colour as 0x00RRGGBB.
  uint32_t GetPixelRGB(int32_t x, int32_t y) const;
  void SetPixelRGB(int32_t x, int32_t y, uint32_t rgb);

 private:
  void allocate(int32_t width, int32_t height, bool clear);

  // Zeroed memory for the colour rows. A large block is mapped on a huge-page boundary and
  // asked to use huge pages: its first touch, which the decoder makes row by row, then costs a
  // fraction of the page faults, and fresh mapped pages need no clearing.
  class TPixelBuffer {
   public:
    TPixelBuffer() = default;
    ~TPixelBuffer() { Release(); }
    TPixelBuffer(TPixelBuffer&& other) noexcept;
    TPixelBuffer& operator=(TPixelBuffer&& other) noexcept;
    TPixelBuffer(const TPixelBuffer&) = delete;
    TPixelBuffer& operator=(const TPixelBuffer&) = delete;
    // bytes of zeros (the old block reused when it has that size); false when memory is short.
    // With clear off a reused block keeps its bytes.
    bool Reset(size_t bytes, bool clear = true);
    void Adopt(rtl::TPixelBlock block, size_t bytes);
    void Release();
    uint8_t* Data() const { return FData; }
    size_t Size() const { return FSize; }

   private:
    uint8_t* FData = nullptr;
    size_t FSize = 0;
    size_t FMappedSize = 0;  // 0 for a block from calloc
  };

  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FDpiX = 0;
  int32_t FDpiY = 0;
  bool FHasAlpha = false;
  TPixelBuffer FPixels;
  std::vector<uint8_t> FAlpha;
};

// Raises EImageError "Picture too large (W x H)" when the size is outside the limits above or
// negative; used by the decoders before they allocate anything.
void CheckImageSize(int64_t width, int64_t height);

}  // namespace vistrel::imaging
