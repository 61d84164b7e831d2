/*
 * Keeps numbers within limits in two ways: the reading functions quietly pull a value into lo..hi,
 * while the checking ones throw EHeldValueError and change nothing.
 */
#include "docengine/storage/dtpHeldValues.h"

#include <algorithm>
#include <cmath>

#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

float HoldFloat(float v, float def, float lo, float hi) {
  // NaN and both infinities give def as passed, not the nearest bound: with limits 0..10, 12
  // becomes 10 but infinity becomes def.
  if (!std::isfinite(v)) return def;
  return std::clamp(v, lo, hi);
}

float ReadHeldFloat(const xml::TXmlNode& node, std::string_view name, float def, float lo, float hi) {
  return HoldFloat(static_cast<float>(node.ReadFloat(name, def)), def, lo, hi);
}

namespace {

[[noreturn]] void refuse(std::string_view what, double lo, double hi, bool lowerBound) {
  const std::string name = lang::LangConstant(what);
  // Without a real lower bound the message names only the maximum, which keeps the sentinel out of
  // the text.
  if (!lowerBound) throw EHeldValueError(lang::LangFormat("heldAtMost", {name, hi}));
  throw EHeldValueError(lang::LangFormat("heldBetween", {name, lo, hi}));
}

}  // namespace

void CheckHeldFloat(float v, std::string_view what, float lo, float hi) {
  if (std::isfinite(v) && v >= lo && v <= hi) return;
  refuse(what, lo, hi, lo != cNoLowerBound);
}

void CheckHeldInteger(int32_t v, std::string_view what, int32_t lo, int32_t hi) {
  if (v >= lo && v <= hi) return;
  refuse(what, lo, hi, lo != std::numeric_limits<int32_t>::min());
}

int32_t ReadHeldInteger(const xml::TXmlNode& node, std::string_view name, int32_t def, int32_t lo, int32_t hi) {
  // Clamps whatever ReadInteger returns, so a def outside lo..hi does not come back unchanged.
  return std::clamp(node.ReadInteger(name, def), lo, hi);
}

}  // namespace vistrel
