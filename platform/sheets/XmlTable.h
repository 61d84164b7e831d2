// Records in XML: a root element (the records tag) holding one element per record (the record
// tag), each holding one element per field. A field element named by the row tag takes its name
// from its "name" attribute; any other element is named by its tag.
#pragma once

#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

struct TXmlTags {
  std::string Records = "RECORDS";
  std::string Record = "RECORD";
  std::string Row = "ROW";
};

// A header row of the field names in the order first met, then one row per record.
// ESheetError "The XML document has no element \"%s\"" (the records tag), and the parser's.
TSheet ReadXmlTable(std::string_view bytes, const TXmlTags& tags, const TSheetLimits& limits);

}  // namespace vistrel::sheets
