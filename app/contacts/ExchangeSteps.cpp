/*
 * Decides which import wizard steps a format passes through, which language keys they show and
 * what blocks moving forward, and turns fixed-width field starts into text and back. Nothing here
 * keeps state: each function works only from its arguments, the language constants and, for the
 * file checks, the disk. ImportStepUsed is the one rule on skipped steps; the next and previous
 * searches rest on it, and CheckImportForward asks NextImportStep where a move would land.
 */
#include "app/contacts/ExchangeSteps.h"

#include <algorithm>

#include "app/contacts/ContactsFormats.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {

using lang::LangConstant;
using lang::LangFormat;

std::string ImportStepHeaderKey(int32_t step, TImportFormat format) {
  if (step == 3 && format == TImportFormat::ifXml) return "strStepHeader3XML";
  if (step == 3 && format == TImportFormat::ifOutlook) return "strStepHeader3Outlook";
  return "strStepHeader" + std::to_string(step);
}

// Steps 5 and 6 share one key, so later keys lag the step by one: step 7 reads "strLblStep6", step
// 9 "strLblStep8".
std::string ImportStepLabelKey(int32_t step, TImportFormat format) {
  if (step == 3 && format == TImportFormat::ifXml) return "strLblStep3XML";
  if (step == 3 && format == TImportFormat::ifOutlook) return "strLblStep3Outlook";
  if (step <= 4) return "strLblStep" + std::to_string(step);
  if (step <= 6) return "strLblStep5A";
  return "strLblStep" + std::to_string(step - 1);
}

bool ImportStepUsed(int32_t step, const TImportOptions& options) {
  const TImportFormat f = options.Format;
  if (step == 3)
    return f == TImportFormat::ifText || f == TImportFormat::ifXml || f == TImportFormat::ifClipboard ||
           f == TImportFormat::ifOutlook;
  if (step == 5) return f == TImportFormat::ifText && options.Text.FixedWidth;
  return step >= 1 && step <= ImportStepCount;
}

// Delimited text goes from 4 straight to 6, since 5 needs FixedWidth.
int32_t NextImportStep(int32_t step, const TImportOptions& options) {
  for (int32_t s = step + 1; s <= ImportStepCount; ++s)
    if (ImportStepUsed(s, options)) return s;
  return step;
}

int32_t PreviousImportStep(int32_t step, const TImportOptions& options) {
  for (int32_t s = step - 1; s >= 1; --s)
    if (ImportStepUsed(s, options)) return s;
  return step;
}

std::string StepDisplay(int32_t step, int32_t count) {
  const std::string pattern = LangConstant("strStepDisplay") + "  ";
  const std::optional<std::string> text = lang::FormatArgs(pattern, {int64_t{step}, int64_t{count}});
  // A pattern that cannot be formatted is shown as it stands.
  return text ? *text : pattern;
}

std::string CheckImportForward(int32_t step, const TImportOptions& options, const std::vector<TFieldMapping>& mapping) {
  const TImportFormatInfo& info = ImportFormatInfo(options.Format);
  if (step == 1 && !info.Available) return LangFormat("exchangeNotAvailable", {LangConstant(info.NameKey)});
  if (step == 2 && options.Format != TImportFormat::ifClipboard && options.Format != TImportFormat::ifOutlook &&
      (rtl::Trim(options.FileName).empty() ||
       (options.Format != TImportFormat::ifAdo && !rtl::FileExists(options.FileName))))
    return LangFormat("strPropertyError", {LangConstant("strFile")});
  if (step == 2 && OffersTables(options.Format) && options.TableName.empty())
    return LangFormat("strPropertyError", {LangConstant("strTableName")});
  // Step 8 is used by every format, so this holds only when leaving step 7.
  if (NextImportStep(step, options) == 8 && !AnyMapped(mapping)) return LangConstant("strMappingsNotDefined");
  return {};
}

// A directory counts as a problem too; both texts empty means the name is free.
TExportFileCheck CheckExportFile(const std::string& fileName) {
  TExportFileCheck check;
  if (rtl::Trim(fileName).empty() || rtl::DirectoryExists(fileName))
    check.Problem = LangFormat("strPropertyError", {LangConstant("strFile")});
  else if (rtl::FileExists(fileName))
    check.Question = LangFormat("strFilePrompt", {fileName});
  return check;
}

// Blank parts are skipped, so "1,,11," gives {1, 11} and empty text an empty list; "5, 5" fails.
// On false, starts keeps its old content.
bool ParseFieldStarts(const std::string& text, std::vector<size_t>& starts) {
  std::vector<size_t> parsed;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string::npos) end = text.size();
    const std::string part = rtl::Trim(text.substr(pos, end - pos));
    if (!part.empty()) {
      const std::optional<int32_t> n = rtl::TryStrToInt(part);
      if (!n || *n < 0 || (!parsed.empty() && static_cast<size_t>(*n) <= parsed.back()) || parsed.size() >= 1024)
        return false;
      parsed.push_back(static_cast<size_t>(*n));
    }
    // Steps past the comma, or past the end of the text, which ends the loop.
    pos = end + 1;
  }
  starts = std::move(parsed);
  return true;
}

std::string FieldStartsText(const std::vector<size_t>& starts) {
  std::string text;
  for (size_t s : starts) text += (text.empty() ? "" : ", ") + std::to_string(s);
  return text;
}

// Adding puts in the leading 0 if absent and keeps the list sorted without duplicates: {11} with
// column 25 becomes {0, 11, 25}.
std::vector<size_t> ToggleFieldBreak(std::vector<size_t> starts, size_t column, bool remove) {
  if (remove) {
    // Column 11 matches a break at 10, 11 or 12. Adding 1 instead of subtracting keeps the
    // unsigned test from wrapping at column 0.
    for (size_t i = 0; i < starts.size(); ++i)
      if (starts[i] + 1 >= column && starts[i] <= column + 1 && starts[i] != 0) {
        starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    return starts;
  }
  if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
  if (column > 0 && std::find(starts.begin(), starts.end(), column) == starts.end() && starts.size() < 1024) {
    starts.push_back(column);
    std::sort(starts.begin(), starts.end());
  }
  return starts;
}

// Column 0 stays a dot and starts beyond width are skipped: {0, 3} at width 6 gives "...|..".
std::string FieldBreakRuler(const std::vector<size_t>& starts, size_t width) {
  std::string ruler(width, '.');
  for (size_t s : starts)
    if (s > 0 && s < width) ruler[s] = '|';
  return ruler;
}

}  // namespace vistrel::app
