// Excel workbooks: the first worksheet of an XLSX read by our own reader (zip and XML), written
// with libxlsxwriter; the first worksheet of an XLS (BIFF) read with libfreexl.
#pragma once

#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// Texts as shown: shared and inline strings, numbers as stored, booleans "True"/"False".
// ESheetError for a damaged archive or part, a shared-string index the file lacks, a cell
// reference past the bounds.
TSheet ReadXlsx(std::string_view bytes, const TSheetLimits& limits);
// A workbook of one worksheet named sheetName holding every cell as a text.
std::string WriteXlsx(const TSheet& sheet, const std::string& sheetName);

// ESheetError "The file is not an Excel 97-2003 workbook or is damaged" and the bounds'.
TSheet ReadXlsFile(const std::string& fileName, const TSheetLimits& limits);

// "A1" -> row 0, column 0; false for anything else or a part past 16384 columns or 2^20 rows.
bool ParseCellReference(std::string_view ref, size_t& row, size_t& column);

}  // namespace vistrel::sheets
