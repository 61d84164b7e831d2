// test-label: hold
// Valid PNG, TIFF and GIF files of every colour type and bit depth, written here by libpng, libtiff
// and giflib, large and plain as scans are: each opens with its own pixels.
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageIO.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

// One PNG layout to write and read back. ColorType and BitDepth go straight into the header, so a
// new entry must be a pairing PNG allows: a palette takes at most 8 bits, and colour or alpha
// takes 8 or 16.
struct TPngKind {
  const char* Name;
  int ColorType, BitDepth;
  int32_t Width, Height;
  uint32_t On;  // the colour read back where every sample is all ones (all zeros read black)
};

// One row of 64-pixel squares, every sample of a pixel all ones or all zeros.
void fillSquaresRow(std::vector<uint8_t>& row, int32_t y, int32_t width, size_t bitsPerPixel) {
  // The caller reuses one buffer for all rows, and the loop below only sets bits, so the ones of
  // the row before must be cleared first.
  std::fill(row.begin(), row.end(), 0);
  for (int32_t x = 0; x < width; ++x) {
    // Squares alternate like a chessboard: at (64, 0) the sum is 1 and the pixel stays zero, at
    // (64, 64) it is 2 and the pixel is filled.
    if (((x / 64) + (y / 64)) % 2 != 0) continue;
    // Bits count from the top of each byte, as PNG and TIFF pack small samples. At 1 bit, pixel 3
    // is mask 0x10 of byte 0; at 24 bits, pixel 1 is bits 24 to 47, bytes 3 to 5. With all bits
    // equal, the byte order of 16-bit samples makes no difference.
    for (size_t bit = size_t(x) * bitsPerPixel; bit < size_t(x + 1) * bitsPerPixel; ++bit)
      row[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  }
}

// Decodes a written file; a refusal fails the test.
bool decodes(const char* name, const std::vector<uint8_t>& file, TIEBitmap& bitmap) {
  TIOParams params;
  try {
    // Only EImageError counts as a refusal here; another exception leaves this helper and fails
    // the whole test.
    LoadImageFromBuffer(file.data(), file.size(), bitmap, params);
    return true;
  } catch (const EImageError& e) {
    ADD_FAILURE() << name << " (" << file.size() << " bytes) refused: " << e.what();
    // The failure is already recorded, so the callers use false only to go on to the next kind.
    return false;
  }
}

// The first square in `on`, the second black, and the alpha plane following them where there is one.
void expectSquares(const TIEBitmap& bitmap, uint32_t on, bool alpha) {
  // The picture must be at least 65 pixels wide, since column 64 is read without a check.
  EXPECT_EQ(bitmap.GetPixelRGB(0, 0), on);
  EXPECT_EQ(bitmap.GetPixelRGB(64, 0), 0u);
  const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
  // The far corner shows that the decoder reached the last row and column. For 1600 x 1600 the sum
  // is 24 + 24 = 48, for 2480 x 3508 it is 38 + 54 = 92; both are even, so the corner has the `on`
  // colour.
  EXPECT_EQ(bitmap.GetPixelRGB(w - 1, h - 1), ((w - 1) / 64 + (h - 1) / 64) % 2 ? 0u : on);
  // A fatal failure here leaves only this helper, but it does so before the alpha rows are
  // touched.
  ASSERT_EQ(bitmap.HasAlphaChannel(), alpha);
  if (alpha) {
    // Alpha is a sample like the others, so the filled square is opaque and the black one fully
    // transparent.
    EXPECT_EQ(bitmap.AlphaScanLine(0)[0], 255);
    EXPECT_EQ(bitmap.AlphaScanLine(0)[64], 0);
  }
}

// The write callback of libpng. The io pointer is the vector writePng handed to png_set_write_fn,
// so that vector must outlive the writing.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A picture of 64-pixel squares, every sample of a pixel all ones or all zeros, as libpng
// writes it at its best compression (a blank page compresses near deflate's limit).
std::vector<uint8_t> writePng(const TPngKind& kind) {
  std::vector<uint8_t> file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler given, libpng reports an error by jumping back to this point. The branch
  // frees both structures and returns an empty file, which the caller asserts against.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng refused to write " << kind.Name;
    return {};
  }
  png_set_write_fn(png, &file, appendBytes, nullptr);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, kind.Width, kind.Height, kind.BitDepth, kind.ColorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // libpng works out the channel count from the colour type in png_set_IHDR, so it can be asked
  // only after that call: 1 for grey and palette, 2 for grey with alpha, 3 or 4 for colour.
  const int channels = png_get_channels(png, info);
  if (kind.ColorType == PNG_COLOR_TYPE_PALETTE) {
    // Index 0 (all zeros) black, the highest index (all ones) navy.
    std::vector<png_color> palette(size_t(1) << kind.BitDepth, png_color{0, 0, 0});
    // The highest index is the one whose bits are all ones: 15 of 16 entries at 4 bits. Its three
    // bytes differ, so swapped red and blue would show, which white squares cannot reveal.
    palette.back() = png_color{0x1A, 0x2B, 0x80};
    png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  }
  // This writes the chunks that precede the image data, so the header and palette must be complete
  // by now.
  png_write_info(png, info);
  // A row is rounded up to whole bytes: 2480 pixels of 1 bit take 310 bytes, 1600 pixels of four
  // 16-bit samples take 12800.
  const size_t rowBits = size_t(kind.Width) * channels * kind.BitDepth;
  std::vector<uint8_t> row((rowBits + 7) / 8);
  for (int32_t y = 0; y < kind.Height; ++y) {
    fillSquaresRow(row, y, kind.Width, size_t(channels) * kind.BitDepth);
    png_write_row(png, row.data());
  }
  // The end chunk is written here, so the vector is a complete PNG only after this call.
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

TEST(PlainPictures, EveryKindOfAPlainPngOpens) {
  // A4 at 300 dpi for the 1-bit scan; the others smaller, still hundreds of times their file.
  const std::vector<TPngKind> kinds{
      {"1-bit grey A4 scan", PNG_COLOR_TYPE_GRAY, 1, 2480, 3508, 0xFFFFFF},
      {"2-bit grey", PNG_COLOR_TYPE_GRAY, 2, 1600, 1600, 0xFFFFFF},
      {"4-bit grey", PNG_COLOR_TYPE_GRAY, 4, 1600, 1600, 0xFFFFFF},
      {"8-bit grey", PNG_COLOR_TYPE_GRAY, 8, 1600, 1600, 0xFFFFFF},
      {"16-bit grey", PNG_COLOR_TYPE_GRAY, 16, 1600, 1600, 0xFFFFFF},
      {"1-bit palette", PNG_COLOR_TYPE_PALETTE, 1, 2480, 3508, 0x1A2B80},
      {"2-bit palette", PNG_COLOR_TYPE_PALETTE, 2, 1600, 1600, 0x1A2B80},
      {"4-bit palette", PNG_COLOR_TYPE_PALETTE, 4, 1600, 1600, 0x1A2B80},
      {"8-bit palette", PNG_COLOR_TYPE_PALETTE, 8, 1600, 1600, 0x1A2B80},
      {"8-bit grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, 1600, 1600, 0xFFFFFF},
      {"16-bit grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 16, 1600, 1600, 0xFFFFFF},
      {"8-bit colour", PNG_COLOR_TYPE_RGB, 8, 1600, 1600, 0xFFFFFF},
      {"16-bit colour", PNG_COLOR_TYPE_RGB, 16, 1600, 1600, 0xFFFFFF},
      {"8-bit colour and alpha", PNG_COLOR_TYPE_RGB_ALPHA, 8, 1600, 1600, 0xFFFFFF},
      {"16-bit colour and alpha", PNG_COLOR_TYPE_RGB_ALPHA, 16, 1600, 1600, 0xFFFFFF},
  };
  for (const TPngKind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    const std::vector<uint8_t> file = writePng(kind);
    ASSERT_FALSE(file.empty());
    TIEBitmap bitmap;
    // A refused kind is skipped, not fatal, so one run reports every kind that fails.
    if (!decodes(kind.Name, file, bitmap)) continue;
    // The sizes are asserted first because expectSquares takes the far corner from the bitmap's
    // own size and would accept a consistently wrong one.
    ASSERT_EQ(bitmap.GetWidth(), kind.Width);
    ASSERT_EQ(bitmap.GetHeight(), kind.Height);
    // The alpha bit of the colour type is set in the two kinds with alpha and clear in grey,
    // palette and plain colour.
    expectSquares(bitmap, kind.On, (kind.ColorType & PNG_COLOR_MASK_ALPHA) != 0);
  }
}

// The same squares as a deflated TIFF; a fourth sample is unassociated alpha.
std::vector<uint8_t> writeTiff(int photometric, int bits, int samples) {
  // libtiff is given a file name here, so the picture goes through a temporary folder and is read
  // back as bytes.
  constexpr uint32_t w = 1600, h = 1600;
  test::TempDir dir;
  const std::string name = dir.file("plain.tif");
  TIFF* t = TIFFOpen(name.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  // The 1600 rows make 25 strips, each holding exactly one line of squares.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
  // The extra sample has to be declared as alpha, and after SAMPLESPERPIXEL, because libtiff
  // checks the number of extras against it.
  if (samples == 2 || samples == 4) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  // The tables have one entry for each index. The cap of 8 bits keeps them at 256 entries for
  // 16-bit samples, which use no palette.
  std::vector<uint16_t> r(size_t(1) << std::min(bits, 8), 0), g(r.size(), 0), b(r.size(), 0);
  if (photometric == PHOTOMETRIC_PALETTE) {
    // TIFF colour maps hold 16-bit values, so each byte is doubled: 0x1A becomes 0x1A1A and reads
    // back as 0x1A, giving the same navy as the PNG palette.
    r.back() = 0x1A1A, g.back() = 0x2B2B, b.back() = 0x8080;
    // libtiff takes the length of the three tables from BITSPERSAMPLE, so that tag must be set
    // before this one.
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), g.data(), b.data());
  }
  std::vector<uint8_t> row((size_t(w) * samples * bits + 7) / 8);
  for (uint32_t y = 0; y < h; ++y) {
    fillSquaresRow(row, int32_t(y), int32_t(w), size_t(samples) * bits);
    // Compressed strips are filled in sequence, so the rows must go from top to bottom.
    TIFFWriteScanline(t, row.data(), y, 0);
  }
  // Closing writes the last strip and the directory; the file cannot be read back before it.
  TIFFClose(t);
  return test::ReadFileBytes(name);
}

TEST(PlainPictures, EveryKindOfAPlainTiffOpens) {
  struct Kind {
    const char* Name;
    int Photometric, Bits, Samples;
    uint32_t On;
  };
  const std::vector<Kind> kinds{
      {"1-bit grey", PHOTOMETRIC_MINISBLACK, 1, 1, 0xFFFFFF},
      {"2-bit grey", PHOTOMETRIC_MINISBLACK, 2, 1, 0xFFFFFF},
      {"4-bit grey", PHOTOMETRIC_MINISBLACK, 4, 1, 0xFFFFFF},
      {"8-bit grey", PHOTOMETRIC_MINISBLACK, 8, 1, 0xFFFFFF},
      {"16-bit grey", PHOTOMETRIC_MINISBLACK, 16, 1, 0xFFFFFF},
      {"1-bit palette", PHOTOMETRIC_PALETTE, 1, 1, 0x1A2B80},
      {"2-bit palette", PHOTOMETRIC_PALETTE, 2, 1, 0x1A2B80},
      {"4-bit palette", PHOTOMETRIC_PALETTE, 4, 1, 0x1A2B80},
      {"8-bit palette", PHOTOMETRIC_PALETTE, 8, 1, 0x1A2B80},
      {"8-bit grey and alpha", PHOTOMETRIC_MINISBLACK, 8, 2, 0xFFFFFF},
      {"8-bit colour", PHOTOMETRIC_RGB, 8, 3, 0xFFFFFF},
      {"16-bit colour", PHOTOMETRIC_RGB, 16, 3, 0xFFFFFF},
      {"8-bit colour and alpha", PHOTOMETRIC_RGB, 8, 4, 0xFFFFFF},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    const std::vector<uint8_t> file = writeTiff(kind.Photometric, kind.Bits, kind.Samples);
    ASSERT_FALSE(file.empty());
    TIEBitmap bitmap;
    if (!decodes(kind.Name, file, bitmap)) continue;
    ASSERT_EQ(bitmap.GetWidth(), 1600);
    // The same sample counts for which writeTiff declares an alpha sample.
    expectSquares(bitmap, kind.On, kind.Samples == 2 || kind.Samples == 4);
  }
}

// The write callback of giflib. UserData is the vector passed to EGifOpen, and returning the full
// length tells giflib that nothing was lost.
int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// The squares as giflib writes them: index 0 black, the highest index navy, or transparent.
std::vector<uint8_t> writeGif(int bits, int32_t w, int32_t h, bool interlaced, bool transparent) {
  std::vector<uint8_t> file;
  int error = 0;
  GifFileType* gif = EGifOpen(&file, appendGifBytes, &error);
  if (!gif) return {};
  // A GIF colour map must have a power of two entries, which the shift gives: 2 at 1 bit, 256 at
  // 8.
  std::vector<GifColorType> colours(size_t(1) << bits, GifColorType{0, 0, 0});
  colours.back() = GifColorType{0x1A, 0x2B, 0x80};
  ColorMapObject* map = GifMakeMapObject(int(colours.size()), colours.data());
  // Transparency needs the GIF89a form, and the version goes out with the screen descriptor, so it
  // is chosen before that call.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, w, h, bits, 0, map) == GIF_OK;
  if (ok && transparent) {
    GraphicsControlBlock control{};
    control.TransparentColor = int(colours.size()) - 1;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    // The graphics control block applies to the image that follows it, so it must be written
    // before the image descriptor.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_OK;
  }
  // Once a step has failed, `ok` keeps the later giflib writes from running; only the clean-up
  // still happens.
  ok = ok && EGifPutImageDesc(gif, 0, 0, w, h, interlaced, nullptr) == GIF_OK;
  const GifByteType on = GifByteType(colours.size() - 1);
  std::vector<GifByteType> row(size_t(w), 0);
  // An interlaced picture is written in its four passes' order of rows.
  std::vector<int32_t> order;
  if (interlaced) {
    // Each pair is a first row and a step. For 1600 rows the passes hold 200, 200, 400 and 800
    // rows, so each row is written once.
    for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
      for (int32_t y = start; y < h; y += step) order.push_back(y);
  } else {
    for (int32_t y = 0; y < h; ++y) order.push_back(y);
  }
  for (int32_t y : order) {
    // Here y is the row's place in the picture, not in the file, so the squares come out the same
    // in either order.
    for (int32_t x = 0; x < w; ++x) row[size_t(x)] = ((x / 64) + (y / 64)) % 2 ? 0 : on;
    ok = ok && EGifPutLine(gif, row.data(), w) == GIF_OK;
  }
  GifFreeMapObject(map);
  // The close stands first in the condition so that it runs even after a failed write.
  if (EGifCloseFile(gif, &error) != GIF_OK || !ok) {
    ADD_FAILURE() << "giflib refused to write: " << GifErrorString(error);
    return {};
  }
  return file;
}

TEST(PlainPictures, EveryKindOfAPlainGifOpens) {
  struct Kind {
    const char* Name;
    int Bits;
    int32_t Width, Height;
    bool Interlaced, Transparent;
  };
  const std::vector<Kind> kinds{
      {"1-bit A4 scan", 1, 2480, 3508, false, false},
      {"2-bit", 2, 1600, 1600, false, false},
      {"4-bit", 4, 1600, 1600, false, false},
      {"8-bit", 8, 1600, 1600, false, false},
      {"8-bit interlaced", 8, 1600, 1600, true, false},
      {"1-bit with a transparent index", 1, 1600, 1600, false, true},
      {"8-bit with a transparent index", 8, 1600, 1600, false, true},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.Name);
    const std::vector<uint8_t> file = writeGif(kind.Bits, kind.Width, kind.Height, kind.Interlaced, kind.Transparent);
    ASSERT_FALSE(file.empty());
    TIEBitmap bitmap;
    if (!decodes(kind.Name, file, bitmap)) continue;
    // As for PNG, the size is settled before any pixel is read.
    ASSERT_EQ(bitmap.GetWidth(), kind.Width);
    ASSERT_EQ(bitmap.GetHeight(), kind.Height);
    if (kind.Transparent) {
      // The navy squares are the transparent ones.
      ASSERT_TRUE(bitmap.HasAlphaChannel());
      // This is the reverse of the PNG alpha: the filled square is clear and the black one opaque,
      // so expectSquares does not fit.
      EXPECT_EQ(bitmap.AlphaScanLine(0)[0], 0);
      EXPECT_EQ(bitmap.AlphaScanLine(0)[64], 255);
      EXPECT_EQ(bitmap.GetPixelRGB(64, 0), 0u);
    } else {
      expectSquares(bitmap, 0x1A2B80, false);
    }
  }
}

// Builds one PNG chunk: length, four-letter type, data, checksum. `type` must have at least four
// characters.
void appendChunk(std::vector<uint8_t>& file, const char* type, const std::vector<uint8_t>& data) {
  const auto be32 = [&](uint32_t v) {
    // The highest byte goes first, so 10000 (0x2710) becomes 00 00 27 10.
    for (int shift = 24; shift >= 0; shift -= 8) file.push_back(uint8_t(v >> shift));
  };
  be32(uint32_t(data.size()));
  // The checksum covers the type and the data but not the length, so its start is marked after the
  // length. For the empty IEND it covers just the four letters.
  const size_t start = file.size();
  file.insert(file.end(), type, type + 4);
  file.insert(file.end(), data.begin(), data.end());
  be32(uint32_t(crc32(0, file.data() + start, uInt(file.size() - start))));
}

// The bound is the file's own rows: a 1-bit header of 100 megapixels over a hundred bytes of
// image data is still refused before its picture is allocated.
TEST(PlainPictures, AHeaderPromisingFarMoreThanItsDataIsRefused) {
  std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Both sides are 0x2710 = 10000. A row needs 1250 bytes and a filter byte, so the header calls
  // for 12,510,000 bytes where the stream below inflates to 100.
  appendChunk(file, "IHDR", {0, 0, 0x27, 0x10, 0, 0, 0x27, 0x10, 1, PNG_COLOR_TYPE_GRAY, 0, 0, 0});
  std::vector<uint8_t> rows(100, 0), packed(compressBound(uLong(rows.size())));
  uLongf packedSize = uLongf(packed.size());
  ASSERT_EQ(compress(packed.data(), &packedSize, rows.data(), uLong(rows.size())), Z_OK);
  // compressBound gives the worst case, so the buffer is cut to the bytes really used before it
  // becomes a chunk.
  packed.resize(packedSize);
  appendChunk(file, "IDAT", packed);
  appendChunk(file, "IEND", {});
  TIEBitmap bitmap;
  TIOParams params;
  try {
    LoadImageFromBuffer(file.data(), file.size(), bitmap, params);
    FAIL() << "a 10000 x 10000 picture was read from " << file.size() << " bytes";
  } catch (const EImageError& e) {
    // The reason is checked too, so a refusal over a bad checksum or chunk would not pass for this
    // one.
    EXPECT_NE(std::string(e.what()).find("too short for its size"), std::string::npos) << e.what();
  }
  EXPECT_EQ(bitmap.GetWidth(), 0);
}

}  // namespace
}  // namespace vistrel::imaging
