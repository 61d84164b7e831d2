// The units the user shows lengths in (millimetres, centimetres, inches): mm per unit, decimals,
// spin step and label of the lengths, the rulers' unit and the bleed spin's limits. The paper
// windows, the paper state and the property frames all read them here. No toolkit.
#pragma once

#include <cstdint>

namespace vistrel {

enum class TRulerUnit;  // docengine/view/dtpRsRuler.h

enum class TDisplayUnit { duMillimetre, duCentimetre, duInch };

struct TDisplayUnitInfo {
  TDisplayUnit Unit;
  float Factor;  // mm per unit
  int32_t Decimals;
  float Step;  // spin increment in units
  const char* Label;
  TRulerUnit Ruler;
  double BleedMaximum;  // in the unit
  double BleedIncrement;
  int32_t BleedDecimals;
};

// The unit's row; millimetres for a value that names no unit.
const TDisplayUnitInfo& DisplayUnitInfo(TDisplayUnit unit);

}  // namespace vistrel
