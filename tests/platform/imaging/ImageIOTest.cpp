// test-label: graphics
#include "platform/imaging/ImageIO.h"

#include <gtest/gtest.h>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/rtl/Streams.h"
#include "tests/platform/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

using test::Decode;
using test::Encode;
using test::MakeBlocks;
using test::MakePattern;
using test::SamePixels;

// Saves pictures and loads them back, and checks how formats are found, which settings reach the
// file and how bad input is refused. The parameterised test sends each format through the same
// steps, and the flags in its TRoundTrip row choose the source picture and how strictly the result
// is compared. The tests after it cover what the table can't express: compression choices,
// resolution, extensions, stream positions and failures. Encode and Decode work on byte vectors,
// while the stream functions are tested directly where the position matters.
struct TRoundTrip {
  const char* name;
  TIOFileType type;
  bool keepsAlpha;
  // False selects the comparison by mean colour difference instead of exact pixels.
  bool lossless;
  bool fewColours;  // the format needs a palette picture to be exact
};

class RoundTrip : public ::testing::TestWithParam<TRoundTrip> {};

TEST_P(RoundTrip, SavedPictureLoadsBackTheSame) {
  const TRoundTrip& c = GetParam();
  // One pixel is the smallest picture. A width of 37 gives rows of 111 bytes, which BMP has to pad
  // to 112. A width of 300 exceeds 256, so the icon row of the table also covers icons that hold a
  // PNG.
  for (const auto& [w, h] : {std::pair{1, 1}, std::pair{37, 23}, std::pair{300, 7}}) {
    SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
    TIEBitmap source = c.fewColours ? MakeBlocks(w, h, 4) : MakePattern(w, h, false);
    // Asking for the scan line adds the alpha plane to the source. The first pixel is never
    // opaque: it gets 0 for GIF and 200 for the others, so even the 1 x 1 picture has transparency
    // to keep.
    if (c.keepsAlpha) {
      // Transparent and opaque pixels; GIF keeps only the two ends.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
          source.AlphaScanLine(y)[x] =
              c.fewColours ? ((x + y) % 3 ? 255 : 0) : static_cast<uint8_t>((x * 29 + y * 17 + 200) & 255);
    }
    TIOParams save;
    save.JpegQuality = 90;
    save.JpegSampling = TJpegSampling::js1x1;  // 4:2:0 smears saturated 4-pixel blocks
    const std::vector<uint8_t> file = Encode(source, c.type, save);
    // Neither this call nor Decode below gets a hint, so the format has to be recognised from the
    // bytes alone, even for TGA, which has no signature.
    EXPECT_EQ(FindBufferFormat(file.data(), file.size()), c.type);
    TIOParams p;
    TIEBitmap back = Decode(file, &p);
    EXPECT_EQ(p.FileType, c.type);
    // A wrong size has to stop the test here, because the loops below index back with the source's
    // w and h.
    ASSERT_EQ(back.GetWidth(), w);
    ASSERT_EQ(back.GetHeight(), h);
    // Only the GIF row has all three flags set. A new row with the same flags would also have the
    // colour of its transparent pixels ignored.
    if (c.lossless && c.keepsAlpha && c.fewColours) {
      // GIF: transparent pixels lose their colour, the rest is exact.
      ASSERT_TRUE(back.HasAlphaChannel());
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          ASSERT_EQ(back.AlphaScanLine(y)[x], source.AlphaScanLine(y)[x]);
          if (source.AlphaScanLine(y)[x]) {
            ASSERT_EQ(back.GetPixelRGB(x, y), source.GetPixelRGB(x, y));
          }
        }
    } else if (c.lossless) {
      if (!c.keepsAlpha) source.RemoveAlphaChannel();
      EXPECT_TRUE(SamePixels(back, source));
    } else {
      EXPECT_LE(test::MeanColorDifference(back, source), 6);
    }
  }
}

// The values after the type are keepsAlpha, lossless and fewColours, in that order. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip,
                         ::testing::Values(TRoundTrip{"png", TIOFileType::ioPNG, true, true, false},
                                           TRoundTrip{"tiff", TIOFileType::ioTIFF, true, true, false},
                                           TRoundTrip{"gif", TIOFileType::ioGIF, true, true, true},
                                           TRoundTrip{"jp2", TIOFileType::ioJP2, true, true, false},
                                           TRoundTrip{"j2k", TIOFileType::ioJ2K, true, true, false},
                                           TRoundTrip{"ico", TIOFileType::ioICO, true, true, false},
                                           TRoundTrip{"pcx", TIOFileType::ioPCX, false, true, false},
                                           TRoundTrip{"tga", TIOFileType::ioTGA, true, true, false},
                                           TRoundTrip{"pnm", TIOFileType::ioPXM, false, true, false},
                                           TRoundTrip{"bmp", TIOFileType::ioBMP, true, true, false},
                                           TRoundTrip{"jpeg", TIOFileType::ioJPEG, false, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImageIO, OpaquePicturesGetNoAlphaPlane) {
  const TIEBitmap source = MakePattern(20, 10, false);
  for (TIOFileType t : {TIOFileType::ioPNG, TIOFileType::ioTIFF, TIOFileType::ioJP2, TIOFileType::ioTGA,
                        TIOFileType::ioJPEG, TIOFileType::ioPCX, TIOFileType::ioPXM, TIOFileType::ioBMP}) {
    SCOPED_TRACE(ExtensionOfFileType(t));
    EXPECT_FALSE(Decode(Encode(source, t)).HasAlphaChannel());
  }
}

TEST(ImageIO, TiffCompressionsAndLargeIconsRoundTrip) {
  const TIEBitmap source = MakePattern(64, 40, true);
  for (TTiffCompression c : {TTiffCompression::tcNone, TTiffCompression::tcLZW, TTiffCompression::tcDeflate,
                             TTiffCompression::tcPackBits}) {
    TIOParams p;
    p.TiffCompression = c;
    EXPECT_TRUE(SamePixels(Decode(Encode(source, TIOFileType::ioTIFF, p)), source));
  }
  // Above 256 pixels an icon holds a PNG.
  const TIEBitmap big = MakePattern(300, 260, true);
  const std::vector<uint8_t> ico = Encode(big, TIOFileType::ioICO);
  // The icon header takes 6 bytes and its single directory entry 16, so the image data starts at
  // offset 22. 0x89 is the first byte of the PNG signature.
  EXPECT_EQ(ico[22], 0x89);
  EXPECT_TRUE(SamePixels(Decode(ico), big));
}

TEST(ImageIO, GifWithManyColoursIsQuantised) {
  const TIEBitmap source = MakePattern(64, 64, false);
  const TIEBitmap back = Decode(Encode(source, TIOFileType::ioGIF));
  ASSERT_EQ(back.GetWidth(), 64);
  // The 4096 pixels may hold more colours than the 256 a GIF palette can, so only a loose bound on
  // the worst pixel is checked.
  EXPECT_LE(test::MaxColorDifference(back, source), 128);
}

TEST(ImageIO, ResolutionIsWrittenAndRead) {
  TIEBitmap source = MakeBlocks(16, 16, 4);
  // The two axes differ so that swapping them would show. PNG and BMP store pixels per metre: 300
  // dpi becomes 11811, which converts back to 299.9994, so the reader has to round rather than cut
  // off.
  source.SetDpiX(300);
  source.SetDpiY(150);
  for (TIOFileType t : {TIOFileType::ioPNG, TIOFileType::ioJPEG, TIOFileType::ioTIFF, TIOFileType::ioPCX,
                        TIOFileType::ioBMP}) {
    SCOPED_TRACE(ExtensionOfFileType(t));
    TIOParams p;
    const TIEBitmap back = Decode(Encode(source, t), &p);
    EXPECT_EQ(back.GetDpiX(), 300);
    EXPECT_EQ(back.GetDpiY(), 150);
    EXPECT_EQ(p.DpiX, 300);
    EXPECT_EQ(p.DpiY, 150);
    // A resolution in the parameters wins over the bitmap's.
    TIOParams save;
    save.DpiX = save.DpiY = 600;
    EXPECT_EQ(Decode(Encode(source, t, save)).GetDpiX(), 600);
  }
  // No resolution: the file says none, and we read 0.
  const TIEBitmap plain = MakeBlocks(8, 8, 4);
  EXPECT_EQ(Decode(Encode(plain, TIOFileType::ioPNG)).GetDpiX(), 0);
  EXPECT_EQ(Decode(Encode(plain, TIOFileType::ioTIFF)).GetDpiX(), 0);
}

// Upper case, whole paths, a bare "png" and a name without a dot are all accepted as input; what
// isn't recognised gives ioUnknown instead of an exception.
TEST(ImageIO, FileTypesByExtension) {
  const std::pair<const char*, TIOFileType> cases[] = {
      {"photo.JPG", TIOFileType::ioJPEG}, {".jpeg", TIOFileType::ioJPEG}, {"a/b.tiff", TIOFileType::ioTIFF},
      {"x.png", TIOFileType::ioPNG},      {"x.gif", TIOFileType::ioGIF},  {"x.bmp", TIOFileType::ioBMP},
      {"x.dib", TIOFileType::ioBMP},      {"x.cur", TIOFileType::ioICO},  {"x.pcx", TIOFileType::ioPCX},
      {"x.targa", TIOFileType::ioTGA},    {"x.pbm", TIOFileType::ioPXM},  {"x.jp2", TIOFileType::ioJP2},
      {"x.j2c", TIOFileType::ioJ2K},      {"png", TIOFileType::ioPNG},    {"x.vez", TIOFileType::ioUnknown},
      {"noext", TIOFileType::ioUnknown},  {"", TIOFileType::ioUnknown},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(FileTypeFromExtension(name), type) << name;
  EXPECT_EQ(ExtensionOfFileType(TIOFileType::ioJPEG), ".jpg");
  EXPECT_TRUE(CanWriteFileType(TIOFileType::ioPCX));
  EXPECT_FALSE(CanWriteFileType(TIOFileType::ioUnknown));
}

TEST(ImageIO, TinyValidFilesAreFoundAndLoaded) {
  // A 1 x 1 GIF of 35 bytes and a plain PBM of 8: both shorter than a BMP header.
  const std::vector<uint8_t> gif = {'G', 'I',  'F', '8', '9', 'a', 1,    0,    1,    0, 0x80, 0,
                                    0,   0xFF, 0,   0,   0,   0,   0xFF, 0x2C, 0,    0, 0,    0,
                                    1,   0,    1,   0,   0,   2,   2,    0x44, 0x01, 0, 0x3B};
  // In PBM a 1 is black, hence the expected colour 0. The data ends right at the last digit, with
  // no line break after it.
  const std::vector<uint8_t> pbm = {'P', '1', '\n', '1', ' ', '1', '\n', '1'};
  for (const auto& [bytes, type, rgb] :
       {std::tuple{gif, TIOFileType::ioGIF, 0xFF0000u}, std::tuple{pbm, TIOFileType::ioPXM, 0x000000u}}) {
    rtl::TMemoryStream s;
    s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    // Writing leaves the position at the end, and both calls below start from the current
    // position. FindStreamFormat has to put it back, or the load after it would miss the start of
    // the picture.
    s.SetPosition(0);
    EXPECT_EQ(FindStreamFormat(s), type);
    EXPECT_EQ(s.GetPosition(), 0);
    TIEBitmap b;
    TIOParams p;
    LoadImageFromStream(s, b, p);
    ASSERT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetPixelRGB(0, 0), rgb);
  }
}

TEST(ImageIO, StreamIsReadFromItsPosition) {
  const TIEBitmap source = MakePattern(5, 4, false);
  rtl::TMemoryStream s;
  s.WriteString("junk");
  SaveImageToStream(s, source, TIOFileType::ioPNG, {});
  // Skips the four bytes of "junk". The loader must take offsets inside the PNG relative to this
  // point, not to the start of the stream.
  s.SetPosition(4);
  TIEBitmap b;
  TIOParams p;
  LoadImageFromStream(s, b, p);
  EXPECT_TRUE(SamePixels(b, source));
}

TEST(ImageIO, TgaNeedsNoSignatureButTheHintHelpsABrokenOne) {
  const TIEBitmap source = MakePattern(6, 5, false);
  std::vector<uint8_t> tga = Encode(source, TIOFileType::ioTGA);
  EXPECT_EQ(FindBufferFormat(tga.data(), tga.size()), TIOFileType::ioTGA);
  // Offset 16 is the depth byte, after 12 leading bytes and two 16-bit sizes.
  tga[16] = 7;  // no such depth: nothing claims the file, and the hint gives TGA's own message
  EXPECT_EQ(FindBufferFormat(tga.data(), tga.size()), TIOFileType::ioUnknown);
  try {
    Decode(tga, nullptr, TIOFileType::ioTGA);
    FAIL();
  } catch (const EImageError& e) {
    EXPECT_STREQ(e.what(), "Damaged TGA picture: bad header");
  }
}

TEST(ImageIO, NoPictureAndBadSavesAreRefused) {
  const std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  try {
    Decode(text);
    FAIL();
  } catch (const EImageError& e) {
    EXPECT_STREQ(e.what(), "Unknown picture format");
  }
  EXPECT_THROW(Decode({}), EImageError);
  TIEBitmap empty;
  rtl::TMemoryStream s;
  EXPECT_THROW(SaveImageToStream(s, empty, TIOFileType::ioPNG, {}), EImageError);
  EXPECT_THROW(SaveImageToStream(s, MakePattern(2, 2, false), TIOFileType::ioUnknown, {}), EImageError);
}

TEST(ImageIO, FailedLoadLeavesTheBitmapEmpty) {
  // The bitmap starts with pixels and alpha, so the checks below prove that a failed load clears
  // old content. A refused Allocate differs: it leaves the bitmap as it was.
  TIEBitmap b = MakePattern(4, 4, true);
  std::vector<uint8_t> png = Encode(b, TIOFileType::ioPNG);
  png.resize(png.size() / 2);
  TIOParams p;
  EXPECT_THROW(LoadImageFromBuffer(png.data(), png.size(), b, p), EImageError);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(b.HasAlphaChannel());
}

}  // namespace
}  // namespace vistrel::imaging
