// Paradox tables (.db) read through pxlib, with the memo file beside them (.mb) when there is one.
#pragma once

#include <string>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The field names, then one row per record: texts in UTF-8 from the table's code page, numbers as
// NumberText, dates "yyyy-mm-dd", logical values "True"/"False", empty cells for empty fields.
// ESheetError "The file is not a Paradox table or is damaged" and the bounds'.
TSheet ReadParadoxFile(const std::string& fileName, const TSheetLimits& limits);

}  // namespace vistrel::sheets
