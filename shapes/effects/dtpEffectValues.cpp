#include "shapes/effects/dtpEffectValues.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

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
  const auto v = rtl::TryStrToFloat(rtl::Trim(text));
  if (!v) throw rtl::EConvertError(rtl::Format("'%s' is not a valid floating point value", text.c_str()));
  return static_cast<float>(*v);
}

}  // namespace vistrel
