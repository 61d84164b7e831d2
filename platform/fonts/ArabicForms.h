// The contextual letter forms of Arabic text (presentation forms), shared by the text shapes and
// the metafile player so that one rule joins letters for both.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::fonts {

// One row of the contextual form table: {letter, isolated, final, initial, medial}; 0 where a
// letter has no such form.
using TArabicFormRow = std::array<char16_t, 5>;
inline constexpr int32_t cArabicFormRowCount = 80;
const std::array<TArabicFormRow, cArabicFormRowCount>& ArabicFormTable();
// The contextual letter forms of text (lam-alef pairs become one ligature), logical order. source,
// when given, receives for each character of the result the index of the first character of text
// it stands for.
std::u16string ShapeArabicText(const std::u16string& text, std::vector<size_t>* source = nullptr);

}  // namespace vistrel::fonts
