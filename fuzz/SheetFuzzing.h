// What the contacts' exchange readers' fuzz targets share: bounds small enough that one input
// stays quick, and the seeds our own writers make.
#pragma once

#include <string>
#include <vector>

#include "platform/sheets/Sheets.h"

namespace vistrel::fuzz {

inline sheets::TSheetLimits SheetFuzzLimits() {
  sheets::TSheetLimits limits;
  limits.MaxEntryBytes = size_t{4} << 20;
  limits.MaxRows = 20000;
  limits.MaxColumns = 256;
  limits.MaxCells = 200000;
  return limits;
}

// Three contacts with quotes, separators, line breaks and letters beyond ASCII.
inline sheets::TSheet SeedSheet() {
  return {{{"COMPANY", "NAME", "CITY"}, {"O\"Neil, Ltd.", "Zoë\nSmith", "Łódź"}, {"", "  Ж  ", "a\tb"}}};
}

}  // namespace vistrel::fuzz
