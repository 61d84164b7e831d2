// The kit's XML reader over a text that is exactly as long as the input (no terminator after it),
// then the typed readers over every element of the tree it made.
#include "fuzz/FuzzTarget.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"

namespace {

using namespace vistrel;

void readValues(const xml::TXmlNode& node) {
  for (int32_t k = 0; k < node.AttributeCount(); ++k) node.ReadAttributeFloat(node.AttributeName(k));
  (void)node.GetValueAsUnicodeString();
  double value = 0;
  xml::XmlTextToFloat(node.GetValue(), value);
  if (node.BufferLength() < 4096) (void)node.GetBinaryString();
  for (int32_t k = 0; k < node.NodeCount(); ++k) {
    const xml::TXmlNode& child = *node.Nodes(k);
    node.ReadInteger(child.GetName());
    node.ReadColor(child.GetName());
    readValues(child);
  }
}

void read(const uint8_t* data, size_t size) {
  xml::TNativeXml doc;
  doc.LoadFromString(fuzz::AsText(data, size));
  readValues(*doc.GetRoot());
  (void)doc.SaveToString();
}

std::vector<std::string> seeds() {
  std::vector<std::string> all;
  auto doc = NewXmlDocument("");
  xml::TXmlNode* root = doc->GetRoot();
  root->WriteInteger("PageCount", 2);
  root->WriteFloat("Width", 85.6);
  root->WriteColor("Color", 0x00FF8040);
  root->WriteString("Name", "Karte <1> & \"zwei\"\nzweite Zeile");
  root->WriteUnicodeString("Title", u"\u00c4rger \u20ac");
  xml::TXmlNode* guides = root->NodeNew("Guides");
  guides->WriteFloat("0", 12.5);
  guides->WriteFloat("1", -3);
  xml::TXmlNode* blob = root->NodeNew("Blob");
  blob->AttributeAdd("Kind", "bytes");
  blob->BufferWrite("\x00\x01\x02 binary", 10);
  root->NodeNew("")->NodeNew("");
  all.push_back(doc->SaveToString());
  doc->SetXmlFormat(xml::xfReadable);
  doc->SetEolStyle(xml::esLF);
  all.push_back(doc->SaveToString());
  // A text that ends in an end tag cut short.
  std::string cut = all.front();
  cut.resize(cut.rfind("</") + 2);
  all.push_back(cut);
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
