// test-label: gradients
// The gradient inlay's builder round: Custom's two stops, kept on Cancel; OK turning the parts
// back into stops (a stop added in the builder included); a failing dialog still rebuilding.
#include "editors/gradients/GradientInlayRules.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::editors {
namespace {

std::string stops(const TdtpColorStopList& list) {
  std::string s;
  for (int32_t i = 0; i < list.GetCount(); ++i)
    s += rtl::Format("%08X@%g;", list.GetItems(i)->Color, list.GetItems(i)->Position);
  return s;
}

TEST(GradientInlayRules, CustomMakesTwoStopsThatCancelKeeps) {
  TdtpGradientEffect e;
  int runs = 0;
  UseCustomGradient(e, 0x0000FF, 0x00FF00, [&](TGradBuilderRules&) { return ++runs, false; });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(stops(e.GetStops()), "FFFF0000@0;FF00FF00@1;");
  EXPECT_EQ(e.GetPaletteMethod(), pmColorStops);
  // With stops there is no builder to run.
  UseCustomGradient(e, 0, 0, [&](TGradBuilderRules&) { return ++runs, true; });
  EXPECT_EQ(runs, 1);
}

TEST(GradientInlayRules, OkTurnsThePartsBackIntoStops) {
  TdtpGradientEffect e;
  e.GetStops().AddStop(0xFFFF0000, 0);
  e.GetStops().AddStop(0xFF0000FF, 1);
  e.GetStopsAlpha().AddStop(0xFF000000, 0);
  e.GetStopsAlpha().AddStop(0xFF000000, 1);
  e.SetPaletteMethod(pmPreset);
  ModifyGradientStops(e, [](TGradBuilderRules& b) {
    b.ClickColorStrip(200);  // white at the middle
    return true;
  });
  EXPECT_EQ(stops(e.GetStops()), "FFFF0000@0;FFFFFFFF@0.5;FF0000FF@0.9925;");
  EXPECT_EQ(stops(e.GetStopsAlpha()), "FF000000@0;FF000000@0.9925;");
  EXPECT_EQ(e.GetPaletteMethod(), pmColorStops);

  e.SetPaletteMethod(pmTwoColors);
  EXPECT_THROW(ModifyGradientStops(e, [](TGradBuilderRules&) -> bool { throw EVistrelError("dialog"); }), EVistrelError);
  EXPECT_EQ(e.GetPaletteMethod(), pmColorStops);
  EXPECT_EQ(e.GetStops().GetCount(), 3);
}

}  // namespace
}  // namespace vistrel::editors
