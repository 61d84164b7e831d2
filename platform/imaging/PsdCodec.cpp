/*
 * Reads the flattened composite of a Photoshop file into a bitmap; saving is refused. The sections
 * are walked in file order: header, mode data, image resources, layers (skipped), then the
 * channels, stored one after another either plain or packed with PackBits. Once the channels lie
 * in memory as whole planes, each pixel is worked out at 16-bit scale, freed from its white matte
 * where there is alpha, and rounded to 8 bits. CMYK goes through the file's profile when that can
 * be used and through a simple formula otherwise.
 */
#include "platform/imaging/PsdCodec.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/imaging/IEBitmap.h"

namespace vistrel::imaging {
namespace {

constexpr const char* kTruncated = "Damaged Photoshop picture: the file is truncated";
// Photoshop's own limits of a .psd (larger ones are .psb files).
constexpr uint32_t kMaxSide = 30000;
// Also bounds the table of packed row lengths, to 30000 x 56 = 1,680,000 entries.
constexpr uint32_t kMaxChannels = 56;

enum TMode : uint16_t { mBitmap = 0, mGrey = 1, mIndexed = 2, mRgb = 3, mCmyk = 4, mDuotone = 8 };

[[noreturn]] void fail(const char* detail) { throw EImageError(std::string("Damaged Photoshop picture: ") + detail); }

// The resolution (dots per inch, 16.16 fixed) and the ICC profile among the image resources.
void readResources(const uint8_t* data, size_t size, int32_t& dpiX, int32_t& dpiY, std::vector<uint8_t>& icc) {
  TByteReader r(data, size, kTruncated);
  // Twelve bytes are the smallest block: signature 4, id 2, empty name 2, length 4.
  while (r.Remaining() >= 12) {
    if (std::memcmp(r.Take(4), "8BIM", 4) != 0) return;
    const uint16_t id = r.U16BE();
    const uint8_t nameLength = r.U8();
    // The length byte counts towards the padding: an empty name skips 1 more byte, a name of 3
    // skips 3 and a name of 4 skips 5.
    r.Skip(nameLength + ((nameLength + 1) & 1));  // the name and its length, padded to even
    const uint32_t length = r.U32BE();
    // A block that does not fit ends the search quietly; what was found before it is kept.
    if (length > r.Remaining()) return;
    const uint8_t* block = r.Take(length);
    if (length & 1 && r.Remaining()) r.Skip(1);
    if (id == 1005 && length >= 16) {
      // The whole part plus one when the fraction is a half or more: 72.5 is stored as 00 48 80 00
      // and gives 73. The vertical value sits 8 bytes further on.
      dpiX = static_cast<int32_t>((uint32_t{block[0]} << 8 | block[1]) + (block[2] >= 0x80 ? 1 : 0));
      dpiY = static_cast<int32_t>((uint32_t{block[8]} << 8 | block[9]) + (block[10] >= 0x80 ? 1 : 0));
    } else if (id == 1039) {
      icc.assign(block, block + length);
    }
  }
}

// PackBits, into exactly length bytes of out.
void unpackBits(const uint8_t* in, size_t size, uint8_t* out, size_t length) {
  size_t at = 0, put = 0;
  while (put < length) {
    if (at >= size) fail("a packed row is short");
    const int8_t n = static_cast<int8_t>(in[at++]);
    if (n >= 0) {
      const size_t count = static_cast<size_t>(n) + 1;
      if (count > size - at || count > length - put) fail("a packed row is damaged");
      std::memcpy(out + put, in + at, count);
      at += count;
      put += count;
    } else if (n != -128) {
      const size_t count = static_cast<size_t>(1 - n);
      if (at >= size || count > length - put) fail("a packed row is damaged");
      std::memset(out + put, in[at++], count);
      put += count;
    }
  }
}

class TPsdCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioPSD; }

  bool Detect(const uint8_t* head, size_t size) const override {
    return size >= 6 && std::memcmp(head, "8BPS", 4) == 0 && head[4] == 0 && head[5] == 1;
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    TByteReader r(data, size, kTruncated);
    if (size < 26 || !Detect(data, size)) fail("bad header");
    // Past the signature, the version and six reserved bytes.
    r.Skip(12);
    const uint32_t channels = r.U16BE();
    const uint32_t height = r.U32BE(), width = r.U32BE();
    const uint32_t depth = r.U16BE();
    const uint16_t mode = r.U16BE();
    if (channels < 1 || channels > kMaxChannels) fail("bad channel count");
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) fail("bad picture size");
    CheckImageSize(width, height);
    // Bitmap mode needs 1 bit a sample, the other modes 8 or 16.
    if (mode == mBitmap ? depth != 1 : depth != 8 && depth != 16)
      throw EImageError("Photoshop pictures of this colour depth cannot be read");
    uint32_t colours = 0;
    switch (mode) {
      case mBitmap:
      case mGrey:
      case mDuotone:
      case mIndexed:
        colours = 1;
        break;
      case mRgb:
        colours = 3;
        break;
      case mCmyk:
        colours = 4;
        break;
      default:
        throw EImageError("Photoshop pictures of this colour mode cannot be read");
    }
    if (channels < colours) fail("too few channels");
    // The first channel after the colours is taken as alpha, in these three modes only. Further
    // channels are ignored: RGB with 5 channels uses 4.
    const bool alpha = (mode == mGrey || mode == mRgb || mode == mCmyk) && channels > colours;
    const uint32_t used = colours + (alpha ? 1 : 0);

    const uint32_t modeLength = r.U32BE();
    // Stays a pointer into the file's bytes, as does planes for uncompressed data, so data must
    // live until the loop is done.
    const uint8_t* modeData = r.Take(modeLength);
    if (mode == mIndexed && modeLength < 768) fail("the palette is missing");
    const uint32_t resourcesLength = r.U32BE();
    int32_t dpiX = 0, dpiY = 0;
    readResources(r.Take(resourcesLength), resourcesLength, dpiX, dpiY, params.IccProfile);
    r.Skip(r.U32BE());  // layers and masks: the composite below is what the file shows
    const uint16_t compression = r.U16BE();

    const size_t rowBytes = depth == 1 ? (width + 7) / 8 : static_cast<size_t>(width) * depth / 8;
    // The used channels' rows, each channel's top to bottom.
    const size_t planeBytes = rowBytes * height;
    const uint8_t* planes = nullptr;
    std::vector<uint8_t> unpacked;
    if (compression == 0) {
      // Dividing avoids a product that could overflow; planeBytes is at least 1 because empty
      // sizes were refused above.
      if (r.Remaining() / planeBytes < used) fail("the file is truncated");
      planes = r.Take(planeBytes * used);
    } else if (compression == 1) {
      // The lengths of all channels' rows come before the first packed row, so the unused ones
      // must be read as well to reach the data. Only the used channels, which come first, are then
      // summed and unpacked.
      const size_t rows = static_cast<size_t>(height) * channels;
      if (r.Remaining() / 2 < rows) fail("the file is truncated");
      std::vector<uint32_t> counts(rows);
      for (uint32_t& c : counts) c = r.U16BE();
      size_t packed = 0;
      for (size_t i = 0; i < static_cast<size_t>(height) * used; ++i) packed += counts[i];
      // Two packed bytes give at most 128: rows that promise more are refused before they are made.
      if (packed > r.Remaining() || planeBytes * used / 64 > packed) fail("the file is truncated");
      unpacked.resize(planeBytes * used);
      for (size_t i = 0; i < static_cast<size_t>(height) * used; ++i)
        unpackBits(r.Take(counts[i]), counts[i], unpacked.data() + i * rowBytes, rowBytes);
      planes = unpacked.data();
    } else {
      throw EImageError("Photoshop pictures of this compression cannot be read");
    }

    // A channel's sample at 16 bits, and a 16-bit value rounded to 8 bits.
    const auto sample = [&](uint32_t channel, uint32_t x, uint32_t y) -> uint32_t {
      const uint8_t* p = planes + channel * planeBytes + y * rowBytes;
      // 8-bit samples are multiplied by 257 so that 255 becomes exactly 65535.
      return depth == 8 ? p[x] * 257u : uint32_t{p[x * 2]} << 8 | p[x * 2 + 1];
    };
    const auto to8 = [](double v) {
      // The clamp is needed because taking off the matte can push a value out of range. The
      // rounded division undoes the factor 257: 65535 gives 255, and 300 gives 1.
      const auto q = static_cast<uint32_t>(std::clamp(v, 0.0, 65535.0) + 0.5);
      return static_cast<uint8_t>((q + 128) / 257);
    };

    bitmap.Allocate(static_cast<int32_t>(width), static_cast<int32_t>(height));
    if (alpha) bitmap.FillAlphaChannel(255);
    std::unique_ptr<TCmykToSrgb> cmyk;
    if (mode == mCmyk && !params.IccProfile.empty()) {
      cmyk = std::make_unique<TCmykToSrgb>(params.IccProfile, true);
      // A profile that cannot be used leaves the simple formula below in charge.
      if (!cmyk->Ready()) cmyk.reset();
    }
    std::vector<uint8_t> inks(cmyk ? static_cast<size_t>(width) * 4 : 0);
    double colour[3];
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* out = bitmap.ScanLine(static_cast<int32_t>(y));
      uint8_t* a = alpha ? bitmap.AlphaScanLine(static_cast<int32_t>(y)) : nullptr;
      for (uint32_t x = 0; x < width; ++x, out += 3) {
        switch (mode) {
          case mBitmap: {
            const uint8_t bit = planes[y * rowBytes + x / 8] >> (7 - x % 8) & 1;
            colour[0] = colour[1] = colour[2] = bit ? 0 : 65535;  // a set bit is black
            break;
          }
          case mIndexed: {
            const uint32_t i = planes[y * rowBytes + x];
            // The palette is planar: 256 reds, then 256 greens, then 256 blues.
            for (int c = 0; c < 3; ++c) colour[c] = modeData[256 * c + i] * 257.0;
            break;
          }
          case mRgb:
            for (uint32_t c = 0; c < 3; ++c) colour[c] = sample(c, x, y);
            break;
          case mCmyk: {
            // Stored as 65535 - ink.
            const double k = sample(3, x, y);
            // With inverted inks, light is the product of colour and black: no cyan (65535) under
            // half black (32768) leaves 32768.
            for (uint32_t c = 0; c < 3; ++c) colour[c] = sample(c, x, y) * k / 65535.0;
            if (cmyk)
              for (uint32_t c = 0; c < 4; ++c) inks[x * 4 + c] = to8(sample(c, x, y));
            break;
          }
          default:
            // Grey, and duotone too, which is shown by its grey channel without its inks.
            colour[0] = colour[1] = colour[2] = sample(0, x, y);
        }
        if (a) {
          // Photoshop keeps a transparent picture's composite matted with white: taken off here.
          const double opacity = sample(colours, x, y) / 65535.0;
          // At opacity 0.5 a stored 0.75 becomes (0.75 - 0.5) / 0.5 = 0.5. Zero is left out
          // because it would divide by zero, and full opacity has no white to remove.
          if (opacity > 0 && opacity < 1)
            for (double& c : colour) c = (c - (1 - opacity) * 65535.0) / opacity;
          a[x] = to8(opacity * 65535.0);
        }
        out[2] = to8(colour[0]), out[1] = to8(colour[1]), out[0] = to8(colour[2]);
      }
      // Converts the line as a whole from the inks gathered above, in place of the simple
      // formula's colours.
      if (cmyk) cmyk->Row(inks.data(), bitmap.ScanLine(static_cast<int32_t>(y)), width);
    }
    // A CMYK profile has been applied here; an RGB or grey one is the loader's to apply.
    if (mode == mCmyk) params.IccProfile.clear();
    SetLoadedPicture(params, bitmap, static_cast<int32_t>(width), static_cast<int32_t>(height), dpiX, dpiY);
  }

  bool CanSave() const override { return false; }
  // Throws for callers that did not ask CanSave first.
  void Save(rtl::TStream&, const TIEBitmap&, const TIOParams&) const override {
    throw EImageError("Cannot save Photoshop pictures");
  }
};

}  // namespace

const TImageCodec& PsdCodec() {
  static const TPsdCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
