#include "platform/sheets/Wps.h"

#include <libwps/libwps.h>
#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>

#include <algorithm>
#include <climits>

#include "platform/rtl/SysUtils.h"
#include "platform/sheets/TextTable.h"

namespace vistrel::sheets {

TSheet ReadWpsSheet(std::string_view bytes, const TSheetLimits& limits) {
  const char* const damaged = "The file is not a Lotus 1-2-3 or Quattro Pro spreadsheet or is damaged";
  if (bytes.size() > limits.MaxFileBytes) throw ESheetError(rtl::Format("The file is larger than %zu bytes", limits.MaxFileBytes));
  if (bytes.empty()) throw ESheetError(damaged);
  librevenge::RVNGStringStream input(reinterpret_cast<const unsigned char*>(bytes.data()),
                                     static_cast<unsigned int>(std::min<size_t>(bytes.size(), UINT_MAX)));
  libwps::WPSKind kind = libwps::WPS_TEXT;
  libwps::WPSCreator creator = libwps::WPS_MSWORKS;
  bool needEncoding = false;
  const libwps::WPSConfidence confidence = libwps::WPSDocument::isFileFormatSupported(&input, kind, creator, needEncoding);
  if (confidence == libwps::WPS_CONFIDENCE_NONE || kind != libwps::WPS_SPREADSHEET) throw ESheetError(damaged);
  if (confidence == libwps::WPS_CONFIDENCE_SUPPORTED_ENCRYPTION)
    throw ESheetError("The spreadsheet is protected by a password");
  librevenge::RVNGStringVector sheets;
  librevenge::RVNGCSVSpreadsheetGenerator csv(sheets);
  csv.setSeparators(',', '"', '.');
  csv.setDTFormats("%Y-%m-%d", "%H:%M:%S");
  input.seek(0, librevenge::RVNG_SEEK_SET);
  const libwps::WPSResult result = libwps::WPSDocument::parse(&input, &csv, "", needEncoding ? "CP1250" : "");
  if (result == libwps::WPS_ENCRYPTION_ERROR) throw ESheetError("The spreadsheet is protected by a password");
  if (result != libwps::WPS_OK || sheets.empty()) throw ESheetError(damaged);
  TTextOptions options;
  return ReadTextTable(std::string_view(sheets[0].cstr(), sheets[0].size()), options, limits);
}

}  // namespace vistrel::sheets
