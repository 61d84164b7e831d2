/*
 * Turns a device-independent bitmap stored in a metafile record into a 32-bit bitmap with alpha in
 * the top byte. decodeDib checks the header and pixel ranges against the record, then takes one of
 * three routes: a whole JPEG or PNG goes to decodeEmbedded, run-length indexes go to decodeRle,
 * and plain rows are unpacked in its own loop. A null result means the format or size is not
 * accepted, while sizes that contradict the record go to rd.Fail.
 */
#include "platform/metafile/MetafilePlayerState.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PngCodec.h"

namespace vistrel::metafile {

namespace {

// A picture held whole in the bits (BI_JPEG, BI_PNG), or nothing when its codec refuses it.
std::shared_ptr<TBitmap32> decodeEmbedded(const uint8_t* data, size_t size, bool png) {
  imaging::TIEBitmap picture;
  imaging::TIOParams params;
  try {
    (png ? imaging::PngCodec() : imaging::JpegCodec()).Load(data, size, picture, params);
  } catch (const EVistrelError&) {
    return nullptr;
  }
  // The size is known only after the codec has loaded the picture; the product is taken in 64 bits
  // so that it cannot wrap past the limit.
  if (picture.IsEmpty() || int64_t(picture.GetWidth()) * picture.GetHeight() > kMaxDibPixels) return nullptr;
  auto bitmap = std::make_shared<TBitmap32>(picture.GetWidth(), picture.GetHeight());
  const uint8_t* alpha = picture.AlphaChannel();
  for (int32_t y = 0; y < picture.GetHeight(); ++y) {
    const uint8_t* src = picture.ScanLine(y);
    TColor32* dst = bitmap->GetScanLine(y);
    for (int32_t x = 0; x < picture.GetWidth(); ++x) {
      // The alpha plane is one byte per pixel with no row padding, apart from the blue, green, red
      // triples of the scan line; without a plane the picture is opaque.
      const uint32_t a = alpha ? alpha[size_t(y) * picture.GetWidth() + x] : 255;
      dst[x] = (a << 24) | (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | src[3 * x];
    }
  }
  return bitmap;
}

// Run-length coded indexes (BI_RLE8, BI_RLE4), bottom-up; pixels the codes pass over stay
// transparent, as they leave the target alone.
std::shared_ptr<TBitmap32> decodeRle(const uint8_t* s, size_t n, int32_t width, int32_t height, bool rle8,
                                     const std::vector<TColor32>& palette) {
  auto bitmap = std::make_shared<TBitmap32>(width, height);
  bitmap->Clear(0);
  // Position counts from the bottom left corner and is 64-bit, so repeated jumps cannot overflow
  // it.
  int64_t x = 0, y = 0;
  auto put = [&](uint32_t index) {
    // Pixels outside the bitmap are dropped but still advance x, so an overlong run neither writes
    // out of range nor wraps to the next line.
    if (x >= 0 && x < width && y >= 0 && y < height)
      bitmap->GetScanLine(static_cast<int32_t>(height - 1 - y))[x] =
          index < palette.size() ? palette[index] : 0xFF000000u;
    ++x;
  };
  size_t p = 0;
  while (p + 1 < n && y < height) {
    const uint8_t count = s[p], code = s[p + 1];
    p += 2;
    if (count > 0) {
      // A 4-bit run alternates the two halves of its byte: count 5 with code 0x12 gives 1, 2, 1,
      // 2, 1.
      for (uint32_t i = 0; i < count; ++i) put(rle8 ? code : (i % 2 == 0 ? code >> 4 : code & 15));
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (p + 1 >= n) break;
      x += s[p];
      y += s[p + 1];
      p += 2;
    } else {
      // Codes from 3 up announce that many literal indexes, padded to an even byte count: 5
      // four-bit indexes fill 3 bytes and p moves by 4. Literals cut short end the decoding and
      // keep what is drawn so far.
      const size_t bytes = rle8 ? code : (code + 1u) / 2;
      if (p + bytes > n) break;
      for (uint32_t i = 0; i < code; ++i) put(rle8 ? s[p + i] : (i % 2 == 0 ? s[p + i / 2] >> 4 : s[p + i / 2] & 15));
      p += (bytes + 1) & ~size_t(1);
    }
  }
  return bitmap;
}

}  // namespace

std::shared_ptr<TBitmap32> decodeDib(const TRecordReader& rd, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                                     uint32_t cbBits, uint32_t usage, bool keepAlpha, const Palette& logical) {
  if (cbBmi < 12) return nullptr;
  rd.Need(offBmi, cbBmi);
  rd.Need(offBits, cbBits);
  const uint8_t* bmi = rd.Ptr(offBmi, cbBmi);
  const uint32_t headerSize = le32(bmi);
  int64_t width, height;
  uint32_t bpp, compression = 0, colorsUsed = 0, paletteEntrySize = 4;
  // The 12-byte header has 16-bit sizes and three-byte colour entries, with no compression or
  // colour count.
  if (headerSize == 12) {
    width = le16(bmi + 4);
    height = static_cast<int16_t>(le16(bmi + 6));
    bpp = le16(bmi + 10);
    paletteEntrySize = 3;
  } else if (headerSize >= 40 && headerSize <= cbBmi) {
    width = static_cast<int32_t>(le32(bmi + 4));
    height = static_cast<int32_t>(le32(bmi + 8));
    bpp = le16(bmi + 14);
    compression = le32(bmi + 16);
    colorsUsed = le32(bmi + 32);
  } else {
    return nullptr;
  }
  if (headerSize > cbBmi) return nullptr;
  constexpr uint32_t BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5;
  // A picture held whole in the bits says its own size and depth.
  if (compression == BI_JPEG || compression == BI_PNG)
    return decodeEmbedded(rd.Ptr(offBits, cbBits), cbBits, compression == BI_PNG);
  const bool topDown = height < 0;
  // A negative height means the top row comes first. The 64-bit value lets even the lowest 32-bit
  // height be negated.
  height = std::llabs(height);
  if (width <= 0 || height <= 0 || width * height > kMaxDibPixels) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  const bool rle = (compression == BI_RLE8 && bpp == 8) || (compression == BI_RLE4 && bpp == 4);
  if (compression != 0 && compression != BI_BITFIELDS && !rle) return nullptr;
  if (rle && topDown) return nullptr;
  // Rows are padded to four bytes: 5 pixels at 24 bits are 120 bits, so (120 + 31) / 32 = 4 words,
  // or 16 bytes. Run-length data has no fixed row size and skips the length check below.
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  if (!rle && stride * uint64_t(height) > cbBits) rd.Fail();

  std::vector<TColor32> palette;
  if (bpp <= 8) {
    if (usage == 1) paletteEntrySize = 2;  // DIB_PAL_COLORS: indexes into the logical palette
    // A count of zero means the full table for the depth, such as 16 entries at 4 bits.
    uint64_t count = colorsUsed ? colorsUsed : (1u << bpp);
    count = std::min<uint64_t>(count, 256);
    if (uint64_t(headerSize) + count * paletteEntrySize > cbBmi) rd.Fail();
    palette.resize(static_cast<size_t>(count), 0xFF000000u);
    for (size_t i = 0; i < palette.size(); ++i) {
      const uint8_t* e = bmi + headerSize + i * paletteEntrySize;
      if (usage == 1)
        palette[i] = plainColor(paletteEntry(logical, le16(e)));
      else if (usage == 0)
        palette[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }
  }
  if (rle) return decodeRle(rd.Ptr(offBits, cbBits), cbBits, static_cast<int32_t>(width), static_cast<int32_t>(height),
                            compression == BI_RLE8, palette);
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3) {
    if (bpp != 16 && bpp != 32) return nullptr;
    // The three masks follow the short header, and sit at the same place inside the longer ones.
    const uint64_t at = 40;
    if (at + 12 > cbBmi) rd.Fail();
    for (int i = 0; i < 3; ++i) masks[i] = le32(bmi + at + 4 * i);
    // Reading the alpha mask needs no further check, because a header of 56 bytes or more was
    // already found to fit in cbBmi.
    if (headerSize >= 56) masks[3] = le32(bmi + 52);
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
    masks[3] = keepAlpha ? 0xFF000000u : 0;
  }
  // A channel scaled from its mask's width to 0..255.
  auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    // For mask 0x7C00 the shift is 10 and the largest value 31, so 16 becomes (16 * 255 + 15) / 31
    // = 132, rounded to nearest.
    const int shift = std::countr_zero(mask);
    const uint64_t bits = mask >> shift;
    const uint64_t x = (v & mask) >> shift;
    return static_cast<uint32_t>((x * 255 + bits / 2) / bits);
  };

  auto bitmap = std::make_shared<TBitmap32>(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const uint8_t* bits = rd.Ptr(offBits, cbBits);
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = bits + stride * static_cast<uint64_t>(row);
    TColor32* dst = bitmap->GetScanLine(static_cast<int32_t>(topDown ? row : height - 1 - row));
    for (int64_t x = 0; x < width; ++x) {
      TColor32 c = 0xFF000000u;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = uint64_t(x) * bpp;
          // The leftmost pixel sits in the high bits: at 4 bits, x = 1 gives bit 4 and shift 0,
          // the low half of the first byte.
          const uint32_t v = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          c = v < palette.size() ? palette[v] : 0xFF000000u;
          break;
        }
        case 16:
        case 32: {
          const uint32_t v = bpp == 16 ? le16(src + x * 2) : le32(src + x * 4);
          const uint32_t a = masks[3] ? channel(v, masks[3]) : 255;
          c = (a << 24) | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
          break;
        }
        case 24: {
          const uint8_t* p = src + x * 3;
          c = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
          break;
        }
      }
      dst[x] = c;
    }
  }
  return bitmap;
}

}  // namespace vistrel::metafile
