// Tables of ODBC data sources through unixODBC: the Linux form of a database connection string.
#pragma once

#include <string>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

// connection is a data source's name ("Contacts") or a whole connection string
// ("DSN=Contacts;UID=me", "Driver=...;Database=..."). The tables and views it offers.
// ESheetError "The data source cannot be opened: %s" with the driver's reason.
std::vector<std::string> OdbcTableNames(const std::string& connection);
// The column names, then every row of table, which must be one the source offers (it is quoted
// as the driver quotes names, never taken into the statement as it stands). ESheetError "The
// data source has no table \"%s\"", "The table cannot be read: %s" and the bounds'.
TSheet ReadOdbcTable(const std::string& connection, const std::string& table, const TSheetLimits& limits);

}  // namespace vistrel::sheets
