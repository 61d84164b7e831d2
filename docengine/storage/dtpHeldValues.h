// Values read from a file, held to a range.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"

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

// A value refused where it enters; the message, in the user's language, names it and the range it
// must lie in.
class EHeldValueError : public EVistrelError {
 public:
  explicit EHeldValueError(const std::string& message) : EVistrelError(message) {}
};

// The setter's half of a held value: EHeldValueError when v is not finite or lies outside lo..hi,
// the very range its reader holds it to, so that what enters is what a save and an open give back.
// what is the language constant that names the value. A bound at the type's lowest value is no
// bound.
void CheckHeldFloat(float v, std::string_view what, float lo, float hi);
void CheckHeldInteger(int32_t v, std::string_view what, int32_t lo, int32_t hi);
inline constexpr float cNoLowerBound = std::numeric_limits<float>::lowest();

}  // namespace vistrel
