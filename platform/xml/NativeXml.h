// The XML document and node classes every persistent object of the kit is filed through.
//
// Reading goes through pugixml; writing is our own, so that the text is exactly the form our files
// have always had: a declaration line, no white space between tags (or the readable layout), the five
// escapes, CR LF line breaks (a CR of a value written "&#13;", so that it reads back), empty elements as "<name/>", and an element with an empty name as "<>"
// ... "</>" (or "</>" alone). The reader accepts those empty-name tags too.
//
// Names are looked up without regard to ASCII letter case. Values and names are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::rtl {
class TStream;
}

namespace vistrel::xml {

// Malformed text, damaged binary data ("missing data in binary stream"), nesting past the limit.
class EXmlError : public EVistrelError {
 public:
  explicit EXmlError(const std::string& message) : EVistrelError(message) {}
};

// xfPreserve: nothing added between tags, Base64 on one line. xfReadable: one element a line,
// indented by one tab per nesting level, Base64 in lines of 76 characters.
enum TXmlFormatType { xfPreserve, xfReadable };
enum TXmlEolStyle { esCRLF, esLF };

// Elements deeper than this are refused on reading, so no later walk over the tree runs out of stack.
constexpr int kXmlMaxDepth = 1024;

class TNativeXml;

// Float text with at most `digits` significant digits (the kit uses 6): "3", "-2.5", ".5", ".05",
// "5E-3", "12345700", "1.23457E8". Infinities give "INF" and "-INF", NaN gives "NAN".
std::string FloatToXmlText(double value, int digits = 6, bool allowScientific = true);
// Every "," counts as "."; then optional sign, digits, optional "." and exponent; also "INF", "-INF"
// and "NAN" as written above. False when the text is no float.
bool XmlTextToFloat(std::string_view text, double& value);

// RFC 4648 Base64, standard alphabet with "=" padding, on one line.
std::string EncodeBase64(const void* data, size_t count);
// Tab, LF, CR and blank are skipped; decoding ends at the first "=". Any other character outside the
// alphabet raises EXmlError.
std::vector<uint8_t> DecodeBase64(std::string_view text);

class TXmlNode {
 public:
  explicit TXmlNode(std::string name = {});
  ~TXmlNode();
  TXmlNode(const TXmlNode&) = delete;
  TXmlNode& operator=(const TXmlNode&) = delete;

  const std::string& GetName() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  // The element's own text, unescaped. A break written in the file's text reads as LF; one this
  // writer wrote reads back as it was (CR LF, CR or LF).
  const std::string& GetValue() const { return FValue; }
  void SetValue(std::string value) { FValue = std::move(value); }
  const std::string& GetValueAsString() const { return FValue; }
  void SetValueAsString(std::string value) { FValue = std::move(value); }
  std::u16string GetValueAsUnicodeString() const;
  void SetValueAsUnicodeString(std::u16string_view value);

  TXmlNode* GetParent() const { return FParent; }
  // The document the node belongs to; nullptr for a node not (yet) in one.
  TNativeXml* GetDocument() const { return FDocument; }
  // Number of ancestors: 0 for a root.
  int TreeDepth() const;

  // Attributes, in the order added.
  int32_t AttributeCount() const { return static_cast<int32_t>(FAttributes.size()); }
  const std::string& AttributeName(int32_t index) const { return FAttributes.at(index).name; }
  const std::string& AttributeValue(int32_t index) const { return FAttributes.at(index).value; }
  bool HasAttribute(std::string_view name) const { return findAttribute(name) >= 0; }
  // The value of the first attribute of that name; empty when there is none.
  std::string AttributeByName(std::string_view name) const;
  // Sets the first attribute of that name, adding it when there is none.
  void SetAttributeByName(std::string_view name, std::string value);
  // Always appends, also when an attribute of that name exists.
  void AttributeAdd(std::string name, std::string value);
  void AttributeDelete(int32_t index);
  void AttributesClear() { FAttributes.clear(); }
  std::string ReadAttributeString(std::string_view name, std::string_view def = {}) const;
  int32_t ReadAttributeInteger(std::string_view name, int32_t def = 0) const;
  double ReadAttributeFloat(std::string_view name, double def = 0.0) const;
  void WriteAttributeString(std::string_view name, std::string value);
  void WriteAttributeInteger(std::string_view name, int32_t value);
  void WriteAttributeFloat(std::string_view name, double value);

  // Child elements, in document order.
  int32_t NodeCount() const { return static_cast<int32_t>(FNodes.size()); }
  TXmlNode* Nodes(int32_t index) const;  // nullptr out of range
  bool HasChildNodes() const { return !FNodes.empty(); }
  // Appends a new child and returns it.
  TXmlNode* NodeNew(std::string name);
  // Takes the node (a nullptr does nothing) and appends it; returns it.
  TXmlNode* NodeAdd(std::unique_ptr<TXmlNode> node);
  TXmlNode* NodeInsert(int32_t index, std::unique_ptr<TXmlNode> node);
  // The first child of that name, or nullptr.
  TXmlNode* NodeByName(std::string_view name) const;
  TXmlNode* NodeFindOrCreate(std::string_view name);
  std::vector<TXmlNode*> NodesByName(std::string_view name) const;
  int32_t NodeIndexOf(const TXmlNode* node) const;
  void NodeDelete(int32_t index);
  // Takes the child out without freeing it; nullptr when it is no child of this node.
  std::unique_ptr<TXmlNode> NodeExtract(TXmlNode* node);
  void NodesClear();
  // Children, attributes and value go; the name stays.
  void Clear();

  // Typed writers set the text of the first child element of that name, creating it when there is
  // none. When the document's WriteOnDefault is off, a value equal to def writes nothing.
  void WriteBool(std::string_view name, bool value, bool def = false);
  void WriteInteger(std::string_view name, int32_t value, int32_t def = 0);
  // "$" and upper-case hex, at least `digits` digits; negative values as 32-bit two's complement.
  void WriteHex(std::string_view name, int32_t value, int digits, int32_t def = 0);
  // The colour resolved to RGB, then "$" and 8 hex digits of 0x00BBGGRR.
  void WriteColor(std::string_view name, vcl::TColor value, vcl::TColor def = vcl::clBlack);
  void WriteFloat(std::string_view name, double value, double def = 0.0);
  void WriteString(std::string_view name, std::string_view value, std::string_view def = {});
  void WriteUnicodeString(std::string_view name, std::u16string_view value, std::u16string_view def = {});
  // Child element `name` (reused when present) holding "Color", "Mode", "Style", "Width".
  void WritePen(std::string_view name, const vcl::TPen& pen);
  // Child element `name` (reused when present) holding "Color" and "Style".
  void WriteBrush(std::string_view name, const vcl::TBrush& brush);

  // Typed readers take the first attribute or child element of that name; def when there is none or
  // its text does not convert.
  bool ReadBool(std::string_view name, bool def = false) const;
  int32_t ReadInteger(std::string_view name, int32_t def = 0) const;
  vcl::TColor ReadColor(std::string_view name, vcl::TColor def = vcl::clBlack) const;
  double ReadFloat(std::string_view name, double def = 0.0) const;
  std::string ReadString(std::string_view name, std::string_view def = {}) const;
  std::u16string ReadUnicodeString(std::string_view name, std::u16string_view def = {}) const;
  // Fields whose child is missing or unreadable keep the value the pen or brush has.
  void ReadPen(std::string_view name, vcl::TPen& pen) const;
  void ReadBrush(std::string_view name, vcl::TBrush& brush) const;

  // The node's own value as Base64: one line, or in the readable layout lines of 76 characters each
  // preceded, and the last one followed, by a line break and the node's indentation.
  void BufferWrite(const void* data, size_t count);
  // Decodes exactly count bytes of the value; EXmlError "missing data in binary stream" when it
  // holds fewer.
  void BufferRead(void* data, size_t count) const;
  // Number of bytes the value decodes to.
  size_t BufferLength() const;
  std::string GetBinaryString() const;
  void SetBinaryString(std::string_view bytes) { BufferWrite(bytes.data(), bytes.size()); }

  // The element and everything inside it, in the document's layout, without declaration.
  std::string WriteToString() const;

 private:
  friend class TNativeXml;
  struct Attribute {
    std::string name;
    std::string value;
  };

  int findAttribute(std::string_view name) const;
  // Attribute value or child element text for the typed readers; nullptr when neither exists.
  const std::string* findValue(std::string_view name) const;
  bool writeOnDefault() const;
  void setChildValue(std::string_view name, std::string text);
  void adopt(TXmlNode* node);

  std::string FName;
  std::string FValue;
  std::vector<Attribute> FAttributes;
  std::vector<std::unique_ptr<TXmlNode>> FNodes;
  TXmlNode* FParent = nullptr;
  TNativeXml* FDocument = nullptr;
};

class TNativeXml {
 public:
  // A document whose root element bears rootName (which may be empty).
  explicit TNativeXml(std::string rootName = {});
  ~TNativeXml();
  TNativeXml(const TNativeXml&) = delete;
  TNativeXml& operator=(const TNativeXml&) = delete;

  // Never nullptr.
  TXmlNode* GetRoot() const { return FRoot.get(); }
  // A fresh root with an empty name.
  void Clear();

  TXmlFormatType GetXmlFormat() const { return FXmlFormat; }
  void SetXmlFormat(TXmlFormatType value) { FXmlFormat = value; }
  bool GetPreserveWhiteSpace() const { return FXmlFormat == xfPreserve; }
  void SetPreserveWhiteSpace(bool value) { FXmlFormat = value ? xfPreserve : xfReadable; }
  TXmlEolStyle GetEolStyle() const { return FEolStyle; }
  void SetEolStyle(TXmlEolStyle value) { FEolStyle = value; }
  bool GetWriteOnDefault() const { return FWriteOnDefault; }
  void SetWriteOnDefault(bool value) { FWriteOnDefault = value; }
  // 1 to 17.
  int GetFloatSignificantDigits() const { return FFloatSignificantDigits; }
  void SetFloatSignificantDigits(int value);
  bool GetFloatAllowScientific() const { return FFloatAllowScientific; }
  void SetFloatAllowScientific(bool value) { FFloatAllowScientific = value; }

  // The declaration line and the root, UTF-8 without byte-order mark.
  std::string SaveToString() const;
  // From the stream's position.
  void SaveToStream(rtl::TStream& stream) const;
  // Through a temporary file beside the target, renamed over it when complete.
  void SaveToFile(const std::string& fileName) const;

  // Parse the text (UTF-8, a byte-order mark is skipped) and replace the root. On any failure the
  // document stays as it was and EXmlError is raised.
  void LoadFromString(std::string_view text);
  // From the stream's position to its end.
  void LoadFromStream(rtl::TStream& stream);
  void LoadFromFile(const std::string& fileName);

 private:
  friend class TXmlNode;
  std::unique_ptr<TXmlNode> FRoot;
  TXmlFormatType FXmlFormat = xfPreserve;
  TXmlEolStyle FEolStyle = esCRLF;
  bool FWriteOnDefault = true;
  int FFloatSignificantDigits = 6;
  bool FFloatAllowScientific = true;
};

}  // namespace vistrel::xml
