/*
 * Reads and writes icon files. Loading walks the directory, keeps the entry with the largest area,
 * and hands its bytes to the PNG codec when they start with the PNG signature, otherwise to the
 * bitmap decoder here. That decoder unpacks colour first and then settles transparency, from the
 * alpha bytes if they hold anything and from the 1-bit mask if not. Saving builds the image in
 * memory first, because the directory entry written ahead of it needs its length.
 */
#include "platform/imaging/IcoCodec.h"

#include <cstring>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/PngCodec.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

constexpr const char* kTruncated = "Damaged ICO picture: the file is truncated";
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

[[noreturn]] void fail(const char* detail) {
  throw EImageError(std::string("Damaged ICO picture: ") + detail);
}

struct TIconEntry {
  uint32_t width, height, bitCount, size, offset;
};

// The device-independent bitmap of an icon entry: colour rows, then the 1-bit AND mask, both
// bottom-up; the header's height counts both.
void decodeDib(const uint8_t* data, size_t size, const TIconEntry& entry, TIEBitmap& bitmap) {
  TByteReader r(data, size, kTruncated);
  const uint32_t headerSize = r.U32LE();
  // Later code seeks to headerSize, so it must lie inside the data; below 40 the fields read next
  // would not all belong to the header.
  if (headerSize < 40 || headerSize > size) fail("bad bitmap header");
  const int32_t w = static_cast<int32_t>(r.U32LE());
  const int32_t doubled = static_cast<int32_t>(r.U32LE());
  r.Skip(2);  // planes
  const uint32_t bpp = r.U16LE();
  const uint32_t compression = r.U32LE();
  r.Skip(12);  // image size, resolution
  uint32_t colorsUsed = r.U32LE();
  // INT32_MIN has no positive counterpart, so it is refused before the negation below.
  if (w <= 0 || doubled == 0 || doubled == INT32_MIN) fail("bad bitmap size");
  const bool topDown = doubled < 0;
  // A stored height of 64 means 32 rows of colour and 32 of mask. A stored 1 or -1 halves to 0,
  // and the directory's height is used instead.
  int32_t h = (doubled < 0 ? -doubled : doubled) / 2;
  if (h == 0) h = static_cast<int32_t>(entry.height);
  CheckImageSize(w, h);
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    fail("unsupported colour depth");
  if (compression != 0 && !(compression == 3 && (bpp == 16 || bpp == 32)))
    fail("compressed icon bitmaps are not supported");

  // Seeking by the declared size passes over extra fields of longer headers.
  r.Seek(headerSize);
  if (compression == 3 && headerSize == 40) r.Skip(12);  // the three masks follow a short header
  // Zeroed, so a pixel whose index lies beyond the colours in the file comes out black.
  uint8_t palette[256][3] = {};
  if (bpp <= 8) {
    const uint32_t maxColors = 1u << bpp;
    // A count of 0 stands for the full palette, 16 entries at 4 bits; a larger count is capped so
    // the loop stays inside the array.
    if (colorsUsed == 0 || colorsUsed > maxColors) colorsUsed = maxColors;
    for (uint32_t i = 0; i < colorsUsed; ++i) {
      const uint8_t* p = r.Take(4);
      palette[i][0] = p[0];
      palette[i][1] = p[1];
      palette[i][2] = p[2];
    }
  }
  // Rows are padded to 4 bytes. With w = 17 at 4 bits, 68 bits take 12 bytes, and the mask row
  // takes 4.
  const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
  const size_t maskStride = (static_cast<size_t>(w) + 31) / 32 * 4;
  if (stride * h > r.Remaining()) fail("the file is truncated");
  const uint8_t* pixels = r.Take(stride * h);
  // 32-bit icons often leave the mask out; the alpha bytes say everything then.
  const uint8_t* mask = maskStride * h <= r.Remaining() ? r.Take(maskStride * h) : nullptr;
  if (!mask && bpp != 32) fail("the file is truncated");

  bitmap.Allocate(w, h);
  // Starts opaque; in the colour loop the 32-bit case alone writes alpha.
  bitmap.FillAlphaChannel(255);
  bool anyAlpha = false;
  for (int32_t y = 0; y < h; ++y) {
    const int32_t fileRow = topDown ? y : h - 1 - y;
    const uint8_t* src = pixels + stride * fileRow;
    uint8_t* dst = bitmap.ScanLine(y);
    uint8_t* a = bitmap.AlphaScanLine(y);
    for (int32_t x = 0; x < w; ++x, dst += 3) {
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const uint32_t bit = static_cast<uint32_t>(x) * bpp;
          // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 gives bit 12, so byte 1
          // is shifted by 0 and its low half is the index.
          const uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          std::memcpy(dst, palette[index], 3);
          break;
        }
        case 16: {
          const uint32_t v = src[x * 2] | src[x * 2 + 1] << 8;
          // Five bits are stretched to the full range: 31 becomes 255 and 16 becomes 131.
          dst[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
          dst[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
          dst[2] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
          break;
        }
        case 24:
          std::memcpy(dst, src + x * 3, 3);
          break;
        case 32:
          std::memcpy(dst, src + x * 4, 3);
          a[x] = src[x * 4 + 3];
          anyAlpha = anyAlpha || a[x] != 0;
          break;
      }
    }
  }
  if (bpp == 32 && anyAlpha) return;
  // No alpha bytes (or all zero): transparency comes from the AND mask.
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* a = bitmap.AlphaScanLine(y);
    const uint8_t* m = mask ? mask + maskStride * (topDown ? y : h - 1 - y) : nullptr;
    // A set mask bit means transparent, with bit 7 for the leftmost pixel. A 32-bit image with
    // neither alpha nor mask ends fully opaque.
    for (int32_t x = 0; x < w; ++x) a[x] = m && (m[x / 8] >> (7 - x % 8) & 1) ? 0 : 255;
  }
}

void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

class TIcoCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioICO; }

  bool Detect(const uint8_t* head, size_t size) const override {
    // The type field is 1 for icons and 2 for cursors.
    if (size < 6 || head[0] != 0 || head[1] != 0 || (head[2] != 1 && head[2] != 2) || head[3] != 0)
      return false;
    const uint32_t count = head[4] | head[5] << 8;
    if (count == 0) return false;
    // The first entry, when we have it, must be plausible too (a TGA header starts alike).
    if (size >= 22) {
      const uint32_t bytes = head[14] | head[15] << 8 | head[16] << 16 | uint32_t{head[17]} << 24;
      const uint32_t offset = head[18] | head[19] << 8 | head[20] << 16 | uint32_t{head[21]} << 24;
      // Image data cannot start inside the directory: with 3 entries the offset must be at least
      // 54. With fewer than 22 bytes at hand this test is skipped.
      if (bytes == 0 || offset < 6 + 16 * count) return false;
    }
    return true;
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    TByteReader r(data, size, kTruncated);
    r.Skip(4);
    const uint32_t count = r.U16LE();
    if (count == 0) fail("the file holds no image");
    TIconEntry best{};
    bool found = false;
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* e = r.Take(16);
      // A side is stored in one byte, where 0 stands for 256.
      TIconEntry entry{e[0] ? e[0] : 256u, e[1] ? e[1] : 256u, uint32_t{e[6]} | uint32_t{e[7]} << 8,
                       e[8] | e[9] << 8 | e[10] << 16 | uint32_t{e[11]} << 24,
                       e[12] | e[13] << 8 | e[14] << 16 | uint32_t{e[15]} << 24};
      const uint64_t area = uint64_t{entry.width} * entry.height,
                     bestArea = uint64_t{best.width} * best.height;
      // Depth breaks ties between equal areas, so 32 x 32 at 32 bits beats the same size at 8; on
      // a full tie the earlier entry stays.
      if (!found || area > bestArea || (area == bestArea && entry.bitCount > best.bitCount)) {
        best = entry;
        found = true;
      }
    }
    // Subtracting instead of adding offset and size keeps two large 32-bit values from wrapping
    // past the check.
    if (best.offset > size || best.size > size - best.offset) fail("the file is truncated");
    const uint8_t* payload = data + best.offset;
    if (best.size >= 8 && std::memcmp(payload, kPngSignature, 8) == 0) {
      TIOParams inner;
      PngCodec().Load(payload, best.size, bitmap, inner);
    } else {
      decodeDib(payload, best.size, best, bitmap);
    }
    // The default resolution of 0 is stored here, replacing whatever the inner PNG load set on the
    // bitmap; the inner parameters are dropped.
    SetLoadedPicture(params, bitmap, bitmap.GetWidth(), bitmap.GetHeight());
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams&) const override {
    const uint32_t w = static_cast<uint32_t>(bitmap.GetWidth()),
                   h = static_cast<uint32_t>(bitmap.GetHeight());
    std::vector<uint8_t> image;
    if (w <= 256 && h <= 256) {
      const size_t maskStride = (w + 31) / 32 * 4;
      put32(image, 40);
      put32(image, w);
      // Doubled because the header's height counts colour and mask rows together, as decodeDib
      // expects.
      put32(image, h * 2);
      put16(image, 1);
      put16(image, 32);
      put32(image, 0);
      // A 32 x 32 icon gives 4096 colour bytes plus 128 of mask, 4224 in all.
      put32(image, static_cast<uint32_t>(w * h * 4 + maskStride * h));
      put32(image, 0);
      put32(image, 0);
      put32(image, 0);
      put32(image, 0);
      const uint8_t* alpha = bitmap.AlphaChannel();
      for (uint32_t row = 0; row < h; ++row) {
        const int32_t y = static_cast<int32_t>(h - 1 - row);
        const uint8_t* src = bitmap.ScanLine(y);
        for (uint32_t x = 0; x < w; ++x, src += 3) {
          image.insert(image.end(), src, src + 3);
          image.push_back(alpha ? alpha[static_cast<size_t>(y) * w + x] : 255);
        }
      }
      for (uint32_t row = 0; row < h; ++row) {
        const int32_t y = static_cast<int32_t>(h - 1 - row);
        std::vector<uint8_t> m(maskStride, 0);
        // The mask has one bit per pixel, so alpha below 128 counts as transparent. Without an
        // alpha plane the bits stay 0, which is opaque.
        for (uint32_t x = 0; alpha && x < w; ++x)
          if (alpha[static_cast<size_t>(y) * w + x] < 128) m[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        image.insert(image.end(), m.begin(), m.end());
      }
    } else {
      rtl::TMemoryStream png;
      TIOParams p;
      p.PngCompression = 9;
      PngCodec().Save(png, bitmap, p);
      image.assign(png.Memory(), png.Memory() + png.GetSize());
    }
    std::vector<uint8_t> out;
    put16(out, 0);
    put16(out, 1);
    put16(out, 1);
    // 256 does not fit in a byte, so it and larger sides are written as 0.
    out.push_back(w >= 256 ? 0 : static_cast<uint8_t>(w));
    out.push_back(h >= 256 ? 0 : static_cast<uint8_t>(h));
    out.push_back(0);
    out.push_back(0);
    put16(out, 1);
    put16(out, 32);
    put32(out, static_cast<uint32_t>(image.size()));
    // The image follows the 6-byte header and the single 16-byte entry.
    put32(out, 22);
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    stream.WriteBuffer(image.data(), static_cast<int64_t>(image.size()));
  }
};

}  // namespace

const TImageCodec& IcoCodec() {
  static const TIcoCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
