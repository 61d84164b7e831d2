// Delimited text (CSV by RFC 4180, with any one-character separator and an optional text
// qualifier) and fixed-width text, read and written. Records end in CR LF when written; CR LF, LF
// or CR end them when read.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

struct TTextOptions {
  std::string Separator = ",";  // one character, UTF-8 ("\t" for tab-separated text)
  char Qualifier = '"';         // '\0': none
  bool FixedWidth = false;
  // Fixed width only: where each field begins, in characters from the start of the line, rising.
  // Empty when reading: the whole line is one field; when writing: each column as wide as its
  // widest cell and one blank.
  std::vector<size_t> FieldStarts;
};

// Rows of decoded text. ESheetError "Row %zu: a quoted field is not closed", or a bound's message.
// A delimited cell the writer guarded against formulas (below) reads as the text it was.
TSheet ReadTextTable(std::string_view text, const TTextOptions& options, const TSheetLimits& limits);
// Rows of a file's bytes, decoded by DecodeText (its notes in the sheet's).
TSheet ReadTextTableBytes(std::string_view bytes, const TTextOptions& options, const TSheetLimits& limits);
// The text of rows (no byte-order mark). Fixed width pads by characters. A delimited cell that a
// spreadsheet would run as a formula (beginning with "=", "+", "-", "@", a tab or a carriage return,
// after any apostrophes) gets one apostrophe more in front, so that it shows as text; a phone
// number ("+" then digits, blanks, brackets, dashes and dots) is no formula and stays. ESheetError
// "Row %zu, field %zu: the value holds a separator or a line break, which text without a qualifier
// cannot hold" (fixed width: a line break), before anything is written.
std::string WriteTextTable(const TSheet& sheet, const TTextOptions& options);

// Characters (code points) of UTF-8 text; each byte that is not part of one counts as one.
size_t CharCount(std::string_view text);
// The first chars characters of text (never cutting one).
std::string CutToChars(std::string_view text, size_t chars);

}  // namespace vistrel::sheets
