// test-label: shapes
// Polygon shapes: the figures' points, the point-list routines, curbs, resizing, undo replay,
// filing and the rendered area of the curved figures.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "platform/xml/NativeXml.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel {
namespace {

std::string xmlOf(TdtpShape& s) {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Shape");
  s.SaveToXml(doc->GetRoot());
  return doc->SaveToString();
}

// The nodes reached through GetRoot belong to the returned document, so the caller keeps it alive
// while using them.
std::unique_ptr<xml::TNativeXml> parse(const std::string& text) {
  auto doc = std::make_unique<xml::TNativeXml>();
  doc->LoadFromString(text);
  return doc;
}

// Coverage of a straight render of the shape's box at dpm, in mm².
double renderedArea(TdtpShape& s, float dpm) {
  // Draws onto a transparent bitmap and adds up alpha / 255, so a pixel half covered at an edge
  // counts as half a pixel.
  gr32::TBitmap32 b;
  b.SetSize(static_cast<int32_t>(std::lround(s.GetDocWidth() * dpm)),
            static_cast<int32_t>(std::lround(s.GetDocHeight() * dpm)));
  b.Clear(0);
  b.SetCombineMode(gr32::cmMerge);
  b.SetDrawMode(gr32::dmBlend);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  s.PaintTo(b, TFloatRect{0, 0, s.GetDocWidth(), s.GetDocHeight()}, device, true);
  double sum = 0;
  for (int64_t i = 0, n = int64_t(b.GetWidth()) * b.GetHeight(); i < n; ++i) sum += (b.GetBits()[i] >> 24) / 255.0;
  // The bitmap has whole pixels, so its real scale differs slightly from dpm and is worked out for
  // each axis. A box 23 mm high at 11.81 gives 271.63, rounded to 272 pixels, which is 11.826 per
  // mm.
  const double sx = b.GetWidth() / s.GetDocWidth(), sy = b.GetHeight() / s.GetDocHeight();
  return sum / (sx * sy);
}

TEST(PolygonShape, NewShapeDefaults) {
  TdtpPolygonShape p;
  EXPECT_EQ(p.GetDocWidth(), 40);
  EXPECT_EQ(p.GetDocHeight(), 30);
  // A new shape has one line without points, so it counts as empty although its line count is 1.
  EXPECT_EQ(p.GetLineCount(), 1);
  EXPECT_TRUE(p.IsEmpty());
  EXPECT_EQ(p.GetFillAlpha(), 255u);
  EXPECT_EQ(p.GetFillColor(), TColor(0xFF0000));
  EXPECT_EQ(p.GetOutlineColor(), TColor(0));
  EXPECT_FLOAT_EQ(p.GetOutlineWidth(), 0.5f);
  EXPECT_FLOAT_EQ(p.GetCurbLeft(), 0.25f);
  // The curb is not simply half the outline: 0.5 mm gives 0.25, but a thin outline of 0.1 mm keeps
  // its full 0.1.
  p.SetOutlineWidth(0.1f);
  EXPECT_FLOAT_EQ(p.GetCurbLeft(), 0.1f);
  EXPECT_EQ(TdtpEllipseShape().GetInsertCursor(), crDtpCrossEllipse);
  EXPECT_EQ(TdtpStarShape().GetInsertCursor(), crDtpCrossRectangle);
  EXPECT_EQ(TdtpRoundRectShape().GetInsertCursor(), crDtpCrossRectangle);
  for (const char* name : {"TdtpPolygonShape", "TdtpEllipseShape", "TdtpRectangleShape", "TdtpTriangleShape",
                           "TdtpRoundRectShape", "TdtpStarShape"})
    EXPECT_STREQ(ShapeClassByName(name)->ClassName, name);
}

TEST(PolygonShape, FigurePoints) {
  TdtpRectangleShape r;
  // The figure's points are made here; before this call there is nothing to compare.
  r.CreatePoints();
  ASSERT_EQ(r.GetPts().size(), 1u);
  // From the top left corner down, right and up again. The order is checked along with the
  // positions.
  const ArrayOfFPoint want{{0, 0}, {0, 30}, {40, 30}, {40, 0}};
  ASSERT_EQ(r.GetPts()[0].size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(r.GetPts()[0][i].X, want[i].X);
    EXPECT_EQ(r.GetPts()[0][i].Y, want[i].Y);
  }
  TdtpTriangleShape t;
  t.CreatePoints();
  ASSERT_EQ(t.GetPts()[0].size(), 3u);
  // The last point is the apex, in the middle of the top edge: 40 / 2 = 20.
  EXPECT_EQ(t.GetPts()[0][2].X, 20);
  EXPECT_EQ(t.GetPts()[0][2].Y, 0);

  TdtpEllipseShape e;
  e.CreatePoints();
  const auto& ep = e.GetPts()[0];
  // Four quarters of equal length, each without the point where the next begins, so size / 4 is
  // the index where the second quarter starts.
  ASSERT_EQ(ep.size() % 4, 0u);
  EXPECT_FLOAT_EQ(ep[0].X, 40);  // starts at the right end of the horizontal axis
  EXPECT_FLOAT_EQ(ep[0].Y, 15);
  EXPECT_FLOAT_EQ(ep[ep.size() / 4].X, 20);  // then the bottom
  EXPECT_FLOAT_EQ(ep[ep.size() / 4].Y, 30);
}

TEST(PolygonShape, QuarterCircleCounts) {
  struct Case {
    float size;
    int32_t n;
  };
  // The number of segments grows with the size but stays between bounds in these cases: size 0
  // still gives one segment, and 50 and 100 both give 16.
  for (const Case c : {Case{0.3f, 1}, Case{2, 3}, Case{100, 16}, Case{0, 1}, Case{1, 2}, Case{4, 3}, Case{50, 16}}) {
    ArrayOfFPoint q;
    // Starts at a value the routine cannot return, so a count left unset would show.
    int32_t n = -1;
    QuarterCirclePoints(q, n, c.size);
    EXPECT_EQ(n, c.n) << c.size;
    ASSERT_EQ(q.size(), static_cast<size_t>(n) + 1);
    // The ends are compared exactly, not within a tolerance, because neighbouring quarters of a
    // figure have to meet in the same point.
    EXPECT_EQ(q.front().X, 1);
    EXPECT_EQ(q.front().Y, 0);
    EXPECT_EQ(q.back().X, 0);
    EXPECT_EQ(q.back().Y, 1);
    for (const TFloatPoint& p : q) EXPECT_NEAR(std::hypot(p.X, p.Y), 1, 1e-6);
  }
}

TEST(PolygonShape, RoundRectClipsItsRadiiAndKeepsTheHandleInOneUnit) {
  for (bool percent : {false, true}) {
    SCOPED_TRACE(percent);
    TdtpRoundRectShape r;
    r.SetCornerPropertiesArePercentage(percent);
    r.SetCornerWidth(50);
    r.SetCornerHeight(50);
    // A radius goes no further than half the side. 50 mm is cut to 20 and 15 in a box of 40 x 30,
    // and 50 % comes to the same, so both passes of the loop share these values.
    EXPECT_FLOAT_EQ(r.GetRadiusX(), 20);
    EXPECT_FLOAT_EQ(r.GetRadiusY(), 15);
    r.CreatePoints();
    const auto& pts = r.GetPts()[0];
    ASSERT_EQ(pts.size() % 4, 0u);
    EXPECT_FLOAT_EQ(pts[0].X, 0);
    EXPECT_FLOAT_EQ(pts[0].Y, 15);
    // Unlike in the ellipse, each quarter here has its own end point, so the first one finishes at
    // size / 4 - 1.
    EXPECT_FLOAT_EQ(pts[pts.size() / 4 - 1].X, 20);
    EXPECT_FLOAT_EQ(pts[pts.size() / 4 - 1].Y, 0);
    // The handle lies in mm of the box: 50 % of 40 x 30 is (20, 15), 50 mm is (50, 50).
    EXPECT_FLOAT_EQ(r.GetAnchorPosition().X, percent ? 20 : 50);
    EXPECT_FLOAT_EQ(r.GetAnchorPosition().Y, percent ? 15 : 50);
  }
}

TEST(PolygonShape, DraggingTheAnchorHandles) {
  // Plays a drag of the anchor handle to a position in mm of the box. The handles are made anew
  // first, since the index and the Drag value refer to the current set; AcceptDragBorder then
  // reads the handle chosen by SetDragHandle.
  auto drag = [](TdtpAnchoredFigure& s, float x, float y) {
    s.CreateHandles();
    s.SetDragHandle(s.GetAnchorHandleIndex());
    s.GetHandlePainter()->GetHandles(s.GetAnchorHandleIndex())->Drag = TFloatPoint{x, y};
    s.AcceptDragBorder();
  };
  TdtpRoundRectShape r;  // 40 x 30
  r.SetCornerPropertiesArePercentage(true);
  r.CreatePoints();
  // 10 of 40 mm is 25 % and 6 of 30 mm is 20 %.
  drag(r, 10, 6);  // percentages of the box come back, not millimetres
  EXPECT_FLOAT_EQ(r.GetCornerWidth(), 25);
  EXPECT_FLOAT_EQ(r.GetCornerHeight(), 20);
  r.CreatePoints();
  EXPECT_FLOAT_EQ(r.GetAnchorPosition().X, 10);
  EXPECT_FLOAT_EQ(r.GetAnchorPosition().Y, 6);
  // 41 lies beyond the 40 mm width, so the corner keeps the width from the drag before.
  drag(r, 41, 6);  // outside the box: nothing
  EXPECT_FLOAT_EQ(r.GetCornerWidth(), 25);
  r.SetCornerPropertiesArePercentage(false);
  drag(r, 10, 6);
  EXPECT_FLOAT_EQ(r.GetCornerWidth(), 10);

  TdtpStarShape s;
  s.SetStarInner(30);
  // The star's handle moves down from the centre at y 15 and is measured against half the height:
  // 7.5 / 15 is 50 %.
  drag(s, 20, 15 + 7.5f);
  EXPECT_FLOAT_EQ(s.GetStarInner(), 50);
  // 0.1 / 15 is about 0.67 %, below the smallest accepted value, so the inner size stays at 50.
  drag(s, 20, 15.1f);  // v <= 1: nothing
  EXPECT_FLOAT_EQ(s.GetStarInner(), 50);
  s.CreateHandles();
  EXPECT_EQ(s.GetHandlePainter()->GetHandles(s.GetAnchorHandleIndex())->HitTest, htBottom);
}

TEST(PolygonShape, StarArmsAndHandle) {
  struct Case {
    float arms;
    size_t points;
  };
  // Two points per arm, after rounding the number of arms to a whole one. Halves go to the even
  // neighbour: 4.5 becomes 4 arms and 8 points, 5.5 becomes 6 arms and 12 points.
  for (const Case c : {Case{5, 10}, Case{4.5f, 8}, Case{5.5f, 12}, Case{3, 6}}) {
    TdtpStarShape s;
    s.SetStarRamiona(c.arms);
    s.CreatePoints();
    EXPECT_EQ(s.GetPts()[0].size(), c.points) << c.arms;
  }
  TdtpStarShape s;
  s.CreatePoints();
  EXPECT_FLOAT_EQ(s.GetAnchorPosition().X, 20);
  EXPECT_FLOAT_EQ(s.GetAnchorPosition().Y, 25);
  const TFloatPoint outer = s.GetPts()[0][1];
  // Point 1 is an outer one. Its distance from the centre (20, 15) is half the width, not half the
  // height, so the star can reach past the 30 mm of its box.
  EXPECT_NEAR(std::hypot(outer.X - 20, outer.Y - 15), 20, 1e-4);
  // Degenerate stars keep their old points: no outer divisor, no arm (0.4 rounds to 0).
  const ArrayOfFPoint before = s.GetPts()[0];
  // The unary plus turns each lambda into a plain function pointer; the lambdas have different
  // types and could not share one list otherwise. 0.5 belongs here because it rounds to the even
  // 0.
  for (auto set : {+[](TdtpStarShape& x) { x.SetStarOuter(0); }, +[](TdtpStarShape& x) { x.SetStarRamiona(0.4f); },
                   +[](TdtpStarShape& x) { x.SetStarRamiona(0.5f); }}) {
    TdtpStarShape t;
    // Gives the star good points first; the second CreatePoints, after the setter, has to leave
    // them in place.
    t.CreatePoints();
    set(t);
    t.CreatePoints();
    ASSERT_EQ(t.GetPts()[0].size(), before.size());
    for (const TFloatPoint& p : t.GetPts()[0]) EXPECT_TRUE(std::isfinite(p.X) && std::isfinite(p.Y));
  }
}

TEST(PolygonShape, CurbsWithAndWithoutOutline) {
  TdtpStarShape s;  // reaches outside its 40 x 30 box vertically: outer radius 20 about y 15
  s.SetOutlineWidth(0.2f);
  float l = 0, t = 0, r = 0, b = 0;
  // Asked before CreatePoints, so the result must not depend on the caller having built the
  // points.
  s.ValidateCurbSizes(l, t, r, b);
  s.CreatePoints();
  TFloatRect bounds = s.GetPointsBounds();
  // Top is negative where the star rises above its box, so -Top is the overhang. An overhang of 5
  // mm would need a curb of 5.5.
  EXPECT_NEAR(t, -bounds.Top + 0.5f, 1e-5);  // grown by max(0.2, 0.5)
  EXPECT_NEAR(b, bounds.Bottom - 30 + 0.5f, 1e-5);
  s.SetUseOutline(false);
  // Set back to zero, so that the larger values of the first call cannot pass for the new result.
  l = t = r = b = 0;
  s.ValidateCurbSizes(l, t, r, b);
  // The bounds taken earlier still hold: the outline widens the curb, not the points.
  EXPECT_NEAR(t, -bounds.Top, 1e-5);
  EXPECT_NEAR(b, bounds.Bottom - 30, 1e-5);
  TdtpRectangleShape rect;
  rect.SetUseOutline(false);
  l = t = r = b = 0;
  rect.ValidateCurbSizes(l, t, r, b);
  // A rectangle stays within its box, so without an outline it needs no curb on any side.
  EXPECT_EQ(l + t + r + b, 0);
}

TEST(PolygonShape, StoredPointsScaleWithTheBox) {
  TdtpPolygonShape p;
  // Stored points belong to the shape and are scaled when the box changes, where a figure would
  // work its points out again from its size.
  p.SetStorePoints(true);
  p.Add(10, 10);
  p.Add(40, 30);
  p.NewLine();
  p.Add(20, 0);
  // From 40 x 30 to 80 x 15: x doubles and y halves, so (40, 30) becomes (80, 15) and (20, 0)
  // becomes (40, 0). All lines are scaled, not just the first.
  p.SetDocBounds(0, 0, 80, 15);
  EXPECT_FLOAT_EQ(p.GetPts()[0][1].X, 80);
  EXPECT_FLOAT_EQ(p.GetPts()[0][1].Y, 15);
  EXPECT_FLOAT_EQ(p.GetPts()[1][0].X, 40);
  p.SetDocBounds(0, 0, 0, 15);  // to a zero size: left unscaled
  // Growing from width 0 has no usable factor either, so this step leaves the points alone too and
  // x is still 80.
  p.SetDocBounds(0, 0, 80, 15);
  EXPECT_FLOAT_EQ(p.GetPts()[0][1].X, 80);
  p.FitPointsToRect(TFloatRect{1, 2, 3, 4});
  EXPECT_EQ(p.GetPointsBounds().Left, 1);
  EXPECT_EQ(p.GetPointsBounds().Bottom, 4);
}

TEST(PolygonShape, UndoReplaysThroughTheSetters) {
  TdtpDocument doc;
  auto made = std::make_unique<TdtpStarShape>();
  TdtpStarShape* s = made.get();
  doc.ShapeAdd(std::move(made));
  // Drops the record of adding the shape, so the Undo calls below reach only the steps made here.
  doc.UndoClear();
  auto step = [&](auto f) {
    doc.BeginUndo();
    f();
    doc.EndUndo();
  };
  // Five recorded changes of different kinds, undone below in reverse order, each back to the
  // value of a new shape.
  step([&] { s->SetFillColor(0x123456); });
  step([&] { s->SetUseFill(false); });
  step([&] { s->SetOutlineWidth(2); });
  step([&] { s->SetStarRamiona(7); });
  step([&] { s->SetFillAlpha(10); });
  step([&] { s->SetUseStipple(true); });  // records nothing
  // This takes back the alpha, not the stipple: a step in which nothing was recorded does not use
  // up an Undo.
  doc.Undo();
  EXPECT_EQ(s->GetFillAlpha(), 255u);
  doc.Undo();
  EXPECT_EQ(s->GetStarRamiona(), 5);
  doc.Undo();
  EXPECT_FLOAT_EQ(s->GetOutlineWidth(), 0.5f);
  doc.Undo();
  EXPECT_TRUE(s->GetUseFill());
  doc.Undo();
  EXPECT_EQ(s->GetFillColor(), TColor(0xFF0000));
  // Still on after all the steps are undone, as the change was not part of any of them.
  EXPECT_TRUE(s->GetUseStipple());
  s->SetPropertyByName("usefill", "yes");
  EXPECT_TRUE(s->GetUseFill());
}

TEST(PolygonShape, XmlOrderDefaultsAndRoundTrip) {
  TdtpPolygonShape p;
  p.SetStorePoints(true);
  p.Add(1.5f, 2.25f);
  p.Add(10, 3);
  p.NewLine();
  p.Add(7, 7);
  p.SetFillAlpha(128);
  p.SetUseStipple(true);
  const std::string text = xmlOf(p);
  auto doc = parse(text);
  const xml::TXmlNode* root = doc->GetRoot();
  const char* order[] = {"OutlineWidth", "FillAlpha",  "FillColor", "OutlineColor", "UseFill",  "UseOutline",
                         "UseStipple",   "StippleSize", "IsClosed",  "StorePoints",  "Polygon"};
  // Starts from wherever OutlineWidth stands and asks each name to sit exactly one place further,
  // so an element slipped in between fails as well as a swapped pair.
  int32_t at = root->NodeIndexOf(root->NodeByName("OutlineWidth"));
  for (const char* name : order) EXPECT_EQ(root->NodeIndexOf(root->NodeByName(name)), at++) << name;
  TdtpPolygonShape back;
  back.LoadFromXml(doc->GetRoot());
  ASSERT_EQ(back.GetPts().size(), 2u);
  EXPECT_EQ(back.GetPts()[0][0].X, 1.5f);
  EXPECT_EQ(back.GetPts()[1][0].Y, 7);
  EXPECT_EQ(xmlOf(back), text);  // byte for byte

  // A figure writes no points; reading fills in the defaults of the table.
  TdtpRoundRectShape r;
  r.SetCornerPropertiesArePercentage(true);
  const std::string rtext = xmlOf(r);
  // The corner points follow from the size and the corner values, so they are left out of the file
  // and made again after loading.
  EXPECT_EQ(rtext.find("<Polygon"), std::string::npos);
  TdtpRoundRectShape rback;
  rback.LoadFromXml(parse(rtext)->GetRoot());
  EXPECT_EQ(xmlOf(rback), rtext);
  EXPECT_TRUE(rback.GetCornerPropertiesArePercentage());
  TdtpStarShape sback;
  sback.LoadFromXml(parse(xmlOf(*std::make_unique<TdtpStarShape>()))->GetRoot());
  EXPECT_EQ(sback.GetStarRamiona(), 5);

  TdtpPolygonShape bare;
  // Missing elements do not give the values of a new shape. Alpha reads 0 where a new shape has
  // 255, and fill and outline are off; IsClosed and StippleSize have defaults of their own, true
  // and 2.
  bare.LoadFromXml(parse("<Shape><ClassName>TdtpPolygonShape</ClassName></Shape>")->GetRoot());
  EXPECT_EQ(bare.GetFillAlpha(), 0u);
  EXPECT_FALSE(bare.GetUseFill());
  EXPECT_FALSE(bare.GetUseOutline());
  EXPECT_TRUE(bare.GetIsClosed());
  EXPECT_EQ(bare.GetStippleSize(), 2);
  EXPECT_EQ(bare.GetOutlineWidth(), 0);
}

TEST(PolygonShape, RenderedAreaOfCurvedFigures) {
  for (float dpm : {11.81f, 23.62f}) {
    SCOPED_TRACE(dpm);
    TdtpEllipseShape e;
    // An outline would add its own ink to the sum and spoil the comparison with the area formula.
    e.SetUseOutline(false);
    e.SetDocBounds(0, 0, 37, 23);
    // The area of an ellipse is pi times its half axes, 18.5 and 11.5. The ratio allows 1 % for
    // the straight segments that stand for the curve and for the rounding of alpha.
    EXPECT_NEAR(renderedArea(e, dpm) / (std::numbers::pi * 18.5 * 11.5), 1, 0.01);
    TdtpRoundRectShape r;
    r.SetUseOutline(false);
    r.SetDocBounds(0, 0, 41, 27);
    r.SetCornerWidth(9);
    r.SetCornerHeight(6);
    // Four corners of radii 9 and 6 together lose (4 - pi) * 54, about 46.4 mm², from the full
    // 1107.
    EXPECT_NEAR(renderedArea(r, dpm) / (41.0 * 27 - (4 - std::numbers::pi) * 9 * 6), 1, 0.01);
  }
}

TEST(PolygonShape, HitRegionIsEvenOddOverAllLines) {
  TdtpPolygonShape p;
  p.SetStorePoints(true);
  p.Add(0, 0);
  p.Add(30, 0);
  p.Add(30, 30);
  p.Add(0, 30);
  p.NewLine();  // a hole
  p.Add(10, 10);
  p.Add(20, 10);
  p.Add(20, 20);
  p.Add(10, 20);
  p.NewLine();  // a separate island
  p.Add(35, 0);
  p.Add(39, 0);
  p.Add(39, 4);
  p.Add(35, 4);
  // A point is inside when an odd number of the lines enclose it. (5, 5) lies in the outer square
  // alone; (15, 15) lies in the square and in the hole, which makes two, so outside. (37, 2) lies
  // in the island, (33, 2) in the gap before it and (37, 20) below it.
  const vcl::TRegion region = p.HitTestRegion();  // no document: document mm stand for pixels
  EXPECT_TRUE(region.Contains(TPoint{5, 5}));
  EXPECT_FALSE(region.Contains(TPoint{15, 15}));
  EXPECT_TRUE(region.Contains(TPoint{37, 2}));
  EXPECT_FALSE(region.Contains(TPoint{33, 2}));
  EXPECT_FALSE(region.Contains(TPoint{37, 20}));
}

}  // namespace
}  // namespace vistrel
