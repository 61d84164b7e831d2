// Display order of mixed left-to-right and right-to-left text, through FriBidi.
#pragma once

#include <string>

namespace vistrel::fonts {

// The characters of one logical-order line in the order they are drawn from left to right. The
// paragraph direction comes from the first strong character (left to right when there is none).
// Each UTF-16 code unit stays one character; nothing is mirrored or shaped.
std::u16string ReorderForDisplay(const std::u16string& text);

}  // namespace vistrel::fonts
