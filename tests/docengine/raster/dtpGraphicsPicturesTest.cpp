// test-label: graphics
// Pictures into and out of 32-bit bitmaps.
#include "docengine/raster/dtpGraphics.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using imaging::TIEBitmap;
using imaging::TIOFileType;
using imaging::TIOParams;
using rtl::TMemoryStream;

// A w x h picture file of the type, with a colour gradient (and a transparent corner when alpha).
TMemoryStream& pictureFile(TMemoryStream& out, int32_t w, int32_t h, TIOFileType type, bool alpha = false) {
  // Red runs from left to right and green from top to bottom in integer steps, blue stays at 0x40.
  // For w = 400, column 200 gets red 200 * 255 / 400 = 127. The stream is not emptied first, so
  // callers pass a fresh one.
  TIEBitmap b(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixelRGB(x, y, uint32_t((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40));
  if (alpha) {
    // The whole plane is made opaque before the one corner is cleared, so pixel (0, 0) alone is
    // transparent and its neighbour (1, 0) can serve as the opaque counterpart.
    b.FillAlphaChannel(255);
    b.AlphaScanLine(0)[0] = 0;
  }
  TIOParams p;
  p.JpegQuality = 60;
  p.PngCompression = 1;
  imaging::SaveImageToStream(out, b, type, p);
  // Rewound so that the returned stream can go straight to a loader.
  out.SetPosition(0);
  return out;
}

// Rewinds by itself, so it can follow a save directly. The params are an output here: after the
// load, their FileType tells which format was found in the stream.
TIEBitmap decode(TMemoryStream& s, TIOParams& params) {
  s.SetPosition(0);
  TIEBitmap b;
  imaging::LoadImageFromStream(s, b, params);
  return b;
}

struct SizeCase {
  // The box in millimetres and its resolution go in; the expected pixel size of the loaded picture
  // comes out.
  float widthMm, heightMm;
  int32_t dpi;
  int32_t expectedW, expectedH;
};

TEST(LoadPictureToBitmap32, ShrinksOnlyWhatTheBoxNeeds) {
  TMemoryStream file;
  pictureFile(file, 3000, 2000, TIOFileType::ioJPEG);
  // A box side in pixels is mm * dpi / 25.4, rounded: 50 * 300 / 25.4 = 590.55 gives 591. The
  // other side follows by truncating division, as the last row shows: 2000 * 118 / 3000 = 78.67
  // gives 78. In the first row the result is higher (394) than the box (354), because the
  // picture's longer side alone decides.
  const SizeCase cases[] = {
      {50, 30, 300, 591, 394},     // tw 591, th 354: the width decides, 2000 * 591 div 3000
      {50, 30, 600, 591, 394},     // 600 dpi counts as 300
      {300, 30, 300, 3000, 2000},  // tw 3543 is not smaller: kept
      {50, 30, 0, 3000, 2000},     // 0 dpi keeps the size
      {0, 30, 300, 3000, 2000},    // so does a zero side
      {20, 40, 150, 118, 78},      // tw 118, th 236: wider than high, the width decides
  };
  for (const auto& c : cases) {
    TBitmap32 b;
    // All cases share one stream, and the previous load has moved its position.
    file.SetPosition(0);
    LoadPictureToBitmap32(b, file, c.widthMm, c.heightMm, c.dpi);
    EXPECT_EQ(b.GetWidth(), c.expectedW) << c.widthMm << " " << c.heightMm << " " << c.dpi;
    EXPECT_EQ(b.GetHeight(), c.expectedH) << c.widthMm << " " << c.heightMm << " " << c.dpi;
    EXPECT_EQ(b.GetPixel(b.GetWidth() / 2, b.GetHeight() / 2) >> 24, 0xFFu) << "no alpha: opaque";
  }
}

TEST(LoadPictureToBitmap32, HighPictureIsDecidedByItsHeight) {
  TMemoryStream file;
  pictureFile(file, 400, 1000, TIOFileType::ioPNG);
  TBitmap32 b;
  // 254 dpi is exactly 10 pixels per millimetre, so no rounding enters the box size.
  LoadPictureToBitmap32(b, file, 10, 20, 254);  // tw 100, th 200
  EXPECT_EQ(b.GetWidth(), 80);                  // 400 * 200 div 1000
  EXPECT_EQ(b.GetHeight(), 200);
}

TEST(LoadPictureToBitmap32, NotifiesAlsoAfterAFailure) {
  TBitmap32 b(3, 3);
  int changes = 0;
  // The counter is never reset in this test: the failed load brings it to 1, the good one to 2.
  b.OnChange = [&](TBitmap32&) { ++changes; };
  TMemoryStream junk;
  junk.WriteString("this is no picture at all");
  junk.SetPosition(0);
  EXPECT_THROW(LoadPictureToBitmap32(b, junk, 10, 10, 300), imaging::EImageError);
  EXPECT_EQ(changes, 1);
  // The failed load notifies, yet leaves the bitmap at its old size.
  EXPECT_EQ(b.GetWidth(), 3);
  TMemoryStream file;
  pictureFile(file, 20, 10, TIOFileType::ioPNG, true);
  LoadPictureToBitmap32(b, file, 0, 0, 0);
  EXPECT_EQ(changes, 2) << "one notification for a whole load";
  EXPECT_EQ(b.GetPixel(0, 0) >> 24, 0u);
  EXPECT_EQ(b.GetPixel(1, 0) >> 24, 0xFFu);
}

// A PNG written by python3's own zlib and struct, not by us: RGBA pixels with straight alpha.
TEST(LoadPictureToBitmap32, ReadsAPictureWrittenByAnotherTool) {
  test::TempDir dir;
  const std::string png = dir.file("other.png");
  const std::string script = dir.file("make.py");
  // The lambda is called on the spot to turn the script text into bytes. Backslashes are doubled
  // so that Python, not C++, interprets the escapes in the PNG signature.
  test::WriteFileBytes(script, [] {
    const std::string s =
        "import struct, sys, zlib\n"
        "rows = [bytes([0, 255,0,0,255, 0,0,255,128]), bytes([0, 10,20,30,0, 255,255,255,255])]\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "data = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 6, 0, 0, 0))\n"
        "data += chunk(b'IDAT', zlib.compress(b''.join(rows))) + chunk(b'IEND', b'')\n"
        "open(sys.argv[1], 'wb').write(data)\n";
    return std::vector<uint8_t>(s.begin(), s.end());
  }());
  // The test needs python3 on the path; a non-zero exit status ends it here, before a missing file
  // is read.
  ASSERT_EQ(std::system(("python3 " + script + " " + png).c_str()), 0);
  TMemoryStream file;
  file.LoadFromFile(png);
  TBitmap32 b;
  // The box is 591 pixels wide and the picture only 2, so nothing is resampled and the pixels can
  // be compared exactly.
  LoadPictureToBitmap32(b, file, 50, 50, 300);
  ASSERT_EQ(b.GetWidth(), 2);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(b.GetPixel(1, 0), 0x800000FFu);
  // A fully transparent pixel keeps its colour 10, 20, 30: the load neither clears it nor
  // multiplies it by alpha.
  EXPECT_EQ(b.GetPixel(0, 1), 0x000A141Eu);
  EXPECT_EQ(b.GetPixel(1, 1), 0xFFFFFFFFu);
}

// The sampling factors and quantisation tables of a JPEG, as libjpeg reads them.
struct JpegFacts {
  // Stays 0 when libjpeg refuses the file, whereas the two flags below start true and are only
  // cleared by a counterexample. A caller should therefore check the count too.
  int components = 0;
  bool allSampling1x1 = true;
  bool allTablesOne = true;
};

struct JpegError {
  // Must stay the first member: the error handler gets a pointer to mgr and casts it back to the
  // whole JpegError to reach jump.
  jpeg_error_mgr mgr;
  jmp_buf jump;
};

JpegFacts readJpeg(TMemoryStream& s) {
  JpegFacts facts;
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  // libjpeg's own error_exit ends the process, and a replacement may not return to the library, so
  // this one jumps back to the setjmp below.
  err.mgr.error_exit = [](j_common_ptr c) { longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    ADD_FAILURE() << "libjpeg refused the file";
    return facts;
  }
  jpeg_create_decompress(&cinfo);
  // Reads the stream's memory from its start, so the stream position left by an earlier decode
  // does not matter.
  jpeg_mem_src(&cinfo, s.Memory(), static_cast<unsigned long>(s.GetSize()));
  // The header is enough: it is read up to the start of the scan, which fills in the sampling
  // factors and tables without decoding pixels.
  jpeg_read_header(&cinfo, TRUE);
  facts.components = cinfo.num_components;
  for (int i = 0; i < cinfo.num_components; ++i)
    if (cinfo.comp_info[i].h_samp_factor != 1 || cinfo.comp_info[i].v_samp_factor != 1)
      facts.allSampling1x1 = false;
  // At quality 100 libjpeg scales its base tables to 0 and then raises each entry to the minimum
  // of 1. Slots the file does not define are null and skipped.
  for (int t = 0; t < NUM_QUANT_TBLS; ++t)
    if (cinfo.quant_tbl_ptrs[t])
      for (int k = 0; k < DCTSIZE2; ++k)
        if (cinfo.quant_tbl_ptrs[t]->quantval[k] != 1) facts.allTablesOne = false;
  jpeg_destroy_decompress(&cinfo);
  return facts;
}

// The deflate block types inside a PNG's IDAT data, and the inflated rows' filter bytes.
struct PngFacts {
  bool allStored = true;
  bool allFilterNone = true;
};

PngFacts readPng(TMemoryStream& s, int32_t width, int32_t height) {
  PngFacts facts;
  const uint8_t* p = s.Memory();
  const size_t size = size_t(s.GetSize());
  std::vector<uint8_t> z;
  // Starts after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte type,
  // the data and a 4-byte CRC, hence the step of 12 + len. The data of several IDAT chunks forms
  // one zlib stream and is joined.
  for (size_t pos = 8; pos + 12 <= size;) {
    const uint32_t len = uint32_t(p[pos]) << 24 | p[pos + 1] << 16 | p[pos + 2] << 8 | p[pos + 3];
    if (std::memcmp(p + pos + 4, "IDAT", 4) == 0) z.insert(z.end(), p + pos + 8, p + pos + 8 + len);
    pos += 12 + len;
  }
  // Walk the blocks: a stored block (type 00) carries LEN and NLEN after its header byte.
  size_t at = 2;
  // Starts behind the two-byte zlib header. Bit 0 of a block header marks the last block, bits 1
  // and 2 give the type. A stored block ends on a byte boundary, so the next header is again at
  // bit 0; other types carry no length, so the walk stops at the first one.
  for (bool last = false; !last && at < z.size();) {
    last = z[at] & 1;
    if (((z[at] >> 1) & 3) != 0) {
      facts.allStored = false;
      break;
    }
    const size_t blockLen = z[at + 1] | z[at + 2] << 8;
    // Header byte, LEN and NLEN take 1 + 2 + 2 = 5 bytes before the data.
    at += 5 + blockLen;
  }
  // One filter byte precedes the four bytes per pixel of 8-bit RGBA: 64 pixels give 257 bytes, and
  // 48 rows 12336.
  const size_t rowBytes = size_t(width) * 4 + 1;
  std::vector<uint8_t> raw(rowBytes * size_t(height));
  uLongf rawSize = uLongf(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &rawSize, z.data(), uLong(z.size())), Z_OK);
  for (int32_t y = 0; y < height; ++y)
    if (raw[size_t(y) * rowBytes] != 0) facts.allFilterNone = false;
  return facts;
}

TEST(SaveBitmap32PngOrJpeg, OpaqueGivesJpegAndOneTransparentPixelGivesPng) {
  TBitmap32 b(64, 48);
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) b.SetPixel(x, y, gr32::Color32(uint8_t(x * 4), uint8_t(y * 5), 99));
  TMemoryStream jpeg;
  SaveBitmap32PngOrJpeg(b, jpeg);
  TIOParams params;
  decode(jpeg, params);
  EXPECT_EQ(params.FileType, TIOFileType::ioJPEG);
  const JpegFacts j = readJpeg(jpeg);
  EXPECT_EQ(j.components, 3);
  EXPECT_TRUE(j.allSampling1x1);
  EXPECT_TRUE(j.allTablesOne) << "quality 100";

  // One alpha step below opaque, in the very last pixel: the check for transparency must cover the
  // whole bitmap and count anything under 255.
  b.SetPixel(63, 47, 0xFE102030);
  TMemoryStream png;
  SaveBitmap32PngOrJpeg(b, png);
  const TIEBitmap back = decode(png, params);
  EXPECT_EQ(params.FileType, TIOFileType::ioPNG);
  const PngFacts f = readPng(png, 64, 48);
  EXPECT_TRUE(f.allStored) << "compression level 0";
  EXPECT_TRUE(f.allFilterNone);
  ASSERT_TRUE(back.HasAlphaChannel());
  EXPECT_EQ(back.AlphaScanLine(47)[63], 0xFE);
  EXPECT_EQ(back.GetPixelRGB(63, 47), 0x102030u);
  EXPECT_EQ(back.GetPixelRGB(10, 10), gr32::Color32(40, 50, 99) & 0xFFFFFF);
}

TEST(ShrinkPictureToStream, KeepsTheTypeAndShrinks) {
  const struct {
    TIOFileType type;
    bool alpha;
  } kinds[] = {{TIOFileType::ioJPEG, false}, {TIOFileType::ioPNG, true}, {TIOFileType::ioTIFF, false}};
  for (const auto& k : kinds) {
    TMemoryStream file, out;
    pictureFile(file, 3000, 2000, k.type, k.alpha);
    // The box is the one that gave 591 x 394 when loading to a bitmap, with 600 dpi again counting
    // as 300.
    ShrinkPictureToStream(file, out, 50, 30, 600);
    TIOParams params;
    const TIEBitmap b = decode(out, params);
    EXPECT_EQ(params.FileType, k.type);
    EXPECT_EQ(b.GetWidth(), 591);
    EXPECT_EQ(b.GetHeight(), 394);
    EXPECT_EQ(b.HasAlphaChannel(), k.alpha);
  }
  TMemoryStream file, out;
  pictureFile(file, 300, 200, TIOFileType::ioPNG);
  // With 0 dpi the size is kept, but a complete PNG is still written to the output.
  ShrinkPictureToStream(file, out, 50, 30, 0);
  TIOParams params;
  const TIEBitmap b = decode(out, params);
  EXPECT_EQ(params.FileType, TIOFileType::ioPNG);
  EXPECT_EQ(b.GetWidth(), 300);
  TMemoryStream junk, none;
  // The text begins with a GIF signature, so matching the first bytes alone is not enough to
  // accept a picture.
  junk.WriteString("GIF89a but nothing more");
  junk.SetPosition(0);
  EXPECT_THROW(ShrinkPictureToStream(junk, none, 50, 30, 300), imaging::EImageError);
}

}  // namespace
}  // namespace vistrel
