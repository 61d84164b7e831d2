// Windows-1252, the single-byte code page the symbol dialog and the symbol faces count codes in
// (our fixed stand-in for the system's ANSI code page).
#pragma once

#include <cstdint>
#include <optional>

namespace vistrel::rtl {

// The character a byte stands for; empty for the five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D).
std::optional<char16_t> Windows1252ToUnicode(uint8_t code);
// The byte that stands for a character; empty when the code page has none.
std::optional<uint8_t> UnicodeToWindows1252(char32_t c);

}  // namespace vistrel::rtl
