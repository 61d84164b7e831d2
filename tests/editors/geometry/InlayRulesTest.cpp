// test-label: effectframes
// The inlays' mappings: brightness and contrast, the shadow knob's offset, the older editor's
// shadows, the motion blur's line and the reflection's shift range.
#include "editors/geometry/InlayRules.h"

#include <gtest/gtest.h>

namespace vistrel::editors {
namespace {

// Checks the mappings between a control's position and an effect's value, where each result
// depends on the arguments alone. Knob positions are degrees clockwise from straight up and y
// grows downwards, so 90 points right and a negative y points up. Track bars run from -1000 to
// 1000.
TEST(InlayRules, BrightnessAndContrastTrackBars) {
  EXPECT_EQ(PositionOfContrast(1.0), 0);
  EXPECT_EQ(PositionOfContrast(4.0), 1000);
  EXPECT_EQ(PositionOfContrast(0.0), -1000);
  EXPECT_EQ(PositionOfBrightness(100), 500);
  EXPECT_DOUBLE_EQ(ContrastOfPosition(1000), 4.0);
  EXPECT_DOUBLE_EQ(BrightnessOfPosition(-1000), -200);
  // A position turned into a value and back must not drift, even at -333, where the brightness is
  // the fraction -66.6.
  for (int32_t p : {-1000, -333, 0, 250, 1000}) {
    EXPECT_EQ(PositionOfContrast(ContrastOfPosition(p)), p);
    EXPECT_EQ(PositionOfBrightness(BrightnessOfPosition(p)), p);
  }
}

TEST(InlayRules, ShadowKnobPutsTheOffsetOnTheSquaresBorder) {
  struct TCase {
    int32_t k;
    // The angle is 90 - k, wrapped to stay above -180 and up to 180. The longer side of the offset
    // is 1 and the other grows evenly with the degrees: k = 60 lies 30 above the horizontal, so y
    // is -30/45 = -2/3.
    double angle, x, y;
  } cases[] = {
      {0, 90, 0, -1},   {90, 0, 1, 0},     {180, -90, 0, 1},  {-90, 180, -1, 0},
      {135, -45, 1, 1}, {45, 45, 1, -1},   {60, 30, 1, -2.0 / 3}, {-135, -135, -1, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.k);
    const TShadowDirection d = ShadowDirection(c.k);
    EXPECT_DOUBLE_EQ(d.Angle, c.angle);
    EXPECT_NEAR(d.X, c.x, 1e-12);
    EXPECT_NEAR(d.Y, c.y, 1e-12);
  }
}

TEST(InlayRules, OlderShadowsKeepTheirOffset) {
  EXPECT_TRUE(IsLegacyShadow(1.0, 13));
  EXPECT_FALSE(IsLegacyShadow(1.0, 135));
  struct TCase {
    double dx, dy;
    int32_t depth;
    std::optional<int32_t> deltaA;
  } cases[] = {
      {0.3, 0.3, 3, 135}, {-0.5, 0.5, 5, -135}, {-1, -1, 10, -45}, {1, -1, 10, 45},
      {0.4, 0, 4, 90},    {-0.4, 0, 4, -90},    {0, 0.2, 2, -180}, {0, -0.2, 2, 0},
      {0.3, 0.9, 3, std::nullopt},  // no knob direction fits
      {0, 0, 0, 0},
      {0.04, 0.04, 0, std::nullopt},  // rounds to no size: nothing to divide by
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy);
    const TLegacyShadow r = ConvertLegacyShadow(c.dx, c.dy);
    EXPECT_EQ(r.Depth, c.depth);
    EXPECT_EQ(r.DeltaA, c.deltaA);
    // Where the shadow falls does not move.
    EXPECT_NEAR(r.DeltaS * r.DeltaX, r.DeltaS > 0 ? c.dx : 0, 1e-9);
    // An offset whose size rounds to 0 is not kept, so 0.04 is expected to come back as 0.
    EXPECT_NEAR(r.DeltaS * r.DeltaY, r.DeltaS > 0 ? c.dy : 0, 1e-9);
  }
}

TEST(InlayRules, MotionBlurLineAndReflectionRange) {
  EXPECT_EQ(MotionBlurAngle(135), -45);
  EXPECT_EQ(MotionBlurAngle(-45), -45);
  EXPECT_EQ(MotionBlurAngle(0), 90);
  // Opposite knob positions describe one line: 90 + 180 = 270 folds back to 90, as for position 0.
  EXPECT_EQ(MotionBlurAngle(-180), 90);
  for (int32_t k = -180; k <= 180; ++k) {
    EXPECT_GE(MotionBlurAngle(k), -90);
    EXPECT_LE(MotionBlurAngle(k), 90);
  }
  const TTrackRange r = ReflectionShiftRange(30.6);
  EXPECT_EQ(r.Min, -30);
  EXPECT_EQ(r.Max, 30);
  EXPECT_EQ(r.Step, 6);
  // An empty range still needs a step of 1.
  EXPECT_EQ(ReflectionShiftRange(0).Step, 1);
}

}  // namespace
}  // namespace vistrel::editors
