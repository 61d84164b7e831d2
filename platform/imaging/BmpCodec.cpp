/*
 * Decodes a BMP file from a stream into top-down B, G, R, A rows, and encodes such rows as an
 * uncompressed file. Reading takes the headers, masks and palette in file order, then checks the
 * claimed size against the bytes left before the pixel buffer is allocated. Run-length data is
 * first expanded to one palette index a byte, while other depths are decoded one row at a time.
 * Offsets in the file count from the stream position on entry, so a bitmap may start in the middle
 * of a stream. Damaged or unsupported input ends in EImageError.
 */
#include "platform/imaging/BmpCodec.h"

#include <bit>
#include <cstring>

#include "platform/imaging/ImageError.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kBiAlphaBitfields = 6;
constexpr int64_t kMaxPixelBytes = int64_t{1} << 31;
constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;

// Assembled byte by byte, so neither the alignment of p nor the host's byte order matters.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
void put16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

[[noreturn]] void fail(const char* message) { throw EImageError(message); }

// Turns a short read into an exception, so callers may use the whole buffer afterwards.
void readExact(rtl::TStream& s, void* buffer, int64_t count) {
  if (s.Read(buffer, count) != count) fail("Bitmap image is truncated");
}

// Also bounds the header read in readBmp: the largest size fills its 124-byte buffer exactly, and
// the smallest, 12, keeps infoSize - 4 positive.
bool knownInfoHeaderSize(uint32_t size) {
  return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// One channel of a bit-field pixel, scaled to 8 bits.
struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;

  // For the mask 0x00FF0000 shift is 16 and bits is 8. A zero mask leaves both at 0 and marks the
  // channel as absent.
  explicit Channel(uint32_t m) : mask(m) {
    if (mask == 0) return;
    shift = std::countr_zero(mask);
    bits = std::popcount(mask);
  }
  // The caller chooses what a missing channel reads as: readBmp passes 0 for colours and 255 for
  // alpha, so pixels without an alpha mask come out opaque.
  uint8_t get(uint32_t pixel, uint8_t absent) const {
    if (mask == 0) return absent;
    const uint32_t v = (pixel & mask) >> shift;
    // Wide fields keep their top 8 bits: the 10-bit value 1023 becomes 255. Taking this branch
    // first also keeps the shift by bits below under 32.
    if (bits >= 8) return static_cast<uint8_t>(v >> (bits - 8));
    const uint32_t maxValue = (1u << bits) - 1;
    // Rescales with rounding so that the field's maximum maps to 255: in a 5-bit field 31 gives
    // 255, and 16 gives (4080 + 15) / 31 = 132.
    return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
  }
};

// The palette indices of an RLE8 or RLE4 bitmap, one byte a pixel, in the file's row order (the
// first row the bottom one). Pixels a delta or an early end skips keep index 0.
std::vector<uint8_t> unpackRle(const std::vector<uint8_t>& packed, int32_t width, int32_t height, bool nibbles) {
  std::vector<uint8_t> indices(static_cast<size_t>(width) * height, 0);
  size_t at = 0;
  int64_t x = 0, y = 0;
  const auto take = [&]() -> uint8_t {
    if (at >= packed.size()) fail("Bitmap image is truncated");
    return packed[at++];
  };
  // x advances even for a dropped pixel, so an overlong run stays on its row instead of wrapping
  // into the next one.
  const auto put = [&](uint8_t index) {
    // Pixels past the right edge are dropped, as Windows draws them.
    if (x < width && y < height) indices[static_cast<size_t>(y * width + x)] = index;
    ++x;
  };
  // Ends once the last row is finished or at the end-of-bitmap code, so a file lacking that code
  // still decodes if its rows are complete.
  while (y < height) {
    // The two declarators are evaluated left to right, so count is the first byte of the pair and
    // value the second.
    const uint8_t count = take(), value = take();
    if (count > 0) {
      // In 4-bit data the two halves of value alternate, high half first: count 5 with value 0x12
      // gives 1, 2, 1, 2, 1.
      for (int i = 0; i < count; ++i) put(nibbles ? static_cast<uint8_t>(i % 2 ? value & 15 : value >> 4) : value);
    } else if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      // A delta moves right by the first byte and on by the second in file rows. The loop
      // condition then checks y again before anything is stored.
      x += take();
      y += take();
    } else {
      // value literal pixels, padded to an even number of bytes.
      const size_t bytes = nibbles ? (value + 1u) / 2 : value;
      // Both bytes of the pair were just taken, so at is at most packed.size() and the subtraction
      // cannot wrap.
      if (bytes > packed.size() - at) fail("Bitmap image is truncated");
      for (int i = 0; i < value; ++i) {
        const uint8_t b = packed[at + (nibbles ? i / 2 : i)];
        put(nibbles ? static_cast<uint8_t>(i % 2 ? b & 15 : b >> 4) : b);
      }
      // Five 4-bit literals take 3 bytes plus 1 of padding. If the pad byte is missing at the very
      // end, at lands one past the data and the next take fails.
      at += bytes + (bytes & 1);
    }
  }
  return indices;
}

}  // namespace

BmpImage readBmp(rtl::TStream& stream) {
  const int64_t start = stream.GetPosition();
  const int64_t available = stream.GetSize() - start;

  uint8_t fileHeader[kFileHeaderSize];
  readExact(stream, fileHeader, kFileHeaderSize);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') fail("Bitmap image is not valid");
  const uint32_t offBits = le32(fileHeader + 10);

  uint8_t info[124] = {};
  readExact(stream, info, 4);
  const uint32_t infoSize = le32(info);
  if (!knownInfoHeaderSize(infoSize)) fail("Unsupported bitmap format");
  readExact(stream, info + 4, infoSize - 4);

  const bool core = infoSize == 12;
  int64_t width, height;
  uint32_t bpp, compression = kBiRgb, colorsUsed = 0;
  BmpImage image;
  if (core) {
    width = le16(info + 4);
    height = le16(info + 6);  // unsigned in this old header: always bottom-up
    bpp = le16(info + 10);
  } else {
    width = static_cast<int32_t>(le32(info + 4));
    height = static_cast<int32_t>(le32(info + 8));
    bpp = le16(info + 14);
    compression = le32(info + 16);
    image.xPelsPerMeter = static_cast<int32_t>(le32(info + 24));
    image.yPelsPerMeter = static_cast<int32_t>(le32(info + 28));
    colorsUsed = le32(info + 32);
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;  // 64-bit: INT32_MIN cannot overflow here
  if (width < 0) fail("Bitmap image is not valid");
  // The sides are tested first because the product could overflow even 64 bits with unchecked
  // values; within the limit it is at most 2^34.
  if (width > kBmpMaxSide || height > kBmpMaxSide || width * height * 4 > kMaxPixelBytes)
    fail("Bitmap image is too large");
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) fail("Unsupported bitmap format");

  // Bit-field masks: inside the larger headers, or right after a 40-byte one.
  uint32_t masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
  bool bitfields = false;
  int64_t maskBytes = 0;
  if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
    if (bpp != 32) fail("Unsupported bitmap format");
    bitfields = true;
    const int maskCount = compression == kBiAlphaBitfields ? 4 : 3;
    if (infoSize == 40) {
      uint8_t raw[16];
      readExact(stream, raw, 4 * maskCount);
      for (int i = 0; i < maskCount; ++i) masks[i] = le32(raw + 4 * i);
      // A 40-byte header does not count the masks in its own size, so they have to be added to
      // find the palette.
      maskBytes = 4 * maskCount;
    } else {
      for (int i = 0; i < 3; ++i) masks[i] = le32(info + 40 + 4 * i);
      // Only headers of 56 bytes or more reach the alpha mask at offset 52. With a shorter one the
      // mask is 0 and alpha reads as 255.
      masks[3] = infoSize >= 56 ? le32(info + 52) : 0;
    }
  } else if (compression == kBiRle8 || compression == kBiRle4) {
    if (bpp != (compression == kBiRle8 ? 8u : 4u)) fail("Bitmap image is not valid");
  } else if (compression != kBiRgb) {
    fail("Unsupported bitmap format");
  }
  const bool rle = compression == kBiRle8 || compression == kBiRle4;

  // Palette: a palette file has at most 2^bpp entries; other files may carry an unused one.
  const int entrySize = core ? 3 : 4;
  int64_t paletteCount = 0;
  if (bpp <= 8) {
    const uint32_t maxColors = 1u << bpp;
    // Keeps the count within 2^bpp, and so within the 256 entries of the palette array below.
    if (colorsUsed > maxColors) fail("Bitmap palette is not valid");
    // The 12-byte header has no colour count, and 0 in the others means a full table, so both
    // cases give 2^bpp entries.
    paletteCount = core || colorsUsed == 0 ? maxColors : colorsUsed;
  } else if (colorsUsed > 256) {
    fail("Bitmap palette is not valid");
  }
  const int64_t paletteSkip = bpp <= 8 ? 0 : int64_t{colorsUsed} * entrySize;
  const int64_t paletteStart = kFileHeaderSize + infoSize + maskBytes;
  // For an 8-bit file with a 40-byte header and a full palette this is 14 + 40 + 256 * 4 = 1078.
  const int64_t headersEnd = paletteStart + paletteCount * entrySize + paletteSkip;
  if (headersEnd > available) fail("Bitmap image is truncated");
  uint8_t palette[256][4] = {};
  for (int64_t i = 0; i < paletteCount; ++i) {
    uint8_t entry[4];
    readExact(stream, entry, entrySize);
    palette[i][0] = entry[0];
    palette[i][1] = entry[1];
    palette[i][2] = entry[2];
    // The entries are kept in the output's byte order, so a pixel is a plain 4-byte copy. The
    // stored fourth byte is ignored and palette pixels are opaque.
    palette[i][3] = 255;
  }

  // Pixel data: where the file header says, unless that points into the headers.
  const int64_t dataStart =
      offBits >= static_cast<uint32_t>(kFileHeaderSize) + infoSize ? int64_t{offBits} : headersEnd;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, giving a stride of 12, while
  // lastRowBytes is the unpadded 9.
  const int64_t stride = (width * bpp + 31) / 32 * 4;
  const int64_t lastRowBytes = (width * bpp + 7) / 8;
  // Must come before the size test below, which relies on available - dataStart not being
  // negative.
  if (dataStart > available) fail("Bitmap image is truncated");
  // A run gives at most 255 pixels from 2 bytes: a run-length file that claims far more pixels
  // than its bytes can give is refused before anything is allocated.
  if (rle ? width * height > (available - dataStart) * 256 + 65536
          : width > 0 && height > 0 && dataStart + stride * (height - 1) + lastRowBytes > available)
    fail("Bitmap image is truncated");

  image.width = static_cast<int32_t>(width);
  image.height = static_cast<int32_t>(height);
  image.bitsPerPixel = static_cast<int32_t>(bpp);
  // An image with no pixels is accepted: its header fields are returned with an empty buffer.
  if (width == 0 || height == 0) return image;
  image.bgra.resize(static_cast<size_t>(width * height * 4));

  if (rle) {
    // The length of the run-length data is not taken from the header, so the whole rest of the
    // stream is read and unpackRle finds the end itself.
    std::vector<uint8_t> packed(static_cast<size_t>(available - dataStart));
    stream.SetPosition(start + dataStart);
    readExact(stream, packed.data(), static_cast<int64_t>(packed.size()));
    const std::vector<uint8_t> indices =
        unpackRle(packed, static_cast<int32_t>(width), static_cast<int32_t>(height), bpp == 4);
    for (int64_t r = 0; r < height; ++r) {
      const int64_t y = topDown ? r : height - 1 - r;
      const uint8_t* in = indices.data() + r * width;
      uint8_t* out = image.bgra.data() + y * width * 4;
      for (int64_t x = 0; x < width; ++x, out += 4) {
        // An index beyond a shortened palette gives opaque black, as in the uncompressed branch
        // below.
        if (in[x] < paletteCount) {
          std::memcpy(out, palette[in[x]], 4);
        } else {
          out[0] = out[1] = out[2] = 0;
          out[3] = 255;
        }
      }
    }
    return image;
  }

  const Channel red(masks[0]), green(masks[1]), blue(masks[2]), alpha(masks[3]);
  std::vector<uint8_t> row(static_cast<size_t>(stride));
  stream.SetPosition(start + dataStart);
  for (int64_t r = 0; r < height; ++r) {
    // The last row may lack its padding: with a stride of 12 and 9 bytes left, 9 are read. The
    // size test above ensured that the pixels themselves are there.
    const int64_t want = r + 1 < height ? stride : std::min(stride, available - dataStart - stride * r);
    readExact(stream, row.data(), want);
    const int64_t y = topDown ? r : height - 1 - r;
    uint8_t* out = image.bgra.data() + y * width * 4;
    for (int64_t x = 0; x < width; ++x, out += 4) {
      if (bpp <= 8) {
        const int64_t bit = x * bpp;
        // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12, which is
        // byte 1 with shift 8 - 4 - 4 = 0, the low half.
        const unsigned shift = static_cast<unsigned>(8 - bpp - (bit & 7));
        const unsigned index = (row[static_cast<size_t>(bit >> 3)] >> shift) & ((1u << bpp) - 1);
        if (index < paletteCount) {
          std::memcpy(out, palette[index], 4);
        } else {  // an index past a short palette is black, as Windows shows it
          out[0] = out[1] = out[2] = 0;
          out[3] = 255;
        }
      } else if (bpp == 24) {
        const uint8_t* p = row.data() + x * 3;
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        out[3] = 255;
      } else if (!bitfields) {
        // Without masks the file already stores B, G, R and a fourth byte, which becomes alpha
        // unchanged.
        std::memcpy(out, row.data() + x * 4, 4);
      } else {
        const uint32_t v = le32(row.data() + x * 4);
        out[0] = blue.get(v, 0);
        out[1] = green.get(v, 0);
        out[2] = red.get(v, 0);
        out[3] = alpha.get(v, 255);
      }
    }
  }
  return image;
}

void writeBmp(rtl::TStream& stream, const BmpImage& image, int32_t bitsPerPixel) {
  if (bitsPerPixel != 24 && bitsPerPixel != 32) fail("Unsupported bitmap format");
  const int64_t width = image.width, height = image.height;
  if (width < 0 || height < 0 || width > kBmpMaxSide || height > kBmpMaxSide ||
      width * height * 4 > kMaxPixelBytes)
    fail("Bitmap image is too large");
  // The loops below index bgra by width and height alone, so a buffer of another size has to be
  // refused before anything is written.
  if (static_cast<int64_t>(image.bgra.size()) != width * height * 4) fail("Bitmap image is not valid");

  const int64_t stride = (width * bitsPerPixel + 31) / 32 * 4;
  const int64_t imageBytes = stride * height;
  const int64_t offBits = kFileHeaderSize + kInfoHeaderSize;
  uint8_t header[kFileHeaderSize + kInfoHeaderSize] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, static_cast<uint32_t>(offBits + imageBytes));
  put32(header + 10, static_cast<uint32_t>(offBits));
  uint8_t* info = header + kFileHeaderSize;
  put32(info, kInfoHeaderSize);
  put32(info + 4, static_cast<uint32_t>(width));
  // A positive height marks the rows as bottom-up, which is why the loop below starts at the last
  // one.
  put32(info + 8, static_cast<uint32_t>(height));
  put16(info + 12, 1);
  put16(info + 14, static_cast<uint32_t>(bitsPerPixel));
  put32(info + 16, kBiRgb);
  put32(info + 20, static_cast<uint32_t>(imageBytes));
  put32(info + 24, static_cast<uint32_t>(image.xPelsPerMeter));
  put32(info + 28, static_cast<uint32_t>(image.yPelsPerMeter));
  stream.WriteBuffer(header, sizeof header);

  // Zeroed once: the loop overwrites only the pixel bytes, so the padding is written as zeros in
  // each row.
  std::vector<uint8_t> row(static_cast<size_t>(stride), 0);
  for (int64_t y = height - 1; y >= 0; --y) {
    const uint8_t* in = image.bgra.data() + y * width * 4;
    if (bitsPerPixel == 32) {
      std::memcpy(row.data(), in, static_cast<size_t>(width * 4));
    } else {
      for (int64_t x = 0; x < width; ++x, in += 4) {
        row[static_cast<size_t>(x * 3)] = in[0];
        row[static_cast<size_t>(x * 3 + 1)] = in[1];
        row[static_cast<size_t>(x * 3 + 2)] = in[2];
      }
    }
    stream.WriteBuffer(row.data(), stride);
  }
}

bool isBmp(const uint8_t* head, size_t n) {
  if (head == nullptr || n < 2 || head[0] != 'B' || head[1] != 'M') return false;
  // The info-header size sits at bytes 14 to 17, so with fewer than 18 bytes the two letters alone
  // decide.
  return n < 18 || knownInfoHeaderSize(le32(head + 14));
}

}  // namespace vistrel::imaging
