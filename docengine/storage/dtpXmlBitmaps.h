// The kit's XML documents and the packed blobs in which byte streams and bitmaps are kept inside an
// element: a child holding "SourceSize", "CompressedSize" and "Buffer" (the compressor chain's
// block in Base64). Bitmaps are stored as their BMP stream form after a byte-plane split.
#pragma once

#include <memory>
#include <string>

namespace vistrel::rtl {
class TMemoryStream;
}
namespace vistrel::xml {
class TNativeXml;
class TXmlNode;
}  // namespace vistrel::xml
namespace vistrel::vcl {
class TBitmap;
}
namespace vistrel::gr32 {
class TBitmap32;
}

namespace vistrel {

// A document with the kit's settings (declaration, no added white space, CR LF, every value
// written, 6 significant float digits) whose root bears rootName, which may be empty.
std::unique_ptr<xml::TNativeXml> NewXmlDocument(const std::string& rootName);

// Packs the whole stream (from the start of its memory) into a new child `name` of node, also when
// a child of that name exists. Nothing happens for a null node or source, an empty name or an empty
// stream.
void WriteXmlStream(xml::TXmlNode* node, const std::string& name, rtl::TMemoryStream* source);

// Unpacks the first child `name` into target (sized to the unpacked bytes, position 0). A missing
// child, a size of 0 or a missing "Buffer" leave the stream as it was. Sizes that are negative or
// disagree with the packed data raise xml::EXmlError "invalid size in binary stream", a "Buffer"
// shorter than "CompressedSize" raises "missing data in binary stream", a damaged block raises
// ECompressorError; the stream is then left as it was too. Nothing is allocated from a size before
// the data bears it out.
void ReadXmlStream(const xml::TXmlNode* node, const std::string& name, rtl::TMemoryStream* target);

// The bitmap's BMP form, split into 3 byte planes, as a blob `name`. Nothing for a null node or
// bitmap or an empty name.
void WriteBitmapToXml(xml::TXmlNode* node, const std::string& name, const vcl::TBitmap* bitmap);

// Reads a blob written by WriteBitmapToXml into bitmap, creating it when it holds none. When the
// blob is absent the variable is left untouched. A blob whose bytes are no valid BMP raises
// imaging::EImageError.
void ReadBitmapFromXml(const xml::TXmlNode* node, const std::string& name,
                       std::unique_ptr<vcl::TBitmap>& bitmap);

// The older form with 4 byte planes, read into a 32-bit bitmap (0xAARRGGBB; files without alpha give
// 255). Same rules as ReadBitmapFromXml.
void ReadBitmap32FromXml(const xml::TXmlNode* node, const std::string& name,
                         std::unique_ptr<gr32::TBitmap32>& bitmap);

}  // namespace vistrel
