// test-label: pictureformats
// Every picture format the open dialogs offer beyond the common ones, read from files other
// programs wrote, against those programs' own decode; and damaged, cut and oversized files of
// each refused with a message. The ones whose libraries run in the picture reader show that the
// reader's faults and limits never reach this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageIO.h"
#include "platform/imaging/PictureReaderAnswer.h"
#include "platform/imaging/ReaderCodecs.h"
#include "tests/platform/imaging/PictureFormatFiles.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

std::string refusal(const std::vector<uint8_t>& bytes, int32_t dpi = 0, TIOFileType named = TIOFileType::ioUnknown) {
  TIEBitmap b;
  TIOParams p;
  p.RenderDpi = dpi;
  try {
    LoadImageFromBuffer(bytes.data(), bytes.size(), b, p, named);
  } catch (const EImageError& e) {
    EXPECT_TRUE(b.IsEmpty());
    return e.what();
  }
  return "";
}

class PictureFormats : public ::testing::Test {
 protected:
  // The files named, made by their programs.
  void make(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_TRUE(test::MakeFormatFile(dir.path().string(), test::FormatFile(name)));
  }
  std::string file(const std::string& name) const { return dir.file(name); }
  std::vector<uint8_t> bytes(const std::string& name) const { return test::ReadBytes(file(name)); }

  vistrel::test::TempDir dir;
};

class EachFormat : public PictureFormats, public ::testing::WithParamInterface<test::TFormatFile> {};

// Read as the program that wrote it decodes it, and refused cut in the middle of its pixels (or of
// its page's drawing) or with everything after its signature 0xFF.
TEST_P(EachFormat, ReadsAsItsWriterDecodesItAndIsRefusedDamaged) {
  const test::TFormatFile& f = GetParam();
  ASSERT_TRUE(test::MakeFormatFile(dir.path().string(), f));
  const test::TJudged judged = test::Judge(dir.path().string(), f);
  ASSERT_GT(judged.Width, 0) << "the judge failed";
  const std::vector<uint8_t> data = bytes(f.Name);
  const TIOFileType named = FileTypeFromExtension(f.Name);
  TIEBitmap b;
  TIOParams p;
  p.RenderDpi = f.RenderDpi;
  ASSERT_NO_THROW(LoadImageFromBuffer(data.data(), data.size(), b, p, named));
  EXPECT_EQ(p.FileType, named);
  ASSERT_EQ(b.GetWidth(), judged.Width);
  ASSERT_EQ(b.GetHeight(), judged.Height);
  std::string where;
  EXPECT_LE(test::Difference(b, judged, &where), f.Tolerance) << where;

  ASSERT_GT(data.size(), 16u);
  const std::vector<uint8_t> cut(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2));
  EXPECT_NE(refusal(cut, f.RenderDpi, named), "");
  // A raw file with no header has no bytes that are not pixels.
  if (f.Name.ends_with(".raw")) return;
  const size_t keep = f.Name.ends_with(".dcm") || f.Name.ends_with(".dicom") ? 132
                      : f.Name.ends_with(".eps") || f.Name.ends_with(".ps") ? 24
                      : f.Name.ends_with(".pdf")                             ? 8
                      : f.Name.ends_with(".wbmp")                            ? 2
                                                                             : 4;
  std::vector<uint8_t> damaged = data;
  std::memset(damaged.data() + keep, 0xFF, damaged.size() - keep);
  EXPECT_NE(refusal(damaged, f.RenderDpi, named), "");
}

INSTANTIATE_TEST_SUITE_P(PictureFormats, EachFormat, ::testing::ValuesIn(test::FormatFiles()),
                         [](const ::testing::TestParamInfo<test::TFormatFile>& info) {
                           std::string name = info.param.Name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v, bool bigEndian) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (bigEndian ? 24 - 8 * i : 8 * i));
}

TEST_F(PictureFormats, OversizedPicturesAreRefusedBeforeTheyAreMade) {
  make({"rgb.psd", "rle8.bmp", "pages.dcx", "rgb.dcm"});
  std::vector<uint8_t> psd = bytes("rgb.psd");
  put32(psd, 14, 29000, true);
  put32(psd, 18, 29000, true);
  EXPECT_EQ(refusal(psd), "Picture too large (29000 x 29000)");
  std::vector<uint8_t> bmp = bytes("rle8.bmp");
  put32(bmp, 18, 20000, false);
  put32(bmp, 22, 20000, false);
  EXPECT_EQ(refusal(bmp), "Bitmap image is truncated");
  // WBMP: 70000 x 70000 in its 7-bit numbers.
  const std::vector<uint8_t> wbmp = {0, 0, 0x84, 0xA2, 0x70, 0x84, 0xA2, 0x70, 0xFF, 0xFF};
  EXPECT_EQ(refusal(wbmp), "Picture too large (70000 x 70000)");
  std::vector<uint8_t> dcx = bytes("pages.dcx");
  const size_t page = dcx[4] | dcx[5] << 8;
  dcx[page + 8] = dcx[page + 9] = dcx[page + 10] = dcx[page + 11] = 0xFF;  // its PCX ends at 65535
  EXPECT_EQ(refusal(dcx), "Picture too large (65536 x 65536)");
  // A DICOM frame of 65535 x 65535: its Rows and Columns.
  std::vector<uint8_t> dcm = bytes("rgb.dcm");
  for (const uint8_t element : {0x10, 0x11}) {
    const uint8_t tag[] = {0x28, 0x00, element, 0x00, 'U', 'S', 2, 0};
    auto at = std::search(dcm.begin(), dcm.end(), std::begin(tag), std::end(tag));
    ASSERT_NE(at, dcm.end());
    at[8] = at[9] = 0xFF;
  }
  EXPECT_EQ(refusal(dcm), "Picture too large (65535 x 65535)");
}

TEST_F(PictureFormats, PagesBeyondTheirFormatsLimitsAreRefused) {
  // A page beyond PDF's own limit, written by ghostscript; an EPS box as large.
  make({"page.ps"});
  std::string out;
  ASSERT_TRUE(test::Shell(dir.path().string(),
                          "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=20000 "
                          "-dDEVICEHEIGHTPOINTS=300 -dFIXEDMEDIA -sOutputFile=huge.pdf page.ps && "
                          "sed 's/BoundingBox: 0 0 120 60/BoundingBox: 0 0 90000 60/' logo.eps > huge.eps",
                          out));
  EXPECT_EQ(refusal(bytes("huge.pdf")), "The PDF document's page size is not valid");
  EXPECT_EQ(refusal(bytes("huge.eps")), "The PostScript picture's bounding box is not valid");
}

TEST_F(PictureFormats, PagesAreDrawnAtTheResolutionAskedOnAClearSheet) {
  make({"logo.pdf"});
  // 120 x 60 points: at 72 dpi as many pixels, at 300 dpi 500 x 250.
  for (const std::string& name : {std::string("logo.pdf"), std::string("logo.eps")})
    for (const auto& [dpi, w, h] : {std::tuple{72, 120, 60}, std::tuple{300, 500, 250}}) {
      SCOPED_TRACE(name + " " + std::to_string(dpi));
      const std::vector<uint8_t> data = bytes(name);
      TIEBitmap b;
      TIOParams p;
      p.RenderDpi = dpi;
      LoadImageFromBuffer(data.data(), data.size(), b, p);
      EXPECT_EQ(b.GetWidth(), w);
      EXPECT_EQ(b.GetHeight(), h);
      EXPECT_EQ(b.GetDpiX(), dpi);
      // The page around the logo is clear, its drawing opaque.
      ASSERT_TRUE(b.HasAlphaChannel());
      EXPECT_EQ(b.AlphaScanLine(0)[0], 0);
      EXPECT_EQ(b.AlphaScanLine(h / 2)[w / 4], 255);
    }
}

TEST_F(PictureFormats, APageLargerThanTheBoundsIsDrawnAtTheResolutionThatFits) {
  // The 14400-point page at 300 dpi would be 60000 pixels wide: it is drawn 4000 wide.
  make({"page.ps"});
  std::string out;
  ASSERT_TRUE(test::Shell(dir.path().string(),
                          "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dDEVICEWIDTHPOINTS=14400 "
                          "-dDEVICEHEIGHTPOINTS=72 -dFIXEDMEDIA -sOutputFile=wide.pdf page.ps",
                          out));
  const std::vector<uint8_t> wide = bytes("wide.pdf");
  TIEBitmap b;
  TIOParams p;
  p.RenderDpi = 300;
  LoadImageFromBuffer(wide.data(), wide.size(), b, p);
  EXPECT_EQ(b.GetWidth(), kMaxRenderedSide);
  EXPECT_EQ(b.GetHeight(), 20);
}

TEST(PictureReader, ALoopOrAHugeAllocationCostsTheProgramNoMoreThanTheMessage) {
  // A PostScript program that never ends is stopped at the reader's deadline; one that asks for
  // gigabytes fails in the reader's capped memory.
  SetPictureReaderTimeout(std::chrono::milliseconds(700));
  const std::string loop = "%!PS\n{ 1 pop } loop\n";
  EXPECT_EQ(refusal({loop.begin(), loop.end()}), "Damaged PostScript picture");
  SetPictureReaderTimeout(std::chrono::seconds(20));
  const std::string greedy = "%!PS\n/a 2000000000 array def showpage\n";
  EXPECT_EQ(refusal({greedy.begin(), greedy.end()}), "Damaged PostScript picture");
}

// The reader's own start maps none of the kinds' libraries; each kind's module maps its own alone,
// as ldd lists them.
TEST(PictureReader, EachKindMapsItsOwnLibraryAlone) {
  const std::string program = PictureReaderPath();
  ASSERT_FALSE(program.empty());
  const std::string modules = program.substr(0, program.rfind('/') + 1) + "picture-reader-modules/";
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"pdf", "libpoppler."}, {"ps", "libgs."}, {"dicom", "libdcmdata."}, {"jxr", "libjpegxr."}, {"raw", "libraw."}};
  const auto mapped = [](const std::string& file) {
    std::string libraries;
    EXPECT_TRUE(vistrel::test::RunCommand("ldd '" + file + "'", libraries)) << file;
    return libraries;
  };
  const std::string own = mapped(program);
  for (const auto& [kind, library] : kinds) {
    EXPECT_EQ(own.find(library), std::string::npos) << library;
    const std::string module = mapped(modules + kind + ".so");
    for (const auto& [other, otherLibrary] : kinds)
      EXPECT_EQ(module.find(otherLibrary) != std::string::npos, other == kind) << kind << ".so, " << otherLibrary;
  }
}

TEST(PictureReader, FilesThatOnlyLookLikeCameraRawAreRefused) {
  // No real camera's file could be had here: LibRaw refuses files that only start like one.
  for (const std::string& head : {std::string("FUJIFILMCCD-RAW 0201FF383501"), std::string("IIRO\x08\0\0\0", 8),
                                  std::string("II\x1a\0\0\0HEAPCCDR", 14), std::string("FOVb\0\0\2\0", 8)}) {
    std::vector<uint8_t> raw(head.begin(), head.end());
    raw.resize(4096, 0x5A);
    EXPECT_EQ(FindBufferFormat(raw.data(), raw.size()), TIOFileType::ioRAW);
    EXPECT_EQ(refusal(raw), "Damaged camera raw picture") << head.substr(0, 4);
  }
}

// A camera raw file that is TIFF inside is read whole, as LibRaw develops it, under a raw file's
// name; under a TIFF's name its first picture, the small preview, is what a TIFF reader shows.
TEST_F(PictureFormats, ARawFileThatIsTiffInsideIsDevelopedUnderARawFilesName) {
  make({"camera.nef"});
  const std::vector<uint8_t> data = bytes("camera.nef");
  for (const auto& [name, w, h] : {std::tuple{".nef", 96, 64}, std::tuple{".pef", 96, 64}, std::tuple{".sr2", 96, 64},
                                   std::tuple{".tif", 16, 12}, std::tuple{"", 16, 12}}) {
    SCOPED_TRACE(name);
    TIEBitmap b;
    TIOParams p;
    LoadImageFromBuffer(data.data(), data.size(), b, p, FileTypeFromExtension(name));
    EXPECT_EQ(b.GetWidth(), w);
    EXPECT_EQ(b.GetHeight(), h);
  }
}

// Wanted at a size its half covers, as a card's picture box is, a raw file is developed at half
// size, as LibRaw's half-size mode gives it; wanted larger, whole.
TEST_F(PictureFormats, ARawFileWantedSmallIsDevelopedAtHalfSize) {
  make({"camera.nef"});
  test::TFormatFile half = test::FormatFile("camera.nef");
  half.Judge = test::WrittenJudge("dcraw_emu -w -h camera.nef", "camera.nef.ppm");
  const test::TJudged judged = test::Judge(dir.path().string(), half);
  ASSERT_EQ(judged.Width, 48);
  const std::vector<uint8_t> data = bytes("camera.nef");
  for (const auto& [tw, th, w] : {std::tuple{48, 32, 48}, std::tuple{20, 30, 48}, std::tuple{49, 20, 96}}) {
    TIEBitmap b;
    TIOParams p;
    p.TargetWidth = tw, p.TargetHeight = th, p.JpegScale = TJpegScale::jsAutoCalc;
    LoadImageFromBuffer(data.data(), data.size(), b, p, TIOFileType::ioRAW);
    ASSERT_EQ(b.GetWidth(), w) << tw << " x " << th;
    if (w == 48) {
      EXPECT_EQ(test::Difference(b, judged), 0);
    }
  }
}

// A picture's own ICC profile whose header names a colour space no profile has: read as the
// integer it is and refused, the picture left as it is.
TEST(PictureProfiles, AnUnknownColourSpaceIsRefused) {
  std::vector<uint8_t> profile(150, 0);
  put32(profile, 0, 150, true);
  std::memcpy(profile.data() + 4, "lcms", 4);
  put32(profile, 8, 0x02100000, true);
  std::memcpy(profile.data() + 12, "mntr", 4);
  put32(profile, 16, 0x96000000, true);  // the colour space
  std::memcpy(profile.data() + 20, "XYZ ", 4);
  std::memcpy(profile.data() + 36, "acsp", 4);
  put32(profile, 128, 0, true);  // no tags
  TIEBitmap b(3, 2);
  b.SetPixelRGB(1, 1, 0x123456);
  EXPECT_FALSE(ApplyEmbeddedProfile(b, profile));
  EXPECT_EQ(b.GetPixelRGB(1, 1), 0x123456u);
  EXPECT_FALSE(TCmykToSrgb(profile, false).Ready());
  // The same with an unknown class.
  std::memcpy(profile.data() + 12, "\x96\0\0\0", 4);
  std::memcpy(profile.data() + 16, "RGB ", 4);
  EXPECT_FALSE(ApplyEmbeddedProfile(b, profile));
}

}  // namespace
}  // namespace vistrel::imaging
