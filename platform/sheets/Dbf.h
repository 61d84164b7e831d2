// dBase tables (.dbf) by a reader of our own, with their memo files (.dbt of dBase III and IV,
// .fpt of FoxPro): shapelib, the Debian library for the format, reads no memo fields.
#pragma once

#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The field names, then one row per record that is not marked deleted: texts in UTF-8 from the
// code page the table's language byte names (Windows-1250 or UTF-8 when it names none we know),
// numbers as stored, dates "yyyy-mm-dd", logical values "True"/"False", memo texts from memo
// (empty when there is none). ESheetError "The file is not a dBase table or is damaged", "The
// memo file is damaged" and the bounds'.
TSheet ReadDbf(std::string_view table, std::string_view memo, const TSheetLimits& limits);
// The table and the memo file beside it (.dbt or .fpt, in either case).
TSheet ReadDbfFile(const std::string& fileName, const TSheetLimits& limits);

}  // namespace vistrel::sheets
