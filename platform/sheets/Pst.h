// The contacts of Outlook data files (.pst, .ost), read through libpst.
#pragma once

#include <string>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// A row of Outlook's field names ("Full name", "Company", ...), then one row per contact item of
// every folder, in the file's order, texts in UTF-8. ESheetError "The file is not an Outlook data
// file or is damaged" and the bounds'.
TSheet ReadPstContacts(const std::string& fileName, const TSheetLimits& limits);

}  // namespace vistrel::sheets
