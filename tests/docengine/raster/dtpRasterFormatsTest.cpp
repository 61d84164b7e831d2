// test-label: painting
// The raster-format registry, the filer's codec choice and the dialog filters.
#include "docengine/raster/dtpRasterFormats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRasterVez.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using imaging::TIOFileType;
using rtl::TMemoryStream;
using Bytes = std::vector<uint8_t>;

// Exercises the raster-format registry, the lookup of a class by file name, the dialog filter
// strings and the filer's choice of codec when loading and saving. Small helpers build PNG, JPEG
// and VEZ bytes, which the tests hand to a filer through a temporary file or a memory stream
// before checking the codec it ended with and what it read. Registry entries are shared by the
// tests, so the one that registers VEZ again has to put the start-up entry back before it ends.
const char* const kAllImagesMasks =
    "*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif;*.gif;*.jpg;*.jpeg;*.jpe;*.jif;*.pcx;*.bmp;*.dib;*.rle;*.ico;*.cur;"
    "*.png;*.dcm;*.dic;*.dicom;*.wmf;*.emf;*.tga;*.targa;*.vda;*.icb;*.vst;*.pix;*.pxm;*.ppm;*.pgm;*.pbm;*."
    "wbmp;"
    "*.jp2;*.j2k;*.jpc;*.j2c;*.ps;*.eps;*.pdf;*.dcx;*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*."
    "srf;"
    "*.mrw;*.dcr;*.sr2;*.psd;*.wdp;*.hdp;*.msk";

// Alpha is the same for the whole bitmap, so the flag alone decides whether a save sees any pixel
// that is not opaque. The colour products wrap at a byte: x = 7 gives 280, stored as 24.
void fillPattern(TBitmap32& b, int32_t w, int32_t h, bool transparent) {
  b.SetSize(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      b.SetPixel(x, y, gr32::Color32(uint8_t(x * 40), uint8_t(y * 30), 0x55, transparent ? 0x80 : 0xFF));
}

// Callers compare only the picture's size and byte count, never its pixels, so lossy JPEG serves
// as well as PNG.
Bytes pictureBytes(TIOFileType type, int32_t w = 6, int32_t h = 4) {
  imaging::TIEBitmap picture(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture.SetPixelRGB(x, y, uint32_t(x * 40) << 16 | uint32_t(y * 50));
  TMemoryStream s;
  imaging::SaveImageToStream(s, picture, type, imaging::TIOParams{});
  return s.Bytes();
}

Bytes vezBytes(int32_t w, int32_t h) {
  TBitmap32 b;
  fillPattern(b, w, h, true);
  TMemoryStream s;
  TVezImage().SaveImageToStream(s, b);
  return s.Bytes();
}

// Classes are compared by the address of their ClassInfo, so ClassInfo must return the same object
// on each call.
const TdtpRasterClass* allImages() { return &TdtpAllFormat::ClassInfo(); }
const TdtpRasterClass* vez() { return &TVezImage::ClassInfo(); }

TEST(RasterRegistry, StartUpEntriesAndOptions) {
  // Stops the test before entries 0 and 1 are indexed, and leaves room for further registered
  // formats.
  ASSERT_GE(RasterClassCount(), 2);
  EXPECT_EQ(RasterClassAt(0), allImages());
  EXPECT_EQ(RasterClassAt(1), vez());
  EXPECT_EQ(RasterFormatNameAt(0), "All images");
  EXPECT_EQ(RasterFormatNameAt(1), "VEZ Image");
  EXPECT_EQ(RasterClassOptions(allImages()).Bits(), 3615u);
  EXPECT_EQ(RasterClassOptions(vez()).Bits(), 111u);
  // The base class is not registered, and like a null class it yields an empty option set instead
  // of an error.
  EXPECT_EQ(RasterClassOptions(&TdtpRaster::ClassInfo()).Bits(), 0u);
  EXPECT_EQ(RasterClassOptions(nullptr).Bits(), 0u);
  // Lower-cased on registering.
  EXPECT_EQ(RasterExtensionsAt(0).substr(0, 10), ".tif;.tiff");
}

// Extensions are kept as one text such as ".tif;.tiff", where a plain substring search would go
// wrong: ".jp" starts ".jpg" and ".ve" starts ".vez". Case is ignored, a name that is only an
// extension counts, and a dot in a directory name does not.
TEST(RasterRegistry, ClassByFileNameMatchesWholeItemsOnly) {
  struct Case {
    const char* name;
    const TdtpRasterClass* expected;
  } cases[] = {
      {"picture.PNG", allImages()},
      {"/a/b/picture.png", allImages()},
      {"x.Vez", vez()},
      {".vez", vez()},
      {"x.msk", allImages()},
      {"x.ez", nullptr},
      {"x.ve", nullptr},
      {"x.jp", nullptr},
      {"x.if", nullptr},
      {"noextension", nullptr},
      {"dir.png/file", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(RasterClassByFileName(c.name), c.expected) << c.name;
}

TEST(RasterRegistry, FilterStrings) {
  // An item is a caption and a mask list joined by a bar. The open filter puts a combined entry
  // first, made of the masks of both classes in registry order, and ends with the catch-all; the
  // save filter has just the class items.
  const std::string allItem = std::string("All images (") + kAllImagesMasks + ")|" + kAllImagesMasks;
  EXPECT_EQ(GetRasterOpenFilter(), std::string("Graphic formats|") + kAllImagesMasks + ";*.vez|" + allItem +
                                       "|VEZ Image (*.vez)|*.vez|All Formats (*.*)|*.*");
  EXPECT_EQ(GetRasterSaveFilter(), allItem + "|VEZ Image (*.vez)|*.vez");
}

TEST(RasterRegistry, RegisteringAgainReplacesInPlace) {
  // The two options given here make up the value 3 checked below, and the entry must stay at index
  // 1 rather than move to the end.
  RegisterRasterClass(vez(), "VEZ Image", ".VEZ;", {ofLoadStream, ofLoadFile});
  const int32_t count = RasterClassCount();
  EXPECT_EQ(RasterClassAt(1), vez());
  EXPECT_EQ(RasterClassOptions(vez()).Bits(), 3u);
  // Without ofSaveFile VEZ leaves the save filter.
  EXPECT_EQ(GetRasterSaveFilter().find("VEZ"), std::string::npos);
  // Restores the start-up options. Without it FilterStrings and StartUpEntriesAndOptions would
  // fail if they ran after this test, for instance in shuffled or repeated runs.
  RegisterVezImage();
  EXPECT_EQ(RasterClassCount(), count);
  EXPECT_EQ(RasterClassOptions(vez()).Bits(), 111u);
  EXPECT_EQ(RasterExtensionsAt(1), ".vez;");
}

// Which codec the filer ends with for a file of that name and content, and what it reads.
TEST(ImageFiler, CodecChoiceForFiles) {
  test::TempDir dir;
  // A width of 0 marks a file whose loading must fail.
  struct Case {
    const char* name;
    Bytes content;
    const TdtpRasterClass* codec;
    int32_t width;
  } cases[] = {
      {"picture.PNG", pictureBytes(TIOFileType::ioPNG), allImages(), 6},
      {"picture.vez", pictureBytes(TIOFileType::ioJPEG), allImages(), 6},  // VEZ refuses, the probe reads it
      {"picture.vez", vezBytes(5, 3), vez(), 5},
      {"picture.xyz", pictureBytes(TIOFileType::ioPNG), allImages(), 6},  // no codec lists it
      {"picture", vezBytes(7, 2), allImages(), 0},      // probed: "All images" comes first and takes anything
      {"picture.png", vezBytes(4, 4), allImages(), 0},  // "All images" takes anything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = dir.file(c.name);
    test::WriteFileBytes(file, c.content);
    // A new filer for each case, so the codec checked below cannot be left over from the case
    // before.
    TdtpImageFiler filer;
    filer.SetFileName(file);
    TBitmap32 b;
    if (c.width == 0) {
      EXPECT_ANY_THROW(filer.LoadDib(&b));
    } else {
      filer.LoadDib(&b);
      EXPECT_EQ(b.GetWidth(), c.width);
      EXPECT_EQ(filer.GetByteCount(), int64_t(c.content.size()));
      EXPECT_EQ(filer.GetPageCount(), 1);
    }
    // Holds after a failed load too: for a file the filer keeps the codec it chose. Asserted
    // because the next line dereferences it.
    ASSERT_NE(filer.GetCodec(), nullptr);
    EXPECT_EQ(filer.GetCodec()->GetRasterClass(), c.codec);
  }
}

// With a stream the extension alone picks the codec. The blocks share one stream without rewinding
// it, so the failed loads must not keep the last block from reading the picture.
TEST(ImageFiler, StreamsAreNotProbed) {
  TMemoryStream s;
  const Bytes png = pictureBytes(TIOFileType::ioPNG);
  s.WriteBuffer(png.data(), int64_t(png.size()));
  TBitmap32 b;
  {
    TdtpImageFiler filer;
    filer.SetStream(&s);
    filer.SetExtension(".xyz");
    try {
      filer.LoadDib(&b);
      ADD_FAILURE() << "no error";
    } catch (const ERasterError& e) {
      EXPECT_STREQ(e.what(), "Unknown raster format \".xyz\"");
    }
  }
  {
    // No stream, file name or extension is set, so the message quotes an empty extension.
    TdtpImageFiler filer;
    try {
      filer.LoadDib(&b);
      ADD_FAILURE() << "no error";
    } catch (const ERasterError& e) {
      EXPECT_STREQ(e.what(), "Unknown raster format \"\"");
    }
  }
  {
    // A ".vez" stream whose content is no VEZ is not probed either.
    TdtpImageFiler filer;
    filer.SetStream(&s);
    filer.SetExtension(".vez");
    EXPECT_THROW(filer.LoadDib(&b), ERasterError);
    // Unlike a file, a refused stream leaves the filer without a codec.
    EXPECT_EQ(filer.GetCodec(), nullptr);
  }
  {
    TdtpImageFiler filer;
    filer.SetStream(&s);
    filer.SetExtension(".png");
    filer.LoadDib(&b);
    EXPECT_EQ(b.GetWidth(), 6);
    EXPECT_EQ(filer.GetByteCount(), int64_t(png.size()));
  }
  TdtpImageFiler filer;
  EXPECT_THROW(filer.LoadDib(nullptr), ERasterError);
  EXPECT_THROW(filer.SaveDib(nullptr), ERasterError);
}

// A valid picture shorter than 54 bytes is read.
TEST(ImageFiler, TinyPicturesLoad) {
  // 1 x 1, two-colour palette, one LZW block.
  const Bytes gif = {'G',  'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0,    0, 0, 0xFF, 0xFF,
                     0xFF, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 1, 0, 0x3B};
  // After the text header a row is packed into whole bytes, so a single pixel takes one byte with
  // its bit at the top.
  const Bytes pbm = {'P', '4', '\n', '1', ' ', '1', '\n', 0x80};
  ASSERT_LT(gif.size(), 54u);
  for (const Bytes& bytes : {gif, pbm}) {
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    TBitmap32 b;
    // ".gif" is passed for the PBM as well: the extension only leads to the "All images" codec,
    // which goes by the content.
    LoadDibFromStream(s, ".gif", b, 0, 0, 0, 0, {0, 0});
    EXPECT_EQ(b.GetWidth(), 1);
    EXPECT_EQ(b.GetHeight(), 1);
  }
}

TEST(ImageFiler, AllImagesHasOnePage) {
  TMemoryStream s;
  const Bytes png = pictureBytes(TIOFileType::ioPNG);
  s.WriteBuffer(png.data(), int64_t(png.size()));
  TBitmap32 b;
  try {
    // Pages count from 0, so 1 asks for a second page.
    LoadDibFromStream(s, ".png", b, 0, 0, 0, 1, {0, 0});
    ADD_FAILURE() << "no error";
  } catch (const ERasterError& e) {
    EXPECT_STREQ(e.what(), "Requested non-existing page");
  }
}

TEST(ImageFiler, SaveChoosesByExtension) {
  test::TempDir dir;
  TBitmap32 opaque, transparent;
  fillPattern(opaque, 5, 4, false);
  fillPattern(transparent, 5, 4, true);
  struct Case {
    const char* name;
    TBitmap32* bitmap;
    Bytes magic;
  } cases[] = {
      {"a.bmp", &opaque, {0xFF, 0xD8}},           // JPEG whatever the extension says
      {"b.bmp", &transparent, {0x89, 'P', 'N'}},  // PNG once a pixel is not opaque
      {"c.VEZ", &transparent, {'V', 'E', 'Z', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TdtpImageFiler filer;
    filer.SetFileName(dir.file(c.name));
    filer.SaveDib(c.bitmap);
    // Reads the file back from disk, so the check covers what was really written and not just what
    // the filer reports.
    const Bytes written = test::ReadFileBytes(dir.file(c.name));
    ASSERT_GE(written.size(), c.magic.size());
    EXPECT_TRUE(std::equal(c.magic.begin(), c.magic.end(), written.begin()));
    EXPECT_EQ(filer.GetByteCount(), int64_t(written.size()));
  }
  TdtpImageFiler filer;
  // Saving has no content to probe, so an unlisted extension is an error.
  filer.SetFileName(dir.file("d.xyz"));
  try {
    filer.SaveDib(&opaque);
    ADD_FAILURE() << "no error";
  } catch (const ERasterError& e) {
    EXPECT_STREQ(e.what(), "Cannot save format \".xyz\"");
  }
  // Into a stream, by the filer's extension.
  TMemoryStream s;
  // Four bytes already in the stream show that saving appends at the current position and that the
  // byte count leaves out what was there before.
  s.WriteString("head");
  TdtpImageFiler toStream;
  toStream.SetStream(&s);
  toStream.SetExtension(".vez");
  toStream.SaveDib(&transparent);
  EXPECT_EQ(toStream.GetByteCount(), s.GetSize() - 4);
  // Comparing four bytes includes the literal's terminating zero, which is the fourth byte of the
  // magic.
  EXPECT_EQ(std::memcmp(s.Memory() + 4, "VEZ", 4), 0);
}

TEST(ImageFiler, DefaultMaxSizeApplies) {
  TMemoryStream s;
  // One pixel wider than the default limit of 4000.
  const Bytes bytes = vezBytes(4001, 2);
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  TBitmap32 b;
  s.SetPosition(0);
  // {0, 0} selects the default limit here. The height would be 2 * 4000 / 4001 = 1.9995 and is
  // expected to stay 2, so it must not be truncated to 1.
  LoadDibFromStream(s, ".vez", b, 0, 0, 0, 0, {0, 0});
  EXPECT_EQ(b.GetWidth(), 4000);
  EXPECT_EQ(b.GetHeight(), 2);
  s.SetPosition(0);
  // An explicit limit replaces the default, even when it is larger.
  LoadDibFromStream(s, ".vez", b, 0, 0, 0, 0, {5000, 5000});
  EXPECT_EQ(b.GetWidth(), 4001);
}

TEST(RasterBase, UnimplementedOperations) {
  TdtpRaster raster(&TdtpRaster::ClassInfo());
  TBitmap32 b;
  TMemoryStream s;
  EXPECT_EQ(raster.GetPageCount(), 1);
  // The base class claims any content, even a null stream, whereas TVezImage answers false for
  // null.
  EXPECT_TRUE(TdtpRaster::CanLoad(nullptr));
  // Returns "no error" when nothing is thrown, so a missing exception shows up as a text mismatch.
  // Exceptions of other types pass through and fail the test.
  auto message = [](auto f) {
    try {
      f();
    } catch (const ERasterError& e) {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message([&] { raster.LoadImageFromFile("x", b, 0, {}); }), "Method not implemented");
  EXPECT_EQ(message([&] { raster.LoadImageFromStream(s, b, {}, 0, 0, 0, 0); }),
            "Loading from stream is not implemented");
  EXPECT_EQ(message([&] { raster.SaveImageToStream(s, b); }), "Method not implemented");
  EXPECT_EQ(message([&] { raster.SaveImageToFile("x", b); }), "Method not implemented");
}

}  // namespace
}  // namespace vistrel
