// Which addresses the program hands to the desktop's browser.
#pragma once

#include <string>

namespace vistrel::rtl {

// Whether an address may go to the desktop's browser: http or https.
bool IsWebAddress(const std::string& address);

}  // namespace vistrel::rtl
