// test-label: painting
// Resources: the paged stream, content levels per storage kind, candidate files, the resource
// element, and the cache thread's trim rule.
#include "docengine/resources/dtpResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using rtl::TMemoryStream;
using Bytes = std::vector<uint8_t>;

// Turns the outcome of a call into text that tests can compare: the message of an EVistrelError,
// or "no error" when the call returns normally. An exception outside that hierarchy passes through
// and fails the test.
template <class F>
std::string errorOf(F f) {
  try {
    f();
  } catch (const EVistrelError& e) {
    return e.what();
  }
  return "no error";
}

// The document side of a resource: an archive in memory.
class TFakeDocument : public IdtpResourceDocument {
 public:
  // The archive is lent, not handed over: the pointer leads to a member of this object, so a
  // document has to outlive the resources set to it. Tests declare it first for that reason.
  TsdStorage* GetResourceArchive() override { return &Archive; }
  TsdStorage Archive;
};

// A PNG of w x h pixels with a pattern, written as a file.
void writePng(const std::string& file, int32_t w, int32_t h) {
  // Red grows by 7 per column and green by 5 per row, so neighbouring pixels differ: pixel (3, 2)
  // has red 21, green 10 and blue 0x33. A swapped axis or a wrong row would show in a comparison.
  imaging::TIEBitmap picture(w, h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      picture.SetPixelRGB(x, y, uint32_t(x * 7) << 16 | uint32_t(y * 5) << 8 | 0x33);
  TMemoryStream s;
  imaging::SaveImageToStream(s, picture, imaging::TIOFileType::ioPNG, imaging::TIOParams{});
  s.SaveToFile(file);
}

class ResourceTest : public ::testing::Test {
 protected:
  // The folder is only named here, not created; a test that wants files in it makes it first. The
  // setting lives outside the fixture, which is why TearDown sets it again before Dir goes.
  void SetUp() override { SetResourceProgramFolder((Dir.path() / "program").string()); }
  void TearDown() override { SetResourceProgramFolder(""); }

  std::string file(const std::string& name) { return Dir.file(name); }

  // GoogleTest builds a new fixture for each test, so files and archive entries of one test cannot
  // reach the next.
  test::TempDir Dir;
  TFakeDocument Document;
};

// --- TMapStream ---

TEST(MapStream, GrowsOnWriteAndSeek) {
  TMapStream s;
  ASSERT_GT(s.GetPageSize(), 0);
  // Moving the position past the end already grows the stream. The gap of 10 bytes reads as zero,
  // and the three written bytes take indexes 10 to 12.
  s.SetPosition(10);
  EXPECT_EQ(s.GetSize(), 10);
  s.WriteBuffer("abc", 3);
  EXPECT_EQ(s.GetSize(), 13);
  const Bytes bytes = s.ToBytes();
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[9], 0);
  EXPECT_EQ(bytes[12], 'c');

  TMapStream empty;
  // Seek grows the stream just as SetPosition does. Five back from the end gives 100000 - 5 =
  // 99995, and a move that would land before the start stops at 0.
  EXPECT_EQ(empty.Seek(100000, rtl::TSeekOrigin::soBeginning), 100000);
  EXPECT_EQ(empty.GetSize(), 100000);
  EXPECT_EQ(empty.Seek(-5, rtl::TSeekOrigin::soEnd), 99995);
  EXPECT_EQ(empty.Seek(-200000, rtl::TSeekOrigin::soCurrent), 0);
}

TEST(MapStream, BytesAcrossPagesAndShrinking) {
  TMapStream s;
  // The sizes are built from the page size the stream reports, so the test holds for other page
  // sizes too: three full pages plus 17 bytes leave a fourth page partly filled.
  const int64_t page = s.GetPageSize();
  const Bytes data = test::RandomBytes(size_t(page * 3 + 17), 3);
  s.WriteBuffer(data.data(), int64_t(data.size()));
  EXPECT_EQ(s.ToBytes(), data);
  // A read across a page edge gives what was written there.
  s.SetPosition(page - 5);
  // Ten bytes read from page - 5 take five from the first page and five from the second.
  uint8_t piece[10];
  EXPECT_EQ(s.Read(piece, 10), 10);
  EXPECT_EQ(std::memcmp(piece, data.data() + page - 5, 10), 0);
  // Reads stop at the end.
  s.SetPosition(int64_t(data.size()) - 3);
  EXPECT_EQ(s.Read(piece, 10), 3);
  // What shrinking cut off reads as zero when the stream grows again.
  s.SetSize(page + 1);
  // The last read left the position at the old end, page * 3 + 17; shrinking pulls it back to the
  // new end.
  EXPECT_EQ(s.GetPosition(), page + 1);
  s.SetSize(page + 100);
  const Bytes regrown = s.ToBytes();
  // Index page is the last byte that survived the cut. The ones after it held random data in the
  // same page before, so zeros there show that the stream clears the tail and does not just move
  // its end.
  EXPECT_EQ(regrown[size_t(page)], data[size_t(page)]);
  for (int64_t k = page + 1; k < page + 100; ++k) ASSERT_EQ(regrown[size_t(k)], 0) << k;
  s.SetSize(0);
  EXPECT_EQ(s.GetSize(), 0);
}

// --- levels, storage kinds and Drop ---

TEST_F(ResourceTest, NewResource) {
  TdtpBitmapResource r;
  EXPECT_EQ(r.GetStorage(), rsEmbedded);
  EXPECT_EQ(r.GetContentLevel(), 0);
  EXPECT_TRUE(r.IsEmpty());
  // Accesses are counted; ending one that was not begun is refused instead of taking the count
  // below zero.
  EXPECT_EQ(errorOf([&] { r.EndAccess(); }), "Access count mismatch");
  TdtpResource base;
  base.LoadFromStream(nullptr, ".bin", 0);
  EXPECT_EQ(errorOf([&] { base.SetContentLevel(2); }), "no error");  // an empty stream decodes to nothing
  TMemoryStream bytes;
  bytes.WriteString("xyz");
  base.LoadFromStream(&bytes, ".bin", 0);
  // With three bytes to decode the base class needs a loader, which it leaves to its subclasses.
  // The empty stream above passes because there is nothing to decode.
  EXPECT_EQ(errorOf([&] { base.GetObjectRef(); }), "No method for object loading defined");
}

// For each storage kind: the level after loading a picture file, after decoding, after Drop, and
// the picture decoded again from wherever the bytes were kept.
TEST_F(ResourceTest, LevelTablePerStorage) {
  writePng(file("pic.png"), 20, 10);
  // Level 0 means nothing in memory, 1 the encoded bytes and 2 the decoded object. A file or an
  // archive can supply the bytes again, so those kinds fall to 0; the other two hold the sole copy
  // and stay at 1. None of them counts as empty afterwards.
  struct Row {
    TdtpResourceStorage storage;
    int32_t afterLoad, afterDrop;
    bool emptyAfterDrop;
  } rows[] = {
      {rsNone, 1, 1, false},
      {rsExternal, 1, 0, false},
      {rsArchive, 1, 0, false},
      {rsEmbedded, 1, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(ResourceStorageText(row.storage));
    TdtpBitmapResource r;
    r.SetDocument(&Document);
    r.SetStorage(row.storage);
    r.LoadFromFile(file("pic.png"), 0, 0, 0);
    EXPECT_EQ(r.GetContentLevel(), row.afterLoad);
    // Modified means that the bytes are not yet stored in their home. An external picture comes
    // from its own file, and an archive resource has been written to the archive by the time the
    // load returns.
    EXPECT_EQ(r.GetStreamModified(), row.storage != rsExternal && row.storage != rsArchive);
    uint32_t pixel = 0;
    {
      // The guard keeps the access count above zero until the inner block ends, so the Drop inside
      // has no effect and the one after the block does.
      TdtpResourceAccess access(r);
      TBitmap32* b = r.GetBitmap();
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->GetWidth(), 20);
      pixel = b->GetPixel(3, 2);
      EXPECT_EQ(r.GetContentLevel(), 2);
      // Nothing is dropped while an access is open.
      r.Drop();
      EXPECT_EQ(r.GetContentLevel(), 2);
    }
    r.Drop();
    EXPECT_EQ(r.GetContentLevel(), row.afterDrop);
    EXPECT_EQ(r.IsEmpty(), row.emptyAfterDrop);
    // The picture has to be decoded anew here, for external and archive storage after fetching the
    // bytes first. The pixel remembered from the first decoding shows that the same picture came
    // back.
    TdtpResourceAccess access(r);
    ASSERT_NE(r.GetBitmap(), nullptr);
    EXPECT_EQ(r.GetBitmap()->GetPixel(3, 2), pixel);
  }
}

TEST_F(ResourceTest, ArchiveNamesOfFileAndStream) {
  writePng(file("pic.png"), 4, 4);
  TdtpBitmapResource fromFile;
  fromFile.SetDocument(&Document);
  fromFile.SetStorage(rsArchive);
  fromFile.LoadFromFile(file("pic.png"), 0, 0, 0);
  // A resource loaded from a file is archived under its full path, while one loaded from a stream
  // gets a generated name.
  EXPECT_EQ(fromFile.GetArchiveName(), rtl::ExpandFileName(file("pic.png")));
  EXPECT_TRUE(Document.Archive.StreamExists(fromFile.GetArchiveName()));
  EXPECT_FALSE(fromFile.GetStreamModified());

  TdtpResource fromStream;
  fromStream.SetDocument(&Document);
  fromStream.SetStorage(rsArchive);
  TMemoryStream s;
  s.WriteString("0123456789");
  // Loading starts at the stream's current position and takes the given count: from position 2,
  // five bytes of "0123456789" are "23456".
  s.SetPosition(2);
  fromStream.LoadFromStream(&s, ".DAT", 5);
  const std::string name = fromStream.GetArchiveName();
  // The generated name starts with TMP and ends with the extension in lower case. What lies
  // between is left open, so the test looks at both ends only.
  EXPECT_EQ(name.substr(0, 3), "TMP");
  EXPECT_EQ(name.substr(name.size() - 4), ".dat");
  TMemoryStream stored;
  Document.Archive.StreamRead(name, stored);
  EXPECT_EQ(std::string(stored.Bytes().begin(), stored.Bytes().end()), "23456");
  std::vector<std::string> names;
  fromStream.AddArchiveResourceNames(names);
  fromFile.AddArchiveResourceNames(names);
  EXPECT_EQ(names.size(), 2u);
  // Dropped, the bytes come back from the archive.
  fromStream.Drop();
  EXPECT_EQ(fromStream.GetContentLevel(), 0);
  EXPECT_FALSE(fromStream.IsEmpty());
  // Level 1 fetches the bytes without decoding them, which is why this works on the base class
  // although it has no loader.
  fromStream.SetContentLevel(1);
  EXPECT_EQ(fromStream.GetStream().GetSize(), 5);
}

TEST_F(ResourceTest, MissingFiles) {
  TdtpBitmapResource r;
  r.SetStorage(rsExternal);
  // The two forms of LoadFromFile differ on a missing file: with size and resolution the call
  // returns quietly and leaves the resource empty, with the name alone it throws.
  EXPECT_EQ(errorOf([&] { r.LoadFromFile(file("nowhere.png"), 10, 10, 150); }), "no error");
  EXPECT_EQ(r.GetContentLevel(), 0);
  EXPECT_TRUE(r.IsEmpty());
  EXPECT_EQ(errorOf([&] { r.LoadFromFile(file("nowhere.png")); }),
            "File does not exist: " + file("nowhere.png"));
  EXPECT_EQ(errorOf([&] { r.SaveToFile(file("out.png"), false); }), "Resource is empty");
}

// A resolution given on loading is not stored as it stands in every case: 90321 becomes 150 and
// 600 becomes 0, while 200 is kept.
TEST_F(ResourceTest, DpiRules) {
  writePng(file("big.png"), 400, 200);
  struct Case {
    float given, stored;
  } cases[] = {{90321, 150}, {600, 0}, {200, 200}, {0, 0}};
  for (const Case& c : cases) {
    TdtpBitmapResource r;
    r.LoadFromFile(file("big.png"), 10, 10, c.given);
    EXPECT_EQ(r.GetDocumentDpi(), c.stored) << c.given;
  }
  // 10 x 10 mm at 100 dpi: 39 x 39 pixels are enough; the wider side decides.
  TdtpBitmapResource shrunk;
  // 10 mm / 25.4 * 100 dpi = 39.37, cut to 39 pixels. The picture is twice as wide as high, so its
  // height comes to half of that, cut to 19.
  shrunk.LoadFromFile(file("big.png"), 10, 10, 100);
  TdtpResourceAccess access(shrunk);
  ASSERT_NE(shrunk.GetBitmap(), nullptr);
  EXPECT_EQ(shrunk.GetBitmap()->GetWidth(), 39);
  EXPECT_EQ(shrunk.GetBitmap()->GetHeight(), 19);
  // No shrinking without a resolution.
  TdtpBitmapResource full;
  // 600 is stored as 0, as in the table above, so there is no pixel target and the full width of
  // 400 remains.
  full.LoadFromFile(file("big.png"), 10, 10, 600);
  TdtpResourceAccess fullAccess(full);
  EXPECT_EQ(full.GetBitmap()->GetWidth(), 400);

  xml::TNativeXml doc("Resource");
  // Reading from XML follows a rule of its own: the 600 that a file load turns into 0 comes out as
  // 300 here.
  doc.GetRoot()->WriteFloat("BitmapDpi", 600);
  TdtpResource fromXml;
  fromXml.LoadFromXML(*doc.GetRoot());
  EXPECT_EQ(fromXml.GetDocumentDpi(), 300);
}

TEST_F(ResourceTest, CandidateFiles) {
  const std::string program = (Dir.path() / "program").string();
  std::filesystem::create_directories(program + "/cliparts");
  writePng(program + "/cliparts/star.png", 3, 2);
  // The first two rows are found through the relative name inside the program folder, with either
  // kind of slash. The last two give no relative name: the part after the installation folder is
  // taken from the absolute path, whatever its letter case and with or without "(x86)".
  struct Case {
    const char* fileName;
    const char* relative;
  } cases[] = {
      {"/gone/star.png", "cliparts/star.png"},
      {"/gone/star.png", "cliparts\\star.png"},
      {"C:\\Program Files\\ORVANE\\Quendara\\cliparts\\star.png", ""},
      {"c:\\program files (x86)\\orvane\\QUENDARA\\cliparts\\star.png", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    xml::TNativeXml doc("Resource");
    doc.GetRoot()->WriteString("FileName", c.fileName);
    doc.GetRoot()->WriteString("RelativeFileName", c.relative);
    doc.GetRoot()->WriteString("Storage", "External");
    TdtpBitmapResource r;
    r.LoadFromXML(*doc.GetRoot());
    EXPECT_EQ(r.GetStorage(), rsExternal);
    EXPECT_EQ(r.GetContentLevel(), 1);
    TdtpResourceAccess access(r);
    ASSERT_NE(r.GetBitmap(), nullptr);
    EXPECT_EQ(r.GetBitmap()->GetWidth(), 3);
  }
  // Loading from a file in the program folder stores the name relative to it.
  TdtpBitmapResource r;
  r.LoadFromFile(program + "/cliparts/star.png", 0, 0, 0);
  // The relative name is kept with a forward slash.
  EXPECT_EQ(r.GetRelativeFileName(), "cliparts/star.png");
}

// --- the resource element ---

TEST_F(ResourceTest, EmbeddedElementText) {
  TdtpResource r;
  TMemoryStream s;
  s.WriteString("abc");
  r.LoadFromStream(&s, ".bin", 0);
  r.SetDocumentWidth(12.5f);
  xml::TNativeXml doc("Resource");
  r.SaveToXml(*doc.GetRoot());
  // Comparing the whole text fixes the order of the children and the number format as well as the
  // values. YWJj is "abc" in Base64, and FileName holds just the extension that was passed to
  // LoadFromStream.
  EXPECT_EQ(doc.GetRoot()->WriteToString(),
            "<Resource><ClassName>TdtpResource</ClassName><Data><Size>3</Size><Filter>Base64</Filter>"
            "<Buffer>YWJj</Buffer></Data><ArchiveName/><FileName>.bin</FileName><Storage>Embedded</Storage>"
            "<RelativeFileName/><BitmapWidth>12.5</BitmapWidth><BitmapHeight>0</BitmapHeight>"
            "<BitmapDpi>0</BitmapDpi></Resource>");
  // Writing embedded bytes into the element counts as storing them, so the modified mark is
  // cleared.
  EXPECT_FALSE(r.GetStreamModified());

  TdtpResource empty;
  xml::TNativeXml emptyDoc("Resource");
  empty.SaveToXml(*emptyDoc.GetRoot());
  // An empty resource writes no Data node, and loading must accept its absence and leave an empty
  // stream.
  EXPECT_EQ(emptyDoc.GetRoot()->NodeByName("Data"), nullptr);
  TdtpResource back;
  back.LoadFromXML(*emptyDoc.GetRoot());
  EXPECT_EQ(back.GetStream().GetSize(), 0);
}

// Save, load into a fresh resource of the same document, compare pixels and the element.
TEST_F(ResourceTest, XmlRoundTripPerStorage) {
  writePng(file("pic.png"), 9, 7);
  for (TdtpResourceStorage storage : {rsNone, rsExternal, rsArchive, rsEmbedded}) {
    SCOPED_TRACE(ResourceStorageText(storage));
    TdtpBitmapResource r;
    r.SetDocument(&Document);
    r.SetStorage(storage);
    // 50 x 40 mm at 150 dpi allows about 295 x 236 pixels, far more than 9 x 7, so the picture is
    // not shrunk and can be compared at its original size.
    r.LoadFromFile(file("pic.png"), 50, 40, 150);
    xml::TNativeXml doc("Picture");
    r.SaveToXml(*doc.GetRoot());
    xml::TXmlNode& node = *doc.GetRoot();
    EXPECT_EQ(node.ReadString("Storage"), ResourceStorageText(storage));
    EXPECT_EQ(node.ReadString("ClassName"), "TdtpBitmapResource");
    EXPECT_EQ(node.NodeByName("Data") != nullptr, storage == rsEmbedded);
    EXPECT_EQ(node.ReadFloat("BitmapWidth"), 50);
    EXPECT_EQ(node.ReadFloat("BitmapDpi"), 150);

    TdtpBitmapResource back;
    back.SetDocument(&Document);
    // The second resource gets the same document because an archived one files just its name;
    // without that archive the name would lead nowhere.
    back.LoadFromXML(node);
    EXPECT_EQ(back.GetStorage(), storage);
    EXPECT_EQ(back.GetFileName(), r.GetFileName());
    EXPECT_EQ(back.GetArchiveName(), r.GetArchiveName());
    // Both accesses stay open to the end of the round, so neither picture can be dropped while the
    // pixel memory is compared.
    TdtpResourceAccess a(r), b(back);
    if (storage == rsNone) {
      EXPECT_EQ(back.GetBitmap(), nullptr);  // not filed
      continue;
    }
    ASSERT_NE(back.GetBitmap(), nullptr);
    ASSERT_EQ(back.GetBitmap()->GetWidth(), 9);
    EXPECT_EQ(std::memcmp(back.GetBitmap()->GetBits(), r.GetBitmap()->GetBits(), 9 * 7 * 4), 0);
    // Writing the loaded one again gives the same element.
    xml::TNativeXml again("Picture");
    back.SaveToXml(*again.GetRoot());
    EXPECT_EQ(again.GetRoot()->WriteToString(), node.WriteToString());
  }
}

TEST_F(ResourceTest, StorageTextAndDataFilters) {
  xml::TNativeXml doc("Resource");
  xml::TXmlNode& node = *doc.GetRoot();
  node.WriteString("Storage", "archive");
  TdtpResource r;
  // A new resource starts as rsEmbedded. Setting another kind first lets the check tell "left
  // alone" from "reset to the default".
  r.SetStorage(rsNone);
  r.LoadFromXML(node);
  EXPECT_EQ(r.GetStorage(), rsNone);  // unknown text: the kind stays

  node.WriteString("Storage", "Embedded");
  xml::TXmlNode* data = node.NodeFindOrCreate("Data");
  data->WriteInteger("Size", 3);
  data->WriteString("Filter", "BinHex");
  // Spaces and line breaks between the hex digits are skipped: 61, 62 and 63 are the three bytes
  // a, b and c that Size announces.
  data->WriteString("Buffer", "61 62\r\n63");
  r.LoadFromXML(node);
  EXPECT_EQ(r.GetStream().ToBytes(), (Bytes{'a', 'b', 'c'}));
  EXPECT_EQ(r.GetStream().GetPosition(), 0);

  data->WriteString("Filter", "");
  data->NodeFindOrCreate("Buffer")->BufferWrite("xyz", 3);
  r.LoadFromXML(node);
  EXPECT_EQ(r.GetStream().ToBytes(), (Bytes{'x', 'y', 'z'}));

  data->WriteString("Filter", "Zip");
  EXPECT_EQ(errorOf([&] { r.LoadFromXML(node); }), "Unsupported binary encoding");
  // A Size the text cannot fill is refused before anything is allocated.
  data->WriteString("Filter", "Base64");
  data->WriteInteger("Size", 2000000000);
  EXPECT_EQ(errorOf([&] { r.LoadFromXML(node); }), "missing data in binary stream");
  // Hex text needs two digits per byte, so this Size would take four billion of them; the check
  // has to hold for each encoding separately.
  data->WriteString("Filter", "BinHex");
  EXPECT_EQ(errorOf([&] { r.LoadFromXML(node); }), "missing data in binary stream");
}

TEST_F(ResourceTest, AssignGivesTheCopyItsOwnBytes) {
  writePng(file("pic.png"), 5, 5);
  TdtpBitmapResource source;
  source.SetDocument(&Document);
  source.SetStorage(rsArchive);
  source.LoadFromFile(file("pic.png"), 0, 0, 0);

  // Same document: the copy stores its bytes under a name of its own once it gives them up.
  TdtpBitmapResource copy;
  copy.SetDocument(&Document);
  copy.Assign(source);
  // The copy must not share the source's archive name, or a later change to one of them would
  // overwrite the bytes of the other.
  EXPECT_EQ(copy.GetArchiveName(), "");
  // Drop has to store the modified bytes before it lets go of them, and the archive name is made
  // at that moment.
  copy.Drop();
  EXPECT_NE(copy.GetArchiveName(), "");
  EXPECT_NE(copy.GetArchiveName(), source.GetArchiveName());
  {
    TdtpResourceAccess access(copy);
    ASSERT_NE(copy.GetBitmap(), nullptr);
    EXPECT_EQ(copy.GetBitmap()->GetWidth(), 5);
  }

  // Another document: the whole stream comes along.
  TFakeDocument other;
  // Dropping the source first leaves its bytes in its own archive alone, so Assign has to fetch
  // them from there before it can hand them to a resource of another document.
  source.Drop();
  TdtpBitmapResource foreign;
  foreign.SetDocument(&other);
  foreign.Assign(source);
  EXPECT_TRUE(foreign.GetStreamModified());
  EXPECT_GT(foreign.GetStream().GetSize(), 0);
  foreign.Drop();
  EXPECT_EQ(other.Archive.GetStreamCount(), 1);
}

TEST_F(ResourceTest, SaveToFile) {
  TdtpResource r;
  TMemoryStream s;
  s.WriteString("payload");
  r.LoadFromStream(&s, ".bin", 0);
  r.SaveToFile(file("out.bin"), false);
  EXPECT_EQ(test::ReadFileBytes(file("out.bin")), (Bytes{'p', 'a', 'y', 'l', 'o', 'a', 'd'}));
  // Without the overwrite flag an existing file is refused; with it the same call goes through.
  EXPECT_EQ(errorOf([&] { r.SaveToFile(file("out.bin"), false); }), "File already exists");
  EXPECT_EQ(errorOf([&] { r.SaveToFile(file("out.bin"), true); }), "no error");
}

// An edited external picture reaches its file only when overwriting is allowed; otherwise the
// edit stays in memory, and Drop keeps it.
TEST_F(ResourceTest, ExternalEditsAreNeverDropped) {
  test::TempDir dir;
  for (bool allow : {false, true}) {
    SCOPED_TRACE(allow);
    // Each round has its own file, so the one that may overwrite cannot affect what the other
    // finds on disk.
    const std::string name = dir.file(allow ? "a.vez" : "b.vez");
    TBitmap32 start(2, 2);
    start.Clear(0xFF0000FF);
    SaveDibToFile(name, start);
    TdtpBitmapResource r;
    r.SetStorage(rsExternal);
    r.SetAllowExternalOverwrite(allow);
    r.LoadFromFile(name, 0, 0, 0);
    {
      TdtpResourceAccess access(r);
      r.GetBitmap()->Clear(0xFFFF0000);
      // Drawing into the bitmap goes past the resource, so it has to be told; this call marks the
      // picture as newer than the stored bytes.
      r.BitmapChanged();
    }
    r.Drop();
    // With permission, Drop writes the picture to its file and can fall to 0. Without it, the edit
    // is encoded and held in memory at level 1, since no other copy exists.
    EXPECT_EQ(r.GetContentLevel(), allow ? 0 : 1);
    TdtpResourceAccess access(r);
    EXPECT_EQ(r.GetBitmap()->GetPixel(1, 1), 0xFFFF0000u);
    // A separate filer reads the file itself, because the resource would show the red edit in both
    // rounds and could not tell where it is kept.
    TdtpImageFiler filer;
    filer.SetFileName(name);
    TBitmap32 onDisk;
    filer.LoadDib(&onDisk);
    EXPECT_EQ(onDisk.GetPixel(1, 1), allow ? 0xFFFF0000u : 0xFF0000FFu);
  }
}

// --- the cache thread ---

// Its cache size is set by the test; it counts the Drops it is asked for.
class TProbeResource : public TdtpResource {
 public:
  // Leaves the list while this class is still whole. The base destructor would be too late: a trim
  // could then call Drop on an object whose derived part is gone.
  ~TProbeResource() override { RemoveFromCache(); }
  void Drop() override {
    ++Drops;
    TdtpResource::Drop();
  }
  int64_t FakeSize = 0;
  int32_t Drops = 0;

 protected:
  // The trim weighs a resource by this figure, so a probe can count as 500 MiB without holding any
  // memory.
  int64_t GetObjectSize() override { return FakeSize; }
};

class ResourceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The second argument keeps the thread from polling on its own, so each test calls Poll or
    // TrimResources itself and gets exact counts. The clock is the fixture's Tick, read through
    // this, hence the stop in TearDown.
    StartResourceThread([this] { return Tick; }, false);
  }
  void TearDown() override {
    // Probes take themselves off the list in their destructor, so they go first, while the thread
    // object is still there.
    Probes.clear();
    StopResourceThread();
  }

  // Listed most recent first, so probe k ends at index count - 1 - k.
  void makeProbes(const std::vector<int64_t>& sizesByIndex) {
    Probes.resize(sizesByIndex.size());
    // Each access puts a probe at the front. Going from the last to the first therefore leaves
    // probe k at list index k, which the loop below checks. The decrement inside the condition
    // lets the unsigned counter stop after 0.
    for (size_t k = sizesByIndex.size(); k-- > 0;) {
      Probes[k] = std::make_unique<TProbeResource>();
      Probes[k]->FakeSize = sizesByIndex[k];
      // Listed at the first access.
      TdtpResourceAccess access(*Probes[k]);
    }
    for (size_t k = 0; k < Probes.size(); ++k)
      ASSERT_EQ(ResourceThread()->GetResources(int32_t(k)), Probes[k].get());
  }

  std::vector<int32_t> dropped() const {
    std::vector<int32_t> out;
    for (size_t k = 0; k < Probes.size(); ++k)
      if (Probes[k]->Drops > 0) out.push_back(int32_t(k));
    return out;
  }

  // Needs exactly 11 listed resources, since index 10 is then the last. Each pass brings a
  // different one to the front and counts as one move.
  void moveLastToFront(int32_t times) {
    for (int32_t i = 0; i < times; ++i) ResourceThread()->ResourceUpdate(ResourceThread()->GetResources(10));
  }

  uint32_t Tick = 100000;
  std::vector<std::unique_ptr<TProbeResource>> Probes;
};

constexpr int64_t MiB = 1048576;

TEST_F(ResourceCacheTest, TrimRule) {
  // Up to ten resources stay whatever their size. Beyond that the list is walked from the front,
  // and what lies past the tenth place or past the memory budget is dropped. In the third case the
  // sum is 60 MiB ahead of index 1, which stays, and 110 MiB ahead of index 2, which goes with all
  // after it.
  struct Case {
    const char* what;
    std::vector<int64_t> sizes;
    std::vector<int32_t> dropped;
  } cases[] = {
      {"ten resources", std::vector<int64_t>(10, 500 * MiB), {}},
      {"twelve of 1 MiB", std::vector<int64_t>(12, MiB), {10, 11}},
      {"budget reached after index 1",
       {60 * MiB, 50 * MiB, MiB, MiB, MiB, MiB, MiB, MiB, MiB, MiB, MiB},
       {2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old probes must be off the list before new ones are made, or they would shift the
    // indexes that makeProbes checks.
    Probes.clear();
    makeProbes(c.sizes);
    TrimResources();
    EXPECT_EQ(dropped(), c.dropped);
  }
}

TEST_F(ResourceCacheTest, TwentyOneMovesTrigger) {
  // Eleven resources of size 0 keep the budget out of play: each trim drops just the one at index
  // 10, so the sum of drops equals the number of trims.
  makeProbes(std::vector<int64_t>(11, 0));
  auto drops = [this] {
    int32_t n = 0;
    for (auto& p : Probes) n += p->Drops;
    return n;
  };
  moveLastToFront(20);
  ResourceThread()->Poll();
  EXPECT_EQ(drops(), 0);  // 20 moves never trim
  moveLastToFront(1);
  ResourceThread()->Poll();
  EXPECT_EQ(drops(), 1);  // the first trim needs only the moves
  EXPECT_EQ(ResourceThread()->GetUpdateCount(), 0);

  moveLastToFront(21);
  // Exactly 2000 ms is still too soon; the 21 moves stay counted, and one more millisecond lets
  // the next Poll trim.
  Tick += 2000;
  ResourceThread()->Poll();
  EXPECT_EQ(drops(), 1);  // not more than 2000 ms since the last trim
  Tick += 1;
  ResourceThread()->Poll();
  EXPECT_EQ(drops(), 2);

  moveLastToFront(20);
  // Time alone is not enough either: 20 moves stay below the threshold however long ago the last
  // trim was.
  Tick += 100000;
  ResourceThread()->Poll();
  EXPECT_EQ(drops(), 2);

  // Using the resource that is in front already is no move.
  const int32_t before = ResourceThread()->GetUpdateCount();
  TdtpResource* front = ResourceThread()->GetResources(0);
  front->GetObjectRef();
  ResourceThread()->ResourceUpdate(front);
  EXPECT_EQ(ResourceThread()->GetUpdateCount(), before);
  // GetObjectRef moves a resource to the front by itself, so taking the one at index 5 adds one
  // move.
  ResourceThread()->GetResources(5)->GetObjectRef();
  EXPECT_EQ(ResourceThread()->GetUpdateCount(), before + 1);
}

// The running thread on the system tick, here a manual one: it polls on its own every round, and
// a test learns that a round has passed by waiting for one.
TEST(ResourceCacheThread, RunningThreadTrimsByTheTick) {
  // Stands in for the system tick, which StartResourceThread without arguments reads. It is made
  // before the thread starts and outlives it.
  rtl::TManualTickCount clock(1000000);
  StartResourceThread();
  std::vector<std::unique_ptr<TProbeResource>> probes;
  // Eleven again, so that each trim drops exactly one resource.
  for (int i = 0; i < 11; ++i) {
    probes.push_back(std::make_unique<TProbeResource>());
    TdtpResourceAccess access(*probes.back());
  }
  TdtpResourceThread& thread = *ResourceThread();
  auto drops = [&probes] {
    int32_t n = 0;
    for (auto& p : probes) n += p->Drops;
    return n;
  };
  auto moves = [&thread](int32_t times) {
    for (int32_t i = 0; i < times; ++i) thread.ResourceUpdate(thread.GetResources(10));
  };
  thread.WaitForPass();
  EXPECT_EQ(drops(), 0);
  moves(21);
  thread.WaitForPass();
  EXPECT_EQ(drops(), 1);
  moves(21);
  thread.WaitForPass();
  thread.WaitForPass();
  EXPECT_EQ(drops(), 1);  // the clock stands still: no 2000 ms since the last trim
  // 2001 ms is just over the limit. The 21 moves made earlier are still counted, so the next round
  // trims without further use of the resources.
  clock.Advance(2001);
  thread.WaitForPass();
  EXPECT_EQ(drops(), 2);
  EXPECT_EQ(thread.GetUpdateCount(), 0);
  // The probes are freed while the thread is running and take themselves off its list; after the
  // stop the reference above must not be used.
  probes.clear();
  StopResourceThread();
}

TEST_F(ResourceCacheTest, ListFollowsLifetime) {
  auto a = std::make_unique<TdtpBitmapResource>();
  auto b = std::make_unique<TdtpBitmapResource>();
  EXPECT_EQ(ResourceThread()->GetResourceCount(), 0);  // not while being made
  EXPECT_EQ(a->GetContentLevel(), 0);
  EXPECT_EQ(ResourceThread()->GetResourceCount(), 0);  // looking is no access
  a->BeginAccess();
  a->EndAccess();
  // Asking whether a resource is empty counts as an access, unlike asking for its level, so b is
  // listed too, in front of a.
  b->IsEmpty();
  EXPECT_EQ(ResourceThread()->GetResourceCount(), 2);
  EXPECT_EQ(ResourceThread()->GetResources(0), b.get());
  ResourceThread()->ResourceAdd(a.get());  // listed already
  EXPECT_EQ(ResourceThread()->GetResourceCount(), 2);
  TBitmap32 pixel(1, 1);
  // Setting a picture is a use as well and brings a back to the front.
  a->SetBitmap(&pixel);
  EXPECT_EQ(ResourceThread()->GetResources(0), a.get());
  // Destruction takes a resource off the list, so b moves up to index 0. Indexes past either end
  // give null instead of failing.
  a.reset();
  EXPECT_EQ(ResourceThread()->GetResourceCount(), 1);
  EXPECT_EQ(ResourceThread()->GetResources(1), nullptr);
  EXPECT_EQ(ResourceThread()->GetResources(-1), nullptr);
}

}  // namespace
}  // namespace vistrel
