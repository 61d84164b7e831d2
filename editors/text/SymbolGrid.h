// The symbol dialog's cells without a window: the single-byte codes 0x20..0xFF that the code page
// of the user's language defines (Windows-1250 for Polish and its neighbours, else Windows-1252),
// each with the character it stands for, enabled when the face draws it itself (a symbol face's
// own glyphs at U+F000 + code count). No toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::fonts {
class TFontFace;
}

namespace vistrel::editors {

inline constexpr int32_t kSymbolColumns = 16;
inline constexpr uint8_t kFirstSymbolCode = 0x20;

struct TSymbolCell {
  uint8_t Code = 0;
  char16_t Character = 0;
  // False for the five bytes the code page leaves undefined: the cell stays empty.
  bool Offered = false;
  bool Enabled = false;
};

// One cell per code 0x20..0xFF, in order (row = (code - 0x20) / 16).
std::vector<TSymbolCell> SymbolCells(const fonts::TFontFace& face);

}  // namespace vistrel::editors
