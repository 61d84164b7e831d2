/*
 * Parses the XML parts of sheet files into a pugixml tree of bounded depth, finds elements and
 * attributes in it by local name, and escapes text for writing. The lookups return views and
 * handles into the parsed tree, so the document must outlive what they return. A lookup that finds
 * nothing gives an empty handle, which tests false.
 */
#include "platform/sheets/SheetXml.h"

#include "platform/rtl/SysUtils.h"

namespace vistrel::sheets {

void ParseSheetXml(pugi::xml_document& doc, std::string_view text, const TSheetLimits& limits, const std::string& part) {
  // pugixml's parser is not recursive, so depth is measured on the tree; a whitespace-only text
  // is a cell's value and stays.
  const pugi::xml_parse_result result =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!result) throw ESheetError(rtl::Format("The part \"%s\" is not well-formed XML", part.c_str()));
  // Each step down to a first child adds a level, and text nodes count too: for element a holding
  // element b holding a text, the depths are 0, 1 and 2. With a limit of 64, the step to 65
  // throws.
  int32_t depth = 0;
  pugi::xml_node node = doc.first_child();
  while (node) {
    if (node.first_child()) {
      node = node.first_child();
      if (++depth > limits.MaxXmlDepth)
        throw ESheetError(rtl::Format("The part \"%s\" is nested deeper than %d levels", part.c_str(), limits.MaxXmlDepth));
      continue;
    }
    // Climbs until some ancestor has a next sibling, giving back one level each time; reaching the
    // document itself ends the walk.
    while (node && !node.next_sibling()) {
      node = node.parent();
      --depth;
      if (node == doc) node = pugi::xml_node();
    }
    if (node) node = node.next_sibling();
  }
}

std::string_view LocalName(const pugi::xml_node& node) {
  const std::string_view name = node.name();
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_attribute LocalAttribute(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_attribute a : node.attributes()) {
    std::string_view name = a.name();
    const size_t colon = name.find(':');
    if (colon != std::string_view::npos) name = name.substr(colon + 1);
    if (name == local) return a;
  }
  return {};
}

pugi::xml_node LocalChild(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element && LocalName(c) == local) return c;
  return {};
}

std::string XmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // An XML parser turns a raw CR into LF, so only a character reference brings it back
      // unchanged.
      case '\r': out += "&#13;"; break;
      default:
        // Control characters XML 1.0 cannot carry are left out.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') break;
        out += c;
    }
  }
  return out;
}

}  // namespace vistrel::sheets
