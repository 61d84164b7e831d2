// Display order of mixed left-to-right and right-to-left text, through FriBidi, and the one layout
// rule that the text shapes and the metafile player both draw by.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vistrel::fonts {

// The characters of one logical-order line in the order they are drawn from left to right. The
// paragraph direction comes from the first strong character (left to right when there is none).
// Each UTF-16 code unit stays one character; nothing is mirrored or shaped. order, when given,
// receives for each character of the result its index in text.
std::u16string ReorderForDisplay(const std::u16string& text, std::vector<size_t>* order = nullptr);

// Joined forms (ShapeArabicText, ArabicForms.h), then display order. source, when given, receives
// for each character of the result the index of the first character of text it stands for (a
// lam-alef ligature stands for two).
std::u16string LayoutForDisplay(const std::u16string& text, std::vector<size_t>* source = nullptr);

}  // namespace vistrel::fonts
