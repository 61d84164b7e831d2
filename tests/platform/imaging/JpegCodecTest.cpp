// test-label: graphics
#include "platform/imaging/JpegCodec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "tests/platform/imaging/ImagingTestSupport.h"

namespace vistrel::imaging {
namespace {

using test::Decode;
using test::Encode;

// libjpeg itself reads our file: the judge of what we wrote.
struct TJudge {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  // jpeg_mem_src keeps a pointer into the file bytes rather than a copy, so the vector must
  // outlive the judge. Reading the header goes up to the first scan, which is enough to fill in
  // the sampling factors and the tables defined before it; no pixel is decoded.
  explicit TJudge(const std::vector<uint8_t>& file) {
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&d, TRUE);
  }
  ~TJudge() { jpeg_destroy_decompress(&d); }
};

// libjpeg's own tables for quality 100 and its standard Huffman tables.
struct TReference {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // No compression is started; the object only holds the tables. The order matters:
  // jpeg_set_defaults needs the input colour space, and it sets its own default quality, so
  // jpeg_set_quality has to follow it.
  TReference() {
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    c.in_color_space = JCS_RGB;
    c.input_components = 3;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
  }
  ~TReference() { jpeg_destroy_compress(&c); }
};

TEST(JpegCodec, QualityHundredFullChromaStandardHuffmanAsLibjpegSeesIt) {
  TIOParams p;
  p.JpegQuality = 100;
  p.JpegSampling = TJpegSampling::js1x1;
  p.JpegOptimalHuffman = false;
  const std::vector<uint8_t> file = Encode(test::MakePattern(40, 24, false), TIOFileType::ioJPEG, p);
  TJudge judge(file);
  TReference ref;
  ASSERT_EQ(judge.d.num_components, 3);
  EXPECT_FALSE(judge.d.progressive_mode);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(judge.d.comp_info[i].h_samp_factor, 1);
    EXPECT_EQ(judge.d.comp_info[i].v_samp_factor, 1);
  }
  // Slot 0 is the luma table and slot 1 the chroma table. Equal quantisers mean our quality 100 is
  // libjpeg's quality 100.
  for (int t = 0; t < 2; ++t) {
    ASSERT_NE(judge.d.quant_tbl_ptrs[t], nullptr);
    EXPECT_EQ(std::memcmp(judge.d.quant_tbl_ptrs[t]->quantval, ref.c.quant_tbl_ptrs[t]->quantval,
                          sizeof(UINT16) * DCTSIZE2),
              0)
        << "table " << t;
  }
  // Without optimisation the file carries libjpeg's standard tables, unchanged.
  for (int t = 0; t < 2; ++t) {
    // The DC and AC tables are compared in pairs. bits counts the codes of each length and huffval
    // lists the symbols in code order, so the two together fix the whole code.
    for (auto [ours, std] : {std::pair{judge.d.dc_huff_tbl_ptrs[t], ref.c.dc_huff_tbl_ptrs[t]},
                             std::pair{judge.d.ac_huff_tbl_ptrs[t], ref.c.ac_huff_tbl_ptrs[t]}}) {
      ASSERT_NE(ours, nullptr);
      EXPECT_EQ(std::memcmp(ours->bits, std->bits, sizeof ours->bits), 0);
      EXPECT_EQ(std::memcmp(ours->huffval, std->huffval, sizeof ours->huffval), 0);
    }
  }
}

TEST(JpegCodec, DefaultsHalveTheChromaAndQualityShowsInTheTables) {
  const std::vector<uint8_t> file = Encode(test::MakePattern(40, 24, false), TIOFileType::ioJPEG);
  TJudge judge(file);
  EXPECT_EQ(judge.d.comp_info[0].h_samp_factor, 2);
  EXPECT_EQ(judge.d.comp_info[0].v_samp_factor, 2);
  TReference ref;  // quality 100: every entry 1
  // By libjpeg's scaling, the first luma entry, 16 in the base table, becomes (16 * 10 + 50) / 100
  // = 2 at quality 95 but 1 at 96. The default quality must therefore lie low enough to show here.
  EXPECT_GT(judge.d.quant_tbl_ptrs[0]->quantval[0], ref.c.quant_tbl_ptrs[0]->quantval[0]);
}

// A 32 x 16 picture of four quadrants: red, green / blue, white.
TIEBitmap quadrants() {
  // The colour edges at x = 16 and y = 8 fall on 8 x 8 block borders, so without chroma reduction
  // each coded block is one flat colour and JPEG loss stays small.
  TIEBitmap b(32, 16);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x)
      b.SetPixelRGB(x, y, y < 8 ? (x < 16 ? 0xFF0000 : 0x00FF00) : (x < 16 ? 0x0000FF : 0xFFFFFF));
  return b;
}

// Our JPEG with an EXIF block (orientation tag only) put right after SOI.
std::vector<uint8_t> withOrientation(std::vector<uint8_t> jpeg, int orientation, bool littleEndian) {
  std::vector<uint8_t> tiff;
  auto u16 = [&](uint32_t v) {
    if (littleEndian) {
      tiff.push_back(static_cast<uint8_t>(v));
      tiff.push_back(static_cast<uint8_t>(v >> 8));
    } else {
      tiff.push_back(static_cast<uint8_t>(v >> 8));
      tiff.push_back(static_cast<uint8_t>(v));
    }
  };
  // The halves go out in the chosen byte order too: 8 becomes 08 00 00 00 in little endian and 00
  // 00 00 08 in big endian.
  auto u32 = [&](uint32_t v) {
    if (littleEndian) {
      u16(v & 0xFFFF);
      u16(v >> 16);
    } else {
      u16(v >> 16);
      u16(v & 0xFFFF);
    }
  };
  tiff.push_back(littleEndian ? 'I' : 'M');
  tiff.push_back(littleEndian ? 'I' : 'M');
  u16(42);
  // Offset of the directory, counted from the byte order mark: it follows the 8-byte header
  // directly.
  u32(8);
  u16(1);
  u16(0x0112);
  u16(3);
  u32(1);
  // A 16-bit value sits at the start of the 4-byte value field, with padding after it. Written as
  // one 32-bit number it would land in the wrong half in big endian.
  u16(static_cast<uint32_t>(orientation));
  u16(0);
  u32(0);
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  // The segment length counts its own two bytes but not the marker. The TIFF part is 8 + 2 + 12 +
  // 4 = 26 bytes, so app1 holds 36 and the length is 34.
  const size_t length = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(length >> 8);
  app1[3] = static_cast<uint8_t>(length);
  jpeg.insert(jpeg.begin() + 2, app1.begin(), app1.end());
  return jpeg;
}

struct TTurn {
  // The expected picture after turning: its size and the colour of each quadrant as seen upright.
  int orientation;
  int32_t width, height;
  uint32_t topLeft, topRight, bottomLeft, bottomRight;
};

TEST(JpegCodec, ExifOrientationTurnsThePictureUpright) {
  const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF;
  const TTurn cases[] = {
      {1, 32, 16, R, G, B, W}, {2, 32, 16, G, R, W, B}, {3, 32, 16, W, B, G, R}, {4, 32, 16, B, W, R, G},
      {5, 16, 32, R, B, G, W}, {6, 16, 32, B, R, W, G}, {7, 16, 32, W, G, B, R}, {8, 16, 32, G, W, R, B},
  };
  TIOParams save;
  save.JpegQuality = 95;
  save.JpegSampling = TJpegSampling::js1x1;
  const std::vector<uint8_t> plain = Encode(quadrants(), TIOFileType::ioJPEG, save);
  // Allows each channel to be off by up to 24, since JPEG does not give colours back exactly.
  auto near = [](uint32_t a, uint32_t b) {
    for (int s = 0; s < 24; s += 8)
      if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 24) return false;
    return true;
  };
  for (const TTurn& c : cases) {
    SCOPED_TRACE(c.orientation);
    // Even orientations are written little endian and odd ones big endian, so both byte orders are
    // read.
    const std::vector<uint8_t> file = withOrientation(plain, c.orientation, c.orientation % 2 == 0);
    TIOParams p;
    p.EnableAdjustOrientation = true;
    const TIEBitmap b = Decode(file, &p);
    EXPECT_EQ(p.ExifOrientation, c.orientation);
    ASSERT_EQ(b.GetWidth(), c.width);
    ASSERT_EQ(b.GetHeight(), c.height);
    // A quarter and three quarters of each side hit the middle of the quadrants, away from the
    // colour edges: x = 8 and 24, y = 4 and 12 in a 32 x 16 picture.
    const int32_t qx = c.width / 4, qy = c.height / 4;
    EXPECT_TRUE(near(b.GetPixelRGB(qx, qy), c.topLeft));
    EXPECT_TRUE(near(b.GetPixelRGB(3 * qx, qy), c.topRight));
    EXPECT_TRUE(near(b.GetPixelRGB(qx, 3 * qy), c.bottomLeft));
    EXPECT_TRUE(near(b.GetPixelRGB(3 * qx, 3 * qy), c.bottomRight));
    // Not asked to turn: the picture stays as stored, the tag is still reported.
    TIOParams off;
    const TIEBitmap raw = Decode(file, &off);
    // Had the picture been turned, orientations 5 to 8 would give a width of 16 here.
    EXPECT_EQ(raw.GetWidth(), 32);
    EXPECT_EQ(off.ExifOrientation, c.orientation);
  }
}

TEST(JpegCodec, DamagedExifBlockIsReadOnlyAsFarAsItGoes) {
  const std::vector<uint8_t> good = withOrientation(Encode(quadrants(), TIOFileType::ioJPEG), 6, false);
  const size_t tiff = 2 + 10;  // SOI, APP1 marker and length, "Exif\0\0"
  TIOParams p;
  p.EnableAdjustOrientation = true;
  // An entry count far beyond the block: the entries that are there still count.
  std::vector<uint8_t> file = good;
  // These two bytes are the entry count, changed from 1 to 65535. A width of 16 shows that
  // orientation 6 was still found and applied.
  file[tiff + 8] = file[tiff + 9] = 0xFF;
  EXPECT_EQ(Decode(file, &p).GetWidth(), 16);
  // The directory's offset points past the block: no orientation at all, and no error.
  file = good;
  // The high byte of the big-endian directory offset, which turns 8 into 0xFF000008.
  file[tiff + 4] = 0xFF;
  EXPECT_EQ(Decode(file, &p).GetWidth(), 32);
  // p still held 6 from the decode before, so the load must reset the value and not just leave it
  // alone.
  EXPECT_EQ(p.ExifOrientation, 1);
  // The block cut short inside the entry.
  file = good;
  // The length drops from 34 to 26, and the segment's last 8 bytes, file positions 30 to 37, are
  // removed so that the next marker follows directly. The entry keeps its tag, type and count but
  // loses its value, so nothing is turned.
  file[5] = static_cast<uint8_t>(file[5] - 8);
  file.erase(file.begin() + 2 + 2 + file[5], file.begin() + 2 + 2 + file[5] + 8);
  EXPECT_EQ(Decode(file, &p).GetWidth(), 32);
}

TEST(JpegCodec, AutoScalePicksTheSmallestScaleThatStillCovers) {
  struct TCase {
    int32_t w, h, tw, th, expected;
  };
  // Both scaled sides must reach the target. For 591 x 354, a quarter gives 750 x 500, which
  // covers it, while an eighth gives only 375 x 250. For 591 x 591 the quarter's height of 500 is
  // too small, so the half is taken.
  const TCase cases[] = {
      {3000, 2000, 591, 354, 4},                               // a 50 x 30 mm box at 300 dpi
      {3000, 2000, 591, 591, 2},                               // a square box: the height decides
      {3000, 2000, 375, 250, 8},                               // exactly an eighth
      {3000, 2000, 376, 250, 4},   {3001, 2001, 376, 251, 8},  // scaled sides round up
      {3000, 2000, 3000, 2000, 1}, {3000, 2000, 4000, 100, 1},
      {3000, 2000, 0, 300, 1},  // no target: full size
  };
  for (const TCase& c : cases)
    EXPECT_EQ(JpegAutoScaleDenominator(c.w, c.h, c.tw, c.th), c.expected) << c.tw << " x " << c.th;
}

TEST(JpegCodec, DctScalingDecodesSmaller) {
  const std::vector<uint8_t> file = Encode(test::MakeBlocks(800, 600, 40), TIOFileType::ioJPEG);
  struct TCase {
    TJpegScale scale;
    int32_t tw, th, w, h, d;
  };
  const TCase cases[] = {
      {TJpegScale::jsAutoCalc, 100, 75, 100, 75, 8}, {TJpegScale::jsAutoCalc, 101, 75, 200, 150, 4},
      {TJpegScale::jsAutoCalc, 0, 0, 800, 600, 1},   {TJpegScale::jsHalf, 0, 0, 400, 300, 2},
      {TJpegScale::jsQuarter, 0, 0, 200, 150, 4},    {TJpegScale::jsFullSize, 100, 75, 800, 600, 1},
  };
  // A target of 100 x 75 is exactly an eighth of 800 x 600; one more pixel of width forces the
  // quarter. A fixed scale ignores the target, and the original size is reported unscaled in each
  // case.
  for (const TCase& c : cases) {
    TIOParams p;
    p.JpegScale = c.scale;
    p.TargetWidth = c.tw;
    p.TargetHeight = c.th;
    const TIEBitmap b = Decode(file, &p);
    EXPECT_EQ(b.GetWidth(), c.w);
    EXPECT_EQ(b.GetHeight(), c.h);
    EXPECT_EQ(p.JpegScaleDenominator, c.d);
    EXPECT_EQ(p.OriginalWidth, 800);
    EXPECT_EQ(p.OriginalHeight, 600);
  }
  // The scaled picture still shows the same colours.
  TIOParams p;
  p.JpegScale = TJpegScale::jsEighth;
  // The 40-pixel blocks shrink to 5 pixels, so (2, 2) is the middle of the first, red one. The
  // mask drops the low four bits of each channel to allow for JPEG loss.
  EXPECT_EQ(Decode(file, &p).GetPixelRGB(2, 2) & 0xF0F0F0, 0xF00000u);
}

TEST(JpegCodec, AutoScaleMeasuresTheTargetUpright) {
  // Stored 800 x 400, shown 400 x 800 (orientation 6); the box is 50 wide and 100 high.
  const std::vector<uint8_t> file =
      withOrientation(Encode(test::MakeBlocks(800, 400, 40), TIOFileType::ioJPEG), 6, false);
  TIOParams p;
  p.EnableAdjustOrientation = true;
  p.JpegScale = TJpegScale::jsAutoCalc;
  p.TargetWidth = 50;
  p.TargetHeight = 100;
  const TIEBitmap b = Decode(file, &p);
  // Upright, an eighth is 50 x 100 and just fits. Measured against the stored sides it would be
  // 100 x 50, too low for the box, and the quarter would be chosen instead.
  EXPECT_EQ(p.JpegScaleDenominator, 8);
  EXPECT_EQ(b.GetWidth(), 50);
  EXPECT_EQ(b.GetHeight(), 100);
}

TEST(JpegCodec, GreyAndProgressiveFilesLoad) {
  TIOParams p;
  p.JpegProgressive = true;
  p.JpegOptimalHuffman = true;
  const TIEBitmap source = test::MakeBlocks(48, 40, 8);
  const std::vector<uint8_t> file = Encode(source, TIOFileType::ioJPEG, p);
  EXPECT_TRUE(TJudge(file).d.progressive_mode);
  // The mean is used because single pixels at block edges may be far off once the chroma is
  // halved.
  EXPECT_LE(test::MeanColorDifference(Decode(file), source), 12);

  // A grey JPEG written by libjpeg directly.
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  // With a null pointer and size 0, jpeg_mem_dest allocates the buffer itself and leaves it to the
  // caller to free.
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = 16;
  c.image_height = 8;
  c.input_components = 1;
  c.in_color_space = JCS_GRAYSCALE;
  jpeg_set_defaults(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(16, 200);
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // The pointer and size are final only after jpeg_finish_compress has flushed the last bytes, so
  // the copy is taken here.
  const std::vector<uint8_t> grey(out, out + outSize);
  jpeg_destroy_compress(&c);
  std::free(out);
  const TIEBitmap g = Decode(grey);
  ASSERT_EQ(g.GetWidth(), 16);
  const uint32_t v = g.GetPixelRGB(3, 3);
  EXPECT_NEAR(int(v & 255), 200, 2);
  // One grey component must come out as equal colour channels.
  EXPECT_EQ(v & 255, (v >> 16) & 255);
}

// The decoder reuses a buffer of the same size without clearing it: the result must not depend on
// what the buffer held, and a file that fails midway must leave nothing of the old picture.
TEST(JpegCodec, ReusedBufferGivesTheSamePictureAndFailureLeavesNoStaleRows) {
  // Both pictures are 64 x 48, so the buffer can be taken over, but the block sizes 8 and 5 make
  // the contents differ; any leftover pixel would show in the comparison.
  const std::vector<uint8_t> first = Encode(test::MakeBlocks(64, 48, 8), TIOFileType::ioJPEG);
  const std::vector<uint8_t> second = Encode(test::MakeBlocks(64, 48, 5), TIOFileType::ioJPEG);
  const TIEBitmap fresh = Decode(second);
  TIEBitmap reused = Decode(first);
  TIOParams p;
  LoadImageFromBuffer(second.data(), second.size(), reused, p);
  ASSERT_EQ(reused.GetWidth(), fresh.GetWidth());
  ASSERT_EQ(reused.GetHeight(), fresh.GetHeight());
  EXPECT_EQ(std::memcmp(reused.Pixels(), fresh.Pixels(), fresh.GetRowBytes() * fresh.GetHeight()), 0);

  // At this point reused holds a complete, valid picture, so an empty bitmap after the throw
  // proves that the failed load dropped it.
  const std::vector<uint8_t> cut(second.begin(), second.begin() + second.size() / 2);
  EXPECT_THROW(LoadImageFromBuffer(cut.data(), cut.size(), reused, p), EImageError);
  EXPECT_TRUE(reused.IsEmpty());
}

}  // namespace
}  // namespace vistrel::imaging
