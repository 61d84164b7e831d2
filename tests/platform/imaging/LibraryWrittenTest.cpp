// test-label: graphics
// Kinds of file our own writers never make, written here by the libraries themselves: CMYK JPEG,
// grey and palette TIFF, grey and subsampled YCC JPEG 2000.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <tiffio.h>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "tests/platform/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

// Encodes tiny pictures with libjpeg, libtiff and openjpeg, passes the bytes to test::Decode and
// checks chosen pixels of the resulting bitmap. The JPEG and the JPEG 2000 streams are built in
// memory, the TIFFs go through a temporary file. Samples that survive coding unchanged are
// compared exactly. Where DCT coding or a YCC conversion may round, this helper compares the low
// 24 bits one 8-bit channel at a time, so a small error in one channel cannot borrow from the
// next.
bool near(uint32_t a, uint32_t b, int tolerance) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > tolerance) return false;
  return true;
}

TEST(LibraryWritten, AdobeCmykJpegShowsItsColours) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  // The standard handler exits the process on a fatal libjpeg error, so such an error ends the
  // whole test program instead of failing one expectation.
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  // Starting from null and 0, libjpeg allocates the buffer with malloc and leaves it to the
  // caller, hence the free below.
  jpeg_mem_dest(&c, &out, &outSize);
  c.image_width = 16;
  c.image_height = 8;
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&c);  // writes the Adobe marker; the inks are stored inverted, as Adobe does
  jpeg_set_quality(&c, 100, TRUE);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(16 * 4);
  for (int x = 0; x < 16; ++x) {
    // Left half red (no cyan, full magenta and yellow), right half 50 % grey (black ink only).
    const uint8_t ink[4] = {0, 255, 255, 0}, grey[4] = {0, 0, 0, 128};
    // Red ink 0, 255, 255, 0 is stored as 255, 0, 0, 255; the grey's black of 128 is stored as
    // 127, which is the 0x7F expected below. The edge at x = 8 falls between two 8 x 8 blocks, so
    // each block is flat.
    for (int k = 0; k < 4; ++k) row[x * 4 + k] = static_cast<uint8_t>(255 - (x < 8 ? ink[k] : grey[k]));
  }
  while (c.next_scanline < c.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  // Pointer and size are final only once compression has finished, and the bytes must be copied
  // before the buffer is freed.
  const std::vector<uint8_t> file(out, out + outSize);
  jpeg_destroy_compress(&c);
  std::free(out);
  const TIEBitmap b = test::Decode(file);
  EXPECT_TRUE(near(b.GetPixelRGB(2, 4), 0xFF0000, 4));
  EXPECT_TRUE(near(b.GetPixelRGB(13, 4), 0x7F7F7F, 4));
}

std::vector<uint8_t> writeTiff(const std::function<void(TIFF*)>& fill) {
  vistrel::test::TempDir dir;
  const std::string name = dir.file("t.tif");
  TIFF* t = TIFFOpen(name.c_str(), "w");
  fill(t);
  // Closing writes out the directory and pending data, so the file can be read back only after
  // this.
  TIFFClose(t);
  return vistrel::test::ReadFileBytes(name);
}

TEST(LibraryWritten, GreyAndPaletteTiffs) {
  const std::vector<uint8_t> grey = writeTiff([](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    for (uint32_t y = 0; y < 2; ++y) {
      uint8_t row[4] = {0, 50, 100, static_cast<uint8_t>(200 + y)};
      TIFFWriteScanline(t, row, y, 0);
    }
  });
  const TIEBitmap g = test::Decode(grey);
  ASSERT_EQ(g.GetWidth(), 4);
  EXPECT_EQ(g.GetPixelRGB(0, 0), 0xFFFFFFu);  // min-is-white
  EXPECT_EQ(g.GetPixelRGB(3, 1), 0x363636u);  // 255 - 201
  EXPECT_FALSE(g.HasAlphaChannel());

  const std::vector<uint8_t> palette = writeTiff([](TIFF* t) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 4);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // A 4-bit palette needs 2^4 = 16 entries per channel, each 16 bits wide. libtiff takes that
    // count from BITSPERSAMPLE, so the depth must be set before the colour map.
    std::vector<uint16_t> r(16, 0), gr(16, 0), b(16, 0);
    r[1] = 0xFFFF;
    gr[2] = 0xFFFF;
    b[3] = 0xFFFF;
    TIFFSetField(t, TIFFTAG_COLORMAP, r.data(), gr.data(), b.data());
    // Two pixels to a byte, high half first: indices 1, 2, 3, then a padding 0.
    uint8_t row[2] = {0x12, 0x30};
    TIFFWriteScanline(t, row, 0, 0);
  });
  const TIEBitmap p = test::Decode(palette);
  ASSERT_EQ(p.GetWidth(), 3);
  EXPECT_EQ(p.GetPixelRGB(0, 0), 0xFF0000u);
  EXPECT_EQ(p.GetPixelRGB(1, 0), 0x00FF00u);
  EXPECT_EQ(p.GetPixelRGB(2, 0), 0x0000FFu);
}

OPJ_SIZE_T grow(void* buf, OPJ_SIZE_T n, void* user) {
  auto* v = static_cast<std::vector<uint8_t>*>(user);
  v->insert(v->end(), static_cast<uint8_t*>(buf), static_cast<uint8_t*>(buf) + n);
  return n;
}
// Output can only be appended to the vector, so skipping and seeking both report failure.
OPJ_OFF_T noSkip(OPJ_OFF_T, void*) { return -1; }
OPJ_BOOL noSeek(OPJ_OFF_T, void*) { return OPJ_FALSE; }

// A bare code stream from openjpeg with the given components (dx = dy = subsampling).
std::vector<uint8_t> writeJ2k(int count, const int* subsampling, OPJ_COLOR_SPACE space,
                              const std::function<int(int, uint32_t, uint32_t)>& value) {
  const uint32_t w = 16, h = 8;
  opj_image_cmptparm_t parms[3];
  std::memset(parms, 0, sizeof parms);
  for (int i = 0; i < count; ++i) {
    // The sizes must divide evenly: a subsampling of 2 gives an 8 x 4 component on the 16 x 8
    // grid.
    parms[i].dx = parms[i].dy = static_cast<OPJ_UINT32>(subsampling[i]);
    parms[i].w = w / subsampling[i];
    parms[i].h = h / subsampling[i];
    parms[i].prec = 8;
  }
  opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(count), parms, space);
  // The image's extent is on the full reference grid, whatever the components' own sizes.
  image->x1 = w;
  image->y1 = h;
  for (int i = 0; i < count; ++i)
    for (uint32_t y = 0; y < parms[i].h; ++y)
      for (uint32_t x = 0; x < parms[i].w; ++x) image->comps[i].data[y * parms[i].w + x] = value(i, x, y);
  opj_cparameters_t p;
  opj_set_default_encoder_parameters(&p);
  p.tcp_numlayers = 1;
  // A rate of 0 for the single layer means no truncation; with the default reversible wavelet the
  // samples come back exactly.
  p.tcp_rates[0] = 0;
  p.cp_disto_alloc = 1;
  p.numresolution = 2;
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &p, image);
  std::vector<uint8_t> out;
  opj_stream_t* s = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
  // No free function is given, because the vector belongs to this function and outlives the
  // stream.
  opj_stream_set_user_data(s, &out, nullptr);
  opj_stream_set_write_function(s, grow);
  opj_stream_set_skip_function(s, noSkip);
  opj_stream_set_seek_function(s, noSeek);
  const bool ok = opj_start_compress(codec, image, s) && opj_encode(codec, s) && opj_end_compress(codec, s);
  opj_stream_destroy(s);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  EXPECT_TRUE(ok);
  return out;
}

TEST(LibraryWritten, GreyAndSubsampledYccJpeg2000) {
  const int one[1] = {1};
  // The ramp peaks at 15 * 10 + 7 = 157, within 8 bits, and differs along both axes, so swapped
  // coordinates would show.
  const TIEBitmap g = test::Decode(writeJ2k(
      1, one, OPJ_CLRSPC_GRAY, [](int, uint32_t x, uint32_t y) { return static_cast<int>(x * 10 + y); }));
  ASSERT_EQ(g.GetWidth(), 16);
  EXPECT_EQ(g.GetPixelRGB(5, 3), 0x353535u);  // 53

  // Full-size luma, chroma at half size both ways (4:2:0): a flat colour decodes to that colour.
  const int sub[3] = {1, 2, 2};
  // With chroma centred on 128, red is 76 + 1.402 * 127, about 254, while green and blue come out
  // near 0, hence the tolerance of 3.
  const TIEBitmap c = test::Decode(writeJ2k(3, sub, OPJ_CLRSPC_SYCC, [](int comp, uint32_t, uint32_t) {
    // Y, Cb, Cr of pure red (BT.601 full range): 76, 85, 255.
    return comp == 0 ? 76 : comp == 1 ? 85 : 255;
  }));
  ASSERT_EQ(c.GetWidth(), 16);
  ASSERT_EQ(c.GetHeight(), 8);
  for (uint32_t y = 0; y < 8; ++y)
    for (uint32_t x = 0; x < 16; ++x) EXPECT_TRUE(near(c.GetPixelRGB(x, y), 0xFF0000, 3)) << x << "," << y;
}

}  // namespace
}  // namespace vistrel::imaging
