// test-label: effectframes
// The knob's rules: the position limited after the comparison, the pointer mapped onto the
// 7-radian arc, the mark of a knob without a range.
#include "editors/geometry/KnobRules.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel::editors {
namespace {

TKnobRules knob(int32_t min, int32_t max) {
  TKnobRules k;
  k.SetMin(min);
  k.SetMax(max);
  return k;
}

TEST(KnobRules, PositionIsComparedBeforeItIsLimited) {
  TKnobRules k = knob(-200, 200);
  std::vector<int32_t> reported;
  k.OnChange = [&](int32_t v) { reported.push_back(v); };
  EXPECT_TRUE(k.SetPosition(250));
  EXPECT_FALSE(k.SetPosition(200));
  EXPECT_TRUE(k.SetPosition(250));
  k.SetPosition(-300);
  EXPECT_EQ(reported, (std::vector<int32_t>{200, 200, -200}));
  EXPECT_EQ(k.GetPosition(), -200);
}

TEST(KnobRules, PointerOnAnEightyEightPixelKnob) {
  struct TCase {
    int32_t min, max, x, y, position;
  } cases[] = {
      {-200, 200, 44, 10, 0},   {0, 360, 44, 10, 180},   // above the centre
      {-200, 200, 80, 44, 90},  {0, 360, 80, 44, 261},   // right of it
      {-200, 200, 44, 44, -180},                          // the centre counts as the lower half
      {-200, 200, 8, 44, -90},  {-200, 200, 60, 80, 156}, // left; below right
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.x << "," << c.y);
    TKnobRules k = knob(c.min, c.max);
    EXPECT_EQ(k.PositionAt(88, 88, c.x, c.y), c.position);
    EXPECT_TRUE(k.Press(88, 88, c.x, c.y));
    EXPECT_EQ(k.GetPosition(), c.position);
  }
}

TEST(KnobRules, DragFollowsOnlyBetweenPressAndReleaseAndOnlyWhenAllowed) {
  TKnobRules k = knob(-200, 200);
  EXPECT_FALSE(k.Move(88, 88, 80, 44));
  EXPECT_EQ(k.GetPosition(), 0);
  k.Press(88, 88, 44, 10);
  k.Move(88, 88, 80, 44);
  EXPECT_EQ(k.GetPosition(), 90);
  k.Release();
  k.Move(88, 88, 8, 44);
  EXPECT_EQ(k.GetPosition(), 90);
  k.SetAllowUserDrag(false);
  EXPECT_FALSE(k.Press(88, 88, 8, 44));
  EXPECT_FALSE(k.FollowMouse());
  EXPECT_EQ(k.GetPosition(), 90);
}

TEST(KnobRules, MarkRunsFromTheCentreTowardsThePosition) {
  TKnobRules k = knob(-200, 200);
  EXPECT_EQ(k.Centre(88, 88), (TKnobPoint{42, 42}));
  EXPECT_EQ(k.MarkEnd(88, 88), (TKnobPoint{42, 9}));  // straight up, a ninth short of the rim
  k.SetPosition(90);
  EXPECT_NEAR(k.Angle(), 90.0 / 400 * 7, 1e-12);
  // Without a range the mark points straight up instead of dividing by zero.
  TKnobRules flat = knob(5, 5);
  flat.SetPosition(5);
  EXPECT_EQ(flat.Angle(), 0);
  EXPECT_EQ(flat.MarkEnd(88, 88), (TKnobPoint{42, 9}));
  // A Min written above the position leaves no mark.
  k.SetMin(100);
  EXPECT_FALSE(k.HasMark());
}

}  // namespace
}  // namespace vistrel::editors
