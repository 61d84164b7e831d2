// Tables of HTML pages, read through libxml2's HTML parser, which takes pages as browsers do.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// Each table of the page in document order, named by its caption, else its id, else "Table n".
std::vector<std::string> HtmlTableNames(std::string_view bytes, const TSheetLimits& limits);
// The rows of the table at index (0: the first): the text of each cell with its blanks folded, a
// cell spanning columns followed by empty ones; a table nested in a cell stays out of its rows.
// ESheetError "The page holds no table" (also for an index past the last) and the bounds'.
TSheet ReadHtmlTable(std::string_view bytes, size_t index, const TSheetLimits& limits);

}  // namespace vistrel::sheets
