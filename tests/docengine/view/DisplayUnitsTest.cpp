// test-label: view
#include "docengine/view/DisplayUnits.h"

#include <gtest/gtest.h>

#include "docengine/view/dtpRsRuler.h"

namespace vistrel {
namespace {

// The rows as the paper window, the paper state and the frames each had them.
TEST(DisplayUnits, EveryUnitsRow) {
  struct Case {
    TDisplayUnit unit;
    float factor;
    int decimals;
    float step;
    const char* label;
    TRulerUnit ruler;
    double bleedMax, bleedStep;
    int bleedDecimals;
  } cases[] = {{TDisplayUnit::duInch, 25.4f, 3, 0.025f, "in", TRulerUnit::ruInch, 0.2, 0.0125, 4},
               {TDisplayUnit::duMillimetre, 1, 2, 1, "mm", TRulerUnit::ruMilli, 5, 0.5, 4},
               {TDisplayUnit::duCentimetre, 10, 2, 0.1f, "cm", TRulerUnit::ruCenti, 0.5, 0.05, 4}};
  for (const Case& c : cases) {
    const TDisplayUnitInfo& u = DisplayUnitInfo(c.unit);
    EXPECT_EQ(u.Unit, c.unit);
    EXPECT_EQ(u.Factor, c.factor);
    EXPECT_EQ(u.Decimals, c.decimals);
    EXPECT_EQ(u.Step, c.step);
    EXPECT_STREQ(u.Label, c.label);
    EXPECT_EQ(u.Ruler, c.ruler);
    EXPECT_EQ(u.BleedMaximum, c.bleedMax);
    EXPECT_EQ(u.BleedIncrement, c.bleedStep);
    EXPECT_EQ(u.BleedDecimals, c.bleedDecimals) << c.label;
  }
  // A value that names no unit reads as millimetres.
  EXPECT_STREQ(DisplayUnitInfo(static_cast<TDisplayUnit>(7)).Label, "mm");
}

}  // namespace
}  // namespace vistrel
