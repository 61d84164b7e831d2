// Tables of Word documents (.docx) through our zip and XML readers; Word 97-2003 documents (.doc)
// are WordDoc's.
#pragma once

#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The rows of the document's first table: each cell's paragraphs joined by line breaks, a cell
// spanning columns followed by empty ones, a table nested in a cell left out. ESheetError "The
// document holds no table", and the zip, XML and bounds' errors.
TSheet ReadDocxTable(std::string_view bytes, const TSheetLimits& limits);

}  // namespace vistrel::sheets
