// Small conversions the effects share: values read from a file held to a range, and the text forms
// of recorded property values.
#pragma once

#include <cstdint>
#include <string>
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

// The setter rule of effects and masks: a different value is stored and owner.Changed() runs.
template <class Owner, class T>
void StoreChanged(Owner& owner, T& field, const T& value) {
  if (field == value) return;
  field = value;
  owner.Changed();
}

// A float as effects record it for undo: the shortest text that reads back as the same float
// (std::to_chars, so 0.3f gives "0.3").
std::string EffectFloatText(float value);
// A float from text, in the shortest form or a longer one ("0.300000012" reads as 0.3f);
// EConvertError "'%s' is not a valid floating point value" when it is none.
float EffectStrToFloat(const std::string& text);

}  // namespace vistrel
