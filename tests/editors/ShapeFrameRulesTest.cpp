// test-label: frames
// The common shape frame's rules: lengths in the display unit, the angle, master alpha, the
// typing hold and the spin steps, without a window.
#include "editors/ShapeFrameRules.h"

#include <gtest/gtest.h>

#include "tests/editors/FrameFixture.h"

namespace vistrel::editors {
namespace {

// Stands in for the frame's window: the fixture's tests pass keys, edit changes, spin clicks and
// alpha values to TShapeFrameRules, then read the shapes, the undo steps and the view that Refresh
// returns. The rules reach the shapes through the binding, which needs its document first, and
// take the display unit from the state. A unit gives its millimetres, the decimals shown and the
// spin step without snapping, so 2.5 in kCm is 25 mm.
const TDisplayUnits kMm{1.0, 2, 1.0}, kCm{10.0, 2, 0.1}, kInch{25.4, 3, 0.025};

// Members are built top to bottom, and rules is made from binding and state, so both must be
// declared before it. The binding starts without a document, so a test can add its shapes before
// bind().
struct TShapeFrameTest : ::testing::Test {
  test::TFrameFixture f;
  TFixedFrameState state{kMm};
  TFrameBinding binding{nullptr};
  TShapeFrameRules rules{binding, state};

  void bind() { binding.SetDocument(&f.doc); }
  // Types a value and presses Enter in an edit.
  void enter(TShapeEdit edit, double value) {
    // The character key starts the typing hold; Enter ends it and writes. The '1' is just some
    // typed character, and the number that counts is value.
    rules.EditKeyDown(edit, '1', value);
    rules.EditKeyDown(edit, kKeyEnter, value);
  }
};

TEST_F(TShapeFrameTest, LengthsGoInTheDisplayUnitRoundedHalfToEven) {
  struct TCase {
    TDisplayUnits units;
    TShapeEdit edit;
    double typed;
    float mm;           // what the shape gets
    const char* shown;  // what the refresh then shows
  };
  // The millimetres are rounded to the unit's own decimals: 1.0005 inch is 25.4127 mm, stored as
  // 25.413, and 25.413 / 25.4 is slightly above 1.0005, hence 1.001 on refresh. 2.125 and 2.375
  // are exact in binary, so they are true ties and go to the even digit.
  const TCase cases[] = {
      {kCm, TShapeEdit::seLeft, 2.5, 25.0f, "2.50"},
      {kInch, TShapeEdit::seWidth, 1.0005, 25.413f, "1.001"},
      {kInch, TShapeEdit::seWidth, 2.0, 50.8f, "2.000"},
      {kMm, TShapeEdit::seTop, 2.125, 2.12f, "2.12"},
      {kMm, TShapeEdit::seHeight, 2.375, 2.38f, "2.38"},
      {kMm, TShapeEdit::seLeft, -999.99, -999.99f, "-999.99"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.typed);
    test::TFrameFixture fixture;
    TdtpShape* shape = fixture.add("A", 10, 10, 20, 10);
    TFixedFrameState units{c.units};
    TFrameBinding b(nullptr);
    TShapeFrameRules r(b, units);
    b.SetDocument(&fixture.doc);
    r.EditKeyDown(c.edit, kKeyEnter, c.typed);
    const float got = c.edit == TShapeEdit::seLeft    ? shape->GetDocLeft()
                      : c.edit == TShapeEdit::seTop   ? shape->GetDocTop()
                      : c.edit == TShapeEdit::seWidth ? shape->GetDocWidth()
                                                      : shape->GetDocHeight();
    EXPECT_FLOAT_EQ(got, c.mm);
    const TShapeFrameView view = r.Refresh("Shape");
    // The edit's enum value is its index in Values. An empty entry must end the test here, before
    // the next line dereferences it.
    ASSERT_TRUE(view.Values[static_cast<size_t>(c.edit)]);
    EXPECT_EQ(DecimalText(*view.Values[static_cast<size_t>(c.edit)], view.LengthDecimals), c.shown);
    EXPECT_EQ(view.LengthDecimals, c.units.Decimals);
    EXPECT_EQ(view.LengthStep, c.units.Step);
  }
}

TEST_F(TShapeFrameTest, ValuesOutOfRangeAndTextThatIsNoNumberWriteNothing) {
  TdtpShape* a = f.add("A", 10, 10, 20, 10);
  TdtpShape* b = f.add("B", 30, 10, 20, 10);
  bind();
  f.clearUndo();
  // The length limit is exclusive: 1000 and -1000 are refused, while -999.99 is taken in the test
  // above. The angle's limit is inclusive, since 360 is accepted further down and 361 is not.
  for (double v : {1000.0, -1000.0, 1500.0}) enter(TShapeEdit::seLeft, v);
  for (double v : {361.0, -361.0}) enter(TShapeEdit::seAngle, v);
  EXPECT_EQ(rules.EditKeyDown(TShapeEdit::seWidth, kKeyEnter, ParseDecimalText("abc")), std::nullopt);
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
  EXPECT_EQ(a->GetDocLeft(), 10);
  EXPECT_EQ(b->GetDocLeft(), 30);
  EXPECT_EQ(a->GetDocAngle(), 0);
  // The next refresh shows the shapes' values again.
  EXPECT_FALSE(rules.Refresh("Shape").Values[0]);  // the two lefts differ
  EXPECT_EQ(rules.Refresh("Shape").Values[2], 20.0);
}

// A frame shown before the user chose a unit shows millimetres.
TEST(FrameUnits, MillimetresUntilAUnitIsChosen) {
  const TDisplayUnits units;
  EXPECT_EQ(units.Factor, kMm.Factor);
  EXPECT_EQ(units.Decimals, kMm.Decimals);
  EXPECT_EQ(units.Step, kMm.Step);
  EXPECT_EQ(TFixedFrameState().FrameUnits().Factor, 1.0);
}

TEST(ParseDecimalText, TakesNumbersOnly) {
  struct TCase { const char* text; std::optional<double> value; };
  // A comma counts as the decimal point and outer spaces are ignored. Exponents, nan and inf are
  // refused, although strtod would take them.
  const TCase cases[] = {{"2.5", 2.5},          {" 2,5 ", 2.5},      {"-3", -3.0},        {"+4", 4.0},
                         {"", std::nullopt},    {"abc", std::nullopt}, {"1e3", std::nullopt},
                         {"2.5.1", std::nullopt}, {"nan", std::nullopt}, {"inf", std::nullopt}, {"-", std::nullopt}};
  for (const TCase& c : cases) EXPECT_EQ(ParseDecimalText(c.text), c.value) << c.text;
}

TEST_F(TShapeFrameTest, TheAngleTurnsAboutTheCentreAndPlusMinus360IsNought) {
  TdtpShape* a = f.add("A", 10, 10, 20, 10);
  bind();
  enter(TShapeEdit::seAngle, 30);
  EXPECT_FLOAT_EQ(a->GetDocAngle(), 30);
  // 360 shows 0 and turns the shape to 0.
  rules.EditKeyDown(TShapeEdit::seAngle, '3', std::nullopt);
  EXPECT_EQ(rules.EditKeyDown(TShapeEdit::seAngle, kKeyEnter, 360.0), 0.0);
  EXPECT_FLOAT_EQ(a->GetDocAngle(), 0);
  // The shape was turned to 30 and back about its centre, so its corner returns to 10 only within
  // floating-point error.
  EXPECT_NEAR(a->GetDocLeft(), 10, 1e-4);
  EXPECT_NEAR(a->GetDocTop(), 10, 1e-4);
  EXPECT_EQ(rules.EditKeyDown(TShapeEdit::seAngle, kKeyEnter, -360.0), 0.0);
}

TEST_F(TShapeFrameTest, TypingHoldsEveryEditUntilEnterUpOrDown) {
  TdtpShape* a = f.add("A", 10, 10, 20, 10);
  bind();
  rules.EditKeyDown(TShapeEdit::seLeft, '5', std::nullopt);
  EXPECT_TRUE(rules.DontChange());
  // Leaving the edit with the mouse, another edit's change and the spin buttons write nothing.
  rules.EditChanged(TShapeEdit::seLeft, 5.0);
  rules.EditChanged(TShapeEdit::seTop, 7.0);
  rules.Spin(TShapeEdit::seWidth, 20.0, true);
  EXPECT_EQ(a->GetDocLeft(), 10);
  EXPECT_EQ(a->GetDocTop(), 10);
  EXPECT_EQ(a->GetDocWidth(), 20);
  // Up in any edit ends the hold and writes that edit's value.
  rules.EditKeyDown(TShapeEdit::seTop, kKeyUp, 7.0);
  EXPECT_FALSE(rules.DontChange());
  EXPECT_EQ(a->GetDocTop(), 7);
  // The 5 typed into the left edit is dropped, not written late: Up writes only the edit it was
  // pressed in.
  EXPECT_EQ(a->GetDocLeft(), 10);
}

TEST_F(TShapeFrameTest, SpinStepsAreTheGridWhenSnappingElseOne) {
  f.add("A", 10, 10, 20, 10);
  bind();
  struct TCase { bool snap; TDisplayUnits units; TShapeEdit edit; double step; };
  // When snapping, a length steps by the grid converted to the unit, 5 mm / 10 = 0.5 cm, and the
  // angle by the grid's bare number, 5 degrees. Otherwise a length uses the unit's Step and the
  // angle uses 1.
  const TCase cases[] = {
      {true, kCm, TShapeEdit::seLeft, 0.5},   {true, kCm, TShapeEdit::seAngle, 5.0},
      {false, kCm, TShapeEdit::seLeft, 0.1},  {false, kMm, TShapeEdit::seWidth, 1.0},
      {false, kCm, TShapeEdit::seAngle, 1.0}, {true, kMm, TShapeEdit::seTop, 5.0},
  };
  f.doc.SetDefaultGridSize(5);
  for (const TCase& c : cases) {
    f.doc.SetSnapToGrid(c.snap);
    state.SetUnits(c.units);
    EXPECT_DOUBLE_EQ(rules.SpinStep(c.edit), c.step);
  }
  f.doc.SetSnapToGrid(true);
  state.SetUnits(kCm);
  EXPECT_DOUBLE_EQ(*rules.Spin(TShapeEdit::seLeft, 1.0, true), 1.5);
  EXPECT_FLOAT_EQ(f.doc.GetShapes(0)->GetDocLeft(), 15.0f);
  // Edit and shape hold different numbers for the same angle: Spin returns 0 - 5 = -5, while the
  // shape stores 355.
  EXPECT_DOUBLE_EQ(*rules.Spin(TShapeEdit::seAngle, 0.0, false), -5.0);
  EXPECT_FLOAT_EQ(f.doc.GetShapes(0)->GetDocAngle(), 355.0f);
}

TEST_F(TShapeFrameTest, AStarStaysSquare) {
  TdtpShape* star = f.add<TdtpStarShape>("S", 10, 10, 20, 30);
  bind();
  enter(TShapeEdit::seWidth, 25);
  EXPECT_FLOAT_EQ(star->GetDocWidth(), 25);
  EXPECT_FLOAT_EQ(star->GetDocHeight(), 25);
  enter(TShapeEdit::seHeight, 12);
  EXPECT_FLOAT_EQ(star->GetDocWidth(), 12);
  EXPECT_FLOAT_EQ(star->GetDocHeight(), 12);
}

TEST_F(TShapeFrameTest, DifferingShapesEmptyTheirEditsAndAlphaReadsVarious) {
  TdtpShape* a = f.add("A", 10, 5, 20, 10);
  TdtpShape* b = f.add("B", 30, 5, 20, 12);
  a->SetMasterAlpha(255);
  b->SetMasterAlpha(128);
  f.doc.SetFocusedShape(a);
  bind();
  const TShapeFrameView view = rules.Refresh("Shape");
  EXPECT_EQ(view.Title, "Shape (2 items)");
  EXPECT_FALSE(view.Values[0]);
  EXPECT_EQ(view.Values[1], 5.0);
  EXPECT_EQ(view.Values[2], 20.0);
  EXPECT_FALSE(view.Values[3]);
  EXPECT_EQ(view.Values[4], 0.0);
  EXPECT_EQ(view.Alpha, 255);
  EXPECT_EQ(view.AlphaText, "Various");
  EXPECT_TRUE(view.PositionVisible);
}

TEST_F(TShapeFrameTest, ThePageBackgroundShowsMasterAlphaOnly) {
  f.add("tlo", 0, 0, 90, 50);
  bind();
  const TShapeFrameView view = rules.Refresh("Shape");
  EXPECT_TRUE(view.Bound);
  EXPECT_FALSE(view.PositionVisible);
  EXPECT_EQ(view.Title, "Shape (1 items)");
  EXPECT_EQ(view.AlphaText, "255");
  // Nothing bound: nothing to show.
  binding.SetDocument(nullptr);
  EXPECT_FALSE(rules.Refresh("Shape").Bound);
}

TEST_F(TShapeFrameTest, MasterAlphaDragsAreOneStepEach) {
  f.add("A");
  f.add("B");
  bind();
  f.clearUndo();
  for (int32_t drag = 0; drag < 2; ++drag) {
    binding.BeginDrag();
    // v runs from 200 down to 155 in ten changes, so the first drag ends at 155 and the second,
    // 100 lower, at 55. BeginDrag and EndDrag fold each ten into one undo step, so the undos below
    // give 155 and then the initial 255.
    for (int32_t v = 200; v > 150; v -= 5) rules.AlphaChanged(v - drag * 100);
    binding.EndDrag();
  }
  EXPECT_EQ(f.steps(), 2);
  EXPECT_EQ(f.doc.GetShapes(1)->GetMasterAlpha(), 55u);
  f.doc.Undo();
  EXPECT_EQ(f.doc.GetShapes(1)->GetMasterAlpha(), 155u);
  f.doc.Undo();
  EXPECT_EQ(f.doc.GetShapes(0)->GetMasterAlpha(), 255u);
}

}  // namespace
}  // namespace vistrel::editors
