// Tables of Word 97-2003 documents (.doc), read through wvWare's libwv from memory in a child
// process: libwv crashes on damaged documents, which must cost the program no more than an error.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// How long the child may read before it is taken for stuck on a damaged document.
inline constexpr std::chrono::milliseconds kWordDocTime = std::chrono::seconds(10);

// The rows of the document's first table: each cell's paragraphs joined by line breaks, texts in
// UTF-8 from Unicode or from the code page of the text's language. ESheetError "The file is not a
// Word document or is damaged" (also for a crash of the library or no end within timeout), "The
// document is protected by a password", "The document holds no table" and the bounds'.
TSheet ReadWordDocTable(std::string_view bytes, const TSheetLimits& limits,
                        std::chrono::milliseconds timeout = kWordDocTime);
// The same reading in this process, no child: only for a process that is a child already.
TSheet ReadWordDocTableInProcess(std::string_view bytes, const TSheetLimits& limits);

}  // namespace vistrel::sheets
