#include "app/contacts/ContactsFormats.h"

#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sheets/Dbf.h"
#include "platform/sheets/Docx.h"
#include "platform/sheets/HtmlTable.h"
#include "platform/sheets/Mdb.h"
#include "platform/sheets/Odbc.h"
#include "platform/sheets/Paradox.h"
#include "platform/sheets/Pst.h"
#include "platform/sheets/Sav.h"
#include "platform/sheets/WordDoc.h"
#include "platform/sheets/Wps.h"

namespace vistrel::app {
namespace {

using lang::LangFormat;

std::string fileBytes(const TImportOptions& options, const sheets::TSheetLimits& limits) {
  std::string bytes = sheets::ReadFileBytes(options.FileName, limits);
  if (bytes.empty()) throw sheets::ESheetError("The file is empty");
  return bytes;
}

[[noreturn]] void odbcError(const TImportOptions& options, const std::string& reason) {
  throw EExchangeError(
      LangFormat("exchangeReadError", {ShownConnection(options.FileName), LocalReason(reason)}));
}

}  // namespace

bool ReadsThroughLibrary(TImportFormat format) {
  switch (format) {
    case TImportFormat::ifParadox:
    case TImportFormat::ifDBase:
    case TImportFormat::ifHtml:
    case TImportFormat::ifLotus:
    case TImportFormat::ifQuattro:
    case TImportFormat::ifAccess:
    case TImportFormat::ifWord:
    case TImportFormat::ifAdo:
    case TImportFormat::ifSpss:
    case TImportFormat::ifOutlook:
      return true;
    default:
      return false;
  }
}

bool OffersTables(TImportFormat format) {
  return format == TImportFormat::ifHtml || format == TImportFormat::ifAccess ||
         format == TImportFormat::ifAdo;
}

std::string ShownConnection(const std::string& connection) {
  std::string shown;
  size_t from = 0;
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
  try {
    switch (options.Format) {
      case TImportFormat::ifHtml:
        return sheets::HtmlTableNames(fileBytes(options, limits), limits);
      case TImportFormat::ifAccess:
        return sheets::MdbTableNames(fileBytes(options, limits), limits);
      case TImportFormat::ifAdo:
        return sheets::OdbcTableNames(options.FileName);
      default:
        return {};
    }
  } catch (const EExchangeError&) {
    throw;
  } catch (const EVistrelError& e) {
    if (options.Format == TImportFormat::ifAdo) odbcError(options, e.what());
    throw EExchangeError(LangFormat("exchangeReadError", {options.FileName, LocalReason(e.what())}));
  }
}

sheets::TSheet ReadLibraryFormat(const TImportOptions& options, const sheets::TSheetLimits& limits) {
  if (options.Format == TImportFormat::ifAdo) {
    try {
      std::string table = options.TableName;
      if (table.empty()) {
        const std::vector<std::string> tables = sheets::OdbcTableNames(options.FileName);
        if (!tables.empty()) table = tables.front();
      }
      return sheets::ReadOdbcTable(options.FileName, table, limits);
    } catch (const EVistrelError& e) {
      odbcError(options, e.what());
    }
  }
  const std::string bytes = fileBytes(options, limits);
  switch (options.Format) {
    case TImportFormat::ifParadox:
      return sheets::ReadParadoxFile(options.FileName, limits);
    case TImportFormat::ifDBase:
      return sheets::ReadDbfFile(options.FileName, limits);
    case TImportFormat::ifHtml:
      return sheets::ReadNamedHtmlTable(bytes, options.TableName, limits);
    case TImportFormat::ifLotus:
    case TImportFormat::ifQuattro:
      return sheets::ReadWpsSheet(bytes, limits);
    case TImportFormat::ifAccess:
      return sheets::ReadMdbTable(bytes, options.TableName, limits);
    case TImportFormat::ifWord:
      // The two Word forms differ in their first bytes, whatever the name says: a zip is .docx, a
      // compound file a Word 97-2003 document.
      if (bytes.rfind("\xD0\xCF\x11\xE0", 0) == 0) return sheets::ReadWordDocTable(bytes, limits);
      return sheets::ReadDocxTable(bytes, limits);
    case TImportFormat::ifSpss:
      return sheets::ReadSav(bytes, limits);
    case TImportFormat::ifOutlook:
      return sheets::ReadPstContacts(options.FileName, limits);
    default:
      break;
  }
  throw EExchangeError(
      LangFormat("exchangeNotAvailable", {lang::LangConstant(ImportFormatInfo(options.Format).NameKey)}));
}

}  // namespace vistrel::app
