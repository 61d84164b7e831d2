#include "shapes/effects/dtpEffectValues.h"

#include <charconv>
#include <string_view>
#include <system_error>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel {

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
