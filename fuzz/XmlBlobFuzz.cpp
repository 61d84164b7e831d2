// The packed blobs of XML elements ("SourceSize", "CompressedSize", "Buffer"): byte streams and
// the bitmaps kept in them. The input is a small record rather than XML text, so that the fuzzer
// works on the sizes and the block instead of on the syntax (the XML reader has its own target):
//   byte 0   what to read (bits 0-1: stream, 3-plane bitmap, 4-plane bitmap) and which of the
//            three children to leave out (bits 2, 3, 4)
//   bytes 1-8  SourceSize and CompressedSize, signed 32-bit little-endian
//   the rest   the bytes of "Buffer"
#include <memory>

#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdCompressors.h"
#include "fuzz/FuzzTarget.h"
#include "platform/gr32/GR32.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/xml/NativeXml.h"

namespace {

using namespace vistrel;

int32_t le32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

void read(const uint8_t* data, size_t size) {
  if (size < 9) return;
  const uint8_t what = data[0];
  auto doc = NewXmlDocument("Shape");
  xml::TXmlNode* blob = doc->GetRoot()->NodeNew("Blob");
  if (!(what & 4)) blob->WriteInteger("SourceSize", le32(data + 1));
  if (!(what & 8)) blob->WriteInteger("CompressedSize", le32(data + 5));
  if (!(what & 16)) blob->NodeNew("Buffer")->BufferWrite(data + 9, size - 9);
  switch (what & 3) {
    case 1: {
      std::unique_ptr<vcl::TBitmap> bitmap;
      ReadBitmapFromXml(doc->GetRoot(), "Blob", bitmap);
      break;
    }
    case 2: {
      std::unique_ptr<gr32::TBitmap32> bitmap;
      ReadBitmap32FromXml(doc->GetRoot(), "Blob", bitmap);
      break;
    }
    default: {
      rtl::TMemoryStream target;
      ReadXmlStream(doc->GetRoot(), "Blob", &target);
      break;
    }
  }
}

// The record of the first blob our writer put under node.
std::string record(uint8_t what, const xml::TXmlNode& node) {
  const xml::TXmlNode* blob = node.NodeByName("Blob");
  std::string s(1, static_cast<char>(what));
  for (const char* size : {"SourceSize", "CompressedSize"}) {
    const int32_t v = blob->ReadInteger(size);
    for (int k = 0; k < 4; ++k) s += static_cast<char>(static_cast<uint32_t>(v) >> (8 * k));
  }
  return s + blob->NodeByName("Buffer")->GetBinaryString();
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  {
    auto doc = NewXmlDocument("Shape");
    rtl::TMemoryStream bytes;
    bytes.WriteString("Fonts and pages, packed: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaabbbbbbbbbbbbbbbbbbbb0123456789");
    WriteXmlStream(doc->GetRoot(), "Blob", &bytes);
    all.push_back(record(0, *doc->GetRoot()));
  }
  for (const vcl::TPixelFormat format : {vcl::pf24bit, vcl::pf32bit}) {
    auto doc = NewXmlDocument("Shape");
    vcl::TBitmap bitmap;
    bitmap.SetPixelFormat(format);
    bitmap.SetSize(5, 3);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 5; ++x) bitmap.ScanLine(y)[x] = 0x80000000u + uint32_t(x * 0x3311 + y * 0x55);
    WriteBitmapToXml(doc->GetRoot(), "Blob", &bitmap);
    all.push_back(record(1, *doc->GetRoot()));
    // The older 4-plane form, which nothing writes any more: the same BMP stream split into 4.
    auto older = NewXmlDocument("Shape");
    rtl::TMemoryStream stream;
    bitmap.SaveToStream(stream);
    SplitBytePlanes(stream.Memory(), stream.Memory(), static_cast<size_t>(stream.GetSize()), 4);
    WriteXmlStream(older->GetRoot(), "Blob", &stream);
    all.push_back(record(2, *older->GetRoot()));
  }
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
