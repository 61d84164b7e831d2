#include "shapes/effects/dtpEffectValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <system_error>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

float HoldFloat(float v, float def, float lo, float hi) {
  if (!std::isfinite(v)) return def;
  return std::clamp(v, lo, hi);
}

float ReadHeldFloat(const xml::TXmlNode& node, std::string_view name, float def, float lo, float hi) {
  return HoldFloat(static_cast<float>(node.ReadFloat(name, def)), def, lo, hi);
}

int32_t ReadHeldInteger(const xml::TXmlNode& node, std::string_view name, int32_t def, int32_t lo, int32_t hi) {
  return std::clamp(node.ReadInteger(name, def), lo, hi);
}

std::string EffectFloatText(float value) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

float EffectStrToFloat(const std::string& text) {
  const std::string trimmed = rtl::Trim(text);
  const auto v = rtl::TryStrToFloat(trimmed);
  if (!v) throw rtl::EConvertError(rtl::Format("'%s' is not a valid floating point value", text.c_str()));
  // Read as a float itself: through a double, one shortest text in two billion (7.038531e-26)
  // rounds twice and lands on the neighbouring float.
  std::string_view body = trimmed;
  if (body.front() == '+') body.remove_prefix(1);
  float f = 0;
  const auto r = std::from_chars(body.data(), body.data() + body.size(), f);
  if (r.ec == std::errc() && r.ptr == body.data() + body.size()) return f;
  return static_cast<float>(*v);
}

}  // namespace vistrel
