// The one interface behind which every picture format sits, and the small helpers the codecs
// share: a bounds-checked reader over a file's bytes and the resolution to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageIO.h"

namespace vistrel::rtl {
class TStream;
}

namespace vistrel::imaging {

class TIEBitmap;

class TImageCodec {
 public:
  virtual ~TImageCodec() = default;
  virtual TIOFileType GetFileType() const = 0;
  // True when the first bytes look like this format. size may be anything from 0 up: a codec
  // looks only at the bytes it has and answers false when they are too few to tell.
  virtual bool Detect(const uint8_t* head, size_t size) const = 0;
  // Decodes a whole file held in memory (borrowed). Raises EImageError for a damaged file; the
  // bitmap's content is then unspecified (the caller clears it).
  virtual void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const = 0;
  virtual bool CanSave() const { return true; }
  virtual void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams& params) const = 0;
};

// Records a finished load: the picture's own size and its resolution (0 when the format has none)
// in both the parameters and the bitmap.
void SetLoadedPicture(TIOParams& params, TIEBitmap& bitmap, int32_t width, int32_t height,
                      int32_t dpiX = 0, int32_t dpiY = 0);

// Reads little- and big-endian fields from a borrowed block; reading past its end raises
// EImageError with the codec's message (e.g. "Truncated TGA picture").
class TByteReader {
 public:
  TByteReader(const uint8_t* data, size_t size, const char* truncatedMessage)
      : FData(data), FSize(size), FMessage(truncatedMessage) {}

  size_t GetPosition() const { return FPos; }
  size_t GetSize() const { return FSize; }
  size_t Remaining() const { return FSize - FPos; }
  void Seek(size_t pos) {
    if (pos > FSize) Fail();
    FPos = pos;
  }
  void Skip(size_t count) {
    if (count > Remaining()) Fail();
    FPos += count;
  }
  // count bytes from the current position, which moves past them.
  const uint8_t* Take(size_t count) {
    if (count > Remaining()) Fail();
    const uint8_t* p = FData + FPos;
    FPos += count;
    return p;
  }
  uint8_t U8() { return *Take(1); }
  uint16_t U16LE() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] | p[1] << 8);
  }
  uint32_t U32LE() {
    const uint8_t* p = Take(4);
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
  }
  uint16_t U16BE() {
    const uint8_t* p = Take(2);
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
  }
  uint32_t U32BE() {
    const uint8_t* p = Take(4);
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
  }
  [[noreturn]] void Fail() const { throw EImageError(FMessage); }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  const char* FMessage;
};

// The resolution to write: the parameter when above 0, else the bitmap's when above 0, else 0.
int32_t SaveDpiX(const TIEBitmap& bitmap, const TIOParams& params);
int32_t SaveDpiY(const TIEBitmap& bitmap, const TIOParams& params);

// Dots per inch from dots per metre and back, rounded; out-of-range values give 0.
int32_t DpiFromDotsPerMetre(double dotsPerMetre);
uint32_t DotsPerMetreFromDpi(int32_t dpi);

// Writes the bitmap's BGR rows plus alpha as straight RGBA rows (alpha 255 without a plane).
void RowToRGBA(const TIEBitmap& bitmap, int32_t y, uint8_t* rgba);
void RowToRGB(const TIEBitmap& bitmap, int32_t y, uint8_t* rgb);

}  // namespace vistrel::imaging
