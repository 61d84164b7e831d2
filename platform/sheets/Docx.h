// Tables of Word documents: .docx through our zip and XML readers. Word 97-2003 documents (.doc)
// are not read: the one Debian library that gives their tables, libwv, crashes on damaged files.
#pragma once

#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The rows of the document's first table: each cell's paragraphs joined by line breaks, a cell
// spanning columns followed by empty ones, a table nested in a cell left out. ESheetError "The
// document holds no table", "Word 97-2003 documents (.doc) cannot be read here; save the document
// as .docx" for such a file, and the zip, XML and bounds' errors.
TSheet ReadDocxTable(std::string_view bytes, const TSheetLimits& limits);

}  // namespace vistrel::sheets
