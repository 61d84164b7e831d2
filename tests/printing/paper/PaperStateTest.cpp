// test-label: paper
#include "printing/paper/PaperState.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vistrel::printing {
namespace {

// Each unit's factors, label and shown lengths as the paper state had them before the units
// shared their table; a unit chosen after another leaves nothing of it behind.
TEST(PaperStateUnits, EachUnitsFactorsAndTexts) {
  struct Case {
    TDisplayUnit Unit;
    float Factor;
    int32_t Decimals;
    float Step;
    const char* Label;
    float EmuPerUnit;
    std::vector<std::pair<double, const char*>> Shown;  // mm, text
  };
  const Case cases[] = {
      {TDisplayUnit::duMillimetre,
       1.0f,
       2,
       1.0f,
       "mm",
       36000.0f,
       {{12.345, "12.34"}, {2.675, "2.68"}, {90, "90.00"}, {0, "0.00"}}},
      {TDisplayUnit::duInch,
       25.4f,
       3,
       0.025f,
       "in",
       914400.0f,
       {{25.4, "1.000"}, {90, "3.543"}, {3, "0.118"}, {50.8, "2.000"}}},
      {TDisplayUnit::duCentimetre,
       10.0f,
       2,
       0.1f,
       "cm",
       360000.0f,
       {{0.25, "0.02"}, {1.25, "0.12"}, {26.75, "2.68"}, {25, "2.50"}, {96, "9.60"}}},
  };
  TPaperState state;
  for (const TDisplayUnit before : {TDisplayUnit::duInch, TDisplayUnit::duCentimetre}) {
    for (const Case& c : cases) {
      state.SelectUnit(before);
      state.SelectUnit(c.Unit);
      EXPECT_EQ(state.UnitFactor, c.Factor) << c.Label;
      EXPECT_EQ(state.UnitDecimals, c.Decimals) << c.Label;
      EXPECT_EQ(state.UnitStep, c.Step) << c.Label;
      EXPECT_EQ(state.UnitLabel, c.Label);
      EXPECT_EQ(state.EmuPerUnit, c.EmuPerUnit) << c.Label;
      EXPECT_EQ(state.EmuPerMm, 36000.0f) << c.Label;
      for (const auto& [mm, text] : c.Shown)
        EXPECT_EQ(state.ShowLength(mm), text) << mm << " mm in " << c.Label;
    }
  }
}

}  // namespace
}  // namespace vistrel::printing
