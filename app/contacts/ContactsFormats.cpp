/*
 * Hands imports from foreign file formats and ODBC sources, and spreadsheet exports, to a separate
 * reader program as jobs, and turns import failures into texts for the user. One table links a
 * format to the reader's name for it and to a damage text, and a lookup in it decides whether a
 * format can be read this way. Listing tables and reading rows build their jobs in the same
 * helper, while writing fills its own. Errors from an ODBC source take a separate path, because
 * its "file name" is a connection string that may hold a password. No state is kept between calls.
 */
#include "app/contacts/ContactsFormats.h"

#include <algorithm>

#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/SheetJob.h"

namespace vistrel::app {
namespace {

using lang::LangFormat;

// What the reader program calls the format, and what is said of a file when the reader goes wrong
// on it (crashes, stops or answers with nonsense); nullptr: kReaderStopped.
struct TReaderFormat {
  // The key of the lookup; the first row with this value wins.
  TImportFormat Format;
  const char* Name;
  const char* Damaged;
};

// Lotus and Quattro share the reader name "wps" and one damage text, so the reader is not told
// which of the two the user picked.
const TReaderFormat kReaderFormats[] = {
    {TImportFormat::ifParadox, "paradox", "The file is not a Paradox table or is damaged"},
    {TImportFormat::ifDBase, "dbase", "The file is not a dBase table or is damaged"},
    {TImportFormat::ifHtml, "html", nullptr},
    {TImportFormat::ifLotus, "wps", "The file is not a Lotus 1-2-3 or Quattro Pro spreadsheet or is damaged"},
    {TImportFormat::ifQuattro, "wps", "The file is not a Lotus 1-2-3 or Quattro Pro spreadsheet or is damaged"},
    {TImportFormat::ifAccess, "access", "The file is not an Access database or is damaged"},
    {TImportFormat::ifWord, "word", "The file is not a Word document or is damaged"},
    {TImportFormat::ifAdo, "odbc", nullptr},
    {TImportFormat::ifSpss, "spss", "The file is not an SPSS data file or is damaged"},
    {TImportFormat::ifOutlook, "outlook", "The file is not an Outlook data file or is damaged"},
    {TImportFormat::ifExcel, "excel", "The file is not an Excel 97-2003 workbook or is damaged"},
    {TImportFormat::ifOds, "ods", "The file is not a zip archive or is damaged"},
};

// Returns a pointer into the static table, so it stays valid for the whole run. nullptr means the
// reader does not handle the format, which ReadsThroughLibrary and ReadLibraryFormat rely on.
const TReaderFormat* readerFormat(TImportFormat format) {
  for (const TReaderFormat& f : kReaderFormats)
    if (f.Format == format) return &f;
  return nullptr;
}

const char* const kReaderStopped = "The reader program stopped before it finished";

std::string damagedText(const TReaderFormat& f) { return f.Damaged ? f.Damaged : kReaderStopped; }

// Fills the parts that listing and reading have in common. For an ODBC source, FileName carries
// the full connection string with its password, since the reader needs it to connect; hiding it is
// left to the error path.
sheets::TSheetJob readerJob(sheets::TSheetJobKind kind, const TReaderFormat& f, const TImportOptions& options,
                            const sheets::TSheetLimits& limits) {
  sheets::TSheetJob job;
  job.Kind = kind;
  job.Format = f.Name;
  job.FileName = options.FileName;
  job.TableName = options.TableName;
  job.Limits = limits;
  return job;
}

[[noreturn]] void odbcError(const TImportOptions& options, const std::string& reason) {
  throw EExchangeError(
      LangFormat("exchangeReadError", {ShownConnection(options.FileName), LocalReason(reason)}));
}

}  // namespace

bool ReadsThroughLibrary(TImportFormat format) { return readerFormat(format) != nullptr; }

// A format named here also needs a row in kReaderFormats: ImportTableNames dereferences the
// lookup's result without a check once this returns true.
bool OffersTables(TImportFormat format) {
  return format == TImportFormat::ifHtml || format == TImportFormat::ifAccess ||
         format == TImportFormat::ifAdo;
}

// Splits at semicolons and masks by key, keeping the spelling of the rest: "DSN=Shop;Pwd=abc"
// becomes "DSN=Shop;Pwd=***".
std::string ShownConnection(const std::string& connection) {
  std::string shown;
  size_t from = 0;
  // The bound is inclusive so that a trailing semicolon survives: for "A=1;" the second pass
  // starts at 4, equal to the size, and adds ";" with an empty part.
  while (from <= connection.size()) {
    size_t end = connection.find(';', from);
    if (end == std::string::npos) end = connection.size();
    std::string part = connection.substr(from, end - from);
    const size_t eq = part.find('=');
    if (eq != std::string::npos) {
      const std::string key = rtl::UpperCase(rtl::Trim(part.substr(0, eq)));
      if (key == "PWD" || key == "PASSWORD") part = part.substr(0, eq + 1) + "***";
    }
    shown += (from ? ";" : "") + part;
    from = end + 1;
  }
  return shown;
}

std::vector<std::string> ImportTableNames(const TImportOptions& options, const sheets::TSheetLimits& limits) {
  if (!OffersTables(options.Format)) return {};
  const TReaderFormat& f = *readerFormat(options.Format);
  try {
    return sheets::TableNamesThroughReader(readerJob(sheets::TSheetJobKind::jkTables, f, options, limits),
                                           damagedText(f));
  } catch (const EVistrelError& e) {
    if (options.Format == TImportFormat::ifAdo) odbcError(options, e.what());
    throw EExchangeError(LangFormat("exchangeReadError", {options.FileName, LocalReason(e.what())}));
  }
}

sheets::TSheet ReadLibraryFormat(const TImportOptions& options, const sheets::TSheetLimits& limits) {
  const TReaderFormat* f = readerFormat(options.Format);
  if (!f)
    throw EExchangeError(
        LangFormat("exchangeNotAvailable", {lang::LangConstant(ImportFormatInfo(options.Format).NameKey)}));
  const sheets::TSheetJob job = readerJob(sheets::TSheetJobKind::jkRead, *f, options, limits);
  // Errors for ordinary files pass to the caller unchanged; an ODBC error is caught below and
  // rebuilt with the masked connection string.
  if (options.Format != TImportFormat::ifAdo) return sheets::ReadThroughReader(job, damagedText(*f));
  try {
    return sheets::ReadThroughReader(job, damagedText(*f));
  } catch (const EVistrelError& e) {
    odbcError(options, e.what());
  }
}

void WriteLibraryFormat(TExportFormat format, const sheets::TSheet& sheet, const std::string& tableName,
                        const std::string& fileName, bool headerRow) {
  sheets::TSheetJob job;
  job.Kind = sheets::TSheetJobKind::jkWrite;
  // Any format other than xfExcel is written as ODS.
  job.Format = format == TExportFormat::xfExcel ? "xlsx" : "ods";
  job.FileName = fileName;
  job.TableName = tableName;
  job.Sheet = sheet;
  if (format == TExportFormat::xfExcel) {
    // The export's "Desert" style: its colours of the odd and the even rows, its header.
    job.Styled = true;
    job.Header = headerRow;
    job.OddRows = 12111064;
    job.EvenRows = 6851744;
  }
  // A job that writes has no row in kReaderFormats and no input file to call damaged, so the
  // general text is used.
  sheets::WriteThroughReader(job, kReaderStopped);
}

}  // namespace vistrel::app
