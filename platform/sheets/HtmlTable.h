// Tables of HTML pages, read through libxml2's HTML parser, which takes pages as browsers do. The
// page goes through the parser once, as events, so that nothing but the rows read grows with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// Each table of the page in document order, named by its caption, else its id, else "Table n".
std::vector<std::string> HtmlTableNames(std::string_view bytes, const TSheetLimits& limits);
// The rows of the table at index (0: the first) as the page shows them: the text of each cell with
// its blanks folded, a cell spanning columns followed by empty ones and one spanning rows leaving
// its columns empty below, the footer's rows last; a table nested in a cell gives its text to the
// cell, its rows a line each. Scripts and styles are no text. The page is read from its byte-order
// mark or its declared charset; one that is not what it declares is read as DecodeText reads, and
// noted. ESheetError "The page holds no table" (also for an index past the last) and the bounds'.
TSheet ReadHtmlTable(std::string_view bytes, size_t index, const TSheetLimits& limits);
// The first table named name as HtmlTableNames names it (the first table when name is empty).
TSheet ReadNamedHtmlTable(std::string_view bytes, const std::string& name, const TSheetLimits& limits);

}  // namespace vistrel::sheets
