// Palette files and the hexadecimal colour texts of the colour edits. No toolkit.
//
// A palette file "<name>.pal" holds one colour a line (CR LF, LF or CR): the line's first word, up
// to the first blank, is a hexadecimal number in the order $BBGGRR ("0000FF" is red), letters in
// either case and one trailing "H" allowed; a word with any other character is black. The hex
// edits show the opposite order, RRGGBB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

// The colour of one palette line (its first word); black when the word is not a hex number.
vcl::TColor PaletteLineColor(std::string_view line);

// The first maxLines lines of a palette text. Lines longer than we need are cut.
std::vector<std::string> SplitPaletteLines(std::string_view text, size_t maxLines);
// The same from a file; a missing or unreadable file gives no lines. At most a few MiB are read
// whatever the file's size.
std::vector<std::string> ReadPaletteFile(const std::string& fileName, size_t maxLines);

// "RRGGBB", upper case, of a colour (system colours resolved).
std::string HexTextOf(vcl::TColor color);
// Six hexadecimal digits RRGGBB to a colour; nothing for any other text.
std::optional<vcl::TColor> ParseHexText(std::string_view text);
// The keys a hex edit admits: 0-9, A-F, a-f and the control characters 3 (copy), 8 (back space),
// 13 (enter), 22 (paste), 27 (escape) and 127.
bool IsHexEditKey(char32_t key);

// The palette folder's palettes: the names (file name less ".pal") of its "*.pal" files, sorted.
std::vector<std::string> PaletteNamesIn(const std::string& folder);

}  // namespace vistrel::editors
