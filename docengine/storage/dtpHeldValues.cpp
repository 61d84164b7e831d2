#include "docengine/storage/dtpHeldValues.h"

#include <algorithm>
#include <cmath>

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

}  // namespace vistrel
