// Case-insensitive comparison of UTF-8 texts by Unicode letter case, as names chosen by users are
// compared (the ASCII-only SameText is for the kit's own names).
#pragma once

#include <string>
#include <string_view>

namespace vistrel::rtl {

// True when a and b hold the same characters ignoring letter case (simple case mapping). Bytes that
// are not valid UTF-8 compare as themselves.
bool AnsiSameText(std::string_view a, std::string_view b);

// A text that two names share exactly when AnsiSameText holds for them: a key for looking names up
// in a map.
std::string AnsiFoldKey(std::string_view s);

// UTF-16 text in upper or lower case by the simple Unicode case mapping; a character whose case
// form would need another length (as German sharp s) and a lone surrogate stay as they are.
std::u16string WideUpperCase(std::u16string_view s);
std::u16string WideLowerCase(std::u16string_view s);

}  // namespace vistrel::rtl
