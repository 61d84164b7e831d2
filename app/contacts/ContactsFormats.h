// The import formats that outside libraries read (Paradox, dBase, HTML, Excel, Lotus, Quattro,
// Access, Word, SPSS, OpenDocument, Outlook) and the ODBC data sources that stand for ADO
// connections: which of them offer tables to choose from, their tables, and their rows for the
// import; and the export formats written through libraries (XLSX, ODS). All of them are read and
// written by the reader program (platform/sheets/SheetJob.h), so that their libraries cost no
// start of the program and a crash of one costs it no more than an error.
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
// Writes sheet as the XLSX or ODS file fileName with one table named tableName (through a
// temporary file: a failure leaves the old file). ESheetError for the writer's reasons,
// rtl::EFCreateError when the file cannot be made. An XLSX file takes the export's "Desert" style,
// its first row the header's when headerRow.
void WriteLibraryFormat(TExportFormat format, const sheets::TSheet& sheet, const std::string& tableName,
                        const std::string& fileName, bool headerRow);
// A connection string as the user may see it: the value of every PWD or PASSWORD part hidden.
std::string ShownConnection(const std::string& connection);

}  // namespace vistrel::app
