// The import formats that outside libraries read (Paradox, dBase, HTML, Lotus, Quattro, Access,
// Word, SPSS, Outlook) and the ODBC data sources that stand for ADO connections: which of them
// offer tables to choose from, their tables, and their rows for the import.
#pragma once

#include <string>
#include <vector>

#include "app/contacts/ContactsExchange.h"

namespace vistrel::app {

bool ReadsThroughLibrary(TImportFormat format);
// HTML pages, Access databases and ODBC sources hold tables the user picks one of.
bool OffersTables(TImportFormat format);
// The tables of the file or data source of options. EExchangeError "exchangeReadError" with the
// file (an ODBC connection without its password) and the reason.
std::vector<std::string> ImportTableNames(const TImportOptions& options,
                                          const sheets::TSheetLimits& limits = {});
// The rows of the file or of the chosen table. ESheetError for the reader's reasons;
// EExchangeError for an ODBC source (its text without the password).
sheets::TSheet ReadLibraryFormat(const TImportOptions& options, const sheets::TSheetLimits& limits);
// A connection string as the user may see it: the value of every PWD or PASSWORD part hidden.
std::string ShownConnection(const std::string& connection);

}  // namespace vistrel::app
