/*
 * Lower-cases the address, then requires a scheme at its very start with at least one character
 * after it.
 */
#include "platform/rtl/WebAddress.h"

#include "platform/rtl/SysUtils.h"

namespace vistrel::rtl {

bool IsWebAddress(const std::string& address) {
  const std::string lower = rtl::LowerCase(address);
  for (const char* scheme : {"http://", "https://"})
    if (lower.rfind(scheme, 0) == 0 && lower.size() > std::char_traits<char>::length(scheme)) return true;
  return false;
}

}  // namespace vistrel::rtl
