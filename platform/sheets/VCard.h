// vCard files (RFC 6350 4.0 and RFC 2426 3.0 read and written, 2.1 read as well): line folding,
// escapes, groups, TYPE parameters and quoted-printable values. The caller says which property
// fills which column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

struct TVCardField {
  std::string Column;    // the column it fills
  std::string Property;  // "FN", "TEL", "ADR", "X-..."
  std::string Type;      // the TYPE value it is written with and matched by ("work"), or ""
  int Component = -1;    // the part of a structured value (ADR 2: street, 3: city; ORG 0), or -1
  // A property of this name whose types match no field goes to the first such field still empty.
  bool Fallback = false;
};

enum class TVCardVersion { vc30, vc40 };

// A header row of the fields' columns, then one row per card in fields' order. A card without
// "FN" takes its name from "N" (given and family name). ESheetError "The file holds no vCard",
// "Card %zu has no END:VCARD", and the bounds'.
TSheet ReadVCards(std::string_view bytes, const std::vector<TVCardField>& fields, const TSheetLimits& limits);
// One card per row (cells in fields' order; no header row). A property whose values are all empty
// is left out; FN is always written, and for 3.0 an N made of the name's last word (family) and
// the rest (given).
std::string WriteVCards(const std::vector<TSheetRow>& rows, const std::vector<TVCardField>& fields,
                        TVCardVersion version);

}  // namespace vistrel::sheets
