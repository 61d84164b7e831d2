// Values read from a file, held to a range.
#pragma once

#include <cstdint>
#include <string_view>

namespace vistrel {

namespace xml {
class TXmlNode;
}

// The float of element name, def when missing or unreadable; held to lo..hi, def when not finite.
// Effects read their sizes through it so that a damaged file cannot make them allocate without
// limit or run for ever.
float ReadHeldFloat(const xml::TXmlNode& node, std::string_view name, float def, float lo, float hi);
int32_t ReadHeldInteger(const xml::TXmlNode& node, std::string_view name, int32_t def, int32_t lo, int32_t hi);
// v held to lo..hi; def when not finite.
float HoldFloat(float v, float def, float lo, float hi);

}  // namespace vistrel
