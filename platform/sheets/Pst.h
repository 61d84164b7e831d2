// The contacts of Outlook data files (.pst, .ost), read through libpst in a child process: libpst
// allocates and copies what a damaged file's sizes say, which must cost the program no more than
// an error.
#pragma once

#include <chrono>
#include <string>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// A row of Outlook's field names ("Full name", "Company", ...), then one row per contact item of
// every folder, in the file's order, texts in UTF-8. ESheetError "The file is not an Outlook data
// file or is damaged" (also for a crash of the library or no end within timeout) and the bounds'.
TSheet ReadPstContacts(const std::string& fileName, const TSheetLimits& limits,
                       std::chrono::milliseconds timeout = std::chrono::minutes(1));
// The same reading in this process, no child: only for a process that is a child already.
TSheet ReadPstContactsInProcess(const std::string& fileName, const TSheetLimits& limits);

}  // namespace vistrel::sheets
