/*
 * Reads the six Netpbm kinds, P1 to P6, and writes P6. A small cursor over the file's bytes parses
 * the header, and for the text kinds the samples too; raw rows are taken directly from the file's
 * memory. Loading first proves that enough bytes remain for the promised size, then scales each
 * sample to 8 bits and stores it as B, G, R. The order matters, since the raw rows are read
 * without further bounds checks.
 */
#include "platform/imaging/PnmCodec.h"

#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

[[noreturn]] void fail(const char* detail) {
  throw EImageError(std::string("Damaged PNM picture: ") + detail);
}

inline bool isSpace(uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the header and text samples: blanks and comments (from '#' to the end of the line) are
// skipped between numbers.
class TPnmReader {
 public:
  TPnmReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}
  size_t GetPosition() const { return FPos; }
  size_t Remaining() const { return FSize - FPos; }
  const uint8_t* Here() const { return FData + FPos; }
  // Makes no check of its own: the caller must know that n bytes are left, or Remaining would
  // wrap.
  void Skip(size_t n) { FPos += n; }

  void SkipBlanks() {
    while (FPos < FSize) {
      // Stops at the line's end without consuming it; the next turn skips it as a blank.
      if (FData[FPos] == '#') {
        while (FPos < FSize && FData[FPos] != '\n' && FData[FPos] != '\r') ++FPos;
      } else if (isSpace(FData[FPos])) {
        ++FPos;
      } else {
        break;
      }
    }
  }

  // A decimal number; limit bounds it (larger raises the given message).
  uint32_t Number(uint32_t limit, const char* tooLarge) {
    SkipBlanks();
    if (FPos >= FSize) fail("the file is truncated");
    if (FData[FPos] < '0' || FData[FPos] > '9') fail("a number was expected");
    uint64_t v = 0;
    // Testing the limit after every digit keeps v small, so the 64-bit product cannot overflow
    // however long the number is. The first byte that is no digit stays unread, which the end of a
    // raw header depends on.
    while (FPos < FSize && FData[FPos] >= '0' && FData[FPos] <= '9') {
      v = v * 10 + (FData[FPos++] - '0');
      if (v > limit) throw EImageError(tooLarge);
    }
    return static_cast<uint32_t>(v);
  }

  // One digit of a plain PBM, where digits need no blanks between them.
  uint32_t Bit() {
    SkipBlanks();
    if (FPos >= FSize) fail("the file is truncated");
    const uint8_t c = FData[FPos++];
    if (c != '0' && c != '1') fail("a 0 or 1 was expected");
    return c - '0';
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};

class TPnmCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioPXM; }

  bool Detect(const uint8_t* head, size_t size) const override {
    return size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
           (isSpace(head[2]) || head[2] == '#');
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    if (size < 3 || data[0] != 'P' || data[1] < '1' || data[1] > '6') fail("bad header");
    // 1 to 3 are the text forms of bitmap, grey and colour; 4 to 6 are the same in raw form.
    const int kind = data[1] - '0';
    const bool bits = kind == 1 || kind == 4;
    const bool color = kind == 3 || kind == 6;
    const bool raw = kind >= 4;
    TPnmReader r(data, size);
    r.Skip(2);
    const int32_t w = static_cast<int32_t>(r.Number(kMaxImageSide + 1, "Picture too large"));
    const int32_t h = static_cast<int32_t>(r.Number(kMaxImageSide + 1, "Picture too large"));
    // A bitmap's header has no maximum value, so asking for one would swallow pixel data.
    const uint32_t maxValue = bits ? 1 : r.Number(65535, "Damaged PNM picture: bad maximum value");
    if (w == 0 || h == 0) fail("the image has no pixels");
    if (maxValue == 0) fail("bad maximum value");
    CheckImageSize(w, h);
    const uint32_t channels = color ? 3 : 1;
    const uint32_t sampleBytes = maxValue > 255 ? 2 : 1;
    if (raw) {
      // Exactly one blank ends the header of a raw file.
      if (r.Remaining() == 0 || !isSpace(*r.Here())) fail("the file is truncated");
      // Skipping more would be wrong: the first pixel byte may itself be 0x20 or 0x0A.
      r.Skip(1);
    }
    // Raw bitmap rows are padded to whole bytes, so 10 pixels take 2. Ten colour pixels with
    // 16-bit samples take 60.
    const size_t rowBytes =
        bits ? (static_cast<size_t>(w) + 7) / 8 : static_cast<size_t>(w) * channels * sampleBytes;
    const uint64_t samples = static_cast<uint64_t>(w) * h * channels;
    // Checked before allocating: raw data must be all there; text needs a byte per sample at least.
    if (raw ? static_cast<uint64_t>(rowBytes) * h > r.Remaining() : samples > r.Remaining())
      fail("the file is truncated");

    bitmap.Allocate(w, h);
    // Maps 0 to maxValue onto 0 to 255, rounded to nearest: with a maximum of 1000, 500 gives
    // (127500 + 500) / 1000 = 128. Text samples may exceed the maximum and are clamped first,
    // which also keeps the product within 32 bits.
    auto scale = [maxValue](uint32_t v) -> uint8_t {
      if (v > maxValue) v = maxValue;
      return static_cast<uint8_t>((v * 255u + maxValue / 2) / maxValue);
    };
    for (int32_t y = 0; y < h; ++y) {
      uint8_t* dst = bitmap.ScanLine(y);
      const uint8_t* row = nullptr;
      if (raw) {
        row = r.Here();
        r.Skip(rowBytes);
      }
      for (int32_t x = 0; x < w; ++x, dst += 3) {
        if (bits) {
          // The leftmost pixel is the highest bit: x = 10 is byte 1, shifted by 5. A set bit means
          // black.
          const uint32_t black = raw ? (row[x / 8] >> (7 - x % 8)) & 1 : r.Bit();
          dst[0] = dst[1] = dst[2] = black ? 0 : 255;
          continue;
        }
        uint8_t v[3];
        for (uint32_t c = 0; c < channels; ++c) {
          uint32_t s;
          if (!raw)
            s = r.Number(UINT32_MAX / 256, "Damaged PNM picture: bad sample");
          else if (sampleBytes == 2)
            s = uint32_t{row[(x * channels + c) * 2]} << 8 | row[(x * channels + c) * 2 + 1];
          else
            s = row[x * channels + c];
          v[c] = scale(s);
        }
        // Grey files fill only v[0]; the other two are copied before all three are stored.
        if (!color) v[1] = v[2] = v[0];
        dst[0] = v[2];
        dst[1] = v[1];
        dst[2] = v[0];
      }
    }
    SetLoadedPicture(params, bitmap, w, h);
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams&) const override {
    stream.WriteString("P6\n" + std::to_string(bitmap.GetWidth()) + " " + std::to_string(bitmap.GetHeight()) +
                       "\n255\n");
    // The whole buffer is written for each row, so its size must be exactly three bytes a pixel;
    // padding would shift the rows after it.
    std::vector<uint8_t> row(bitmap.GetRowBytes());
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
      RowToRGB(bitmap, y, row.data());
      stream.WriteBuffer(row.data(), static_cast<int64_t>(row.size()));
    }
  }
};

}  // namespace

const TImageCodec& PnmCodec() {
  static const TPnmCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
