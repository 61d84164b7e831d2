/*
 * Reads the first sheet of a Lotus 1-2-3 or Quattro Pro file by letting libwps render it as CSV in
 * memory and passing that text to ReadTextTable. The format is probed first, so that unsupported
 * and password-protected files get their own errors before parsing. The column heading added by
 * the generator is then cut off, and empty cells at the row ends are dropped.
 */
#include "platform/sheets/Wps.h"

#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>
#include <libwps/libwps.h>

#include <algorithm>
#include <climits>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/TextTable.h"

namespace vistrel::sheets {

TSheet ReadWpsSheet(std::string_view bytes, const TSheetLimits& limits) {
  const char* const damaged = "The file is not a Lotus 1-2-3 or Quattro Pro spreadsheet or is damaged";
  if (bytes.size() > limits.MaxFileBytes)
    throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  if (bytes.empty()) throw ESheetError(damaged);
  librevenge::RVNGStringStream input(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(std::min<size_t>(bytes.size(), UINT_MAX)));
  libwps::WPSKind kind = libwps::WPS_TEXT;
  libwps::WPSCreator creator = libwps::WPS_MSWORKS;
  bool needEncoding = false;
  const libwps::WPSConfidence confidence =
      libwps::WPSDocument::isFileFormatSupported(&input, kind, creator, needEncoding);
  if (confidence == libwps::WPS_CONFIDENCE_NONE || kind != libwps::WPS_SPREADSHEET)
    throw ESheetError(damaged);
  if (confidence == libwps::WPS_CONFIDENCE_SUPPORTED_ENCRYPTION)
    throw ESheetError("The spreadsheet is protected by a password");
  librevenge::RVNGStringVector sheets;
  librevenge::RVNGCSVSpreadsheetGenerator csv(sheets);
  // Comma and double quote must agree with the defaults of TTextOptions, which read this text back
  // below.
  csv.setSeparators(',', '"', '.');
  csv.setDTFormats("%Y-%m-%d", "%H:%M:%S");
  // Probing used the same stream, so it is rewound before the parse.
  input.seek(0, librevenge::RVNG_SEEK_SET);
  const libwps::WPSResult result = libwps::WPSDocument::parse(&input, &csv, "", needEncoding ? "CP1250" : "");
  if (result == libwps::WPS_ENCRYPTION_ERROR) throw ESheetError("The spreadsheet is protected by a password");
  if (result != libwps::WPS_OK || sheets.empty()) throw ESheetError(damaged);
  // A view into the string held by sheets, which must outlive the reading below.
  std::string_view text(sheets[0].cstr(), sheets[0].size());
  // The generator heads the sheet with column names "Col1,Col2,..." of its own, unquoted where
  // every cell's text is quoted.
  const size_t end = text.find('\n');
  const std::string_view head = text.substr(0, end);
  bool generated = head.rfind("Col1", 0) == 0;
  // Accepts the heading only if every name follows in turn: "Col1,Col2" matches at 0 and at 5, and
  // a carriage return before the line end is allowed. Any other text clears the flag, and the
  // first line stays as data.
  for (size_t i = 0, n = 1; generated && i < head.size();) {
    const std::string name = "Col" + std::to_string(n++);
    if (head.compare(i, name.size(), name) != 0) generated = false;
    i += name.size();
    if (i < head.size() && head[i] == '\r') ++i;
    if (i < head.size() && head[i] != ',') generated = false;
    ++i;
  }
  if (generated) text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  TTextOptions options;
  TSheet sheet = ReadTextTable(text, options, limits);
  // Only trailing cells go, so columns keep their places; a row with nothing but empty cells stays
  // as an empty row.
  for (TSheetRow& row : sheet.Rows)
    while (!row.empty() && row.back().empty()) row.pop_back();
  return sheet;
}

}  // namespace vistrel::sheets
