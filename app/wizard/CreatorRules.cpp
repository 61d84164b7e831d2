/*
 * Computes the texts and measures the card creator shows, from plain values and without keeping
 * state. The size text and the format name share one rounding helper, so both treat halves alike.
 * The step caption comes from the language table, and the frame's pen is scaled from the page's
 * width on the canvas.
 */
#include "app/wizard/CreatorRules.h"

#include <algorithm>
#include <cmath>

#include "platform/lang/LangManager.h"
#include "platform/rtl/DecimalRound.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::app {
namespace {

// Rounds in decimal first, so the formatting has no half left to decide, then prints a fixed
// number of places: 50.8 with 2 decimals and a comma gives 50,80.
std::string rounded(double value, int32_t decimals, char separator) {
  decimals = std::clamp(decimals, 0, 10);
  std::string text = rtl::Format("%.*f", decimals, static_cast<double>(rtl::DecimalRound(value, decimals)));
  if (separator != '.') std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

}  // namespace

TCreatorPreviewPlace CreatorPreviewPlace(int32_t step) {
  if (step >= kCreatorLastIndex) return {246, 470, 260};
  return {191, 371, 203};
}

std::string CreatorSizeText(double docW, double docH, const std::string& units, const std::string& vendor,
                            const std::string& paper, char separator) {
  std::string text;
  if (units == "mm") {
    text = rounded(docW, 2, separator) + "mm x " + rounded(docH, 2, separator) + "mm";
  } else {
    // 90 x 50.8 mm gives 3.543" x 2.000".
    text = rounded(docW / 25.4, 3, separator) + "\" x " + rounded(docH / 25.4, 3, separator) + "\"";
  }
  if (vendor == printing::StandardVendor) text += "  ( " + paper + " )";
  return text;
}

std::string StandardFormatName(double widthMm, double heightMm, int32_t decimals) {
  return "Standard " + rounded(widthMm, decimals, ',') + "x" + rounded(heightMm, decimals, ',');
}

std::string CreatorStepCaption(int32_t step, int32_t lastIndex) {
  const std::initializer_list<lang::TLangArg> args{int64_t(step) + 1, int64_t(lastIndex) + 1};
  // If the text cannot be formatted with its blanks, LangFormat takes over and the blanks are
  // added afterwards. Step 0 with last index 3 passes 1 and 4.
  if (auto text = lang::FormatArgs(lang::LangConstant("strStepDisplay") + "  ", args)) return *text;
  return lang::LangFormat("strStepDisplay", args) + "  ";
}

TPreviewFrame CreatorPreviewFrame(const gr32::TRect& page, float pageWidthMm) {
  TPreviewFrame frame;
  // Written as a negation so that a NaN width also returns the empty frame.
  if (!(pageWidthMm > 0)) return frame;
  const double pen = std::round(50.0 * (page.Right - page.Left) / pageWidthMm);
  // Clamped before the cast to keep it in range; a reversed rectangle gives pen 0. A page from 0
  // to 900 for 90 mm gives pen 500, half 250, and a line from -250 to 1150.
  frame.Pen = static_cast<int32_t>(std::clamp(pen, 0.0, 1e6));
  const int32_t half = frame.Pen / 2;
  frame.Line = {page.Left - half, page.Top - half, page.Right + half, page.Bottom + half};
  return frame;
}

}  // namespace vistrel::app
