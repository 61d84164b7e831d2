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

// The ANSI code page a language's texts are written in, by its Windows LCID: 1250 for the
// Central European languages (Polish, Czech, Slovak, Hungarian, Slovenian, Croatian, Romanian,
// Albanian), 1252 for the others.
int32_t AnsiCodePageOfLanguage(int32_t lcid);
// The character a byte stands for in code page 1250 or 1252 (any other number reads as 1252);
// empty where the code page defines nothing.
std::optional<char16_t> AnsiToUnicode(uint8_t code, int32_t codePage);

}  // namespace vistrel::rtl
