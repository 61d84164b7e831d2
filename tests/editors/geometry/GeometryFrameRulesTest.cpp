// test-label: effectframes
// The geometry frames' rules without a window: the last polygon style for new shapes, the ranges
// of the edits, lines that differ, the star's aspect lock, titles, and undo of arrow changes.
#include "editors/geometry/GeometryFrameRules.h"

#include <gtest/gtest.h>

#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/editors/FrameFixture.h"

namespace vistrel::editors {
namespace {

// Drives the frame rules for polygons, corners, stars, lines and titles: a fixture document holds
// the shapes, a TFrameBinding is given that document, and a rules object reads or writes the
// shapes through the binding. The checks then look at the shapes, the returned values or the undo
// steps. The last polygon style outlives a document, since an edit made through one fixture shows
// up in a shape created outside it. Tests that edit fill or outline therefore have to reset it,
// here before and after the body, so that their order does not matter.
struct TStyleReset {
  TStyleReset() { ResetNewPolygonStyle(); }
  ~TStyleReset() { ResetNewPolygonStyle(); }
};

TEST(GeometryFrameRules, NewShapesTakeTheLastPolygonStyle) {
  TStyleReset reset;
  TdtpRectangleShape fresh;
  fresh.SetFillColor(0x123456);
  fresh.SetOutlineWidth(3);
  // The reset style overwrites what the shape already has: fill 0x123456 and width 3 give way to
  // 0xFF0000 and 0.5.
  ApplyNewPolygonStyle(&fresh);
  EXPECT_EQ(fresh.GetFillColor(), 0xFF0000);
  EXPECT_EQ(fresh.GetFillAlpha(), 255u);
  EXPECT_TRUE(fresh.GetUseFill());
  EXPECT_TRUE(fresh.GetUseOutline());
  EXPECT_EQ(fresh.GetOutlineColor(), 0);
  EXPECT_FLOAT_EQ(fresh.GetOutlineWidth(), 0.5f);
  // With no shape to style, the call must simply return.
  ApplyNewPolygonStyle(nullptr);

  test::TFrameFixture f;
  f.add<TdtpEllipseShape>("E");
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  TPolygonFrameRules rules(binding);
  // These edits go to an ellipse, yet the rectangle made below takes them, so the stored style is
  // not tied to the class that was edited.
  rules.FillColorChanged(0x0000FF);
  rules.UseOutlineClicked(false);
  rules.FillAlphaChanged(128);
  // The return value is the width after limiting, and that 10, not the typed 12, is also what the
  // next shape gets.
  EXPECT_DOUBLE_EQ(rules.OutlineWidthChanged(12), 10);
  TdtpRectangleShape next;
  ApplyNewPolygonStyle(&next);
  EXPECT_EQ(next.GetFillColor(), 0x0000FF);
  EXPECT_FALSE(next.GetUseOutline());
  EXPECT_EQ(next.GetFillAlpha(), 128u);
  EXPECT_FLOAT_EQ(next.GetOutlineWidth(), 10);
}

TEST(GeometryFrameRules, EditsAreLimitedToTheirRanges) {
  TStyleReset reset;
  test::TFrameFixture f;
  auto* round = f.add<TdtpRoundRectShape>("R", 0, 0, 30, 20);
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  TPolygonFrameRules polygon(binding);
  polygon.OutlineWidthChanged(12);
  EXPECT_FLOAT_EQ(round->GetOutlineWidth(), 10);
  polygon.OutlineWidthChanged(-1);
  EXPECT_FLOAT_EQ(round->GetOutlineWidth(), 0);

  TCornerFrameRules corners(binding, TCornerFrameRules::rrCorners);
  // The corner limits come from the shape's own size, 30 by 20, so a typed 45 is written as 30 and
  // a typed 25 as 20.
  const TCornerFrameView view = corners.Refresh();
  EXPECT_DOUBLE_EQ(view.FirstMax, 30);
  EXPECT_DOUBLE_EQ(view.SecondMax, 20);
  EXPECT_EQ(corners.FirstChanged(45), 30);
  EXPECT_EQ(corners.SecondChanged(25), 20);
  EXPECT_FLOAT_EQ(round->GetCornerWidth(), 30);
  EXPECT_FLOAT_EQ(round->GetCornerHeight(), 20);

  test::TFrameFixture g;
  auto* star = g.add<TdtpStarShape>("S");
  TFrameBinding starBinding(nullptr);
  // These rules are built before their binding has a document and must still reach the star once
  // SetDocument has run.
  TCornerFrameRules arms(starBinding, TCornerFrameRules::rrStar);
  starBinding.SetDocument(&g.doc);
  arms.Refresh();
  // With sides true the value goes to FirstChanged, limited to 4..20; with false to SecondChanged,
  // limited to 1..99. So 3 is written as 4 and 100 as 99, while 12 and 40 pass unchanged.
  struct TCase {
    bool sides;
    double typed, written;
  } cases[] = {{true, 12, 12}, {true, 3, 4}, {true, 25, 20}, {false, 100, 99}, {false, 0, 1}, {false, 40, 40}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(c.sides ? arms.FirstChanged(c.typed) : arms.SecondChanged(c.typed), c.written);
    EXPECT_FLOAT_EQ(c.sides ? star->GetStarRamiona() : star->GetStarInner(), static_cast<float>(c.written));
  }
}

TEST(GeometryFrameRules, ASelectedStarLocksItsAspectAfterTheRefresh) {
  test::TFrameFixture f;
  auto* star = f.add<TdtpStarShape>("S");
  ASSERT_FALSE(star->GetPreserveAspect());
  // Starts as true so that the check below also fails if the callback never runs.
  bool lockedDuringRefresh = true;
  // The binding wants its callback before the rules can be built on it, so the callback reaches
  // them through this pointer. It must be set before SetDocument, which runs the callback.
  TCornerFrameRules* rules = nullptr;
  TFrameBinding binding([&] {
    rules->Refresh();
    lockedDuringRefresh = star->GetPreserveAspect();
  });
  TCornerFrameRules starRules(binding, TCornerFrameRules::rrStar);
  rules = &starRules;
  binding.SetDocument(&f.doc);
  // Straight after Refresh the star was still unlocked; the lock arrives later, but before
  // SetDocument returns.
  EXPECT_FALSE(lockedDuringRefresh);
  EXPECT_TRUE(star->GetPreserveAspect());
}

TEST(GeometryFrameRules, LinesThatDifferClearOnlyWhatDiffers) {
  struct TCase {
    float width2;
    int32_t start2, end2;
    bool widthShown, startShown, endShown;
  } cases[] = {
      {1.5f, 1, 2, true, true, true},
      {2.0f, 1, 2, false, true, true},
      {1.5f, 1, 5, true, true, false},  // different end arrows clear only "Arrow 2"
      {1.5f, 0, 2, true, false, true},
  };
  for (const TCase& c : cases) {
    test::TFrameFixture f;
    auto* a = f.add<TdtpLineShape>("A");
    auto* b = f.add<TdtpLineShape>("B");
    a->SetLineWidth(1.5f);
    a->GetArrows(0)->SetStyle(asArrow);
    a->GetArrows(1)->SetStyle(asOpenArrow);
    b->SetLineWidth(c.width2);
    b->GetArrows(0)->SetStyle(static_cast<TdtpArrowStyle>(c.start2));
    b->GetArrows(1)->SetStyle(static_cast<TdtpArrowStyle>(c.end2));
    TFrameBinding binding(nullptr);
    binding.SetDocument(&f.doc);
    const TLineFrameView view = TLineFrameRules(binding).Refresh();
    // An empty optional means the two lines disagree on that value: 1.5 against 2.0 empties the
    // width and leaves both arrow styles filled.
    EXPECT_EQ(view.LineWidth.has_value(), c.widthShown);
    EXPECT_EQ(view.Style[0].has_value(), c.startShown);
    EXPECT_EQ(view.Style[1].has_value(), c.endShown);
  }
}

TEST(GeometryFrameRules, ArrowChangesAreUndoneAndRedone) {
  test::TFrameFixture f;
  auto* line = f.add<TdtpLineShape>("L");
  f.add<TdtpRectangleShape>("R");  // skipped by the line's writes
  // Whatever adding the shapes recorded must not count among the three steps expected below.
  f.clearUndo();
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  TLineFrameRules rules(binding);
  rules.ArrowStyleChanged(1, static_cast<int32_t>(asDiamondArrow));
  EXPECT_DOUBLE_EQ(rules.ArrowWidthChanged(0, 14), 10);
  rules.ArrowLengthChanged(1, 2.5);
  EXPECT_EQ(f.steps(), 3);
  // Undo walks back through the edits, last one first: length to 7, width to 5, then style to
  // asNoArrow.
  f.doc.Undo();
  EXPECT_FLOAT_EQ(line->GetArrows(1)->GetLength(), 7);
  f.doc.Undo();
  EXPECT_FLOAT_EQ(line->GetArrows(0)->GetWidth(), 5);
  f.doc.Undo();
  EXPECT_EQ(line->GetArrows(1)->GetStyle(), asNoArrow);
  f.doc.Redo();
  EXPECT_EQ(line->GetArrows(1)->GetStyle(), asDiamondArrow);
}

TEST(GeometryFrameRules, TitlesByTheFocusedShapesClass) {
  struct TCase {
    const char* first;
    int32_t count;
    const char* title;
  } cases[] = {
      {"rectangle", 1, "Add Rectangle"}, {"rectangle", 2, "Add Rectangle (2)"}, {"star", 1, "Add Star"},
      {"line", 1, "Add Line Shape"},     {"polygon", 1, " "},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.title);
    test::TFrameFixture f;
    // Held as a std::string because == on two const char pointers would compare addresses, not
    // text.
    const std::string kind = c.first;
    TdtpShape* first = kind == "rectangle" ? static_cast<TdtpShape*>(f.add<TdtpRectangleShape>("A"))
                       : kind == "star"    ? static_cast<TdtpShape*>(f.add<TdtpStarShape>("A"))
                       : kind == "line"    ? static_cast<TdtpShape*>(f.add<TdtpLineShape>("A"))
                                           : static_cast<TdtpShape*>(f.add<TdtpPolygonShape>("A"));
    if (c.count > 1) f.add<TdtpEllipseShape>("B");
    // The focused shape gives the name while the number counts the other shape too: a rectangle
    // with an ellipse is "Add Rectangle (2)".
    f.doc.SetFocusedShape(first);
    TFrameBinding binding(nullptr);
    binding.SetDocument(&f.doc);
    EXPECT_EQ(GeometryFrameTitle(binding), c.title);
  }
}

TEST(GeometryFrameRules, ThreeFillAlphaDragsAreThreeSteps) {
  test::TFrameFixture f;
  auto* a = f.add<TdtpRectangleShape>("A");
  auto* b = f.add<TdtpEllipseShape>("B");
  f.clearUndo();
  TFrameBinding binding(nullptr);
  binding.SetDocument(&f.doc);
  TPolygonFrameRules rules(binding);
  for (int32_t drag = 0; drag < 3; ++drag) {
    // Five ticks on two shapes between BeginDrag and EndDrag make one step. The drags end at 195,
    // 145 and 95, so one undo returns both shapes to 145.
    binding.BeginDrag();
    for (int32_t tick = 1; tick <= 5; ++tick) rules.FillAlphaChanged(200 - drag * 50 - tick);
    binding.EndDrag();
  }
  EXPECT_EQ(f.steps(), 3);
  EXPECT_EQ(a->GetFillAlpha(), 95u);
  f.doc.Undo();
  EXPECT_EQ(a->GetFillAlpha(), 145u);
  EXPECT_EQ(b->GetFillAlpha(), 145u);
  // The drags also left their alpha in the style for new shapes, and no TStyleReset guards this
  // test.
  ResetNewPolygonStyle();
}

}  // namespace
}  // namespace vistrel::editors
