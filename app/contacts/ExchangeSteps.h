// The rules of the contacts import wizard and export dialog without their windows: which steps
// a format passes through, each step's caption and explanation, the step counter, and the checks
// that keep the user on a step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/contacts/ContactsExchange.h"

namespace vistrel::app {

inline constexpr int32_t ImportStepCount = 9;
inline constexpr int32_t ExportStepCount = 2;

// Language constants of a step's caption and explanation (step 3 has XML and Outlook variants).
std::string ImportStepHeaderKey(int32_t step, TImportFormat format);
std::string ImportStepLabelKey(int32_t step, TImportFormat format);
// Step 3 (text options) for text, XML and the clipboard; step 5 (field widths) for fixed-width
// text only; every other step always.
bool ImportStepUsed(int32_t step, const TImportOptions& options);
// The neighbour used step; step itself at either end.
int32_t NextImportStep(int32_t step, const TImportOptions& options);
int32_t PreviousImportStep(int32_t step, const TImportOptions& options);
// "strStepDisplay" with two blanks, formatted with the step and the count.
std::string StepDisplay(int32_t step, int32_t count);

// Why the wizard may not go forward from step, localised; empty when it may: an unavailable
// format (step 1), an empty or missing file ("strPropertyError" with "strFile", leaving step 2,
// but for the clipboard; an ODBC source is no file and only needs a name), no table chosen where
// the format offers them ("strPropertyError" with "strTableName", leaving step 2), no field mapped
// (moving to step 8).
std::string CheckImportForward(int32_t step, const TImportOptions& options, const std::vector<TFieldMapping>& mapping);

// The export's file before it is written: an empty name gives the property message naming the
// file (Problem); an existing file asks the overwrite question (Question).
struct TExportFileCheck {
  std::string Problem;
  std::string Question;
};
TExportFileCheck CheckExportFile(const std::string& fileName);

// "1, 11, 25" -> {1, 11, 25}; false for anything but rising whole numbers.
bool ParseFieldStarts(const std::string& text, std::vector<size_t>& starts);
std::string FieldStartsText(const std::vector<size_t>& starts);
// A click at column adds a field break there (a field begins); a double click removes the break
// at or beside it. Column 0 always begins a field and holds no break.
std::vector<size_t> ToggleFieldBreak(std::vector<size_t> starts, size_t column, bool remove);
// The ruler over the fixed-width preview: "|" where a field begins, "." elsewhere, width long.
std::string FieldBreakRuler(const std::vector<size_t>& starts, size_t width);

}  // namespace vistrel::app
