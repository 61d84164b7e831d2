// test-label: shapes
// The freehand shape drawn through the document's in-place editing: mouse and key sequences, the
// box following the points, and undo of a drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/figures/dtpFreehandShape.h"

namespace vistrel {
namespace {

// One input: 'D'own, 'M'ove, 'U'p (pixels from the origin), 'R'ight press, 'K'ey.
struct Ev {
  char kind;
  // For 'K' the two numbers are not a position: x carries the key code and y the shift state.
  int32_t x = 0, y = 0;
};

// A document with one freehand shape placed by a click and left in editing, ready for play(). The
// document owns the shape; the raw pointer shape may be dereferenced only while kept() is true.
struct Drawing {
  TdtpDocument doc;
  TdtpFreehandShape* shape = nullptr;
  TPoint origin;

  explicit Drawing(bool autoRestart = true) {
    doc.SetBounds(0, 0, 800, 600);
    auto made = std::make_unique<TdtpFreehandShape>();
    made->SetAutoRestart(autoRestart);
    shape = made.get();
    const TFloatPoint o = doc.DocToScreen(TFloatPoint{20, 20});
    // Cut to whole pixels, so that the offsets in an Ev land on exact mouse positions.
    origin = TPoint{static_cast<int32_t>(o.X), static_cast<int32_t>(o.Y)};
    // InsertShapeByClick comes first, then the press and release that place the shape. That click
    // leaves no point behind: a press, two moves and a release played afterwards give a stroke of
    // exactly three.
    doc.InsertShapeByClick(std::move(made));
    doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, origin.X, origin.Y);
    doc.MouseUp(vcl::TMouseButton::mbLeft, 0, origin.X, origin.Y);
  }
  void play(const std::vector<Ev>& events) {
    for (const Ev& e : events) {
      const int32_t x = origin.X + e.x, y = origin.Y + e.y;
      switch (e.kind) {
        case 'D':
          doc.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, x, y);
          break;
        case 'M':
          doc.MouseMove(vcl::ssLeft, x, y);
          break;
        case 'U':
          doc.MouseUp(vcl::TMouseButton::mbLeft, 0, x, y);
          break;
        case 'R':
          doc.MouseDown(vcl::TMouseButton::mbRight, 0, x, y);
          break;
        case 'K': {
          vcl::TKey key = static_cast<vcl::TKey>(e.x);
          doc.KeyDown(key, static_cast<vcl::TShiftState>(e.y));
          break;
        }
      }
    }
  }
  // Compares addresses without touching the shape, so it can be asked even after the document has
  // dropped it. The count is tested first, so that GetShapes(0) is not asked of an empty document.
  bool kept() const { return doc.GetShapeCount() == 1 && doc.GetShapes(0) == shape; }
  // Points in each stroke, in drawing order. Reads through shape, so call it after kept() has been
  // checked.
  std::vector<size_t> strokes() const {
    std::vector<size_t> n;
    for (const auto& line : shape->GetPts()) n.push_back(line.size());
    return n;
  }
};

TEST(FreehandShape, Defaults) {
  TdtpFreehandShape f;
  EXPECT_TRUE(f.GetAutoRestart());
  EXPECT_TRUE(f.GetStorePoints());
  EXPECT_FALSE(f.GetIsClosed());
  EXPECT_FALSE(f.GetUseFill());
  EXPECT_STREQ(ShapeClassByName("TdtpFreehandShape")->ClassName, "TdtpFreehandShape");
}

TEST(FreehandShape, Sequences) {
  // 0.5 mm is 5.9 pixels of the default 300 dpi screen.
  struct Case {
    const char* what;
    bool autoRestart;
    std::vector<Ev> events;
    bool kept;
    // Expected points per stroke; not looked at when kept is false.
    std::vector<size_t> strokes;
    bool closed = false;
  };
  // A release adds a point only where it ends somewhere new. In "Enter after one stroke" it
  // repeats the last move, so press and two moves make 3; in "no restart" it ends 30 pixels
  // further on and is itself the third. In "small moves" the move of 5 pixels is under the 5.9
  // limit, yet the release, 5.1 pixels from the press, is recorded, which makes 2. A press and
  // release on one spot leaves no stroke.
  const Case cases[] = {
      {"Esc before drawing", true, {{'K', 27}}, false, {}},
      {"Enter after one stroke", true, {{'D', 0, 0}, {'M', 40, 0}, {'M', 40, 40}, {'U', 40, 40}, {'K', 13}}, true, {3}},
      {"small moves record nothing, the release does",
       true,
       {{'D', 0, 0}, {'M', 5, 0}, {'U', 5, 1}, {'K', 9}},
       true,
       {2}},
      {"no restart: the release ends it", false, {{'D', 0, 0}, {'M', 30, 30}, {'U', 60, 30}}, true, {3}},
      {"a click, then a stroke",
       true,
       {{'D', 0, 0}, {'U', 0, 0}, {'D', 10, 50}, {'M', 40, 60}, {'U', 40, 60}, {'K', 113}},
       true,
       {2}},
      {"space closes and ends", true, {{'D', 0, 0}, {'M', 30, 10}, {'M', 30, 40}, {'U', 30, 40}, {'K', 32}}, true,
       {3}, true},
      {"right button with nothing drawn", true, {{'R', 5, 5}}, false, {}},
      {"right button after a stroke", true, {{'D', 0, 0}, {'M', 30, 0}, {'U', 30, 0}, {'R', 5, 5}}, true, {2}},
      {"Ctrl+Break cancels a drawing", true, {{'D', 0, 0}, {'M', 30, 0}, {'U', 30, 0}, {'K', 3}}, false, {}},
      {"Enter after single clicks only", true, {{'D', 0, 0}, {'U', 0, 0}, {'K', 13}}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Drawing d(c.autoRestart);
    // Without this check, a shape that never entered editing would satisfy the nullptr test after
    // play().
    ASSERT_EQ(d.doc.GetEditedShape(), d.shape);
    d.play(c.events);
    EXPECT_EQ(d.doc.GetEditedShape(), nullptr);
    EXPECT_EQ(d.kept(), c.kept);
    if (!c.kept) {
      EXPECT_EQ(d.doc.GetShapeCount(), 0);
      // Leaves before strokes() and the other reads through d.shape, which a cancelled drawing no
      // longer keeps in the document.
      continue;
    }
    EXPECT_EQ(d.strokes(), c.strokes);
    EXPECT_EQ(d.shape->GetIsClosed(), c.closed);
    EXPECT_FALSE(d.shape->GetRecording());
  }
}

TEST(FreehandShape, TheBoxFollowsThePoints) {
  Drawing d;
  // The offsets span x from -30 to 50 and y from 0 to 60, so no single point lies on both the left
  // and the bottom by way of the press: the box has to grow to the right, to the left and
  // downwards.
  d.play({{'D', 0, 0}, {'M', 50, 20}, {'M', -30, 60}, {'U', -30, 60}, {'K', 13}});
  const TFloatPoint a = d.doc.ScreenToDoc(TFloatPoint{float(d.origin.X - 30), float(d.origin.Y)});
  const TFloatPoint b = d.doc.ScreenToDoc(TFloatPoint{float(d.origin.X + 50), float(d.origin.Y + 60)});
  const TdtpPage* page = d.doc.GetCurrentPage();
  // ScreenToDoc gives document coordinates while the shape's box is relative to its page, hence
  // the subtraction. The tolerance of 0.1 mm is a little over one pixel, 25.4 / 300 = 0.085 mm.
  EXPECT_NEAR(d.shape->GetDocLeft(), a.X - page->GetDocLeft(), 0.1);
  EXPECT_NEAR(d.shape->GetDocTop(), a.Y - page->GetDocTop(), 0.1);
  EXPECT_NEAR(d.shape->GetDocRight(), b.X - page->GetDocLeft(), 0.1);
  EXPECT_NEAR(d.shape->GetDocBottom(), b.Y - page->GetDocTop(), 0.1);
  // Points are kept relative to the box, so once the box fits them their bounds start at exactly
  // (0, 0).
  const TFloatRect pb = d.shape->GetPointsBounds();
  EXPECT_EQ(pb.Left, 0);
  EXPECT_EQ(pb.Top, 0);
  // The second move came after the origin moved left: it was measured from the shifted last point.
  EXPECT_EQ(d.strokes(), std::vector<size_t>{3});
}

TEST(FreehandShape, UndoRemovesTheDrawingAndRedoBringsItBackExactly) {
  Drawing d;
  d.play({{'D', 0, 0}, {'M', 50, 20}, {'M', -30, 60}, {'M', 10, 70}, {'U', 10, 70}, {'K', 13}});
  ASSERT_TRUE(d.kept());
  // Points and box are copied now, because after Undo the shape is gone from the document.
  const ArrayOfArrayOfFPoint drawn = d.shape->GetPts();
  const TFloatRect box = d.shape->GetDocRect();
  // One Undo removes the shape and its stroke together: insertion and drawing count as a single
  // step.
  d.doc.Undo();
  EXPECT_EQ(d.doc.GetShapeCount(), 0);
  d.doc.Redo();
  ASSERT_EQ(d.doc.GetShapeCount(), 1);
  // The shape is fetched anew from the document, as Redo need not bring back the object d.shape
  // points to.
  auto* back = dynamic_cast<TdtpFreehandShape*>(d.doc.GetShapes(0));
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->GetDocLeft(), box.Left, 1e-4);
  EXPECT_NEAR(back->GetDocBottom(), box.Bottom, 1e-4);
  ASSERT_EQ(back->GetPts().size(), drawn.size());
  for (size_t i = 0; i < drawn[0].size(); ++i) {
    EXPECT_NEAR(back->GetPts()[0][i].X, drawn[0][i].X, 1e-4);
    EXPECT_NEAR(back->GetPts()[0][i].Y, drawn[0][i].Y, 1e-4);
  }
}

TEST(FreehandShape, UndoOfASecondDrawingRestoresTheFirstStrokes) {
  Drawing d;
  d.play({{'D', 0, 0}, {'M', 50, 20}, {'U', 50, 20}, {'K', 13}});
  const ArrayOfArrayOfFPoint first = d.shape->GetPts();
  const TFloatRect box = d.shape->GetDocRect();
  // Editing is started again on the finished shape, so the next stroke joins the existing one
  // instead of replacing it.
  d.doc.StartEdit(d.shape);
  // This stroke begins 40 pixels left of the first, which moves the box and shifts the stored
  // points. Undo must therefore restore the box and the old point values, besides dropping the
  // stroke.
  d.play({{'D', -40, 80}, {'M', 0, 90}, {'U', 0, 90}, {'K', 13}});
  ASSERT_EQ(d.shape->GetPts().size(), 2u);
  d.doc.Undo();
  ASSERT_TRUE(d.kept());
  ASSERT_EQ(d.shape->GetPts().size(), 1u);
  EXPECT_NEAR(d.shape->GetDocLeft(), box.Left, 1e-4);
  EXPECT_NEAR(d.shape->GetDocRight(), box.Right, 1e-4);
  for (size_t i = 0; i < first[0].size(); ++i) {
    EXPECT_NEAR(d.shape->GetPts()[0][i].X, first[0][i].X, 1e-4);
    EXPECT_NEAR(d.shape->GetPts()[0][i].Y, first[0][i].Y, 1e-4);
  }
}

TEST(FreehandShape, StrokesText) {
  // The empty stroke in the middle has to survive as a separator; if it were dropped, {5, 6} would
  // come back as the second stroke.
  const ArrayOfArrayOfFPoint pts{{{1, 2}, {3.5f, 4}}, {}, {{5, 6}}};
  const ArrayOfArrayOfFPoint back = TextToStrokes(StrokesToText(pts));
  ASSERT_EQ(back.size(), 3u);
  EXPECT_EQ(back[0].size(), 2u);
  EXPECT_EQ(back[0][1].X, 3.5f);
  EXPECT_TRUE(back[1].empty());
  EXPECT_EQ(back[2][0].Y, 6);
  EXPECT_EQ(TextToStrokes("").size(), 1u);
}

}  // namespace
}  // namespace vistrel
