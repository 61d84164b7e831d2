/*
 * Holds the constant table of display units and looks up a row by its unit value.
 */
#include "docengine/view/DisplayUnits.h"

#include "docengine/view/dtpRsRuler.h"

namespace vistrel {
namespace {

const TDisplayUnitInfo kUnits[] = {
    {TDisplayUnit::duInch, 25.4f, 3, 0.025f, "in", TRulerUnit::ruInch, 0.2, 0.0125, 4},
    {TDisplayUnit::duMillimetre, 1.0f, 2, 1.0f, "mm", TRulerUnit::ruMilli, 5.0, 0.5, 4},
    {TDisplayUnit::duCentimetre, 10.0f, 2, 0.1f, "cm", TRulerUnit::ruCenti, 0.5, 0.05, 4},
};

}  // namespace

const TDisplayUnitInfo& DisplayUnitInfo(TDisplayUnit unit) {
  for (const TDisplayUnitInfo& info : kUnits)
    if (info.Unit == unit) return info;
  // Row 1 is the millimetre row, so reordering kUnits changes what an unlisted value falls back
  // to.
  return kUnits[1];
}

}  // namespace vistrel
