// test-label: gradients
// The gradient inlay's builder round: Custom's two stops, kept on Cancel; OK turning the parts
// back into stops (a stop added in the builder included); a failing dialog still rebuilding.
#include "editors/gradients/GradientInlayRules.h"

#include <gtest/gtest.h>

#include "tests/editors/gradients/GradientTestSupport.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "editors/gradients/GradientPresetFile.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/editors/FrameFixture.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

std::string stops(const TdtpColorStopList& list) { return test::StopsText(list); }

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

TEST(GradientInlayRules, ListPicturesAreKeptUntilTheEffectChanges) {
  test::TFrameFixture f;
  auto* shape = f.add("R");
  auto* e = static_cast<TdtpGradientEffect*>(shape->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  TGradientSampleCache cache;
  const gr32::TBitmap32* first = nullptr;
  for (int pass = 0; pass < 2; ++pass)
    for (int32_t item = 0; item < 9; ++item) {
      const gr32::TBitmap32* s = cache.Sample(*e, &f.doc, TGradientSampleCache::lDirection, item);
      ASSERT_NE(s, nullptr);
      if (item == 0) first = s;
    }
  EXPECT_EQ(cache.Renders(), 9);
  EXPECT_TRUE(f.doc.GetUndoEnabled());
  // Horizontal: white at the left, black at the right of the square.
  EXPECT_GT(first->GetScanLine(50)[14] & 0xFF, 0xE0u);
  EXPECT_LT(first->GetScanLine(50)[86] & 0xFF, 0x30u);
  e->SetColor1(0xFFFF0000);
  cache.Sample(*e, &f.doc, TGradientSampleCache::lFillMethod, 0);
  EXPECT_EQ(cache.Renders(), 10);
}

TEST(GradientInlayRules, AFailedSaveLeavesUndoOn) {
  test::TFrameFixture f;
  test::TempDir dir;
  auto* shape = f.add("R");
  auto* e = static_cast<TdtpGradientEffect*>(shape->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  test::WriteFileBytes(dir.file("file"), {1});
  // A folder that cannot be: its parent is a file (root passes any permission bits).
  EXPECT_THROW(SaveGradientPresetWithThumbnail(*e, dir.file("file/Gold.vsg"), &f.doc), EVistrelError);
  EXPECT_TRUE(f.doc.GetUndoEnabled());
  f.clearUndo();
  shape->SetDocLeft(30);
  EXPECT_EQ(f.steps(), 1);

  SaveGradientPresetWithThumbnail(*e, dir.file("Gold.vsg"), &f.doc);
  EXPECT_NO_THROW(ReadGradientPresetFile(dir.file("Gold.vsg")));
  std::string out;
  ASSERT_TRUE(test::RunCommand("identify -format '%m %w %h' " + dir.file("Gold.jpg"), out));
  EXPECT_EQ(out, "JPEG 100 100");
}

}  // namespace
}  // namespace vistrel::editors
