/*
 * Turns byte streams and bitmaps into packed child elements of an XML node and back, and creates
 * documents with fixed output settings. Writing takes a bitmap through its BMP stream and a
 * byte-plane split to packChain, whose block is stored beside both sizes. Reading checks those
 * sizes, undoes the chain in unpackBlob and joins the planes before the BMP is decoded. The plane
 * count is not stored, so a reader must join with the number the data was split with.
 */
#include "docengine/storage/dtpXmlBitmaps.h"

#include <cstring>
#include <limits>
#include <vector>

#include "docengine/storage/sdCompressors.h"
#include "platform/gr32/GR32.h"
#include "platform/imaging/BmpCodec.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

namespace {

[[noreturn]] void invalidSize() { throw xml::EXmlError("invalid size in binary stream"); }

// Assembled byte by byte, so neither alignment nor the host's byte order matters: 10 01 00 00
// (hex) gives 272.
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Symbol count stored at the start of a frequency-class block. Its 2-bit class codes alone take a
// quarter byte each, so a block of `length` bytes cannot hold more than 4 * length symbols.
size_t classBlockCount(const std::vector<uint8_t>& block) {
  if (block.size() < 4) throw ECompressorError("Packed block is too short");
  const size_t count = le32(block.data());
  // For a block of 100 bytes a count of 403 passes (403 / 4 is 100) and 404 is refused, which
  // bounds what unpackBlob allocates from the count.
  if (count / 4 > block.size()) throw ECompressorError("Packed block is damaged");
  return count;
}

// Bytes the run-length stream produces, found without producing them.
size_t rleOutputSize(const std::vector<uint8_t>& stream) {
  // Walks the items as RleDecode does but only adds up their lengths. The bytes 02 41 42 FD 00
  // (hex) are a literal of 2 and, as FD is -3, a run of 1 + 3 = 4, so the result is 6.
  size_t out = 0, k = 0;
  while (k < stream.size()) {
    const auto c = static_cast<int8_t>(stream[k++]);
    if (c >= 0) {
      // k never passes the stream's size, so the subtraction cannot wrap.
      if (stream.size() - k < static_cast<size_t>(c)) throw ECompressorError("Packed block is damaged");
      k += static_cast<size_t>(c);
      out += static_cast<size_t>(c);
    } else {
      if (c < -126 || k >= stream.size()) throw ECompressorError("Packed block is damaged");
      ++k;
      out += static_cast<size_t>(1 - c);
    }
  }
  return out;
}

// The reverse chain, stage by stage, so that every buffer is sized from data already decoded rather
// than from the stored source size; that size is only believed once the inner block confirms it.
std::vector<uint8_t> unpackBlob(const std::vector<uint8_t>& block, size_t sourceSize) {
  std::vector<uint8_t> runs(classBlockCount(block));
  size_t runCount = 0;
  ClassDecode(block.data(), block.size(), runs.data(), runs.size(), runCount);
  runs.resize(runCount);

  std::vector<uint8_t> inner(rleOutputSize(runs));
  size_t innerCount = 0;
  RleDecode(runs.data(), runs.size(), inner.data(), inner.size(), innerCount);
  inner.resize(innerCount);
  runs = {};

  // The inner block carries its own symbol count, which must equal SourceSize before a buffer of
  // that size is made.
  if (classBlockCount(inner) != sourceSize) invalidSize();
  std::vector<uint8_t> source(sourceSize);
  size_t count = 0;
  UnpackBytes(inner.data(), inner.size(), source.data(), source.size(), count);
  if (count != sourceSize) invalidSize();
  return source;
}

}  // namespace

std::unique_ptr<xml::TNativeXml> NewXmlDocument(const std::string& rootName) {
  auto doc = std::make_unique<xml::TNativeXml>(rootName);
  doc->SetXmlFormat(xml::xfPreserve);
  doc->SetEolStyle(xml::esCRLF);
  doc->SetWriteOnDefault(true);
  doc->SetFloatSignificantDigits(6);
  doc->SetFloatAllowScientific(true);
  return doc;
}

void WriteXmlStream(xml::TXmlNode* node, const std::string& name, rtl::TMemoryStream* source) {
  if (!node || !source || name.empty() || source->GetSize() == 0) return;
  const int64_t size = source->GetSize();
  if (size > std::numeric_limits<int32_t>::max()) invalidSize();
  const std::vector<uint8_t> block = packChain(source->Memory(), static_cast<size_t>(size));
  // Checked apart from the source size because packing can enlarge: for a 1-byte stream the inner
  // block alone takes 36 bytes.
  if (block.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) invalidSize();
  // The child is added only after packing and both size checks, so an exception from them leaves
  // node unchanged.
  xml::TXmlNode* blob = node->NodeNew(name);
  blob->WriteInteger("SourceSize", static_cast<int32_t>(size));
  blob->WriteInteger("CompressedSize", static_cast<int32_t>(block.size()));
  blob->NodeNew("Buffer")->BufferWrite(block.data(), block.size());
}

void ReadXmlStream(const xml::TXmlNode* node, const std::string& name, rtl::TMemoryStream* target) {
  if (!node || !target || name.empty()) return;
  const xml::TXmlNode* blob = node->NodeByName(name);
  if (!blob) return;
  const int32_t compressedSize = blob->ReadInteger("CompressedSize", 0);
  const int32_t sourceSize = blob->ReadInteger("SourceSize", 0);
  // Tested before the negative case, so a size of 0 counts as no data even when the other size is
  // negative.
  if (compressedSize == 0 || sourceSize == 0) return;
  if (compressedSize < 0 || sourceSize < 0) invalidSize();
  const xml::TXmlNode* buffer = blob->NodeByName("Buffer");
  if (!buffer) return;
  // Measured before anything is sized from CompressedSize.
  if (buffer->BufferLength() < static_cast<size_t>(compressedSize))
    throw xml::EXmlError("missing data in binary stream");
  std::vector<uint8_t> block(static_cast<size_t>(compressedSize));
  buffer->BufferRead(block.data(), block.size());
  // Unpacked into a vector of its own, so target is not touched until the whole block has decoded.
  const std::vector<uint8_t> source = unpackBlob(block, static_cast<size_t>(sourceSize));
  target->SetSize(sourceSize);
  std::memcpy(target->Memory(), source.data(), source.size());
  target->SetPosition(0);
}

void WriteBitmapToXml(xml::TXmlNode* node, const std::string& name, const vcl::TBitmap* bitmap) {
  if (!node || !bitmap || name.empty()) return;
  rtl::TMemoryStream stream;
  bitmap->SaveToStream(stream);
  // Works in place because SplitBytePlanes copies a source that overlaps its destination. The BMP
  // header is split along with the pixels, and the remainder stays at the end: 70 bytes give three
  // planes of 23 and 1 trailing byte.
  SplitBytePlanes(stream.Memory(), stream.Memory(), static_cast<size_t>(stream.GetSize()), 3);
  WriteXmlStream(node, name, &stream);
}

void ReadBitmapFromXml(const xml::TXmlNode* node, const std::string& name,
                       std::unique_ptr<vcl::TBitmap>& bitmap) {
  if (!node || name.empty()) return;
  rtl::TMemoryStream stream;
  ReadXmlStream(node, name, &stream);
  // ReadXmlStream returns quietly when there is no blob; the still empty stream is the only sign
  // of it.
  if (stream.GetSize() == 0) return;
  JoinBytePlanes(stream.Memory(), stream.Memory(), static_cast<size_t>(stream.GetSize()), 3);
  if (!bitmap) bitmap = std::make_unique<vcl::TBitmap>();
  bitmap->LoadFromStream(stream);
}

void ReadBitmap32FromXml(const xml::TXmlNode* node, const std::string& name,
                         std::unique_ptr<gr32::TBitmap32>& bitmap) {
  if (!node || name.empty()) return;
  rtl::TMemoryStream stream;
  ReadXmlStream(node, name, &stream);
  if (stream.GetSize() == 0) return;
  JoinBytePlanes(stream.Memory(), stream.Memory(), static_cast<size_t>(stream.GetSize()), 4);
  // 32-bit files keep their alpha; the others come in opaque, as through a VCL bitmap.
  const imaging::BmpImage image = imaging::readBmp(stream);
  // Created only once readBmp has succeeded, so bytes that are no BMP leave the caller's variable
  // as it was.
  if (!bitmap) bitmap = std::make_unique<gr32::TBitmap32>();
  bitmap->SetSize(image.width, image.height);
  gr32::TColor32* out = bitmap->GetBits();
  const uint8_t* in = image.bgra.data();
  const size_t count = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  // Each pixel is four bytes, blue first: 10 20 30 FF (hex) becomes 0xFF302010. Alpha is widened
  // to TColor32 before its shift, which would otherwise reach the sign bit of an int.
  for (size_t k = 0; k < count; ++k, in += 4)
    out[k] = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<gr32::TColor32>(in[3]) << 24);
}

}  // namespace vistrel
