// Lotus 1-2-3 (.wk1, .wks, .wk3, .wk4, .123) and Quattro Pro (.wq1, .wq2, .wb1, .wb2, .wb3, .qpw)
// spreadsheets, read through libwps into librevenge's spreadsheet interface.
#pragma once

#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The first sheet's cells as the program shows them; texts of DOS and Windows 3 files that do not
// name their letters are taken as Windows-1250. ESheetError "The file is not a Lotus 1-2-3 or
// Quattro Pro spreadsheet or is damaged", "The spreadsheet is protected by a password" and the
// bounds'.
TSheet ReadWpsSheet(std::string_view bytes, const TSheetLimits& limits);

}  // namespace vistrel::sheets
