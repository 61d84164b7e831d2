/*
 * Builds the symbol dialog's cell list, asking the language's code page for each code's character
 * and the face for its glyph.
 */
#include "editors/text/SymbolGrid.h"

#include "platform/fonts/Fonts.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Windows1252.h"

namespace vistrel::editors {

std::vector<TSymbolCell> SymbolCells(const fonts::TFontFace& face) {
  std::vector<TSymbolCell> cells;
  // The counter is wider than a byte, since a uint8_t could never pass 0xFF.
  for (int32_t code = kFirstSymbolCode; code <= 0xFF; ++code) {
    TSymbolCell cell;
    cell.Code = static_cast<uint8_t>(code);
    if (const std::optional<char16_t> c = rtl::AnsiToUnicode(cell.Code, rtl::AnsiCodePageOfLanguage(lang::LangManager().LanguageId()))) {
      cell.Character = *c;
      cell.Offered = true;
      cell.Enabled = face.HasGlyph(*c);
    }
    // Undefined codes are added too, keeping index = code - 0x20.
    cells.push_back(cell);
  }
  return cells;
}

}  // namespace vistrel::editors
