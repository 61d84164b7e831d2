// Windows BMP files: uncompressed 24- and 32-bit written; 24/32-bit (plain or bit-field masks) and
// 1/4/8-bit palette files read, bottom-up and top-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vistrel::rtl {
class TStream;
}

namespace vistrel::imaging {

class TImageCodec;
// The BMP reader and writer below behind the picture codec interface.
const TImageCodec& BmpCodec();

// Limits of what we read or write: at most this many pixels a side and 2^31 bytes of pixels.
constexpr int32_t kBmpMaxSide = 65536;

struct BmpImage {
  int32_t width = 0;
  int32_t height = 0;
  // As stored in the file read (1, 4, 8, 24 or 32); writeBmp takes its own.
  int32_t bitsPerPixel = 32;
  // Top-down rows, 4 bytes a pixel in the order B, G, R, A; A is 255 for 24-bit and palette files.
  std::vector<uint8_t> bgra;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
};

// Reads one BMP file from the stream's position; the stream is left after the pixel data.
// Throws EImageError for a truncated, damaged, oversized or unsupported file; nothing is allocated
// before the stream is known to hold what the header promises.
BmpImage readBmp(rtl::TStream& stream);

// Writes a BITMAPFILEHEADER + BITMAPINFOHEADER file, bottom-up rows padded to 4 bytes, at the
// stream's position. bitsPerPixel is 24 (alpha dropped) or 32 (alpha kept). Throws EImageError
// when bitsPerPixel is neither or the image's size and pixel buffer disagree.
void writeBmp(rtl::TStream& stream, const BmpImage& image, int32_t bitsPerPixel);

// True when the first n bytes look like the start of a BMP file ("BM" and, when given, a known
// info-header size).
bool isBmp(const uint8_t* head, size_t n);

}  // namespace vistrel::imaging
