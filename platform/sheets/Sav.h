// SPSS data files (.sav, .zsav), read through libreadstat from memory.
#pragma once

#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The variable names, then one row per case: texts in UTF-8, numbers as NumberText, missing
// values as empty cells. ESheetError "The file is not an SPSS data file or is damaged" and the
// bounds'.
TSheet ReadSav(std::string_view bytes, const TSheetLimits& limits);

}  // namespace vistrel::sheets
