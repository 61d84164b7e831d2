// The XML parts of the zip formats and of XML tables: parsed by pugixml with their depth bounded,
// and names compared without their namespace prefix.
#pragma once

#include <pugixml.hpp>

#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// ESheetError "The part \"%s\" is not well-formed XML" or "The part \"%s\" is nested deeper than %d
// levels".
void ParseSheetXml(pugi::xml_document& doc, std::string_view text, const TSheetLimits& limits, const std::string& part);
// The name without its prefix ("table:table-cell" -> "table-cell").
std::string_view LocalName(const pugi::xml_node& node);
// The attribute of that local name, whatever its prefix.
pugi::xml_attribute LocalAttribute(const pugi::xml_node& node, std::string_view local);
// The first child element of that local name.
pugi::xml_node LocalChild(const pugi::xml_node& node, std::string_view local);
// A text escaped for XML content or attributes.
std::string XmlEscape(std::string_view text);

}  // namespace vistrel::sheets
