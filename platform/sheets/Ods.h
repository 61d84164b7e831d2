// OpenDocument spreadsheets: the first table of content.xml read, and a one-table document
// written ("mimetype" first and stored, the manifest, every cell a text).
#pragma once

#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// Texts as shown: paragraphs joined by line breaks, spaces, tabs and line breaks of text:s,
// text:tab and text:line-break. Repeated rows and cells count against the bounds only where a
// value follows them (the empty tail a spreadsheet writes costs nothing).
TSheet ReadOds(std::string_view bytes, const TSheetLimits& limits);
std::string WriteOds(const TSheet& sheet, const std::string& tableName);

}  // namespace vistrel::sheets
