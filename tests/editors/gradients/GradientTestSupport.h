// What the gradient tests share.
#pragma once

#include <string>

#include "platform/rtl/SysUtils.h"
#include "shapes/effects/dtpGradientEffects.h"

namespace vistrel::test {

// "AARRGGBB@position;" a stop.
inline std::string StopsText(const TdtpColorStopList& list) {
  std::string s;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    s += rtl::Format("%08X@%g;", list.GetItems(i)->Color, list.GetItems(i)->Position);
  return s;
}

}  // namespace vistrel::test
