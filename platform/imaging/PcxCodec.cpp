/*
 * Reads PCX pictures into a bitmap, writes them as 24-bit run-length planes, and reads the first
 * page of a DCX file by handing its bytes to the PCX reader. Loading checks the header fields
 * against each other and against the length of the data before the bitmap is allocated, then
 * unpacks one line of planes at a time and turns it into B, G, R pixels. Saving builds the whole
 * file in memory and passes it to the stream in one call. The codecs hold no state, so one
 * constant instance of each serves all callers.
 */
#include "platform/imaging/PcxCodec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

constexpr size_t kHeaderSize = 128;

[[noreturn]] void fail(const char* detail) {
  throw EImageError(std::string("Damaged PCX picture: ") + detail);
}

class TPcxCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioPCX; }

  bool Detect(const uint8_t* head, size_t size) const override {
    if (size < 4 || head[0] != 0x0A) return false;
    const uint8_t version = head[1], encoding = head[2], bpp = head[3];
    return (version == 0 || (version >= 2 && version <= 5)) && encoding <= 1 &&
           (bpp == 1 || bpp == 2 || bpp == 4 || bpp == 8);
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    if (size < kHeaderSize) fail("the file is truncated");
    TByteReader r(data, size, "Damaged PCX picture: the file is truncated");
    r.Skip(2);
    const bool rle = r.U8() == 1;
    const uint32_t bpp = r.U8();
    const uint32_t xmin = r.U16LE(), ymin = r.U16LE(), xmax = r.U16LE(), ymax = r.U16LE();
    const int32_t dpiX = r.U16LE(), dpiY = r.U16LE();
    const uint8_t* headerPalette = r.Take(48);
    r.Skip(1);
    const uint32_t planes = r.U8();
    const uint32_t bytesPerLine = r.U16LE();
    if (xmax < xmin || ymax < ymin) fail("bad picture size");
    // The corners are inclusive: 0 to 639 is 640 pixels. The order check above keeps the unsigned
    // subtraction from wrapping.
    const int32_t w = static_cast<int32_t>(xmax - xmin + 1), h = static_cast<int32_t>(ymax - ymin + 1);
    CheckImageSize(w, h);
    const bool supported = (bpp == 1 && planes >= 1 && planes <= 4) || (bpp == 2 && planes == 1) ||
                           (bpp == 4 && planes == 1) ||
                           (bpp == 8 && (planes == 1 || planes == 3 || planes == 4));
    if (!supported) fail("unsupported colour layout");
    // A line may be padded but not shorter than its pixels: 10 pixels of 1 bit need 2 bytes, so 1
    // is refused. The pixel loops index by x without another check and rely on this.
    if (bytesPerLine == 0 || static_cast<uint64_t>(bytesPerLine) * 8 < static_cast<uint64_t>(w) * bpp)
      fail("bad line length");

    // 256-colour pictures keep their palette in the last 769 bytes, after a 0x0C marker.
    size_t dataEnd = size;
    uint8_t palette[256][3] = {};
    if (bpp == 8 && planes == 1) {
      if (size >= kHeaderSize + 769 && data[size - 769] == 0x0C) {
        std::memcpy(palette, data + size - 768, 768);
        dataEnd = size - 769;
      } else {
        // Without the marker the index itself serves as the grey level, and the pixel data may run
        // to the end of the file.
        for (int i = 0; i < 256; ++i) palette[i][0] = palette[i][1] = palette[i][2] = static_cast<uint8_t>(i);
      }
    } else if (bpp == 1 && planes == 1) {
      // The header's palette is ignored for two colours: index 0 stays black from the zeroed array
      // and 1 is white.
      palette[1][0] = palette[1][1] = palette[1][2] = 255;
    } else {
      // Sixteen entries are enough for the other indexed layouts, whose bits times planes come to
      // at most 4.
      std::memcpy(palette, headerPalette, 48);
    }

    const size_t lineBytes = static_cast<size_t>(bytesPerLine) * planes;
    const size_t rawBytes = lineBytes * h;
    const size_t available = dataEnd - kHeaderSize;
    // A run packs at most 63 bytes into 2: a header that promises more than that is refused now.
    if (rle ? rawBytes > available * 32 + 64 : rawBytes > available) fail("the file is truncated");

    bitmap.Allocate(w, h);
    if (bpp == 8 && planes == 4) bitmap.FillAlphaChannel(255);
    std::vector<uint8_t> line(lineBytes);
    const uint8_t* src = data + kHeaderSize;
    const uint8_t* end = data + dataEnd;
    // The run lives outside both loops because it may cross a plane or a line: a run of 10 met
    // with 4 bytes left in the line gives its other 6 to the next one.
    uint32_t runLeft = 0;
    uint8_t runValue = 0;
    for (int32_t y = 0; y < h; ++y) {
      for (size_t i = 0; i < lineBytes; ++i) {
        if (runLeft == 0) {
          if (src == end) fail("the file is truncated");
          const uint8_t b = *src++;
          // Two set top bits mark a run and the low six give its length: 0xC5 0x20 is five bytes
          // of 0x20. Without run-length coding such a byte is plain data.
          if (rle && (b & 0xC0) == 0xC0) {
            if (src == end) fail("the file is truncated");
            runLeft = b & 0x3F;
            runValue = *src++;
            if (runLeft == 0) {  // an empty run carries nothing
              // Cancels the loop's ++i so that this position is still filled. At i = 0 the
              // unsigned index wraps round and the increment brings it back to 0.
              --i;
              continue;
            }
          } else {
            runLeft = 1;
            runValue = b;
          }
        }
        line[i] = runValue;
        --runLeft;
      }
      uint8_t* dst = bitmap.ScanLine(y);
      if (bpp == 8 && planes >= 3) {
        uint8_t* a = planes == 4 ? bitmap.AlphaScanLine(y) : nullptr;
        for (int32_t x = 0; x < w; ++x, dst += 3) {
          dst[2] = line[x];
          // Planes lie bytesPerLine apart, not w, since each may end in padding. They come as R,
          // G, B while the bitmap takes B, G, R.
          dst[1] = line[bytesPerLine + x];
          dst[0] = line[2 * bytesPerLine + x];
          if (a) a[x] = line[3 * bytesPerLine + x];
        }
      } else {
        for (int32_t x = 0; x < w; ++x, dst += 3) {
          uint32_t index = 0;
          for (uint32_t p = 0; p < planes; ++p) {
            const uint8_t* plane = line.data() + static_cast<size_t>(p) * bytesPerLine;
            const uint32_t bit = static_cast<uint32_t>(x) * bpp;
            // Pixels are packed from the high bits down: at 4 bits, x = 3 starts at bit 12, which
            // is byte 1 with shift 0. Each plane then adds its bits above those of the plane
            // before, so four 1-bit planes make an index from 0 to 15.
            const uint32_t v = (plane[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
            index |= v << (p * bpp);
          }
          dst[0] = palette[index][2];
          dst[1] = palette[index][1];
          dst[2] = palette[index][0];
        }
      }
    }
    SetLoadedPicture(params, bitmap, w, h, dpiX, dpiY);
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams& params) const override {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    // Plane lines are rounded up to an even length: 5 pixels take 6 bytes.
    const uint32_t bytesPerLine = static_cast<uint32_t>(w + (w & 1));
    uint8_t header[kHeaderSize] = {};
    auto put16 = [&header](size_t at, uint32_t v) {
      header[at] = static_cast<uint8_t>(v);
      header[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    header[0] = 0x0A;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    put16(8, static_cast<uint32_t>(w - 1));
    put16(10, static_cast<uint32_t>(h - 1));
    // The field has 16 bits; a larger value would lose its high bits, so it is capped.
    put16(12, static_cast<uint32_t>(std::min(SaveDpiX(bitmap, params), 65535)));
    put16(14, static_cast<uint32_t>(std::min(SaveDpiY(bitmap, params), 65535)));
    header[65] = 3;
    put16(66, bytesPerLine);
    put16(68, 1);
    std::vector<uint8_t> out(header, header + kHeaderSize);
    std::vector<uint8_t> plane(bytesPerLine);
    for (int32_t y = 0; y < h; ++y) {
      const uint8_t* src = bitmap.ScanLine(y);
      for (int p = 0; p < 3; ++p) {
        for (int32_t x = 0; x < w; ++x) plane[x] = src[x * 3 + (2 - p)];
        if (w & 1) plane[w] = 0;
        // Runs stay inside one plane line, as readers expect.
        for (uint32_t i = 0; i < bytesPerLine;) {
          uint32_t run = 1;
          while (i + run < bytesPerLine && run < 63 && plane[i + run] == plane[i]) ++run;
          // A single byte of 0xC0 or more needs a count too, or it would be read back as one: 0xC5
          // becomes 0xC1 0xC5. A hundred equal bytes become a run of 63 and one of 37.
          if (run > 1 || (plane[i] & 0xC0) == 0xC0) out.push_back(static_cast<uint8_t>(0xC0 | run));
          out.push_back(plane[i]);
          i += run;
        }
      }
    }
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  }
};

constexpr uint32_t kDcxMagic = 0x3ADE68B1;
// What the format's table holds at most; the table ends at the first 0.
constexpr size_t kDcxMaxPages = 1023;

// Widening each byte before the shift keeps the top one out of signed arithmetic, and the result
// does not depend on the machine's byte order.
uint32_t le32(const uint8_t* p) { return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

// A fax's pages of PCX behind one table of offsets. The picture is the first page.
class TDcxCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioDCX; }

  bool Detect(const uint8_t* head, size_t size) const override { return size >= 4 && le32(head) == kDcxMagic; }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    if (size < 8 || le32(data) != kDcxMagic) throw EImageError("Damaged DCX picture: the file is truncated");
    std::vector<uint32_t> offsets;
    for (size_t at = 4;; at += 4) {
      if (at + 4 > size) throw EImageError("Damaged DCX picture: the file is truncated");
      const uint32_t offset = le32(data + at);
      if (offset == 0) break;
      // Tested before adding, so 1023 offsets followed by the closing 0 still pass.
      if (offsets.size() == kDcxMaxPages) throw EImageError("Damaged DCX picture: more than 1023 pages");
      offsets.push_back(offset);
    }
    if (offsets.empty()) throw EImageError("Damaged DCX picture: the file holds no page");
    const uint32_t first = offsets[0];
    // A page ends where the next begins, or at the end of the file.
    uint32_t end = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    // Offsets need not be in order, so the nearest one above the first page is sought: with 4100,
    // 90000 and 50000 the page ends at 50000.
    for (const uint32_t o : offsets)
      if (o > first) end = std::min(end, o);
    // The page must start behind the magic, the offsets and their closing 0: with two pages, at 16
    // or later. This also rules out a start beyond the file before the length is taken by
    // subtraction.
    if (first < 4 + 4 * (offsets.size() + 1) || first >= size)
      throw EImageError("Damaged DCX picture: a page lies outside the file");
    PcxCodec().Load(data + first, end - first, bitmap, params);
  }

  bool CanSave() const override { return false; }
  void Save(rtl::TStream&, const TIEBitmap&, const TIOParams&) const override {
    throw EImageError("Cannot save DCX pictures");
  }
};

}  // namespace

const TImageCodec& PcxCodec() {
  static const TPcxCodec codec;
  return codec;
}

const TImageCodec& DcxCodec() {
  static const TDcxCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
