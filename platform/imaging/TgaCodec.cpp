/*
 * Turns TGA bytes into a TIEBitmap and back through one shared codec object that holds no state.
 * Detect and Load judge the header by the same two helpers, parseHeader and saneHeader, so Load
 * refuses whatever header Detect would. Load then walks the bytes strictly in file order: header,
 * id field, palette, pixels. Each pixel is unpacked, placed according to the header's direction
 * bits and, where there is one, given its alpha. Save writes a single plain form, unpacked and top
 * row first, which Load can read again.
 */
#include "platform/imaging/TgaCodec.h"

#include <cstring>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

constexpr size_t kHeaderSize = 18;
constexpr const char* kTruncated = "Damaged TGA picture: the file is truncated";

[[noreturn]] void fail(const char* detail) {
  throw EImageError(std::string("Damaged TGA picture: ") + detail);
}

// The header's numbers widened to 32 bits, so later sums don't wrap at 8 or 16. Bytes 8 to 11 are
// not kept, as nothing here uses them.
struct TTgaHeader {
  uint32_t idLength, mapType, imageType, mapFirst, mapLength, mapDepth, width, height, depth, descriptor;
};

inline uint32_t le16(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8; }

// Reads up to h[17] without a check: callers must first make sure that kHeaderSize bytes are
// there.
TTgaHeader parseHeader(const uint8_t* h) {
  return TTgaHeader{h[0], h[1],         h[2],         le16(h + 3), le16(h + 5),
                    h[7], le16(h + 12), le16(h + 14), h[16],       h[17]};
}

// TGA has no signature; the header must at least be self-consistent.
bool saneHeader(const TTgaHeader& t) {
  // Kinds 1 to 3 pass, plain or with 8 added for run-length packing. Type 10 gives kind 2 and
  // equals 2 + 8, so it passes; type 18 also gives kind 2 but is neither 2 nor 10, so it is
  // refused.
  const uint32_t kind = t.imageType & 7;
  if (t.imageType != kind && t.imageType != kind + 8) return false;
  if (t.mapType > 1 || (t.descriptor & 0xC0) != 0 || t.width == 0 || t.height == 0) return false;
  if (t.mapType == 1 && t.mapDepth != 15 && t.mapDepth != 16 && t.mapDepth != 24 && t.mapDepth != 32)
    return false;
  switch (kind) {
    case 1:
      return t.mapType == 1 && (t.depth == 8 || t.depth == 16) && t.mapLength > 0;
    case 2:
      return t.depth == 15 || t.depth == 16 || t.depth == 24 || t.depth == 32;
    case 3:
      return t.depth == 8 || t.depth == 16;
    default:
      return false;
  }
}

// Spreads three 5-bit values over 0 to 255, lowest bits into the first byte: 31 becomes 255, 16
// becomes 131. Bit 15 is ignored here; Load reads it as alpha.
void color16(uint32_t v, uint8_t* bgr) {
  bgr[0] = static_cast<uint8_t>((v & 31) * 255 / 31);
  bgr[1] = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
  bgr[2] = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
}

class TTgaCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioTGA; }

  bool Detect(const uint8_t* head, size_t size) const override {
    return size >= kHeaderSize && saneHeader(parseHeader(head));
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    if (size < kHeaderSize) fail("the file is truncated");
    const TTgaHeader t = parseHeader(data);
    if (!saneHeader(t)) fail("bad header");
    const int32_t w = static_cast<int32_t>(t.width), h = static_cast<int32_t>(t.height);
    CheckImageSize(w, h);
    TByteReader r(data, size, kTruncated);
    r.Skip(kHeaderSize + t.idLength);

    std::vector<uint8_t> palette;  // BGRA per entry
    bool paletteAlpha = false;
    // The palette is read whenever the header announces one, even for a kind that doesn't use it,
    // because the pixels start only after it.
    if (t.mapType == 1) {
      // Rounds up to whole bytes, so a 15-bit entry takes 2.
      const uint32_t entryBytes = (t.mapDepth + 7) / 8;
      const uint8_t* map = r.Take(static_cast<size_t>(t.mapLength) * entryBytes);
      palette.resize(static_cast<size_t>(t.mapLength) * 4);
      for (uint32_t i = 0; i < t.mapLength; ++i) {
        const uint8_t* e = map + i * entryBytes;
        uint8_t* p = palette.data() + i * 4;
        p[3] = 255;
        if (entryBytes == 2) {
          color16(le16(e), p);
        } else {
          std::memcpy(p, e, 3);
          if (entryBytes == 4) {
            p[3] = e[3];
            paletteAlpha = true;
          }
        }
      }
    }
    const uint32_t kind = t.imageType & 7;
    const bool rle = t.imageType >= 8;
    const uint32_t bytesPerPixel = (t.depth + 7) / 8;
    const uint32_t alphaBits = t.descriptor & 0x0F;
    // Compared with the bytes left before the bitmap is allocated, so a tiny file can't claim a
    // huge picture. A packed picture of 1000 x 1000 needs at least 7813 bytes left to get past
    // this.
    const uint64_t pixels = static_cast<uint64_t>(w) * h;
    // A run packet holds at most 128 pixels in 1 + bytesPerPixel bytes.
    if (rle ? pixels > static_cast<uint64_t>(r.Remaining()) * 128 : pixels * bytesPerPixel > r.Remaining())
      fail("the file is truncated");

    const bool hasAlpha = (kind == 2 && (t.depth == 32 || (t.depth == 16 && alphaBits >= 1))) ||
                          (kind == 3 && t.depth == 16) || (kind == 1 && paletteAlpha);
    bitmap.Allocate(w, h);
    if (hasAlpha) bitmap.FillAlphaChannel(255);
    const bool topDown = (t.descriptor & 0x20) != 0;
    const bool rightToLeft = (t.descriptor & 0x10) != 0;

    // Packet state lives outside the pixel loop, and so carries over row ends: a packet may begin
    // in one row and finish in the next.
    uint32_t packetLeft = 0;
    bool packetRepeat = false;
    const uint8_t* pixel = nullptr;
    bool anyAlpha = false;
    for (uint64_t i = 0; i < pixels; ++i) {
      if (!rle) {
        pixel = r.Take(bytesPerPixel);
      } else {
        if (packetLeft == 0) {
          const uint8_t head = r.U8();
          // The low seven bits hold the count less one: 0x83 is one pixel repeated 4 times, 0x02
          // is 3 separate pixels. In a repeat, pixel stays on the same bytes until the packet is
          // used up.
          packetLeft = (head & 0x7F) + 1u;
          packetRepeat = (head & 0x80) != 0;
          pixel = r.Take(bytesPerPixel);
        } else if (!packetRepeat) {
          pixel = r.Take(bytesPerPixel);
        }
        --packetLeft;
      }
      // i counts pixels in file order; the direction bits turn that into a place in the bitmap. In
      // a 4 x 3 picture stored bottom-up, i = 5 is column 1 of the file's second row and lands in
      // y = 1, while i = 0 lands in y = 2.
      const int32_t fx = static_cast<int32_t>(i % static_cast<uint64_t>(w));
      const int32_t fy = static_cast<int32_t>(i / static_cast<uint64_t>(w));
      const int32_t x = rightToLeft ? w - 1 - fx : fx;
      const int32_t y = topDown ? fy : h - 1 - fy;
      uint8_t* dst = bitmap.ScanLine(y) + static_cast<size_t>(x) * 3;
      uint8_t a = 255;
      if (kind == 1) {
        const uint32_t index = (bytesPerPixel == 2 ? le16(pixel) : pixel[0]);
        // The first test keeps the subtraction from wrapping below zero. With mapFirst 16 and
        // mapLength 4, index 18 takes entry 2, while 15 and 20 fall outside and become opaque
        // black.
        if (index >= t.mapFirst && index - t.mapFirst < t.mapLength) {
          const uint8_t* p = palette.data() + (index - t.mapFirst) * 4;
          std::memcpy(dst, p, 3);
          a = p[3];
        } else {
          dst[0] = dst[1] = dst[2] = 0;
        }
      } else if (kind == 3) {
        dst[0] = dst[1] = dst[2] = pixel[0];
        if (bytesPerPixel == 2) a = pixel[1];
      } else if (bytesPerPixel == 2) {
        const uint32_t v = le16(pixel);
        color16(v, dst);
        a = v & 0x8000 ? 255 : 0;
      } else {
        std::memcpy(dst, pixel, 3);
        if (bytesPerPixel == 4) a = pixel[3];
      }
      if (hasAlpha) {
        bitmap.AlphaScanLine(y)[x] = a;
        anyAlpha = anyAlpha || a != 0;
      }
    }
    // Many writers leave the alpha bytes zero without meaning transparency.
    if (hasAlpha && !anyAlpha) bitmap.RemoveAlphaChannel();
    SetLoadedPicture(params, bitmap, w, h);
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams&) const override {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    // The header has two bytes for each side, so a larger value would lose its upper bits.
    if (w > 65535 || h > 65535) throw EImageError("Cannot write the TGA picture: it is too large");
    const bool alpha = bitmap.HasAlphaChannel();
    uint8_t header[kHeaderSize] = {};
    header[2] = 2;
    header[12] = static_cast<uint8_t>(w);
    header[13] = static_cast<uint8_t>(w >> 8);
    header[14] = static_cast<uint8_t>(h);
    header[15] = static_cast<uint8_t>(h >> 8);
    header[16] = alpha ? 32 : 24;
    // The low four bits give the number of alpha bits, and 0x20 matches the loop below, which
    // writes row 0 first. Without it Load would show the picture upside down.
    header[17] = static_cast<uint8_t>((alpha ? 8 : 0) | 0x20);  // rows top-down
    stream.WriteBuffer(header, kHeaderSize);
    std::vector<uint8_t> row(static_cast<size_t>(w) * (alpha ? 4 : 3));
    for (int32_t y = 0; y < h; ++y) {
      if (alpha) {
        const uint8_t* src = bitmap.ScanLine(y);
        const uint8_t* a = bitmap.AlphaScanLine(y);
        for (int32_t x = 0; x < w; ++x) {
          std::memcpy(&row[x * 4], src + x * 3, 3);
          row[x * 4 + 3] = a[x];
        }
        stream.WriteBuffer(row.data(), static_cast<int64_t>(row.size()));
      } else {
        stream.WriteBuffer(bitmap.ScanLine(y), static_cast<int64_t>(bitmap.GetRowBytes()));
      }
    }
    // The version 2 footer lets readers tell the file apart from random data.
    static const char kFooter[26] = {0,   0,   0,   0,   0,   0,   0,   0,   'T', 'R', 'U', 'E', 'V',
                                     'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
    // Has to be written last, as readers look for it in the file's final 26 bytes. Load doesn't
    // need it.
    stream.WriteBuffer(kFooter, sizeof kFooter);
  }
};

}  // namespace

const TImageCodec& TgaCodec() {
  static const TTgaCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
