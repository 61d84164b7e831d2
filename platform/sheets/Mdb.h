// Access databases (.mdb, .accdb), read through mdbtools' libmdb.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// The user tables of the database, in its catalogue's order. ESheetError "The file is not an
// Access database or is damaged".
std::vector<std::string> MdbTableNames(std::string_view bytes, const TSheetLimits& limits);
// The column names, then one row per record of table (the first user table when table is
// empty): texts as libmdb gives them in UTF-8, dates "yyyy-mm-dd hh:mm:ss". ESheetError
// "The database has no table \"%s\"", the damage and the bounds'.
TSheet ReadMdbTable(std::string_view bytes, const std::string& table, const TSheetLimits& limits);

}  // namespace vistrel::sheets
