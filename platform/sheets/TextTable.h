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
TSheet ReadTextTable(std::string_view text, const TTextOptions& options, const TSheetLimits& limits);
// Rows of a file's bytes, decoded by DecodeText.
TSheet ReadTextTableBytes(std::string_view bytes, const TTextOptions& options, const TSheetLimits& limits);
// The text of rows (no byte-order mark). Fixed width pads by characters; a qualifier-less
// delimited table writes cells as they stand.
std::string WriteTextTable(const TSheet& sheet, const TTextOptions& options);

// Characters (code points) of UTF-8 text.
size_t CharCount(std::string_view text);

}  // namespace vistrel::sheets
