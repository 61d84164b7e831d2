/*
 * Switches the display unit's values together, writes millimetre lengths as text in that unit and
 * fills in the default paper names.
 */
#include "printing/paper/PaperState.h"

#include <algorithm>

#include "platform/rtl/DecimalRound.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::printing {

void TPaperState::SelectUnit(TDisplayUnit unit) {
  const TDisplayUnitInfo& info = DisplayUnitInfo(unit);
  UnitFactor = info.Factor;
  UnitDecimals = info.Decimals;
  UnitStep = info.Step;
  UnitLabel = info.Label;
  // With a factor of 10 mm this gives 360000, so a length in display units times it is in
  // paper-table units.
  EmuPerUnit = kEmuPerMillimetre * UnitFactor;
  EmuPerMm = kEmuPerMillimetre;
}

std::string TPaperState::ShowLength(double mm) const {
  // The length as the single it is stored in, over the factor as written: 26.75 mm in cm is 2.675.
  const long double factor = UnitFactor > 0 ? rtl::SingleAsDecimal(UnitFactor) : 1.0L;
  const int32_t decimals = std::clamp(UnitDecimals, 0, 18);
  const long double shown = rtl::SingleAsDecimal(static_cast<float>(mm)) / factor;
  // Rounded before it is formatted: as a double 2.675 lies just below the half, so "%.2f" alone
  // would print 2.67, not 2.68.
  return rtl::Format("%.*f", decimals, static_cast<double>(rtl::DecimalRound(shown, decimals)));
}

void TPaperState::ApplyPaperDefaults() {
  if (CurrentVendor.empty() || CurrentVendor == "svendor") CurrentVendor = "Standard";
  if (CurrentPaperModel.empty() || CurrentPaperModel == "svendor") CurrentPaperModel = "Standard 90x50";
}

}  // namespace vistrel::printing
