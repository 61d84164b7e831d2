// test-label: painting
#include "docengine/model/dtpHandles.h"

#include <gtest/gtest.h>

#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/model/dtpW2K3Handles.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

// An expected handle, with its position in the shape's own coordinates.
struct HandleRow {
  float x, y;
  THitTestInfo code;
};
// h1 and h2 are indexes into the handle table, so reordering the handles changes the lines as
// well.
struct LineRow {
  int32_t h1, h2;
  THitTestInfo code;
  bool select, drag;
};

// The counts are asserted first, since GetHandles and GetDragLines give null past the end and the
// loops dereference them. A failed ASSERT leaves only this helper; the calling test goes on.
void expectTables(TdtpHandlePainter& p, const std::vector<HandleRow>& handles,
                  const std::vector<LineRow>& lines) {
  ASSERT_EQ(p.GetHandleCount(), int32_t(handles.size()));
  for (size_t i = 0; i < handles.size(); ++i) {
    const TdtpHandle* h = p.GetHandles(int32_t(i));
    EXPECT_FLOAT_EQ(h->Pos.X, handles[i].x) << i;
    EXPECT_FLOAT_EQ(h->Pos.Y, handles[i].y) << i;
    EXPECT_EQ(h->HitTest, handles[i].code) << i;
  }
  ASSERT_EQ(p.GetDragLineCount(), int32_t(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) {
    const TdtpDragLine* l = p.GetDragLines(int32_t(i));
    EXPECT_EQ(l->H1, lines[i].h1) << i;
    EXPECT_EQ(l->H2, lines[i].h2) << i;
    EXPECT_EQ(l->HitTest, lines[i].code) << i;
    EXPECT_EQ(l->DrawWhenSelect, lines[i].select) << i;
    EXPECT_EQ(l->DrawWhenDrag, lines[i].drag) << i;
  }
}

TEST(Handles, PlainTable) {
  TdtpShape shape;
  shape.SetDocBounds(0, 0, 40, 20);
  TdtpHandlePainter p;
  p.SetShape(&shape);
  p.CreateBlockHandles();
  // The four lines join the corners 0 to 3 in a ring, and each edge can be hit to resize. The
  // rotation handle has no line, so the same table serves with and without it.
  const std::vector<LineRow> lines = {{0, 1, htLeft, true, true},
                                      {1, 2, htBottom, true, true},
                                      {2, 3, htRight, true, true},
                                      {3, 0, htTop, true, true}};
  // The corners run left top, left bottom, right bottom, right top. The rotation handle stands 1.2
  // beyond the right edge at half the height: 41.2 and 10 for a shape of 40 by 20.
  expectTables(p, {{0, 0, htLT}, {0, 20, htLB}, {40, 20, htRB}, {40, 0, htRT}, {41.2f, 10, htRotate}}, lines);
  // Without rotation the fifth handle is left out altogether, and building again replaces the old
  // table.
  shape.SetAllowRotate(false);
  shape.SetDocBounds(0, 0, 10, 30);
  p.CreateBlockHandles();
  expectTables(p, {{0, 0, htLT}, {0, 30, htLB}, {10, 30, htRB}, {10, 0, htRT}}, lines);
}

TEST(Handles, W2K3Table) {
  TdtpShape shape;
  shape.SetDocBounds(0, 0, 40, 20);
  TdtpW2K3HandlePainter p;
  p.SetShape(&shape);
  p.CreateBlockHandles();
  // Clockwise from the left top: even indexes 0 to 6 are corners, odd ones 1 to 7 the middles of
  // the edges. Index 8 is the rotation handle, 2 above the top middle.
  const std::vector<HandleRow> handles = {
      {0, 0, htLT},       {20, 0, htTop}, {40, 0, htRT},   {40, 10, htRight},  {40, 20, htRB},
      {20, 20, htBottom}, {0, 20, htLB},  {0, 10, htLeft}, {20, -2, htRotate}, {0, 0, htNone}};
  // The lines join the corners only and are drawn while dragging. The fifth, from the top middle
  // to the rotation handle, shows while selected. All carry htNone, so in this style an edge
  // cannot be grabbed between its handles.
  expectTables(p, handles,
               {{0, 2, htNone, false, true},
                {2, 4, htNone, false, true},
                {4, 6, htNone, false, true},
                {6, 0, htNone, false, true},
                {1, 8, htNone, true, false}});
  shape.SetAllowRotate(false);
  p.CreateBlockHandles();
  // This style keeps all ten handles when rotation is off and only stops drawing the fifth line,
  // so the indexes stay the same.
  EXPECT_FALSE(p.GetDragLines(4)->DrawWhenSelect);
  EXPECT_EQ(p.GetHandleCount(), 10);
}

TEST(Handles, PainterWithoutShapeRefuses) {
  TdtpHandlePainter plain;
  TdtpW2K3HandlePainter round;
  gr32::TBitmap32 b(10, 10);
  vcl::TCanvas canvas(&b);
  // The cast gives both list entries one pointer type, which the braced list needs.
  for (TdtpHandlePainter* p : {&plain, static_cast<TdtpHandlePainter*>(&round)}) {
    try {
      p->CreateBlockHandles();
      FAIL();
    } catch (const EVistrelError& e) {
      EXPECT_STREQ(e.what(), "Shape object must be assigned");
    }
    // Makes index 0 exist, so that the errors below come from the missing shape and not from a bad
    // index.
    p->SetHandleCount(1);
    EXPECT_THROW(p->GetHandleRect(0), EdtpHandleError);
    EXPECT_THROW(p->PaintHandle(canvas, 0), EdtpHandleError);
    EXPECT_THROW(p->PaintSelectionBorder(canvas), EdtpHandleError);
    EXPECT_NO_THROW(p->PaintDragBorder(canvas));  // no drag lines yet
    // With no lines there was nothing to draw and hence no need for a shape; a single line is
    // enough to need one.
    p->SetDragLineCount(1);
    EXPECT_THROW(p->PaintDragBorder(canvas), EdtpHandleError);
    EXPECT_EQ(p->GetHandles(1), nullptr);
    EXPECT_EQ(p->GetDragLines(-1), nullptr);
  }
}

struct HandleFixture : ::testing::Test {
  // The painter type is set on the document before the shape is added and selected, so the shape
  // gets handles of the wanted style.
  void make(TdtpHandlePainterType type) {
    doc.SetHandlePainter(type);
    auto owned = std::make_unique<TdtpShape>();
    shape = owned.get();
    shape->SetDocBounds(10, 10, 40, 20);
    doc.GetCurrentPage()->ShapeAdd(std::move(owned));
    shape->SetSelected(true);
  }
  // Turns a point in the shape's coordinates into whole screen pixels, rounding to the nearest.
  TPoint screenOf(TFloatPoint p) const {
    const TFloatPoint s = shape->ShapeToScreen(p);
    return TPoint{int32_t(std::nearbyint(s.X)), int32_t(std::nearbyint(s.Y))};
  }
  TdtpDocument doc;
  TdtpShape* shape = nullptr;
};

TEST_F(HandleFixture, PlainHitTests) {
  make(hpStippleHandle);
  const TPoint lt = screenOf({0, 0});
  EXPECT_EQ(shape->HitTestHandles(lt), htLT);
  // HitTestHandles also remembers which handle was hit; GetDragHandle returns its index in the
  // handle table.
  EXPECT_EQ(shape->GetDragHandle(), 0);
  const TRect r = shape->GetHandlePainter()->GetHandleRect(0);
  // The handle covers 9 pixels each way, 4 on either side of its centre; the right and bottom
  // bounds are exclusive.
  EXPECT_EQ(r, (TRect{lt.X - 4, lt.Y - 4, lt.X + 5, lt.Y + 5}));
  // Two pixels beside the left edge, away from the corners: the edge resizes.
  const TPoint nearLeft = screenOf({0, 5});
  EXPECT_EQ(shape->HitTestHandles({nearLeft.X - 2, nearLeft.Y}), htLeft);
  // A hit on an edge line is no handle, so the drag handle is -1 although the hit test gave a
  // result.
  EXPECT_EQ(shape->GetDragHandle(), -1);
  EXPECT_EQ(shape->HitTestHandles(screenOf({20, 10})), htNone);
  EXPECT_EQ(shape->HitTestHandles(screenOf({41.2f, 10})), htRotate);
  EXPECT_EQ(shape->GetDragHandle(), 4);

  shape->SetAllowResize(false);
  // Without resizing, the corners and the edge lines both stop answering.
  EXPECT_EQ(shape->HitTestHandles(lt), htNone);
  EXPECT_EQ(shape->HitTestHandles({nearLeft.X - 2, nearLeft.Y}), htNone);
  shape->SetAllowResize(true);
  shape->SetAllowRotate(false);
  EXPECT_EQ(shape->HitTestHandles(screenOf({41.2f, 10})), htNone);
  shape->SetSelected(false);
  EXPECT_EQ(shape->HitTestHandles(lt), htNone);
}

TEST_F(HandleFixture, W2K3HitTests) {
  make(hpW2K3Handle);
  shape->CreateHandles();
  ASSERT_NE(dynamic_cast<TdtpW2K3HandlePainter*>(shape->GetHandlePainter()), nullptr);
  const TPoint nearLeft = screenOf({0, 5});
  // The same point gives htLeft in the plain style; here the lines carry htNone.
  EXPECT_EQ(shape->HitTestHandles({nearLeft.X - 2, nearLeft.Y}), htNone);
  EXPECT_EQ(shape->HitTestHandles(screenOf({40, 10})), htRight);
  EXPECT_EQ(shape->GetDragHandle(), 3);
  EXPECT_EQ(shape->HitTestHandles(screenOf({20, -2})), htRotate);
  EXPECT_EQ(shape->GetDragHandle(), 8);
  shape->SetAllowRotate(false);
  EXPECT_EQ(shape->HitTestHandles(screenOf({20, -2})), htNone);
  // A miss clears the remembered handle, so the 8 from the hit before does not linger.
  EXPECT_EQ(shape->GetDragHandle(), -1);
  shape->SetAllowRotate(true);
  shape->SetAllowResize(false);
  EXPECT_EQ(shape->HitTestHandles(screenOf({40, 10})), htNone);
  shape->SetAllowResize(true);
  // At a small zoom the rotation handle overlaps the top middle, which comes first.
  doc.SetScreenDpm(1);
  EXPECT_EQ(shape->HitTestHandles(screenOf({20, -2})), htTop);
}

TEST_F(HandleFixture, BoundsAndPaintedHandles) {
  make(hpW2K3Handle);
  const TRect bounds = shape->HandlesBoundsRect();
  const TRect rot = shape->GetHandlePainter()->GetHandleRect(8);
  // The rotation handle stands above the shape, so it sets the top of the bounds. Bounds without
  // it would leave its pixels out of a repaint.
  EXPECT_EQ(bounds.Top, rot.Top);
  EXPECT_LE(bounds.Left, shape->BoundsRect().Left - 4);

  // Painting follows the current size and draws the round handles in grey on light grey.
  shape->SetDocBounds(10, 10, 30, 20);
  gr32::TBitmap32 b(1200, 800);
  b.Clear(0);
  vcl::TCanvas canvas(&b);
  shape->PaintSelectionBorder(canvas);
  const TPoint rb = screenOf({30, 20});
  EXPECT_EQ(canvas.GetPixel(rb.X, rb.Y), 0xEEEEEE);
  // The shape is now 30 wide, so the rotation handle has moved from 20 to the middle at 15.
  const TPoint rotate = screenOf({15, -2});
  EXPECT_EQ(canvas.GetPixel(rotate.X, rotate.Y), 0x88EE88);
  shape->SetAllowRotate(false);
  b.Clear(0);
  shape->PaintSelectionBorder(canvas);
  EXPECT_EQ(canvas.GetPixel(rotate.X, rotate.Y), 0);
  shape->SetAllowResize(false);  // the second style still shows its circles
  shape->PaintSelectionBorder(canvas);
  EXPECT_EQ(canvas.GetPixel(rb.X, rb.Y), 0xEEEEEE);
}

TEST_F(HandleFixture, PlainPaintedHandles) {
  make(hpStippleHandle);
  doc.SetHandleColor(vcl::clRed);
  gr32::TBitmap32 b(1200, 800);
  b.Clear(0);
  vcl::TCanvas canvas(&b);
  shape->PaintSelectionBorder(canvas);
  const TPoint rb = screenOf({40, 20});
  EXPECT_EQ(canvas.GetPixel(rb.X, rb.Y), vcl::clRed);
  b.Clear(0);
  shape->SetAllowResize(false);
  shape->PaintSelectionBorder(canvas);
  // This pixel lies within the 9-pixel handle but off the border line, so only a drawn handle
  // could make it red.
  EXPECT_NE(canvas.GetPixel(rb.X - 2, rb.Y - 2), vcl::clRed);
}

}  // namespace
}  // namespace vistrel
