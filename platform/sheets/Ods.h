// OpenDocument spreadsheets: the first table of content.xml read, and a one-table document
// written ("mimetype" first and stored, the manifest, every cell a text).
#pragma once

#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// Texts as shown: paragraphs joined by line breaks, spaces, tabs and line breaks of text:s,
// text:tab and text:line-break. Repeated rows and cells count against the bounds only where a
// value follows them (the empty tail a spreadsheet writes costs nothing); a text repeated counts
// each repeat against the bound of all the text.
TSheet ReadOds(std::string_view bytes, const TSheetLimits& limits);
// The document's bytes; empty cells after a row's last value are left out. ESheetError before
// anything is made when the table would not read back within limits ("The table is too large for
// this format: ...") or a value holds control characters XML cannot carry.
std::string WriteOds(const TSheet& sheet, const std::string& tableName, const TSheetLimits& limits = {});

}  // namespace vistrel::sheets
