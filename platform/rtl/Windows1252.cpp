/*
 * Converts between Windows-1252 bytes and Unicode characters: codes outside 0x80..0x9F map to
 * themselves, and one table serves both directions for the rest.
 */
#include "platform/rtl/Windows1252.h"

#include <array>

namespace vistrel::rtl {
namespace {

// 0x80..0x9F; 0 where the code page defines nothing. The rest is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::optional<char16_t> Windows1252ToUnicode(uint8_t code) {
  if (code < 0x80 || code >= 0xA0) return static_cast<char16_t>(code);
  const char16_t c = kHighControls[code - 0x80];
  if (c == 0) return std::nullopt;
  return c;
}

// Searches the table by character and turns the index into the byte: U+2019 sits at index 18 and
// gives 0x92. U+0080..U+009F are not in the table and give empty.
std::optional<uint8_t> UnicodeToWindows1252(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<uint8_t>(c);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] != 0 && kHighControls[i] == c) return static_cast<uint8_t>(0x80 + i);
  return std::nullopt;
}

}  // namespace vistrel::rtl
