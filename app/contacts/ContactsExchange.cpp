/*
 * Moves contacts between the table and the files of other programs. An import runs in stages, each
 * taking the result of the one before: ReadImportSheet makes a sheet of texts, PrepareImport turns
 * it into named columns and trimmed records, AutoMap proposes a column for each field,
 * ImportContacts writes the records in one transaction, and ImportSummaryText words the outcome.
 * ExportContacts does its work in one call. Reasons raised in English by the readers and writers
 * pass through LocalReason to reach the user's language.
 */
#include "app/contacts/ContactsExchange.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/contacts/ContactsFormats.h"
#include "app/contacts/DataModule.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnicodeCase.h"

namespace vistrel::app {
namespace {

using lang::LangConstant;
using lang::LangFormat;
using sheets::TSheet;
using sheets::TSheetRow;

// Decides which fields ImportContacts cuts to ContactFieldSize; a text field outside this list is
// written at its full length.
bool isTextField(const std::string& field) {
  return std::find(WidenedContactFields.begin(), WidenedContactFields.end(), field) != WidenedContactFields.end();
}

// Serves both the export's SELECT and the import's INSERT; the order of the names given is the
// order of the columns.
std::string fieldList(const std::vector<std::string>& fields) {
  std::string list;
  for (const std::string& f : fields) list += (list.empty() ? "" : ", ") + db::QuoteIdentifier(f);
  return list;
}

// Every contact in table order, as texts in ContactFields' order.
std::vector<TSheetRow> contactRows(db::TDatabase& base) {
  // Column c of each row is ContactFields[c]. ExportContacts relies on that when it looks a field
  // up by its position.
  db::TStatement st(base, "SELECT " + fieldList(ContactFields) + " FROM " + db::QuoteIdentifier(ContactsTableName) +
                              " ORDER BY rowid");
  std::vector<TSheetRow> rows;
  while (st.Step()) {
    TSheetRow row;
    for (int c = 0; c < st.ColumnCount(); ++c) {
      const db::TFieldValue v = st.Column(c);
      // Numbers are written in the form ParseExchangeNumber reads back: 1234.5 leaves as "1
      // 234,5". Whole numbers go through double as well, so both kinds look alike.
      if (const auto* d = std::get_if<double>(&v)) row.push_back(FormatExchangeNumber(*d));
      else if (const auto* i = std::get_if<int64_t>(&v)) row.push_back(FormatExchangeNumber(static_cast<double>(*i)));
      else row.push_back(st.ColumnText(c));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// A row without cells counts as empty too, since all_of holds for an empty range.
bool isEmptyRow(const TSheetRow& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& c) { return c.empty(); });
}

// The readers' reasons, each with its language constant; the parts a reason fills in reach the
// constant as texts.
struct TReason {
  const char* English;
  const char* Key;
};
// The English texts must equal the patterns the messages are made from, letter for letter, or the
// message stays English. LocalReason takes the first row that fits, so a pattern that also fits
// another row's messages has to stand after that row.
const TReason kReasons[] = {
    {"A field of the file is longer than %zu bytes", "sheetFieldBytes"},
    {"A field of the file is too long", "sheetFieldLong"},
    {"A line of the file is longer than %zu bytes", "sheetLineBytes"},
    {"A row of the file has more than %zu fields", "sheetRowFields"},
    {"Cannot open file \"%s\"", "sheetCannotOpen"},
    {"Card %zu has no END:VCARD", "sheetCardNoEnd"},
    {"File \"%s\" is larger than %zu bytes", "sheetFileLarger"},
    {"Row %zu: a quoted field is not closed", "sheetQuoteOpen"},
    {"The XML document has no element \"%s\"", "sheetXmlNoElement"},
    {"The archive has more than %zu entries", "sheetZipEntries"},
    {"The cell %s refers to shared text %s, which the workbook lacks", "sheetSharedText"},
    {"The cell reference \"%s\" is not valid here", "sheetCellRef"},
    {"The entry \"%s\" inflates past %zu bytes", "sheetEntryBound"},
    {"The entry \"%s\" is damaged", "sheetEntryDamaged"},
    {"The file has more than %zu fields in all", "sheetCells"},
    {"The file has more than %zu rows", "sheetRows"},
    {"The file holds no vCard", "sheetNoVCard"},
    {"The file is larger than %zu bytes", "sheetLarger"},
    {"The file is not a text file", "sheetNotText"},
    {"The file is not a zip archive or is damaged", "sheetNotZip"},
    {"The file is not an Excel 97-2003 workbook or is damaged", "sheetNotXls"},
    {"The part \"%s\" is nested deeper than %d levels", "sheetXmlDepth"},
    {"The part \"%s\" is not well-formed XML", "sheetXmlBad"},
    {"The spreadsheet has a repeat count that is not valid", "sheetRepeat"},
    {"The spreadsheet lacks its part \"content.xml\"", "sheetNoContent"},
    {"The workbook holds too many shared texts", "sheetSharedMany"},
    {"The workbook lacks its part \"%s\"", "sheetNoPart"},
    {"The worksheet's rows are out of order", "sheetRowOrder"},
    {"The file is empty", "sheetEmpty"},
    {"The file holds more than %zu bytes of text", "sheetTextBytes"},
    {"More changes than these were made and are not listed", "sheetMoreNotes"},
    {"Line %zu: a byte that is not UTF-8 was read as U+FFFD", "sheetBadByte"},
    {"The file ends in half a character, which was left out", "sheetHalfChar"},
    {"NUL or control characters were left out", "sheetControls"},
    {"Bytes that are not UTF-8 were read as U+FFFD", "sheetBadUtf8"},
    {"The cell %s is given twice; its second value was left out", "sheetCellTwice"},
    {"The field %s is given twice; its second value was left out", "sheetFieldTwice"},
    {"The %s value \"%s\" has no free field and was left out", "sheetNoFreeField"},
    {"Part %zu of %s, \"%s\", has no field and was left out", "sheetPartLeftOut"},
    {"No field takes %s; left out", "sheetPropertiesLeftOut"},
    {"Row %zu, field %zu: the value holds a separator or a line break, which text without a qualifier cannot hold",
     "sheetNeedsQualifier"},
    {"Row %zu, field %zu: the value is longer than the %zu characters a cell of this format holds", "sheetCellChars"},
    {"Row %zu, field %zu: the value holds a NUL character", "sheetCellNul"},
    {"Row %zu, field %zu: the value holds control characters this format cannot hold", "sheetCellControls"},
    {"The table is too large for this format: its part \"%s\" would pass %zu bytes", "sheetPartTooLarge"},
    {"The table is too large to be read back: %s", "sheetTooLargeFor"},
    {"The file would be larger than the %zu bytes the program reads", "sheetFileTooLarge"},
    {"The file is not a Paradox table or is damaged", "sheetNotParadox"},
    {"The file is not a dBase table or is damaged", "sheetNotDbf"},
    {"The memo file is damaged", "sheetMemoDamaged"},
    {"The page holds no table", "sheetNoHtmlTable"},
    {"The file is not a Lotus 1-2-3 or Quattro Pro spreadsheet or is damaged", "sheetNotWps"},
    {"The spreadsheet is protected by a password", "sheetPassword"},
    {"The file is not an Access database or is damaged", "sheetNotMdb"},
    {"The database has no table \"%s\"", "sheetNoTable"},
    {"The document holds no table", "sheetNoWordTable"},
    {"The document lacks its part \"%s\"", "sheetNoDocPart"},
    {"The file is not a Word document or is damaged", "sheetNotDoc"},
    {"The document is protected by a password", "sheetDocPassword"},
    {"The file is not an SPSS data file or is damaged", "sheetNotSav"},
    {"The file is not an Outlook data file or is damaged", "sheetNotPst"},
    {"The data source cannot be opened: %s", "sheetOdbcOpen"},
    {"The data source has no table \"%s\"", "sheetOdbcNoTable"},
    {"The table cannot be read: %s", "sheetOdbcRead"},
    {"The page holds more than %zu elements", "sheetHtmlElements"},
    {"The page says it is in UTF-8 but is not; it was read as Windows-1250", "sheetHtmlNotUtf8"},
    {"The memo file is missing or too short; the memo fields were read empty", "sheetMemoMissing"},
    {"The table is cut short: %zu of its %zu records were read", "sheetTableCut"},
    {"The field %s holds data of the kind \"%s\", which is no text; it was left out", "sheetFieldNoText"},
    {"Letters the code page lacks were read as U+FFFD", "sheetCodePageLacks"},
    {"Outlook protects the file with a password, which guards none of its contents; it was read without it", "sheetPstPassword"},
    {"The reader program stopped before it finished", "sheetReaderStopped"},
    {"The reader program \"%s\" cannot be started", "sheetNoReader"},
};

// Matches text against a Format pattern whose conversions take any text, collecting them.
bool matchPattern(std::string_view pattern, std::string_view text, std::vector<std::string>& parts) {
  // The literal text around the conversions: "Card %zu has no END:VCARD" gives "Card " and " has
  // no END:VCARD".
  std::vector<std::string_view> pieces;
  size_t from = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    pieces.push_back(pattern.substr(from, i - from));
    // Steps over the length letters; from then starts after the conversion letter, so "%zu" and
    // "%s" are both passed whole. A doubled percent sign would count as a conversion, so the
    // patterns must not use one.
    size_t j = i + 1;
    while (j < pattern.size() && (pattern[j] == 'z' || pattern[j] == 'l')) ++j;
    from = j + 1;
    i = j;
  }
  // With a lone percent sign at the end, from lies one past the pattern, and substr would throw
  // without the min.
  pieces.push_back(pattern.substr(std::min(from, pattern.size())));
  if (text.substr(0, pieces[0].size()) != pieces[0]) return false;
  size_t at = pieces[0].size();
  parts.clear();
  for (size_t p = 1; p < pieces.size(); ++p) {
    const bool last = p + 1 == pieces.size();
    // The last piece is looked for at the end, the others at their first place. A file name
    // holding a quote mark thus comes out whole: from Cannot open file "a"b" the part is a"b. A
    // pattern that ends in a conversion has an empty last piece, and its value takes the rest of
    // the text.
    const size_t found = last ? (text.size() >= pieces[p].size() && text.substr(text.size() - pieces[p].size()) == pieces[p]
                                     ? text.size() - pieces[p].size()
                                     : std::string_view::npos)
                              : text.find(pieces[p], at);
    // The second test refuses a closing piece that would overlap text already matched.
    if (found == std::string_view::npos || found < at) return false;
    parts.emplace_back(text.substr(at, found - at));
    at = found + pieces[p].size();
  }
  // For a pattern without conversions this is what demands equality; until here only its beginning
  // was compared.
  return at == text.size();
}

// The clipboard has no file name, so its format's caption stands in the message. ReadImportSheet
// ends in this call without returning a value, which is why it is marked noreturn.
[[noreturn]] void readError(const TImportOptions& options, const std::string& reason) {
  const std::string file = options.Format == TImportFormat::ifClipboard ? LangConstant("strFormatK") : options.FileName;
  throw EExchangeError(LangFormat("exchangeReadError", {file, LocalReason(reason)}));
}

}  // namespace

// Finds the pattern the message was made from and fills the language constant with the same parts.
// The parts stay texts: the 500 of "The file has more than 500 rows" is passed on as "500". A
// message that fits no pattern comes back unchanged, and so does one whose constant cannot be
// filled.
std::string LocalReason(const std::string& english) {
  std::vector<std::string> parts;
  for (const TReason& r : kReasons) {
    if (!matchPattern(r.English, english, parts)) continue;
    std::vector<lang::TLangArg> args(parts.begin(), parts.end());
    const std::optional<std::string> text = lang::FormatArgs(LangConstant(r.Key), args);
    return text ? *text : english;
  }
  return english;
}

std::vector<std::string> ReasonKeys() {
  std::vector<std::string> keys;
  for (const TReason& r : kReasons) keys.push_back(r.Key);
  return keys;
}

// Formats with Available false are listed but refused by ReadImportSheet. The clipboard and the
// ADO source have no file mask. The first row also serves as ImportFormatInfo's answer for a
// format the list lacks.
const std::vector<TImportFormatInfo>& ImportFormats() {
  static const std::vector<TImportFormatInfo> formats = {
      {TImportFormat::ifParadox, "strFormat1", true, "*.db"},
      {TImportFormat::ifDBase, "strFormat2", true, "*.dbf"},
      {TImportFormat::ifText, "strFormat3", true, "*.csv *.txt *.tab"},
      {TImportFormat::ifHtml, "strFormat4", true, "*.htm *.html"},
      {TImportFormat::ifExcel, "strFormat6", true, "*.xlsx *.xls"},
      {TImportFormat::ifLotus, "strFormatA", true, "*.wk1 *.wks *.wk3 *.wk4 *.123"},
      {TImportFormat::ifQuattro, "strFormatB", true, "*.wb1 *.wb2 *.wb3 *.wq1 *.wq2 *.qpw"},
      {TImportFormat::ifXml, "strFormatD", true, "*.xml"},
      {TImportFormat::ifAccess, "strFormatE", true, "*.mdb *.accdb"},
      {TImportFormat::ifWord, "strFormat7", true, "*.docx *.doc"},
      {TImportFormat::ifAdo, "strFormatF", true, ""},
      {TImportFormat::ifSpss, "strFormatH", true, "*.sav *.zsav"},
      {TImportFormat::ifAdt, "strFormatG", false, "*.adt"},
      {TImportFormat::ifDbisam, "strFormatI", false, "*.dat"},
      {TImportFormat::ifClarion, "strFormatJ", false, "*.tps *.dat"},
      {TImportFormat::ifClipboard, "strFormatK", true, ""},
      {TImportFormat::ifWab, "strFormatL", false, "*.wab"},
      {TImportFormat::ifVCard, "strFormatM", true, "*.vcf *.vcard"},
      {TImportFormat::ifOds, "strFormatN", true, "*.ods"},
      {TImportFormat::ifOutlook, "strFormatO", true, "*.pst *.ost"},
  };
  return formats;
}

// The reference leads into a static list and stays valid; there is an answer for every value, so
// callers need no check.
const TImportFormatInfo& ImportFormatInfo(TImportFormat format) {
  for (const TImportFormatInfo& info : ImportFormats())
    if (info.Format == format) return info;
  return ImportFormats().front();
}

// Both vCard versions share one language constant, and the suffix tells them apart in the user's
// list.
const std::vector<TExportFormatInfo>& ExportFormats() {
  static const std::vector<TExportFormatInfo> formats = {
      {TExportFormat::xfExcel, "strFormat6", "", ".xlsx"},   {TExportFormat::xfText, "strFormat3", "", ".csv"},
      {TExportFormat::xfOds, "strFormatN", "", ".ods"},      {TExportFormat::xfVCard3, "strFormatM", " 3.0", ".vcf"},
      {TExportFormat::xfVCard4, "strFormatM", " 4.0", ".vcf"},
  };
  return formats;
}

// Ten significant digits, groups of three parted by spaces, and a decimal comma: 1234567.5 becomes
// "1 234 567,5". An infinite or undefined value gives an empty text.
std::string FormatExchangeNumber(double value) {
  if (!std::isfinite(value)) return {};
  std::string text = rtl::Format("%.10g", value);
  // A value too long for ten digits comes in exponent form and is not grouped: 12345678901 becomes
  // "1,23456789e+10".
  if (text.find_first_of("eE") != std::string::npos) {
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
  }
  // The sign is taken off first, because the grouping counts characters: "-123" would otherwise
  // become "- 123".
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) text.erase(0, 1);
  const size_t dot = text.find('.');
  std::string whole = text.substr(0, dot), fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    // The space depends on the digits still to come: in 1234567 they are six before the 2 and
    // three before the 5.
    if (i && (whole.size() - i) % 3 == 0) grouped += ' ';
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + (fraction.empty() ? "" : "," + fraction);
}

// Drops spaces and no-break spaces anywhere and reads a comma as the decimal point: "1 234,5" is
// 1234.5, and "1,234" is 1.234, not a thousand.
std::optional<double> ParseExchangeNumber(const std::string& text) {
  std::string t;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') continue;
    // The no-break space takes two bytes in UTF-8, so the second one is skipped here as well.
    if (text.compare(i, 2, "\xC2\xA0") == 0) {  // no-break space
      ++i;
      continue;
    }
    t += text[i] == ',' ? '.' : text[i];
  }
  const std::optional<double> d = rtl::TryStrToFloat(t);
  // Infinity and not-a-number are turned down even if the conversion accepts them.
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// ExportContacts lays out its cards in this list's order, and readSheet hands the same list to the
// vCard reader, so both directions agree on the properties. A component of 0 or more picks one
// part of a structured property: STREET is part 2 of ADR and CITY part 3. Since the remaining
// ContactFields are appended, no field is lost on the way through a card.
const std::vector<sheets::TVCardField>& ContactVCardFields() {
  static const std::vector<sheets::TVCardField> fields = [] {
    std::vector<sheets::TVCardField> f = {
        {"NAME", "FN", "", -1, false},          {"COMPANY", "ORG", "", 0, false},
        {"POSI", "TITLE", "", -1, false},       {"STREET", "ADR", "work", 2, true},
        {"CITY", "ADR", "work", 3, true},       {"TELEC", "TEL", "work", -1, false},
        {"TELEO", "TEL", "home", -1, true},     {"TELEM", "TEL", "cell", -1, false},
        {"EMAILC", "EMAIL", "work", -1, false}, {"EMAILO", "EMAIL", "home", -1, true},
        {"WWW", "URL", "", -1, false},          {"INFO", "NOTE", "", -1, false},
    };
    // The fields a card has no property for travel as our own extensions.
    for (const std::string& name : ContactFields)
      if (std::none_of(f.begin(), f.end(), [&](const sheets::TVCardField& x) { return x.Column == name; }))
        f.push_back({name, "X-VISTREL-" + name, "", -1, false});
    return f;
  }();
  return fields;
}

// Names a column as the card does, for notes about the file: CITY gives "ADR;WORK (locality)",
// NAME gives "FN". A column without a property keeps its own name.
std::string VCardFieldName(const std::string& column) {
  static const char* const kAddressParts[] = {"post office box", "extended address", "street address", "locality",
                                              "region", "postal code", "country name"};
  for (const sheets::TVCardField& f : ContactVCardFields()) {
    if (f.Column != column) continue;
    std::string name = f.Property;
    if (!f.Type.empty()) name += ";" + rtl::UpperCase(f.Type);
    if (f.Property == "ADR" && f.Component >= 0 && f.Component < 7) name += std::string(" (") + kAddressParts[f.Component] + ")";
    return name;
  }
  return column;
}

namespace {

// The panel's caption of each shown field; the others have captions of their own. (The keys stand
// whole, so that the language files' check finds them.)
const std::pair<const char*, const char*> kFieldCaptions[] = {
    {"COMPANY", "sLabel3.Caption"}, {"CITY", "sLabel4.Caption"},   {"STREET", "sLabel5.Caption"},
    {"TELEC", "sLabel6.Caption"},   {"WWW", "sLabel7.Caption"},    {"EMAILC", "sLabel8.Caption"},
    {"INFO", "sLabel9.Caption"},    {"NAME", "sLabel10.Caption"},  {"POSI", "sLabel11.Caption"},
    {"TELEO", "sLabel12.Caption"},  {"TELEM", "sLabel13.Caption"}, {"EMAILO", "sLabel14.Caption"},
    {"INFO1", "sLabel15.Caption"},  {"INFO2", "sLabel16.Caption"}, {"INFO3", "sLabel21.Caption"},
    {"IDENTYFIKA", "exchangeFieldIDENTYFIKA"}, {"INFO4", "exchangeFieldINFO4"}, {"INFO5", "exchangeFieldINFO5"},
    {"INFO6", "exchangeFieldINFO6"}, {"INFO7", "exchangeFieldINFO7"}, {"INFO8", "exchangeFieldINFO8"},
    {"INFO9", "exchangeFieldINFO9"}, {"MEMO1", "exchangeFieldMEMO1"}, {"MEMO2", "exchangeFieldMEMO2"},
    {"MEMO3", "exchangeFieldMEMO3"},
};

// A field without a caption is shown by its own name.
std::string captionOf(const std::string& field) {
  for (const auto& [f, key] : kFieldCaptions)
    if (field == f) return LangConstant(key);
  return field;
}

// Headers other programs write for our fields, English and Polish: Google Contacts, Outlook,
// Thunderbird and the spreadsheets people keep. Compared like the names, case folded.
const std::pair<const char*, std::vector<const char*>> kFieldAliases[] = {
    {"COMPANY", {"Organization 1 - Name", "Organization Name", "Company", "Organization", "Organisation", "Firma",
                 "Nazwa firmy", "Organizacja"}},
    {"CITY", {"Address 1 - City", "Business City", "Work City", "City", "Miasto", "Miejscowość"}},
    {"STREET", {"Address 1 - Street", "Business Street", "Work Address", "Street", "Address", "Ulica", "Adres"}},
    {"TELEC", {"Phone 1 - Value", "Business Phone", "Work Phone", "Phone", "Telephone", "Telefon", "Telefon służbowy"}},
    {"EMAILC", {"E-mail 1 - Value", "E-mail Address", "Primary Email", "Email", "E-mail", "Adres e-mail"}},
    {"WWW", {"Website 1 - Value", "Web Page", "Web Page 1", "Website", "Strona WWW", "Strona"}},
    {"INFO", {"Notes", "Note", "Uwagi", "Notatki"}},
    {"NAME", {"Name", "Full Name", "Display Name", "Imię i nazwisko", "Osoba", "Given Name Family Name",
              "First Name Last Name", "Imię Nazwisko"}},
    {"POSI", {"Organization 1 - Title", "Organization Title", "Job Title", "Title", "Stanowisko", "Funkcja"}},
    {"TELEO", {"Phone 2 - Value", "Home Phone", "Telefon domowy"}},
    {"TELEM", {"Phone 3 - Value", "Mobile Phone", "Mobile Number", "Mobile", "Telefon komórkowy", "Komórka"}},
    {"EMAILO", {"E-mail 2 - Value", "E-mail 2 Address", "Secondary Email", "Drugi e-mail"}},
};

}  // namespace

std::string ContactDisplayName(const std::string& field) {
  // Two fields with one caption ("email" twice) are told apart by a number.
  const std::string caption = captionOf(field);
  // Only the fields ahead of this one are compared, so the first keeps the plain caption and the
  // later one gets the number. AutoMap matches headers against these names and needs them to
  // differ.
  const auto at = std::find(ContactFields.begin(), ContactFields.end(), field);
  for (auto it = ContactFields.begin(); it != at && it != ContactFields.end(); ++it)
    if (captionOf(*it) == caption) return caption + " 2";
  return caption;
}

// Returns the number of contacts, without the title row. The table is read in full and checked
// first, and failures leave as EExchangeError with a heading in the user's language.
int32_t ExportContacts(db::TDatabase& base, const TExportOptions& options) {
  // What we write, our import reads back: the bounds are checked before anything is written.
  const sheets::TSheetLimits limits;
  try {
    const std::vector<TSheetRow> rows = contactRows(base);
    std::string bytes;
    if (options.Format == TExportFormat::xfVCard3 || options.Format == TExportFormat::xfVCard4) {
      const auto& fields = ContactVCardFields();
      std::vector<TSheetRow> cards;
      for (const TSheetRow& row : rows) {
        TSheetRow card;
        for (const sheets::TVCardField& f : fields) {
          // The field's position in ContactFields is its position in the row. A field that is not
          // found gives a position past the row and so an empty cell.
          const size_t at = static_cast<size_t>(
              std::find(ContactFields.begin(), ContactFields.end(), f.Column) - ContactFields.begin());
          card.push_back(at < row.size() ? row[at] : std::string());
        }
        cards.push_back(std::move(card));
      }
      // The reader puts the field names first; with them the cards must fit its bounds.
      TSheet check;
      // An empty row stands in for the field names: with it, the check counts the same number of
      // rows the reader will produce.
      check.Rows.push_back(TSheetRow(fields.size()));
      check.Rows.insert(check.Rows.end(), cards.begin(), cards.end());
      sheets::CheckReadable(check, limits);
      bytes = sheets::WriteVCards(cards, fields,
                                  options.Format == TExportFormat::xfVCard4 ? sheets::TVCardVersion::vc40
                                                                            : sheets::TVCardVersion::vc30);
    } else {
      TSheet sheet;
      // The titles are the table's own field names, which AutoMap looks for first when such a file
      // is read again.
      if (options.AddTitles) sheet.Rows.push_back(ContactFields);
      sheet.Rows.insert(sheet.Rows.end(), rows.begin(), rows.end());
      sheets::CheckReadable(sheet, limits);
      if (options.Format == TExportFormat::xfText) {
        // Our own text was once written in the Windows code page, losing every letter outside it;
        // UTF-8 with its mark keeps them, and spreadsheet programs read the mark.
        bytes = std::string(sheets::Utf8Bom) + sheets::WriteTextTable(sheet, options.Text);
      } else {
        // XLSX and ODS are written by the reader program, where their libraries load.
        WriteLibraryFormat(options.Format, sheet, ContactsTableName, options.FileName, options.AddTitles);
        // The file is already written at this point, so the size check and the write below are
        // passed over.
        return static_cast<int32_t>(rows.size());
      }
    }
    // CheckReadable looked at the sheet; this looks at the encoded bytes, which also hold
    // separators, quotes and property names. The text matches a row of kReasons and has to change
    // together with it.
    if (bytes.size() > limits.MaxFileBytes)
      throw sheets::ESheetError(
          rtl::Format("The file would be larger than the %zu bytes the program reads", limits.MaxFileBytes));
    // The first touch of the target in this branch: a table refused above leaves an existing file
    // as it was.
    sheets::WriteFileBytes(options.FileName, bytes);
    return static_cast<int32_t>(rows.size());
  } catch (const EExchangeError&) {
    // Already worded for the user; the handlers below would put a second heading on it.
    throw;
  } catch (const rtl::EFCreateError& e) {
    throw EExchangeError(LangConstant("strFileCreateError") + "\n" + e.what());
  } catch (const EVistrelError& e) {
    throw EExchangeError(LangConstant("strExportError") + "\n" + LocalReason(e.what()));
  }
}

// Counts the tabs, semicolons and commas of the first line only. "Firma;Miasto;Telefon" holds two
// semicolons and gives ";". A line with none of the three gives a comma.
std::string GuessSeparator(const std::string& bytes) {
  const size_t end = bytes.find_first_of("\r\n");
  const std::string_view line = std::string_view(bytes).substr(0, end);
  const std::pair<char, const char*> candidates[] = {{'\t', "\t"}, {';', ";"}, {',', ","}};
  size_t best = 0;
  std::string separator = ",";
  for (const auto& [c, text] : candidates) {
    const size_t n = static_cast<size_t>(std::count(line.begin(), line.end(), c));
    // Strictly more, so a tie goes to the earlier candidate: "a;b,c" has one of each and is split
    // at the semicolon.
    if (n > best) best = n, separator = text;
  }
  return separator;
}

namespace {

// Picks the reader for a format. The clipboard and the library formats are dealt with first, since
// neither takes its data from the bytes read below.
TSheet readSheet(const TImportOptions& options, const sheets::TSheetLimits& limits) {
  if (options.Format == TImportFormat::ifClipboard) {
    // The clipboard's text is split at tabs, whatever separator the wizard holds for text files.
    sheets::TTextOptions tabs;
    tabs.Separator = "\t";
    return sheets::ReadTextTable(options.ClipboardText, tabs, limits);
  }
  if (ReadsThroughLibrary(options.Format)) return ReadLibraryFormat(options, limits);
  const std::string bytes = sheets::ReadFileBytes(options.FileName, limits);
  // The text is a row of kReasons, through which readError translates it; a change here needs the
  // same change there.
  if (bytes.empty()) throw sheets::ESheetError("The file is empty");
  switch (options.Format) {
    case TImportFormat::ifText: return sheets::ReadTextTableBytes(bytes, options.Text, limits);
    case TImportFormat::ifVCard: return sheets::ReadVCards(bytes, ContactVCardFields(), limits);
    case TImportFormat::ifXml: return sheets::ReadXmlTable(bytes, options.Xml, limits);
    // A format that is listed as available but has no reader here falls through to the message
    // below instead of giving an empty sheet.
    default: break;
  }
  const TImportFormatInfo& info = ImportFormatInfo(options.Format);
  throw EExchangeError(LangFormat("exchangeNotAvailable", {LangConstant(info.NameKey)}));
}

}  // namespace

TSheet ReadImportSheet(const TImportOptions& options, const sheets::TSheetLimits& limits) {
  const TImportFormatInfo& info = ImportFormatInfo(options.Format);
  // Asked before any file is opened, so the user hears that the format is not supported and not
  // that the file is damaged.
  if (!info.Available) throw EExchangeError(LangFormat("exchangeNotAvailable", {LangConstant(info.NameKey)}));
  try {
    TSheet sheet = readSheet(options, limits);
    // Whatever the format, NUL and bytes that are no text never reach the table unnoted.
    sheets::CleanSheet(sheet, limits);
    return sheet;
  } catch (const EExchangeError&) {
    // Passed on as it is; readError would wrap a finished message in another one.
    throw;
  } catch (const EVistrelError& e) {
    readError(options, e.what());
  }
}

namespace {

// A file that names given and family names apart but no whole name gets a column joining them,
// which the mapping offers (and maps to NAME by itself).
const std::pair<const char*, const char*> kNameParts[] = {
    {"Given Name", "Family Name"}, {"First Name", "Last Name"}, {"Imię", "Nazwisko"}};

// Works on a source whose columns are already named and at least as wide as its widest record;
// PrepareImport calls it after that.
void addJoinedName(TImportSource& source) {
  // Gives the column's index, or the number of columns when there is none. Case is folded, so
  // "first name" is found too.
  const auto column = [&](const char* name) {
    for (size_t c = 0; c < source.Columns.size(); ++c)
      if (rtl::AnsiFoldKey(source.Columns[c]) == rtl::AnsiFoldKey(name)) return c;
    return source.Columns.size();
  };
  for (const auto& [given, family] : kNameParts) {
    const size_t g = column(given), f = column(family);
    // The result must be spelled as in NAME's aliases, such as "First Name Last Name", since that
    // is how AutoMap finds it.
    const std::string joined = std::string(given) + " " + family;
    // Both parts are needed, and a file that already has a column of the joined name keeps its
    // own.
    if (g == source.Columns.size() || f == source.Columns.size() || column(joined.c_str()) < source.Columns.size())
      continue;
    for (TImportRecord& record : source.Records) {
      const std::string a = g < record.Cells.size() ? record.Cells[g] : std::string();
      const std::string b = f < record.Cells.size() ? record.Cells[f] : std::string();
      // A short record is filled up first, so that the new cell lands under the new column: with
      // five columns and three cells, two empty ones are added and the name goes to index 5.
      record.Cells.resize(std::max(record.Cells.size(), source.Columns.size()));
      // Trim removes the space left when one part is missing: an empty given name and "Nowak" give
      // "Nowak".
      record.Cells.push_back(rtl::Trim(a + " " + b));
    }
    // Added after the loop, because the records are filled up to the old number of columns.
    source.Columns.push_back(joined);
  }
}

}  // namespace

// Rows are counted from 1 as the user sees them. The result has unique, non-empty column names, on
// which the lookups by name in AutoMap and ImportContacts depend.
TImportSource PrepareImport(const TSheet& sheet, const TImportOptions& options) {
  TImportSource source;
  const auto trimmed = [](const TSheetRow& row) {
    TSheetRow out;
    for (const std::string& c : row) out.push_back(rtl::Trim(c));
    return out;
  };
  // vCard and XML name their fields in a row of their own, whatever the wizard says.
  const bool namedByFormat = options.Format == TImportFormat::ifVCard || options.Format == TImportFormat::ifXml;
  // 0 means that the file has no row of names; a negative setting is read the same way.
  const size_t nameRow = namedByFormat ? 1 : static_cast<size_t>(std::max(0, options.FieldNameRow));
  size_t widest = 0;
  if (nameRow >= 1 && nameRow <= sheet.Rows.size()) source.Columns = trimmed(sheet.Rows[nameRow - 1]);
  // The data start after the row of names even when the wizard says otherwise: names in row 1 and
  // a first row of 1 give 2.
  const size_t first = std::max<size_t>({1, namedByFormat ? 2 : static_cast<size_t>(std::max(1, options.FirstRow)),
                                         nameRow + 1});
  // A last row of 0 or less means up to the end; a number past the end is bounded by the loop.
  const size_t last = options.LastRow > 0 && !namedByFormat ? static_cast<size_t>(options.LastRow) : sheet.Rows.size();
  const auto fileRow = [&](size_t r) { return static_cast<int32_t>(namedByFormat ? r - 1 : r); };
  for (size_t r = first; r <= last && r <= sheet.Rows.size(); ++r) {
    TSheetRow cells = trimmed(sheet.Rows[r - 1]);
    // A blank row is left out but still counted, so the row numbers in later notes agree with the
    // file.
    if (isEmptyRow(cells)) continue;
    widest = std::max(widest, cells.size());
    // A card or an XML record is counted as such, without the names the reader put first.
    source.Records.push_back({fileRow(r), std::move(cells)});
  }
  // Every cell within the mapping's reach: a column the file leaves unnamed, or names twice, or
  // one past the names, gets a name of its own.
  widest = std::max(widest, source.Columns.size());
  source.Columns.resize(widest);
  std::vector<std::string> seen;
  for (size_t c = 0; c < widest; ++c) {
    std::string& name = source.Columns[c];
    const auto taken = [&](const std::string& n) {
      return std::any_of(seen.begin(), seen.end(), [&](const std::string& x) { return rtl::SameText(x, n); });
    };
    // Only the names to the left are compared, so the first bearer keeps its name.
    if (name.empty() || taken(name)) {
      const std::string base = name.empty() ? "Field" : name + " ";
      // Headers "Phone", "Phone" and an empty one become "Phone", "Phone 2" and "Field3"; the
      // number of an unnamed column is its place in the file. The count goes on while the new name
      // is taken as well.
      for (size_t k = name.empty() ? c + 1 : 2; taken(name) || name.empty(); ++k) name = base + std::to_string(k);
    }
    seen.push_back(name);
  }
  // Comes after the naming, since it compares column names and needs the list at its full width.
  addJoinedName(source);
  for (const sheets::TSheetNote& note : sheet.Notes) {
    TImportNote n;
    // Row 0 marks a note about the whole file and must stay 0; for a card or an XML record the row
    // of names is taken off.
    n.FileRow = note.Row == 0 ? 0 : fileRow(note.Row);
    // Columns in notes are counted from 1. One outside the sheet leaves Where empty, and the note
    // is then shown without a place.
    if (note.Column >= 1 && note.Column <= source.Columns.size())
      n.Where = options.Format == TImportFormat::ifVCard ? VCardFieldName(source.Columns[note.Column - 1])
                                                         : source.Columns[note.Column - 1];
    // Translated here, so ImportSummaryText can print the text of each note as it stands.
    n.Text = LocalReason(note.Text);
    source.Notes.push_back(std::move(n));
  }
  return source;
}

// Returns one entry per contact field in ContactFields' order, with an empty Column where nothing
// fits. A column is given to one field at most.
std::vector<TFieldMapping> AutoMap(const std::vector<std::string>& columns) {
  std::vector<TFieldMapping> mapping;
  std::vector<bool> used(columns.size());
  const auto find = [&](const std::string& wanted) -> size_t {
    const std::string key = rtl::AnsiFoldKey(rtl::Trim(wanted));
    for (size_t c = 0; c < columns.size(); ++c)
      if (!used[c] && rtl::AnsiFoldKey(rtl::Trim(columns[c])) == key) return c;
    return columns.size();
  };
  // Our own names and captions first, over every field, so that an alias never takes the column
  // that names another field exactly.
  for (const std::string& field : ContactFields) {
    TFieldMapping m{field, ""};
    // The field's own name goes before its caption, so a file with our own titles maps straight
    // back.
    size_t c = find(field);
    if (c == columns.size()) c = find(ContactDisplayName(field));
    if (c < columns.size()) m.Column = columns[c], used[c] = true;
    mapping.push_back(std::move(m));
  }
  // The second pass fills only what the first left open, from the columns still free.
  for (TFieldMapping& m : mapping) {
    if (!m.Column.empty()) continue;
    for (const auto& [field, aliases] : kFieldAliases) {
      if (m.Field != field) continue;
      // The aliases stand in order of preference: with both "Phone 1 - Value" and "Phone" in a
      // file, TELEC takes the first.
      for (const char* alias : aliases) {
        const size_t c = find(alias);
        if (c == columns.size()) continue;
        m.Column = columns[c], used[c] = true;
        break;
      }
    }
  }
  return mapping;
}

namespace {

// What kind of note a note is: its place and text with the numbers and quoted values it names
// left out, so that "cut to 200 characters (it had 201)" and "(it had 250)" are one kind.
std::string noteKind(const TImportNote& n) {
  // The place belongs to the kind: a value cut in NAME and one cut in CITY are listed on separate
  // lines.
  std::string kind = n.Where + "|";
  bool quoted = false, number = false;
  for (const char c : n.Text) {
    if (c == '"') {
      quoted = !quoted;
      // The opening quote leaves an empty pair and the text inside is dropped, so notes that
      // differ only in the value they quote fall together.
      if (quoted) kind += "\"\"";
      continue;
    }
    if (quoted) continue;
    const bool digit = c >= '0' && c <= '9';
    // A run of digits becomes one mark, so 201 and 1250 both turn into "#".
    if (digit && !number) kind += '#';
    number = digit;
    if (!digit) kind += c;
  }
  return kind;
}

}  // namespace

// The totals come first, then the notes grouped by kind, so a fault repeated in a thousand rows
// takes one line.
std::string ImportSummaryText(const TImportResult& result) {
  std::string text = LangFormat("exchangeImportDone", {int64_t{result.Added}, int64_t{result.Updated},
                                                       int64_t{result.Deleted}});
  text += "\n" + LangFormat("exchangeReadSummary", {int64_t{result.Read}, int64_t{result.Refused}, int64_t{result.Cut}});
  // One line per kind of note, in the order the kinds first came: its first note, and when it
  // came more often, how often and the first rows.
  struct TKind {
    // Points into result.Notes, which is only read while this function runs.
    const TImportNote* First;
    int64_t Count = 0;
    std::vector<int32_t> Rows;
  };
  std::vector<TKind> kinds;
  std::map<std::string, size_t> byKind;
  for (const TImportNote& n : result.Notes) {
    // The number of kinds so far is the index a new kind will get; for a known kind emplace
    // changes nothing and returns the index stored earlier.
    const auto [at, added] = byKind.emplace(noteKind(n), kinds.size());
    if (added) kinds.push_back({&n, 0, {}});
    TKind& k = kinds[at->second];
    ++k.Count;
    // Collects one row more than is shown, and that extra row is how the list below knows to end
    // in dots. Comparing with the last row is enough to skip repeats, because ImportContacts sorts
    // the notes by row. The count goes on when the rows are full.
    if (n.FileRow > 0 && k.Rows.size() <= MaxNoteRows &&
        (k.Rows.empty() || k.Rows.back() != n.FileRow))
      k.Rows.push_back(n.FileRow);
  }
  for (size_t i = 0; i < kinds.size() && i < MaxListedNotes; ++i) {
    const TKind& k = kinds[i];
    const TImportNote& n = *k.First;
    if (k.Count > 1) {
      std::string rows;
      for (size_t r = 0; r < k.Rows.size() && r < MaxNoteRows; ++r) rows += (r ? ", " : "") + std::to_string(k.Rows[r]);
      if (k.Rows.size() > MaxNoteRows) rows += ", ...";
      const std::string said = n.Where.empty() ? n.Text : n.Where + ": " + n.Text;
      text += "\n" + (rows.empty() ? LangFormat("exchangeNoteTimes", {said, k.Count})
                                    : LangFormat("exchangeNoteTimesRows", {said, k.Count, rows}));
    } else if (n.FileRow > 0 && !n.Where.empty()) {
      text += "\n" + LangFormat("exchangeNoteRowField", {int64_t{n.FileRow}, n.Where, n.Text});
    } else if (n.FileRow > 0) {
      text += "\n" + LangFormat("exchangeNoteRow", {int64_t{n.FileRow}, n.Text});
    } else {
      text += "\n" + n.Text;
    }
  }
  // Counts the kinds left out, not their notes.
  if (kinds.size() > MaxListedNotes)
    text += "\n" + LangFormat("exchangeMoreNotes", {static_cast<int64_t>(kinds.size() - MaxListedNotes)});
  return text;
}

// An empty mapping gives false. ImportContacts refuses such a mapping too, so this lets a caller
// ask beforehand.
bool AnyMapped(const std::vector<TFieldMapping>& mapping) {
  return std::any_of(mapping.begin(), mapping.end(), [](const TFieldMapping& m) { return !m.Column.empty(); });
}

TImportResult ImportContacts(db::TDatabase& base, const TImportSource& source,
                             const std::vector<TFieldMapping>& mapping, TImportMode mode) {
  struct TTarget {
    std::string Field;
    size_t Column;
  };
  // The order of the targets fixes the parameter numbers: target t is ?t+1 in each statement
  // below, and values[t] holds its cell.
  std::vector<TTarget> targets;
  for (const TFieldMapping& m : mapping) {
    if (m.Column.empty()) continue;
    const auto at = std::find(source.Columns.begin(), source.Columns.end(), m.Column);
    // A mapping made for another file is refused here, before the table is touched.
    if (at == source.Columns.end())
      throw EExchangeError(LangFormat("exchangeNoColumn", {m.Field, m.Column}));
    targets.push_back({m.Field, static_cast<size_t>(at - source.Columns.begin())});
  }
  if (targets.empty()) throw EExchangeError(LangConstant("strMappingsNotDefined"));
  if (source.Records.empty()) throw EExchangeError(LangConstant("exchangeNoRecords"));
  // The fields by which a record finds its contact: COMPANY and NAME as far as they are mapped,
  // else each mapped field. There is at least one, because an empty target list was refused above,
  // so the WHERE is never empty.
  std::vector<size_t> keys;
  for (size_t t = 0; t < targets.size(); ++t)
    if (targets[t].Field == "COMPANY" || targets[t].Field == "NAME") keys.push_back(t);
  if (keys.empty())
    for (size_t t = 0; t < targets.size(); ++t) keys.push_back(t);

  const std::string table = db::QuoteIdentifier(ContactsTableName);
  std::vector<std::string> names;
  for (const TTarget& t : targets) names.push_back(t.Field);
  std::string marks, sets, where;
  for (size_t t = 0; t < targets.size(); ++t) {
    // With COMPANY and CITY mapped, marks is "?1, ?2", sets assigns ?1 and ?2 to the two fields,
    // and where compares COMPANY with ?1 alone. The numbered parameters let an update use one
    // bound value both in SET and in WHERE.
    marks += (t ? ", ?" : "?") + std::to_string(t + 1);
    sets += (t ? ", " : "") + db::QuoteIdentifier(targets[t].Field) + " = ?" + std::to_string(t + 1);
  }
  // In SQL a null equals nothing, not even another null; IFNULL makes both sides an empty text, so
  // a record without a company finds the contacts without one. The casts let a number and a text
  // be compared as texts.
  for (size_t k = 0; k < keys.size(); ++k)
    where += (k ? " AND " : "") + std::string("IFNULL(CAST(") + db::QuoteIdentifier(targets[keys[k]].Field) +
             " AS TEXT), '') = IFNULL(CAST(?" + std::to_string(keys[k] + 1) + " AS TEXT), '') COLLATE " + db::UniCase;

  TImportResult result;
  result.Notes = source.Notes;
  try {
    // Opened before the table is emptied, so the deletion and the new records are committed
    // together. An exception leaves the block without reaching Commit.
    db::TTransaction transaction(base);
    if (mode == TImportMode::imEmptyAppend) {
      db::TStatement clear(base, "DELETE FROM " + table);
      clear.Run();
      // Changes speaks of the statement run last, so it is read straight after Run, here and in
      // the modes below.
      result.Deleted = base.Changes();
    }
    // The four statements are prepared once and used again for each record, so they are reset
    // before new values are bound.
    db::TStatement insert(base, "INSERT INTO " + table + " (" + fieldList(names) + ") VALUES (" + marks + ")");
    db::TStatement update(base, "UPDATE " + table + " SET " + sets + " WHERE " + where);
    db::TStatement remove(base, "DELETE FROM " + table + " WHERE " + where);
    db::TStatement exists(base, "SELECT 1 FROM " + table + " WHERE " + where + " LIMIT 1");
    for (const TImportRecord& record : source.Records) {
      ++result.Read;
      std::vector<db::TFieldValue> values;
      std::vector<TImportNote> cuts;
      // Keeps the first reason only; the remaining cells are still gone through.
      std::string refusal;
      bool anyValue = false;
      for (const TTarget& t : targets) {
        std::string cell = t.Column < record.Cells.size() ? record.Cells[t.Column] : std::string();
        anyValue = anyValue || !cell.empty();
        // Each branch adds exactly one value, which keeps values in step with targets. An empty
        // cell adds an empty value, so an update clears that field in the contact.
        if (cell.empty()) {
          values.emplace_back();
        } else if (t.Field == "IDENTYFIKA") {
          const std::optional<double> d = ParseExchangeNumber(cell);
          if (!d && refusal.empty()) refusal = LangFormat("exchangeRefusedNumber", {ContactDisplayName(t.Field), cell});
          // The 0 only keeps the place; a record with a bad number is refused below and is not
          // written.
          values.emplace_back(d.value_or(0));
        } else {
          // Characters are counted, not bytes. A cell of 250 is cut to 200, and the note names
          // both numbers.
          const size_t chars = sheets::CharCount(cell);
          if (isTextField(t.Field) && chars > static_cast<size_t>(ContactFieldSize)) {
            cell = sheets::CutToChars(cell, static_cast<size_t>(ContactFieldSize));
            cuts.push_back({record.FileRow, ContactDisplayName(t.Field),
                            LangFormat("exchangeCut", {int64_t{ContactFieldSize}, static_cast<int64_t>(chars)})});
          }
          values.emplace_back(cell);
        }
      }
      // A record whose values all stand in columns nobody mapped would come in as an empty contact.
      if (!anyValue && refusal.empty()) refusal = LangConstant("exchangeOnlyUnmapped");
      // One bad cell refuses the whole record, and the import goes on with the next. Its cuts are
      // left out of the notes, since nothing of it is written.
      if (!refusal.empty()) {
        ++result.Refused;
        result.Notes.push_back({record.FileRow, "", refusal});
        continue;
      }
      // Counts values, not records: two long cells in one record add 2.
      result.Cut += static_cast<int32_t>(cuts.size());
      result.Notes.insert(result.Notes.end(), cuts.begin(), cuts.end());
      const auto bindAll = [&](db::TStatement& st) {
        st.Reset();
        for (size_t v = 0; v < values.size(); ++v) st.BindValue(static_cast<int>(v + 1), values[v]);
      };
      // The key statements hold only the key fields' parameters.
      const auto bindKeys = [&](db::TStatement& st) {
        st.Reset();
        // The parameter keeps its target's number, so when only the second target is a key, ?2 is
        // bound and ?1 does not occur.
        for (size_t k : keys) st.BindValue(static_cast<int>(k + 1), values[k]);
      };
      // Looks at the table as it stands now, with the records added earlier in this run. Of two
      // equal rows in a file, imAppendNew therefore adds only the first.
      const auto matches = [&] {
        bindKeys(exists);
        return exists.Step();
      };
      switch (mode) {
        // No comparison with existing contacts: a record already in the table comes in a second
        // time.
        case TImportMode::imAppend:
        case TImportMode::imEmptyAppend:
          bindAll(insert);
          insert.Run();
          ++result.Added;
          break;
        case TImportMode::imAppendNew:
          if (!matches()) {
            bindAll(insert);
            insert.Run();
            ++result.Added;
          }
          break;
        case TImportMode::imUpdate:
          bindAll(update);
          update.Run();
          // One record may change several contacts with the same key, so Updated can exceed the
          // number of records read. A record that finds none is passed over without a note.
          result.Updated += base.Changes();
          break;
        case TImportMode::imAppendUpdate:
          bindAll(update);
          update.Run();
          // No changed row means that no contact has this key, and the record is added instead.
          if (base.Changes() > 0) {
            result.Updated += base.Changes();
          } else {
            bindAll(insert);
            insert.Run();
            ++result.Added;
          }
          break;
        case TImportMode::imDelete:
          // Only the key values are bound; the other mapped cells play no part in choosing what is
          // deleted.
          bindKeys(remove);
          remove.Run();
          result.Deleted += base.Changes();
          break;
      }
    }
    // After a match, Step leaves this statement standing on its row; the reset ends the read
    // before the commit.
    exists.Reset();
    transaction.Commit();
    // In the file's order, whoever noted them; the whole file's first.
    std::stable_sort(result.Notes.begin(), result.Notes.end(),
                     [](const TImportNote& a, const TImportNote& b) { return a.FileRow < b.FileRow; });
  } catch (const EExchangeError&) {
    // The messages made in this function already carry their text and need no import heading.
    throw;
  } catch (const EVistrelError& e) {
    throw EExchangeError(LangConstant("strImportError") + "\n" + e.what());
  }
  return result;
}

}  // namespace vistrel::app
