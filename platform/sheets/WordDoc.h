// Tables of Word 97-2003 documents (.doc), read through wvWare's libwv from memory.
#pragma once

#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The rows of the document's first table: each cell's paragraphs joined by line breaks, texts in
// UTF-8 from Unicode or from the code page of the text's language. ESheetError "The file is not a
// Word document or is damaged", "The document is protected by a password", "The document holds
// no table" and the bounds'.
TSheet ReadWordDocTable(std::string_view bytes, const TSheetLimits& limits);

}  // namespace vistrel::sheets
