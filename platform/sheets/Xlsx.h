// Excel workbooks: the first worksheet of an XLSX read by our own reader (zip and XML), written
// with libxlsxwriter; the first worksheet of an XLS (BIFF) read with libfreexl.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// Texts as shown: shared and inline strings, numbers as stored, booleans "True"/"False".
// ESheetError for a damaged archive or part, a shared-string index the file lacks, a cell
// reference past the bounds, more text or cells than the limits (every copy of a shared text
// counted). A cell given twice keeps its first value, noted.
TSheet ReadXlsx(std::string_view bytes, const TSheetLimits& limits);
// A workbook of one worksheet named sheetName holding every cell as a text, written through a
// temporary file beside fileName that replaces it when whole (a failure, or a killed program,
// leaves the old file). ESheetError before anything is written for a value longer than
// MaxXlsxCellChars characters or holding NUL ("Row %zu, field %zu: ..."), a table whose parts our
// reader would refuse, and the library's failure.
inline constexpr size_t MaxXlsxCellChars = 32767;
// How the rows look: a background for the odd and one for the even rows of the table, as Windows
// colour values ($BBGGRR), and a header row (the first) set apart in bold on the even colour.
struct TXlsxStyle {
  uint32_t OddRows = 0;
  uint32_t EvenRows = 0;
  bool Header = false;
};
void WriteXlsxFile(const TSheet& sheet, const std::string& sheetName, const std::string& fileName,
                   const std::optional<TXlsxStyle>& style = std::nullopt);
// The same workbook as bytes (for the seeds and the tests).
std::string WriteXlsx(const TSheet& sheet, const std::string& sheetName);
// The checks WriteXlsxFile makes first (with the default limits): each value, and the parts as our
// reader bounds them ("The table is too large for this format: ...").
void CheckXlsxCells(const TSheet& sheet, const TSheetLimits& limits);

// ESheetError "The file is not an Excel 97-2003 workbook or is damaged" and the bounds'.
TSheet ReadXlsFile(const std::string& fileName, const TSheetLimits& limits);

// "A1" -> row 0, column 0; false for anything else or a part past 16384 columns or 2^20 rows.
bool ParseCellReference(std::string_view ref, size_t& row, size_t& column);

}  // namespace vistrel::sheets
