// The contacts table to and from other programs' files, without a window: the formats the export
// dialog and the import wizard offer, the data formats, reading a file into records, the field
// mapping, and the import itself, which runs in one transaction. A record the table cannot take is
// refused and a value too long for its field is cut, each told in the summary after the import;
// nothing the file holds is dropped or changed without a note. Messages for the user come localised.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/db/Database.h"
#include "platform/rtl/Exceptions.h"
#include "platform/sheets/Sheets.h"
#include "platform/sheets/TextTable.h"
#include "platform/sheets/VCard.h"
#include "platform/sheets/XmlTable.h"

namespace vistrel::app {

// A problem the user is told about; the text is localised.
VISTREL_DECLARE_ERROR(EExchangeError, EVistrelError);

// The import wizard's formats, in the order it lists them.
enum class TImportFormat {
  ifParadox, ifDBase, ifText, ifHtml, ifExcel, ifLotus, ifQuattro, ifXml, ifAccess, ifWord, ifAdo,
  ifSpss, ifAdt, ifDbisam, ifClarion, ifClipboard, ifWab, ifVCard, ifOds, ifOutlook,
};

struct TImportFormatInfo {
  TImportFormat Format;
  const char* NameKey;  // its language constant
  bool Available;       // false: the wizard says it cannot be read here
  const char* Filter;   // file dialog patterns, "" for formats without a file
};
const std::vector<TImportFormatInfo>& ImportFormats();
const TImportFormatInfo& ImportFormatInfo(TImportFormat format);

enum class TExportFormat { xfText, xfExcel, xfOds, xfVCard3, xfVCard4 };

struct TExportFormatInfo {
  TExportFormat Format;
  const char* NameKey;
  const char* Suffix;  // added to the name ("" or " 3.0")
  const char* Extension;
};
// Excel first: the format chosen when the dialog opens.
const std::vector<TExportFormatInfo>& ExportFormats();

// The numbers of the data formats: decimal ",", thousands " " ("1 234,5"); read with "," or ".",
// blanks ignored. nullopt for a text that is no number.
std::string FormatExchangeNumber(double value);
std::optional<double> ParseExchangeNumber(const std::string& text);

// The vCard properties of the contact fields.
const std::vector<sheets::TVCardField>& ContactVCardFields();
// How a vCard names the property that fills column: "FN", "TEL;WORK", "ADR;WORK (locality)";
// a column no property fills keeps its name.
std::string VCardFieldName(const std::string& column);
// The name the mapping grid shows for a field.
std::string ContactDisplayName(const std::string& field);

struct TExportOptions {
  TExportFormat Format = TExportFormat::xfExcel;
  std::string FileName;
  bool AddTitles = false;  // the field names as the first row (text, Excel, ODS)
  sheets::TTextOptions Text;
  bool SendByMail = false;  // the written file then goes to the user's mail program
};

// Writes every contact, in table order, through a temporary file renamed over the target (a
// failure keeps the old file). Text is UTF-8 with a byte-order mark. Answers the contacts written.
// EExchangeError "strFileCreateError" (the file cannot be made) or "strExportError" with the reason.
int32_t ExportContacts(db::TDatabase& base, const TExportOptions& options);

enum class TImportMode { imAppend = 1, imUpdate, imAppendUpdate, imDelete, imEmptyAppend, imAppendNew };

struct TImportOptions {
  TImportFormat Format = TImportFormat::ifExcel;
  std::string FileName;
  std::string ClipboardText;
  sheets::TTextOptions Text;
  sheets::TXmlTags Xml;
  int32_t FirstRow = 1;      // file rows, from 1
  int32_t LastRow = 0;       // 0: to the end
  int32_t FieldNameRow = 1;  // 0: the file names no fields
  TImportMode Mode = TImportMode::imAppend;
  // The table of an HTML page, an Access database or an ODBC source ("": the first); for an
  // ODBC source, FileName holds its name or connection string.
  std::string TableName;
};

// The file's rows as its format reads them (vCard and XML begin with their field names).
// EExchangeError "exchangeReadError" with the file and the reason, "exchangeNotAvailable".
sheets::TSheet ReadImportSheet(const TImportOptions& options, const sheets::TSheetLimits& limits = {});
// A reason of the sheet readers in the current language (the English text when it is none of
// theirs), and the language constants of those reasons.
std::string LocalReason(const std::string& english);
std::vector<std::string> ReasonKeys();
// The separator a delimited text most likely uses (tab, semicolon, comma), from its first line.
std::string GuessSeparator(const std::string& bytes);

struct TImportRecord {
  int32_t FileRow = 0;  // for messages
  sheets::TSheetRow Cells;
};
// One line of the summary after an import, localised: the file's row (from 1; 0: the whole file),
// the contact field or the file's column it concerns ("" for none), and what happened.
struct TImportNote {
  int32_t FileRow = 0;
  std::string Where;
  std::string Text;
};
struct TImportSource {
  // The field names of the file, or "Field1", ...; cells past the named ones get "Field<n>" too,
  // so that no value is out of the mapping's reach.
  std::vector<std::string> Columns;
  std::vector<TImportRecord> Records;
  std::vector<TImportNote> Notes;  // what the reader changed or left out, by the file's rows
};
// The rows chosen by FirstRow, LastRow and FieldNameRow, every cell trimmed, empty rows left out;
// the sheet's notes localised.
TImportSource PrepareImport(const sheets::TSheet& sheet, const TImportOptions& options);

// One contact field and the file's column that fills it ("" for none).
struct TFieldMapping {
  std::string Field;
  std::string Column;
};
// Every contact field, each with the column whose name equals its name or display name (case
// and surrounding blanks ignored), or none.
std::vector<TFieldMapping> AutoMap(const std::vector<std::string>& columns);
bool AnyMapped(const std::vector<TFieldMapping>& mapping);

struct TImportResult {
  int32_t Added = 0, Updated = 0, Deleted = 0;
  int32_t Read = 0;     // records of the file
  int32_t Refused = 0;  // records left out, each with a note saying why
  int32_t Cut = 0;      // values cut to their field's size, each with a note
  std::vector<TImportNote> Notes;  // the reader's, then the import's
};
// The summary the user reads after the import: the counts, then one line per kind of note (the
// first MaxListedNotes kinds, then how many more): a note that came once as it is, one that came
// more often with its count and its first MaxNoteRows rows.
inline constexpr size_t MaxListedNotes = 40;
inline constexpr size_t MaxNoteRows = 5;
std::string ImportSummaryText(const TImportResult& result);

// Brings the records into the contacts table in one transaction. A record matches a contact when
// the mapped ones of COMPANY and NAME (all mapped fields when neither is) are equal, case folded.
// A value longer than its field goes in cut, noted; a record with a number that is not one, or
// whose mapped cells are all empty while others hold values, is refused, noted. EExchangeError for
// no mapping or no records, the field for a column the file lacks, and a database failure (which
// rolls everything back).
TImportResult ImportContacts(db::TDatabase& base, const TImportSource& source,
                             const std::vector<TFieldMapping>& mapping, TImportMode mode);

}  // namespace vistrel::app
