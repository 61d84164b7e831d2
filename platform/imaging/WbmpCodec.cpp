#include "platform/imaging/WbmpCodec.h"

#include "platform/imaging/IEBitmap.h"

namespace vistrel::imaging {
namespace {

constexpr const char* kTruncated = "Damaged WBMP picture: the file is truncated";

// A multi-byte integer: 7 bits a byte, high bits first, the top bit set on all but the last.
// Five bytes hold every size we could read; more is no picture.
bool readNumber(const uint8_t* data, size_t size, size_t& at, uint32_t& value) {
  value = 0;
  for (int i = 0; i < 5; ++i) {
    if (at >= size) return false;
    const uint8_t b = data[at++];
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

struct THeader {
  uint32_t Width = 0, Height = 0;
  size_t DataStart = 0;
};

// Type 0 with no extension headers: the only kind there is.
bool readHeader(const uint8_t* data, size_t size, THeader& h) {
  if (size < 4 || data[0] != 0 || data[1] != 0) return false;
  size_t at = 2;
  if (!readNumber(data, size, at, h.Width) || !readNumber(data, size, at, h.Height)) return false;
  h.DataStart = at;
  return h.Width > 0 && h.Height > 0;
}

class TWbmpCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioWBMP; }

  // The format has no signature: a header that reads is all there is to go by, so WBMP is tried
  // after every format that has one.
  bool Detect(const uint8_t* head, size_t size) const override {
    THeader h;
    return readHeader(head, size, h);
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    THeader h;
    if (!readHeader(data, size, h)) throw EImageError("Damaged WBMP picture: bad header");
    CheckImageSize(h.Width, h.Height);
    const size_t rowBytes = (h.Width + 7) / 8;
    if ((size - h.DataStart) / rowBytes < h.Height) throw EImageError(kTruncated);
    bitmap.Allocate(static_cast<int32_t>(h.Width), static_cast<int32_t>(h.Height));
    for (uint32_t y = 0; y < h.Height; ++y) {
      const uint8_t* in = data + h.DataStart + y * rowBytes;
      uint8_t* out = bitmap.ScanLine(static_cast<int32_t>(y));
      for (uint32_t x = 0; x < h.Width; ++x, out += 3)
        out[0] = out[1] = out[2] = (in[x >> 3] >> (7 - (x & 7)) & 1) ? 255 : 0;
    }
    SetLoadedPicture(params, bitmap, static_cast<int32_t>(h.Width), static_cast<int32_t>(h.Height));
  }

  bool CanSave() const override { return false; }
  void Save(rtl::TStream&, const TIEBitmap&, const TIOParams&) const override {
    throw EImageError("Cannot save WBMP pictures");
  }
};

}  // namespace

const TImageCodec& WbmpCodec() {
  static const TWbmpCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
