#include "printing/PaperState.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

namespace vistrel::printing {

void TPaperState::SelectUnit(TDisplayUnit unit) {
  switch (unit) {
    case TDisplayUnit::duMillimetre:
      UnitFactor = 1.0f;
      UnitDecimals = 2;
      UnitStep = 1.0f;
      UnitLabel = "mm";
      break;
    case TDisplayUnit::duCentimetre:
      UnitFactor = 10.0f;
      UnitDecimals = 2;
      UnitStep = 0.1f;
      UnitLabel = "cm";
      break;
    case TDisplayUnit::duInch:
      UnitFactor = 25.4f;
      UnitDecimals = 3;
      UnitStep = 0.025f;
      UnitLabel = "in";
      break;
  }
  EmuPerUnit = kEmuPerMillimetre * UnitFactor;
  EmuPerMm = kEmuPerMillimetre;
}

std::string TPaperState::ShowLength(double mm) const {
  // In single precision, as lengths and the factor are singles.
  const float shown = static_cast<float>(mm) / UnitFactor;
  // printf rounds the exact binary value, so a true half goes to the even neighbour.
  return rtl::Format("%.*f", std::clamp(UnitDecimals, 0, 20), static_cast<double>(shown));
}

void TPaperState::ApplyPaperDefaults() {
  if (CurrentVendor.empty() || CurrentVendor == "svendor") CurrentVendor = "Standard";
  if (CurrentPaperModel.empty() || CurrentPaperModel == "svendor") CurrentPaperModel = "Standard 90x50";
}

}  // namespace vistrel::printing
