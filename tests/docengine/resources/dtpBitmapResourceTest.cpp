// test-label: painting
// The bitmap resource: SetBitmap, encoding with its VEZ fallback, Drop and decoding again.
#include "docengine/resources/dtpBitmapResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using rtl::TMemoryStream;

class TFakeDocument : public IdtpResourceDocument {
 public:
  TsdStorage* GetResourceArchive() override { return &Archive; }
  TsdStorage Archive;
};

void noise(TBitmap32& b, int32_t w, int32_t h, uint32_t seed) {
  b.SetSize(w, h);
  const auto bytes = test::RandomBytes(size_t(w) * h * 4, seed);
  std::memcpy(b.GetBits(), bytes.data(), bytes.size());
}

bool samePixels(const TBitmap32& a, const TBitmap32& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight() &&
         std::memcmp(a.GetBits(), b.GetBits(), size_t(a.GetWidth()) * a.GetHeight() * 4) == 0;
}

// The resource's picture, decoded now, has exactly these pixels.
bool samePictures(TdtpBitmapResource& r, const TBitmap32& expected) {
  TdtpResourceAccess access(r);
  try {
    const TBitmap32* b = r.GetBitmap();
    return b && samePixels(*b, expected);
  } catch (const EVistrelError& e) {
    ADD_FAILURE() << e.what();
    return false;
  }
}

bool startsWithVez(TdtpResource& r) {
  const auto bytes = r.GetStream().ToBytes();
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "VEZ", 4) == 0;
}

TEST(BitmapResource, SetBitmapOnEmptyResource) {
  TdtpBitmapResource r;
  TBitmap32 picture;
  noise(picture, 100, 50, 1);
  r.SetBitmap(&picture);
  EXPECT_EQ(r.GetFileName(), ".vez");
  EXPECT_TRUE(startsWithVez(r));
  EXPECT_FALSE(r.GetObjectModified());
  EXPECT_TRUE(r.GetStreamModified());  // embedded: the stream is its only copy until filed
  EXPECT_EQ(r.GetCacheSize(), r.GetStream().GetSize() + 20000);
  {
    TdtpResourceAccess access(r);
    TBitmap32* held = r.GetBitmap();
    ASSERT_NE(held, nullptr);
    EXPECT_NE(held, &picture);  // a copy
    EXPECT_TRUE(samePixels(*held, picture));
  }
  r.SetBitmap(nullptr);
  EXPECT_EQ(r.GetContentLevel(), 0);
  EXPECT_EQ(r.GetFileName(), "");
}

// SetBitmap, encode, Drop, decode: the same pixels, wherever the bytes were kept.
TEST(BitmapResource, DropAndDecodeGiveTheSamePixels) {
  TFakeDocument document;
  TBitmap32 picture;
  noise(picture, 33, 21, 9);
  for (TdtpResourceStorage storage : {rsNone, rsArchive, rsEmbedded}) {
    SCOPED_TRACE(ResourceStorageText(storage));
    TdtpBitmapResource r;
    r.SetDocument(&document);
    r.SetStorage(storage);
    r.SetBitmap(&picture);
    r.Drop();
    EXPECT_EQ(r.GetContentLevel(), storage == rsArchive ? 0 : 1);
    if (storage == rsArchive) {
      EXPECT_TRUE(document.Archive.StreamExists(r.GetArchiveName()));
    }
    TdtpResourceAccess access(r);
    ASSERT_NE(r.GetBitmap(), nullptr);
    EXPECT_TRUE(samePixels(*r.GetBitmap(), picture));
    EXPECT_EQ(r.GetBitmap()->GetDrawMode(), gr32::dmBlend);
  }
}

// An archive picture drawn into after loading: Drop stores the edit, decoding brings it back.
TEST(BitmapResource, EditedArchivePictureSurvivesDrop) {
  test::TempDir dir;
  TBitmap32 start;
  noise(start, 8, 8, 4);
  SaveDibToFile(dir.file("start.vez"), start);
  TFakeDocument document;
  TdtpBitmapResource r;
  r.SetDocument(&document);
  r.SetStorage(rsArchive);
  r.LoadFromFile(dir.file("start.vez"), 0, 0, 0);
  const std::string loadedName = r.GetArchiveName();
  {
    TdtpResourceAccess access(r);
    ASSERT_NE(r.GetBitmap(), nullptr);
    EXPECT_TRUE(samePixels(*r.GetBitmap(), start));
    r.GetBitmap()->SetPixel(0, 0, 0x12345678);
  }
  // Modified without BitmapChanged is the owner's business; this one tells.
  r.BitmapChanged();
  r.Drop();
  EXPECT_EQ(r.GetContentLevel(), 0);
  // The edit went under a name of its own, not over the one another picture of that file may use.
  EXPECT_NE(r.GetArchiveName(), loadedName);
  TdtpResourceAccess access(r);
  EXPECT_EQ(r.GetBitmap()->GetPixel(0, 0), 0x12345678u);
}

// Formats that cannot be written to a stream become VEZ, so the picture is never lost.
TEST(BitmapResource, EncodingFallsBackToVez) {
  TBitmap32 picture;
  noise(picture, 6, 5, 2);
  TBitmap32 empty;
  struct Case {
    const char* extension;
    TBitmap32* bitmap;
  } cases[] = {{".xyz", &picture}, {"", &picture}, {".png", &empty}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension);
    TdtpBitmapResource r;
    r.LoadFromBitmap(c.bitmap, c.extension);
    EXPECT_EQ(r.GetExtension(), ".vez");
    EXPECT_TRUE(startsWithVez(r));
    r.Drop();
    TdtpResourceAccess access(r);
    if (c.bitmap->Empty()) continue;
    ASSERT_NE(r.GetBitmap(), nullptr);
    EXPECT_TRUE(samePixels(*r.GetBitmap(), *c.bitmap));
  }
  // A format that can is kept: ".png" writes a PNG (the picture has transparency).
  TdtpBitmapResource png;
  png.LoadFromBitmap(&picture, ".png");
  EXPECT_EQ(png.GetExtension(), ".png");
  EXPECT_EQ(png.GetStream().ToBytes()[1], 'P');
}

TEST(BitmapResource, FilesOfEveryKind) {
  test::TempDir dir;
  imaging::TIEBitmap picture(7, 3);
  TMemoryStream png;
  imaging::SaveImageToStream(png, picture, imaging::TIOFileType::ioPNG, imaging::TIOParams{});
  png.SaveToFile(dir.file("odd.xyz"));
  TBitmap32 vez;
  noise(vez, 4, 2, 5);
  SaveDibToFile(dir.file("own.vez"), vez);

  // An extension no codec reads from a stream: decoded once, kept as VEZ under the file's name.
  TdtpBitmapResource odd;
  odd.LoadFromFile(dir.file("odd.xyz"), 0, 0, 0);
  EXPECT_EQ(odd.GetFileName(), dir.file("odd.xyz"));
  EXPECT_TRUE(startsWithVez(odd));
  {
    TdtpResourceAccess access(odd);
    ASSERT_NE(odd.GetBitmap(), nullptr);
    EXPECT_EQ(odd.GetBitmap()->GetWidth(), 7);
  }
  // A VEZ file is taken as it is.
  TdtpBitmapResource own;
  own.LoadFromFile(dir.file("own.vez"));
  EXPECT_EQ(own.GetStream().ToBytes(), test::ReadFileBytes(dir.file("own.vez")));
  TdtpResourceAccess access(own);
  EXPECT_TRUE(samePixels(*own.GetBitmap(), vez));
}

// A picture linked from a file whose name no stream codec knows: the name stays the file's, so
// the picture comes back after a drop, a reload of the file and a reopened document, wherever it
// is kept. Only what the resource keeps itself (archive, XML) may be another format.
TEST(BitmapResource, LinkedFileOfAnUnknownExtensionKeepsItsName) {
  test::TempDir dir;
  TBitmap32 noisy;
  noise(noisy, 9, 6, 21);
  SaveDibToFile(dir.file("source.png"), noisy);  // not opaque, so a PNG
  const std::vector<uint8_t> png = test::ReadFileBytes(dir.file("source.png"));
  ASSERT_EQ(png[1], 'P');
  TBitmap32 picture;
  {
    TdtpImageFiler reader;
    reader.SetFileName(dir.file("source.png"));
    reader.LoadDib(&picture);
  }
  SaveDibToFile(dir.file("source.vez"), picture);
  const std::vector<uint8_t> vez = test::ReadFileBytes(dir.file("source.vez"));
  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
  } files[] = {{"logo.jfif", png}, {"logo", png}, {"renamed.jfif", vez}};
  for (const auto& [name, bytes] : files) {
    const std::string file = dir.file(name);
    test::WriteFileBytes(file, bytes);
    for (TdtpResourceStorage storage : {rsExternal, rsArchive, rsEmbedded}) {
      SCOPED_TRACE(std::string(name) + " " + ResourceStorageText(storage));
      TdtpDocument doc;
      TdtpBitmapResource& r = *doc.GetDefaultBackgroundImage();
      r.SetStorage(storage);
      r.LoadFromFile(file, 0, 0, 0);
      EXPECT_EQ(r.GetFileName(), file);
      EXPECT_TRUE(samePictures(r, picture));
      r.Drop();
      EXPECT_TRUE(samePictures(r, picture));

      // The file read again from where it lies.
      r.LoadFromFile(file, 0, 0, 0);
      r.Drop();
      EXPECT_EQ(r.GetFileName(), file);
      EXPECT_TRUE(samePictures(r, picture));

      const std::string saved = dir.file("card.vsl");
      doc.SaveToFile(saved);
      TdtpDocument reopened;
      reopened.LoadFromFile(saved);
      TdtpBitmapResource& back = *reopened.GetDefaultBackgroundImage();
      EXPECT_EQ(back.GetFileName(), file);
      EXPECT_EQ(back.GetStorage(), storage);
      EXPECT_TRUE(samePictures(back, picture));
      back.Drop();
      EXPECT_TRUE(samePictures(back, picture));
      // The linked file itself is never rewritten.
      EXPECT_EQ(test::ReadFileBytes(file), bytes);
    }
  }

  // Drawn into, a linked picture whose format cannot be written stays VEZ in memory: the file may
  // be overwritten, but not with another format, so the edit is kept rather than dropped.
  TdtpBitmapResource linked;
  linked.SetStorage(rsExternal);
  linked.SetAllowExternalOverwrite(true);
  linked.LoadFromFile(dir.file("logo.jfif"), 0, 0, 0);
  {
    TdtpResourceAccess access(linked);
    linked.GetBitmap()->SetPixel(0, 0, 0xFF123456);
  }
  linked.BitmapChanged();
  linked.Drop();
  EXPECT_EQ(linked.GetFileName(), dir.file("logo.jfif"));
  EXPECT_TRUE(linked.GetStreamModified());
  EXPECT_EQ(test::ReadFileBytes(dir.file("logo.jfif")), png);
  TdtpResourceAccess access(linked);
  EXPECT_EQ(linked.GetBitmap()->GetPixel(0, 0), 0xFF123456u);
}

TEST(BitmapResource, DecodingFailurePassesAndCanBeRetried) {
  TdtpBitmapResource r;
  TMemoryStream junk;
  junk.WriteString("this is no picture at all");
  r.LoadFromStream(&junk, ".png", 0);
  for (int attempt = 0; attempt < 2; ++attempt) {
    EXPECT_THROW(r.GetBitmap(), EVistrelError);
    EXPECT_EQ(r.GetContentLevel(), 1);
    EXPECT_EQ(r.GetAccessCount(), 0);
  }
}

TEST(BitmapResource, ObjectSize) {
  TdtpBitmapResource r;
  TBitmap32 picture(100, 50);
  r.SetBitmap(&picture);
  TdtpResourceAccess access(r);
  r.GetBitmap();
  EXPECT_EQ(r.GetCacheSize() - r.GetStream().GetSize(), 20000);
  EXPECT_EQ(r.GetClassName(), std::string("TdtpBitmapResource"));
  const auto classes = RegisteredResourceClasses();
  EXPECT_NE(std::find(classes.begin(), classes.end(), &TdtpBitmapResource::ClassInfo()), classes.end());
}

}  // namespace
}  // namespace vistrel
