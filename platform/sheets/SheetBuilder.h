// What the readers over outside libraries share: a sheet filled row by row within the bounds, and
// the cells those libraries give as they give them (bytes of a code page, numbers).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/sheets/Sheets.h"

namespace vistrel::sheets {

class TSheetBuilder {
 public:
  explicit TSheetBuilder(const TSheetLimits& limits) : FLimits(limits), FBudget(FLimits) {}
  TSheetBuilder(const TSheetBuilder&) = delete;
  TSheetBuilder& operator=(const TSheetBuilder&) = delete;
  // Adds row without its trailing empty cells; ESheetError for a bound passed.
  void Add(TSheetRow row);
  // Appends cell to the row being read, counted against the bounds at once, so that no row grows
  // past them before it is added; ESheetError for a bound passed.
  void Cell(TSheetRow& row, std::string cell);
  // Adds a row whose every cell went through Cell.
  void AddCounted(TSheetRow row);
  TSheet& Sheet() { return FSheet; }
  const TSheetLimits& Limits() const { return FLimits; }
  TSheet Take() { return std::move(FSheet); }

 private:
  TSheetLimits FLimits;
  TSheetBudget FBudget;
  TSheet FSheet;
};

// Bytes of another program's field as UTF-8: trailing NULs and blanks dropped, then UTF-8 or
// Windows-1250 as DecodeText reads them; a NUL inside ends the text.
std::string FieldText(std::string_view bytes);
// Bytes in a code page that iconv names ("CP852") as UTF-8, trailing NULs and blanks dropped;
// FieldText's reading when codePage is empty or iconv lacks it. A byte the code page lacks becomes
// U+FFFD, counted in *lacking when given.
std::string CodePageText(std::string_view bytes, const std::string& codePage, size_t* lacking = nullptr);
// A number as the readers show it: whole numbers without a fraction, others with 15 digits.
std::string NumberText(double value);

}  // namespace vistrel::sheets
