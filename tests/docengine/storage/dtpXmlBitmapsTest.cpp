// test-label: bytecore
#include "docengine/storage/dtpXmlBitmaps.h"

#include <gtest/gtest.h>

#include <cstring>

#include "docengine/storage/sdCompressors.h"
#include "platform/gr32/GR32.h"
#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/ImageError.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/xml/NativeXml.h"
#include "tests/support/TestSupport.h"

using namespace vistrel;

namespace {

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";

// An empty vector may return null from data(), so WriteBuffer is not called for it. The stream is
// not rewound here, yet WriteXmlStream has to store every byte of it.
rtl::TMemoryStream streamOf(const std::vector<uint8_t>& bytes) {
  rtl::TMemoryStream s;
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  return s;
}

// A document holding one blob of `bytes` under "Blob", read back from its text.
std::unique_ptr<xml::TNativeXml> blobDocument(const std::vector<uint8_t>& bytes) {
  auto doc = NewXmlDocument("Document");
  rtl::TMemoryStream s = streamOf(bytes);
  WriteXmlStream(doc->GetRoot(), "Blob", &s);
  // Saving and parsing again makes the tests read what a stored file would give, not the nodes
  // WriteXmlStream has just built.
  auto back = NewXmlDocument("");
  back->LoadFromString(doc->SaveToString());
  return back;
}

// The target starts with the marker EE and the position behind it. A read that finds no blob gives
// back {EE}; a read that finds one replaces the content instead of appending, so 1 2 3 comes back
// without the marker.
std::vector<uint8_t> readBlob(const xml::TXmlNode* node, const std::string& name = "Blob") {
  rtl::TMemoryStream s = streamOf({0xEE});
  s.SetPosition(1);
  ReadXmlStream(node, name, &s);
  return s.Bytes();
}

}  // namespace

TEST(dtpXmlBitmaps, NewDocumentSettings) {
  auto doc = NewXmlDocument("");
  EXPECT_EQ(doc->SaveToString(), kDecl + "</>");
  EXPECT_EQ(doc->GetXmlFormat(), xml::xfPreserve);
  EXPECT_TRUE(doc->GetWriteOnDefault());
  EXPECT_EQ(doc->GetFloatSignificantDigits(), 6);
  auto named = NewXmlDocument("shape");
  named->GetRoot()->WriteFloat("DocLeft", 0.005);
  EXPECT_EQ(named->SaveToString(), kDecl + "<shape><DocLeft>5E-3</DocLeft></shape>");
}

TEST(dtpXmlBitmaps, BlobRoundTripsAndForm) {
  const std::vector<std::vector<uint8_t>> sources = {
      {42}, {1, 2}, std::vector<uint8_t>(300, 7), test::RandomBytes(1000, 1), test::RandomBytes(70001, 2),
  };
  for (const auto& src : sources) {
    auto doc = blobDocument(src);
    const xml::TXmlNode* blob = doc->GetRoot()->NodeByName("Blob");
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(blob->NodeCount(), 3);
    EXPECT_EQ(blob->Nodes(0)->GetName(), "SourceSize");
    EXPECT_EQ(blob->Nodes(1)->GetName(), "CompressedSize");
    EXPECT_EQ(blob->Nodes(2)->GetName(), "Buffer");
    EXPECT_EQ(blob->ReadInteger("SourceSize"), static_cast<int32_t>(src.size()));
    const std::string b64 = blob->ReadString("Buffer");
    EXPECT_EQ(b64.find_first_of("\r\n\t "), std::string::npos);
    const std::vector<uint8_t> block = xml::DecodeBase64(b64);
    // CompressedSize counts the bytes after Base64 decoding, not the characters of the text.
    EXPECT_EQ(blob->ReadInteger("CompressedSize"), static_cast<int32_t>(block.size()));
    EXPECT_EQ(block, packChain(src.data(), src.size()));  // the stored block is the chain's output

    rtl::TMemoryStream target;
    // The element was written as Blob, so asking for blob also checks that names match without
    // regard to case.
    ReadXmlStream(doc->GetRoot(), "blob", &target);
    EXPECT_EQ(target.Bytes(), src);
    EXPECT_EQ(target.GetPosition(), 0);
  }
}

TEST(dtpXmlBitmaps, AbsentBlobsLeaveTheStream) {
  auto doc = NewXmlDocument("Document");
  xml::TXmlNode* root = doc->GetRoot();
  rtl::TMemoryStream empty;
  // Empty stream, null stream, null node and empty name each have to write nothing at all, so the
  // root stays childless.
  WriteXmlStream(root, "Blob", &empty);
  WriteXmlStream(root, "Blob", nullptr);
  WriteXmlStream(nullptr, "Blob", &empty);
  rtl::TMemoryStream one = streamOf({1});
  WriteXmlStream(root, "", &one);
  EXPECT_EQ(root->NodeCount(), 0);

  const std::vector<uint8_t> untouched = {0xEE};
  EXPECT_EQ(readBlob(root), untouched);  // no element
  // Built by hand because WriteXmlStream writes nothing for an empty source. A SourceSize of 0
  // counts as no blob, even beside a CompressedSize and a Buffer that agree with each other.
  xml::TXmlNode* zero = root->NodeNew("Blob");
  zero->WriteInteger("SourceSize", 0);
  zero->WriteInteger("CompressedSize", 5);
  zero->NodeNew("Buffer")->BufferWrite("abcde", 5);
  EXPECT_EQ(readBlob(root), untouched);
  zero->WriteInteger("SourceSize", 5);
  zero->NodeDelete(zero->NodeIndexOf(zero->NodeByName("Buffer")));
  EXPECT_EQ(readBlob(root), untouched);  // sizes without "Buffer"
  ReadXmlStream(nullptr, "Blob", &one);
  ReadXmlStream(root, "Blob", nullptr);

  // Two blobs of one name: both kept, the first is read.
  auto two = NewXmlDocument("Document");
  rtl::TMemoryStream a = streamOf({1, 2, 3}), b = streamOf({4, 5});
  WriteXmlStream(two->GetRoot(), "Blob", &a);
  WriteXmlStream(two->GetRoot(), "Blob", &b);
  EXPECT_EQ(two->GetRoot()->NodeCount(), 2);
  EXPECT_EQ(readBlob(two->GetRoot()), (std::vector<uint8_t>{1, 2, 3}));
}

TEST(dtpXmlBitmaps, DamagedBlobsAreClearErrors) {
  const std::vector<uint8_t> src = test::RandomBytes(5000, 9);
  const std::vector<uint8_t> untouched = {0xEE};
  // Each case gets a fresh document, so damages do not add up. The error has to be an
  // EVistrelError or derived from it, with exactly the given text; a null message accepts any
  // text. The target must still hold its marker afterwards, so ReadXmlStream may not leave it
  // changed when unpacking fails.
  auto expectError = [&](const char* what, auto&& change, const char* message) {
    auto doc = blobDocument(src);
    xml::TXmlNode* blob = doc->GetRoot()->NodeByName("Blob");
    change(blob);
    rtl::TMemoryStream s = streamOf(untouched);
    try {
      ReadXmlStream(doc->GetRoot(), "Blob", &s);
      ADD_FAILURE() << what << ": no error";
    } catch (const EVistrelError& e) {
      if (message) {
        EXPECT_STREQ(e.what(), message) << what;
      }
    }
    EXPECT_EQ(s.Bytes(), untouched) << what;
  };
  // The temporary document lives until the end of this statement, long enough for the node it owns
  // to be read. Packing the same source gives the same size in each case below.
  const int32_t packed = blobDocument(src)->GetRoot()->NodeByName("Blob")->ReadInteger("CompressedSize");
  const char* invalid = "invalid size in binary stream";
  const char* missing = "missing data in binary stream";
  expectError(
      "negative source size", [](xml::TXmlNode* b) { b->WriteInteger("SourceSize", -1); }, invalid);
  expectError(
      "negative packed size", [](xml::TXmlNode* b) { b->WriteInteger("CompressedSize", -5); }, invalid);
  expectError(
      "huge source size", [](xml::TXmlNode* b) { b->WriteInteger("SourceSize", 0x7FFFFFFF); }, invalid);
  // One off the true 5000 is a believable size, so a range check cannot catch it; the size has to
  // be compared with what the block holds.
  expectError(
      "source size one more", [](xml::TXmlNode* b) { b->WriteInteger("SourceSize", 5001); }, invalid);
  expectError(
      "source size one less", [](xml::TXmlNode* b) { b->WriteInteger("SourceSize", 4999); }, invalid);
  expectError(
      "huge packed size", [](xml::TXmlNode* b) { b->WriteInteger("CompressedSize", 0x7FFFFFFF); }, missing);
  expectError(
      "packed size one more", [&](xml::TXmlNode* b) { b->WriteInteger("CompressedSize", packed + 1); },
      missing);
  expectError(
      "short buffer",
      [](xml::TXmlNode* b) {
        std::string v = b->ReadString("Buffer");
        b->WriteString("Buffer", v.substr(0, v.size() / 2));
      },
      missing);
  // Here the Buffer holds enough bytes but the block handed on is cut in half, so the error comes
  // from unpacking and its text is left open.
  expectError(
      "packed size too small", [&](xml::TXmlNode* b) { b->WriteInteger("CompressedSize", packed / 2); },
      nullptr);
  expectError(
      "not Base64", [](xml::TXmlNode* b) { b->WriteString("Buffer", "@@@@"); }, nullptr);

  // Bytes of the block changed at random: an error or the right number of bytes, never more.
  auto doc = blobDocument(src);
  xml::TXmlNode* buffer = doc->GetRoot()->NodeByName("Blob")->NodeByName("Buffer");
  const std::vector<uint8_t> block = xml::DecodeBase64(buffer->GetValue());
  uint32_t seed = 77;
  for (int round = 0; round < 300; ++round) {
    // Each round starts from the intact block, so at most four bits differ from it.
    std::vector<uint8_t> bad = block;
    for (int k = 0; k < 1 + round % 4; ++k) {
      // A fixed seed repeats the same damage on every run. The byte index uses the bits from 8 up,
      // as the lowest bits of such a generator repeat after few steps.
      seed = seed * 1103515245u + 12345u;
      bad[(seed >> 8) % bad.size()] ^= static_cast<uint8_t>(1u << (seed % 8));
    }
    buffer->BufferWrite(bad.data(), bad.size());
    rtl::TMemoryStream s;
    try {
      ReadXmlStream(doc->GetRoot(), "Blob", &s);
      // A changed bit may alter a value without being noticed, so only the length is checked, not
      // the content.
      EXPECT_EQ(s.GetSize(), 5000);
    } catch (const EVistrelError&) {
    }
  }
}

TEST(dtpXmlBitmaps, BitmapBlobs) {
  vcl::TBitmap bmp;
  bmp.SetSize(5, 3);
  // Each colour byte follows its own formula, and the largest values, 160, 180 and 80, fit into a
  // byte, so swapped channels or axes would show.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) bmp.SetPixel(x, y, (x * 40) | (y * 90) << 8 | (x * y * 10) << 16);
  auto doc = NewXmlDocument("Page");
  WriteBitmapToXml(doc->GetRoot(), "Thumb", &bmp);
  WriteBitmapToXml(doc->GetRoot(), "Thumb", nullptr);
  WriteBitmapToXml(doc->GetRoot(), "", &bmp);
  ASSERT_EQ(doc->GetRoot()->NodeCount(), 1);

  // The stored bytes are the BMP form split into 3 planes.
  rtl::TMemoryStream stored;
  ReadXmlStream(doc->GetRoot(), "Thumb", &stored);
  rtl::TMemoryStream bmpForm;
  bmp.SaveToStream(bmpForm);
  std::vector<uint8_t> split = bmpForm.Bytes();
  SplitBytePlanes(split.data(), split.data(), split.size(), 3);
  EXPECT_EQ(stored.Bytes(), split);

  auto back = NewXmlDocument("");
  back->LoadFromString(doc->SaveToString());
  std::unique_ptr<vcl::TBitmap> read;
  ReadBitmapFromXml(back->GetRoot(), "Missing", read);
  EXPECT_EQ(read, nullptr);
  ReadBitmapFromXml(back->GetRoot(), "Thumb", read);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetWidth(), 5);
  EXPECT_EQ(read->GetHeight(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(read->GetPixel(x, y), bmp.GetPixel(x, y));
  vcl::TBitmap* same = read.get();
  ReadBitmapFromXml(back->GetRoot(), "Thumb", read);
  EXPECT_EQ(read.get(), same);  // an existing bitmap is reused

  // A blob whose bytes are no bitmap raises the bitmap's loading error.
  auto junk = NewXmlDocument("Page");
  rtl::TMemoryStream text = streamOf({'n', 'o', 't', ' ', 'a', ' ', 'b', 'm', 'p'});
  // The blob itself is well formed, so unpacking succeeds and the failure can come only from
  // loading the nine bytes as a bitmap.
  WriteXmlStream(junk->GetRoot(), "Thumb", &text);
  EXPECT_THROW(ReadBitmapFromXml(junk->GetRoot(), "Thumb", read), imaging::EImageError);
}

TEST(dtpXmlBitmaps, OlderFourPlaneBitmaps) {
  imaging::BmpImage image;
  image.width = 3;
  image.height = 2;
  image.bgra = test::RandomBytes(24, 4);
  for (int bpp : {32, 24}) {
    rtl::TMemoryStream file;
    imaging::writeBmp(file, image, bpp);
    // Four planes are used for the 24-bit file too: the plane count does not follow the pixel
    // size.
    SplitBytePlanes(file.Memory(), file.Memory(), static_cast<size_t>(file.GetSize()), 4);
    auto doc = NewXmlDocument("Document");
    WriteXmlStream(doc->GetRoot(), "DefaultBgrImage", &file);

    std::unique_ptr<gr32::TBitmap32> bmp;
    ReadBitmap32FromXml(doc->GetRoot(), "Other", bmp);
    EXPECT_EQ(bmp, nullptr);
    ReadBitmap32FromXml(doc->GetRoot(), "DefaultBgrImage", bmp);
    ASSERT_NE(bmp, nullptr);
    ASSERT_EQ(bmp->GetWidth(), 3);
    ASSERT_EQ(bmp->GetHeight(), 2);
    for (int k = 0; k < 6; ++k) {
      const uint8_t* p = image.bgra.data() + 4 * k;
      // A 24-bit file holds no alpha, so its pixels have to come back opaque. The bytes B G R A
      // become the word AARRGGBB.
      const uint32_t alpha = bpp == 32 ? p[3] : 255u;
      EXPECT_EQ(bmp->GetBits()[k], (alpha << 24) | (p[2] << 16) | (p[1] << 8) | p[0]) << bpp << " " << k;
    }
  }
}
