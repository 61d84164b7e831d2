// test-label: filing
// Filing with pictures: the binary string and copies carry a shape's picture streams, the archive
// operations hold the resource lock against the cache thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdCompressors.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/BmpCodec.h"
#include "platform/rtl/Streams.h"
#include "platform/xml/NativeXml.h"
#include "tests/docengine/ShapeTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;

// While set, filing a picture shape's element asks another thread whether it could take the
// resource lock now, as the cache thread would to trim.
std::atomic<bool> gProbeLockWhileFiling{false};
std::atomic<int> gFilingProbes{0};
std::atomic<int> gLockFreeWhileFiling{0};
// True while a picture shape's element is being read or written.
std::atomic<bool> gInsideFiling{false};

void probeFiling() {
  if (!gProbeLockWhileFiling.load()) return;
  gInsideFiling = true;
  ++gFilingProbes;
  const bool free = std::async(std::launch::async, [] {
                      if (!ResourceLock().try_lock()) return false;
                      ResourceLock().unlock();
                      return true;
                    }).get();
  if (free) ++gLockFreeWhileFiling;
  gInsideFiling = false;
}

// A picture shape as the picture classes build it: one bitmap resource, its storage forwarded.
class TTestBitmapShape : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  TTestBitmapShape() : FPicture(std::make_unique<TdtpBitmapResource>()) {}
  TdtpBitmapResource& Picture() { return *FPicture; }

  void SetDocument(IdtpShapeDocument* value) override {
    TdtpShape::SetDocument(value);
    FPicture->SetDocument(value);
  }
  void AddArchiveResourceNames(std::vector<std::string>& names) override {
    FPicture->AddArchiveResourceNames(names);
    TdtpShape::AddArchiveResourceNames(names);
  }
  TdtpResourceStorage GetStorage() override { return FPicture->GetStorage(); }
  void SetStorage(TdtpResourceStorage value) override { FPicture->SetStorage(value); }
  void SaveToXml(xml::TXmlNode* node) override {
    TdtpShape::SaveToXml(node);
    if (!node) return;
    probeFiling();
    FPicture->SaveToXml(*node->NodeFindOrCreate("Picture"));
  }
  void LoadFromXml(xml::TXmlNode* node) override {
    TdtpShape::LoadFromXml(node);
    probeFiling();
    if (xml::TXmlNode* picture = node->NodeByName("Picture")) FPicture->LoadFromXML(*picture);
  }

 private:
  std::unique_ptr<TdtpBitmapResource> FPicture;
};
VISTREL_SHAPE_CLASS_IMPL(TTestBitmapShape, TdtpShape)
const bool bitmapShapeRegistered = test::RegisterShapeClassAfterKit(TTestBitmapShape::StaticClass());

void noise(TBitmap32& b, int32_t w, int32_t h, uint32_t seed) {
  b.SetSize(w, h);
  const auto bytes = test::RandomBytes(size_t(w) * h * 4, seed);
  std::memcpy(b.GetBits(), bytes.data(), bytes.size());
  // Opaque, so every encoding keeps the pixels exactly.
  for (int32_t i = 0; i < w * h; ++i) b.GetBits()[i] |= 0xFF000000u;
}

bool samePixels(TdtpBitmapResource& r, const TBitmap32& expected) {
  TdtpResourceAccess access(r);
  TBitmap32* b = r.GetBitmap();
  return b && b->GetWidth() == expected.GetWidth() && b->GetHeight() == expected.GetHeight() &&
         std::memcmp(b->GetBits(), expected.GetBits(),
                     size_t(expected.GetWidth()) * expected.GetHeight() * 4) == 0;
}

// A picture shape on the current page of doc, its picture kept in the archive.
TTestBitmapShape* addPictureShape(TdtpDocument& doc, const TBitmap32& picture) {
  auto owned = std::make_unique<TTestBitmapShape>();
  TTestBitmapShape* shape = owned.get();
  doc.GetCurrentPage()->ShapeAdd(std::move(owned));
  shape->Picture().SetStorage(rsArchive);
  shape->Picture().SetBitmap(&picture);
  return shape;
}

int32_t streamCountOf(const std::string& binary) {
  int32_t n = 0;
  std::memcpy(&n, binary.data(), 4);
  return n;
}

TEST(FilingResources, BinaryStringCarriesThePictureIntoAnotherDocument) {
  (void)bitmapShapeRegistered;
  TBitmap32 picture;
  noise(picture, 7, 5, 11);
  TdtpDocument source;
  TTestBitmapShape* shape = addPictureShape(source, picture);
  const std::string name = shape->Picture().GetArchiveName();
  ASSERT_FALSE(name.empty());
  ASSERT_TRUE(source.GetArchive().StreamExists(name));

  const std::string binary = shape->GetAsBinaryString();
  EXPECT_EQ(streamCountOf(binary), 1);

  TdtpDocument target;
  auto pasted = std::make_unique<TTestBitmapShape>();
  TTestBitmapShape* copy = pasted.get();
  target.GetCurrentPage()->ShapeAdd(std::move(pasted));
  copy->SetAsBinaryString(binary);
  EXPECT_TRUE(target.GetArchive().StreamExists(name));
  EXPECT_EQ(copy->GetStorage(), rsArchive);
  EXPECT_EQ(copy->Picture().GetArchiveName(), name);
  // Dropped and read back from the target's own archive.
  copy->Picture().Drop();
  EXPECT_TRUE(samePixels(copy->Picture(), picture));

  // And it survives a save and reopening of the target.
  rtl::TMemoryStream file;
  target.SaveToStream(file);
  TdtpDocument reopened;
  file.SetPosition(0);
  reopened.LoadFromStream(file);
  auto* again = dynamic_cast<TTestBitmapShape*>(reopened.GetCurrentPage()->GetShapes(0));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(samePixels(again->Picture(), picture));
}

// A picture that gets its archive stream only when its element is written (a fresh copy of another
// picture) still travels in the binary string.
TEST(FilingResources, BinaryStringCarriesAPictureStoredWhileTheElementIsWritten) {
  TBitmap32 picture;
  noise(picture, 4, 3, 12);
  TdtpDocument source;
  TTestBitmapShape* original = addPictureShape(source, picture);
  auto owned = std::make_unique<TTestBitmapShape>();
  TTestBitmapShape* twin = owned.get();
  source.GetCurrentPage()->ShapeAdd(std::move(owned));
  twin->Picture().SetStorage(rsArchive);
  twin->Picture().Assign(original->Picture());
  ASSERT_TRUE(twin->Picture().GetArchiveName().empty());

  const std::string binary = twin->GetAsBinaryString();
  ASSERT_EQ(streamCountOf(binary), 1);
  const std::string name = twin->Picture().GetArchiveName();
  EXPECT_FALSE(name.empty());
  EXPECT_NE(name, original->Picture().GetArchiveName());

  TdtpDocument target;
  auto pasted = std::make_unique<TTestBitmapShape>();
  TTestBitmapShape* copy = pasted.get();
  target.GetCurrentPage()->ShapeAdd(std::move(pasted));
  copy->SetAsBinaryString(binary);
  EXPECT_TRUE(target.GetArchive().StreamExists(name));
  copy->Picture().Drop();
  EXPECT_TRUE(samePixels(copy->Picture(), picture));
}

TEST(FilingResources, CreateCopyEmbedsThePictureAndRestoresTheStorage) {
  TBitmap32 picture;
  noise(picture, 6, 6, 13);
  TdtpDocument doc;
  TTestBitmapShape* shape = addPictureShape(doc, picture);
  const std::string name = shape->Picture().GetArchiveName();

  std::unique_ptr<TdtpShape> made = shape->CreateCopy();
  auto* copy = dynamic_cast<TTestBitmapShape*>(made.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetDocument(), nullptr);
  EXPECT_EQ(copy->GetStorage(), rsEmbedded);
  EXPECT_TRUE(samePixels(copy->Picture(), picture));

  EXPECT_EQ(shape->GetStorage(), rsArchive);
  EXPECT_EQ(shape->Picture().GetArchiveName(), name);
  EXPECT_TRUE(doc.GetArchive().StreamExists(name));
  shape->Picture().Drop();
  EXPECT_TRUE(samePixels(shape->Picture(), picture));

  // The base shape has no pictures: embedded, and a change is ignored.
  TdtpShape plain;
  plain.SetStorage(rsArchive);
  EXPECT_EQ(plain.GetStorage(), rsEmbedded);
}

TEST(FilingResources, DocumentIsItsPicturesDocument) {
  TdtpDocument doc;
  IdtpResourceDocument& asResources = doc;
  EXPECT_EQ(asResources.GetResourceArchive(), &doc.GetArchive());
  TBitmap32 picture;
  noise(picture, 2, 2, 14);
  TTestBitmapShape* shape = addPictureShape(doc, picture);
  EXPECT_EQ(shape->Picture().GetDocument(), &asResources);
}

// Records every Drop, and whether one ran on another thread while a picture shape was being filed.
class TProbeResource : public TdtpResource {
 public:
  static inline std::atomic<int> Drops{0};
  static inline std::atomic<int> ForeignDrops{0};
  static inline std::atomic<int> DropsInsideFiling{0};
  static inline std::thread::id MainThread;

  ~TProbeResource() override { RemoveFromCache(); }
  void Drop() override {
    ++Drops;
    if (std::this_thread::get_id() != MainThread) {
      ++ForeignDrops;
      if (gInsideFiling.load()) ++DropsInsideFiling;
    }
    TdtpResource::Drop();
  }
};

class FilingResourceLock : public ::testing::Test {
 protected:
  void SetUp() override {
    TProbeResource::Drops = 0;
    TProbeResource::ForeignDrops = 0;
    TProbeResource::DropsInsideFiling = 0;
    TProbeResource::MainThread = std::this_thread::get_id();
  }
  void TearDown() override {
    gProbeLockWhileFiling = false;
    Probes.clear();
    StopResourceThread();
  }
  // More resources than the cache keeps, so every trim drops some.
  void listProbes() {
    for (int i = 0; i < 14; ++i) {
      Probes.push_back(std::make_unique<TProbeResource>());
      ResourceThread()->ResourceAdd(Probes.back().get());
    }
  }
  // Enough moves to the front that the thread trims at its next poll.
  void stir() {
    for (int i = 0; i < 30; ++i) ResourceThread()->ResourceUpdate(Probes[size_t(i % 14)].get());
  }
  std::vector<std::unique_ptr<TProbeResource>> Probes;
};

TEST_F(FilingResourceLock, SavingTrimsAfterEachPage) {
  StartResourceThread([] { return 0u; }, false);
  listProbes();
  TdtpDocument doc;
  doc.SetPageCount(3);
  rtl::TMemoryStream file;
  doc.SaveToStream(file);
  // Each of the three trims drops what lies past the kept resources.
  EXPECT_GE(TProbeResource::Drops.load(), 3 * 2);
}

TEST_F(FilingResourceLock, CacheThreadNeverTrimsInsideAnArchiveOperation) {
  std::atomic<uint32_t> clock{0};
  StartResourceThread([&clock] { return clock.fetch_add(3000) + 3000; });
  listProbes();
  TBitmap32 picture;
  noise(picture, 3, 3, 15);

  TdtpDocument doc;
  doc.SetPageCount(2);
  addPictureShape(doc, picture);
  doc.SetCurrentPageIndex(1);
  addPictureShape(doc, picture);
  doc.SetCurrentPageIndex(0);
  gFilingProbes = 0;
  gLockFreeWhileFiling = 0;
  gProbeLockWhileFiling = true;
  // Between the operations the thread gets a round with enough moves to trim; inside them the
  // lock it would need is held.
  auto trimNow = [this] {
    stir();
    ResourceThread()->WaitForPass();
  };
  for (int round = 0; round < 2; ++round) {
    trimNow();
    rtl::TMemoryStream file;
    doc.GetPages(0)->SetModified(true);
    doc.GetPages(1)->SetModified(true);
    doc.SaveToStream(file);  // writes both pages' elements
    trimNow();
    TdtpDocument loaded;
    file.SetPosition(0);
    loaded.LoadFromStream(file);  // reads the first page
    trimNow();
    loaded.SetCurrentPageIndex(1);  // reads the second
    trimNow();
  }
  gProbeLockWhileFiling = false;
  EXPECT_GE(gFilingProbes.load(), 2 * 4);
  EXPECT_EQ(gLockFreeWhileFiling.load(), 0);
  EXPECT_GT(TProbeResource::ForeignDrops.load(), 0);
  EXPECT_EQ(TProbeResource::DropsInsideFiling.load(), 0);
}

// --- the document's background picture --------------------------------------------------------

std::string readStream(TsdStorage& storage, const std::string& name) {
  rtl::TMemoryStream s;
  storage.StreamRead(name, s);
  return std::string(s.Bytes().begin(), s.Bytes().end());
}

TEST(FilingResources, DefaultBackgroundImageRoundTrip) {
  TBitmap32 picture;
  noise(picture, 5, 4, 16);
  TdtpDocument doc;
  int changes = 0;
  doc.OnDocumentChanged = [&changes](TdtpDocument*) { ++changes; };
  doc.GetDefaultBackgroundImage()->SetBitmap(&picture);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(doc.GetPages(0)->GetIsThumbnailModified());
  rtl::TMemoryStream file;
  doc.SaveToStream(file);
  const std::string index = readStream(doc.GetArchive(), "Index.xml");
  EXPECT_NE(index.find("</DefaultPageColor><DefaultBgrImage><ClassName>TdtpBitmapResource</ClassName>"),
            std::string::npos);

  TdtpDocument loaded;
  int loadedChanges = 0;
  loaded.OnDocumentChanged = [&loadedChanges](TdtpDocument*) { ++loadedChanges; };
  file.SetPosition(0);
  loaded.LoadFromStream(file);
  EXPECT_TRUE(samePixels(*loaded.GetDefaultBackgroundImage(), picture));
  EXPECT_EQ(loadedChanges, 0);  // reading the index fires no events
  loaded.OnDocumentChanged = nullptr;

  // A document without one has no element, and opening it clears the picture held before.
  TdtpDocument plain;
  rtl::TMemoryStream plainFile;
  plain.SaveToStream(plainFile);
  EXPECT_EQ(readStream(plain.GetArchive(), "Index.xml").find("DefaultBgrImage"), std::string::npos);
  plainFile.SetPosition(0);
  loaded.LoadFromStream(plainFile);
  EXPECT_TRUE(loaded.GetDefaultBackgroundImage()->IsEmpty());
}

TEST(FilingResources, DefaultBackgroundImageInTheOlderPackedForm) {
  imaging::BmpImage image;
  image.width = 3;
  image.height = 2;
  image.bgra = test::RandomBytes(24, 17);
  rtl::TMemoryStream bmp;
  imaging::writeBmp(bmp, image, 32);
  SplitBytePlanes(bmp.Memory(), bmp.Memory(), static_cast<size_t>(bmp.GetSize()), 4);

  // An archive whose index carries the packed bitmap.
  TdtpDocument source;
  rtl::TMemoryStream first;
  source.SaveToStream(first);
  xml::TNativeXml index;
  index.LoadFromString(readStream(source.GetArchive(), "Index.xml"));
  WriteXmlStream(index.GetRoot(), "DefaultBgrImage", &bmp);
  const std::string text = index.SaveToString();
  rtl::TBorrowedMemoryStream indexStream(text.data(), static_cast<int64_t>(text.size()));
  source.GetArchive().StreamWrite("Index.xml", indexStream);
  rtl::TMemoryStream file;
  source.GetArchive().SaveToStream(file);

  TdtpDocument loaded;
  int changes = 0;
  loaded.OnDocumentChanged = [&changes](TdtpDocument*) { ++changes; };
  file.SetPosition(0);
  loaded.LoadFromStream(file);
  EXPECT_EQ(changes, 0);  // reading the index fires no events
  loaded.OnDocumentChanged = nullptr;
  TdtpBitmapResource& background = *loaded.GetDefaultBackgroundImage();
  TdtpResourceAccess access(background);
  TBitmap32* b = background.GetBitmap();
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->GetWidth(), 3);
  ASSERT_EQ(b->GetHeight(), 2);
  for (int k = 0; k < 6; ++k) {
    const uint8_t* p = image.bgra.data() + 4 * k;
    EXPECT_EQ(b->GetBits()[k], uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]) << k;
  }
}

}  // namespace
}  // namespace vistrel
