// test-label: view
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/view/dtpRsRuler.h"
#include "docengine/model/dtpShape.h"
#include "platform/vcl/Canvas.h"
#include "tests/support/FakeHost.h"

namespace vistrel {
namespace {

// Fills its box in one colour.
class TBoxShape : public TdtpShape {
 public:
  TBoxShape(float l, float t, float w, float h) { SetDocBounds(l, t, w, h); }
  // Maps the box's own corners (0,0) and (width,height) to pixels and fills between them. Two
  // corners describe the box only while the shape is not turned, so pixel checks belong to
  // unturned shapes.
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
    bitmap.FillRectS(a.X, a.Y, b.X, b.Y, color);
  }
  // Fully opaque, so a painted pixel read back with its alpha forced to 255 compares equal to this
  // value.
  gr32::TColor32 color = 0xFF2040C0;
};

// Opens the clock, the scroll calls and the loading flag to the tests.
class TViewDocument : public TdtpDocument {
 public:
  using TdtpDocument::HotzoneTimerTick;
  // Logs the step as requested, before the base class applies it. The list therefore shows what
  // was asked for, while GetScrollLeft and GetScrollTop show what came of it.
  void ScrollBy(int32_t dx, int32_t dy) override {
    scrolls.emplace_back(dx, dy);
    TdtpDocument::ScrollBy(dx, dy);
  }
  void setLoading(bool v) { FIsLoading = v; }
  void setDragBorders(bool v) { FDragBordersDrawn = v; }

  // Clock in milliseconds that moves only when a test adds to it, which makes the hot-zone speeds
  // exactly repeatable.
  uint32_t tick = 1000;
  std::vector<std::pair<int32_t, int32_t>> scrolls;

 protected:
  uint32_t HotzoneTick() const override { return tick; }
};

// A 500 x 400 view placed in a parent of the same size; a narrow page sits at the scroll origin
// rather than centred.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.SetBounds(0, 0, 500, 400);
    doc.SetBoxPlacement(TsdBoxPlacement::bpLeftTop);
    doc.SetHost(&host);
    doc.SetBounds(0, 0, 500, 400);
    doc.SetParent(&parent);
  }
  TdtpPage* page() { return doc.GetCurrentPage(); }

  // The host and the parent are declared before the document, so they are destroyed after it and
  // the pointers it was given in SetUp stay valid through its destructor.
  test::FakeHost host;
  vcl::TControl parent;
  TViewDocument doc;
};

// --- zoom ----------------------------------------------------------------------------------------------

TEST_F(ViewFixture, ZoomStepsAndBounds) {
  // Placing the view fits the page width: 478 pixels for 210 mm.
  EXPECT_FLOAT_EQ(doc.GetZoomPercent(), 100);
  // Reference for the factors below: 500 - 22 = 478 pixels over 210 mm is about 2.276 pixels per
  // mm, and this scale counts as 100 percent.
  const float fit = doc.GetScreenDpm();
  EXPECT_NEAR(fit, 478.0 / 210, 1e-5);

  // Each step multiplies by 1.1, so fourteen give 1.1^14 = 3.7975, still under the bound of 400
  // percent.
  for (int i = 0; i < 14; ++i) doc.ZoomIn();
  EXPECT_NEAR(doc.GetZoomPercent(), 379.75, 0.01);
  doc.ZoomIn();  // from below 400 one step passes the bound
  EXPECT_NEAR(doc.GetZoomPercent(), 417.72, 0.01);
  EXPECT_NEAR(doc.GetScreenDpm() / fit, std::pow(1.1, 15), 1e-3);
  const float top = doc.GetScreenDpm();
  // The bound is tested against the value before the step: 379.75 was let through to 417.72, but
  // from 417.72 nothing moves any more, neither percentage nor scale.
  doc.ZoomIn();
  EXPECT_NEAR(doc.GetZoomPercent(), 417.72, 0.01);
  EXPECT_FLOAT_EQ(doc.GetScreenDpm(), top);

  // The percentage setter scales the scale in use.
  doc.SetZoomPercent(26);
  // The factor applies to the present scale and not to the fitted one: about 9.508 x 0.26 = 2.472
  // pixels per mm. The percentage reads 26 although the page is drawn slightly larger than at the
  // fit.
  EXPECT_NEAR(doc.GetScreenDpm(), top * 0.26, 1e-4);
  const float at26 = doc.GetScreenDpm();
  // 26 / 1.1 = 23.636 is accepted and the next step is refused, so the lower bound is also tested
  // before the step and lies between these two values.
  doc.ZoomOut();
  EXPECT_NEAR(doc.GetZoomPercent(), 23.636, 0.001);
  EXPECT_NEAR(doc.GetScreenDpm(), at26 / 1.1, 1e-4);
  const float low = doc.GetScreenDpm();
  doc.ZoomOut();
  EXPECT_NEAR(doc.GetZoomPercent(), 23.636, 0.001);
  EXPECT_FLOAT_EQ(doc.GetScreenDpm(), low);

  // Without AutoWidth the percentage cannot be written at all.
  doc.SetAutoWidth(false);
  doc.SetZoomPercent(150);
  EXPECT_NEAR(doc.GetZoomPercent(), 23.636, 0.001);
  EXPECT_FLOAT_EQ(doc.GetScreenDpm(), low);
}

TEST_F(ViewFixture, ZoomByKeepsTheOriginOrTheCentre) {
  const float dpm = doc.GetScreenDpm();
  const int32_t w = doc.GetScrollWidth(), h = doc.GetScrollHeight();
  doc.ZoomBy(2);
  // From the scroll origin the view stays at the origin. Keeping the centre would have given (250
  // + 0) x 2 - 250 = 250 instead.
  EXPECT_EQ(doc.GetScrollLeft(), 0);
  EXPECT_EQ(doc.GetScrollTop(), 0);
  // The whole area is doubled, the margins around the page included. AdjustScrollArea is the call
  // that lays the page out again with ten-pixel margins at the new scale.
  EXPECT_EQ(doc.GetScrollWidth(), 2 * w);
  EXPECT_EQ(doc.GetScrollHeight(), 2 * h);
  EXPECT_FLOAT_EQ(doc.GetScreenDpm(), 2 * dpm);

  doc.ScrollBy(100, 100);
  // The document point under the middle of the 500 x 400 client; it has to be under the same pixel
  // after the zoom.
  const TFloatPoint centre = doc.ScreenToDoc({250, 200});
  doc.ZoomBy(1.5f);
  EXPECT_EQ(doc.GetScrollLeft(), 275);  // (250 + 100) x 1.5 - 250
  EXPECT_EQ(doc.GetScrollTop(), 250);   // (200 + 100) x 1.5 - 200
  const TFloatPoint after = doc.ScreenToDoc({250, 200});
  EXPECT_NEAR(after.X, centre.X, 1e-3);
  EXPECT_NEAR(after.Y, centre.Y, 1e-3);
  // The window position is kept in millimetres, so it must be derived again from the scroll offset
  // with the new scale.
  EXPECT_NEAR(doc.GetWindowLeft(), 275 / doc.GetScreenDpm(), 1e-4);
}

TEST_F(ViewFixture, ZoomPageAndFitPageWidth) {
  // The height decides the page fit in both styles: 377 / 297 = 1.269 against 477 / 210 = 2.271 in
  // the print layout, and 399 / 297 = 1.343 against 499 / 210 = 2.376 in the normal one.
  struct Row {
    TdtpViewStyleType style;
    double page, width;
  };
  // Page: the smaller of height and width; width: the page's width alone.
  const Row rows[] = {{vsPrintLayout, std::min(377.0 / 297, 477.0 / 210), 478.0 / 210},
                      {vsNormal, std::min(399.0 / 297, 499.0 / 210), 498.0 / 210}};
  for (const Row& r : rows) {
    doc.SetViewStyle(r.style);
    doc.ZoomPage();
    EXPECT_NEAR(doc.GetScreenDpm(), r.page, 1e-5);
    const double m = r.style == vsPrintLayout ? 23 : 1;
    // The percentage relates the page's width on screen to the width available, even when the
    // height chose the scale. In the print layout 210 x 1.269 = 266.6 pixels of 477 give 55.9
    // percent.
    EXPECT_NEAR(doc.GetZoomPercent(), 210 * r.page / (500 - m) * 100, 1e-3);
    doc.FitPageWidth();
    EXPECT_NEAR(doc.GetScreenDpm(), r.width, 1e-5);
  }
  doc.SetViewStyle(vsPrintLayout);
  doc.ZoomPage();
  // Ten pixels around the page in the print layout.
  EXPECT_NEAR(page()->GetDocLeft(), 10 / doc.GetScreenDpm(), 1e-5);
  // 297 mm at this scale are 377 pixels, and with both margins 397, which stays within the 400
  // pixel client.
  EXPECT_EQ(doc.GetScrollHeight(), std::lround(297 * doc.GetScreenDpm() + 20));
}

TEST_F(ViewFixture, FitsKeepTheScaleWhenNothingFits) {
  doc.ZoomPage();
  const float dpm = doc.GetScreenDpm();
  const float percent = doc.GetZoomPercent();
  // A client no larger than the margins.
  for (int32_t size : {22, 10, 0}) {
    // At 22 pixels the width fit has 22 - 22 = 0 left and the page fit 22 - 23 = -1. A scale taken
    // from either would be zero or negative, so the last good one must survive.
    doc.SetBounds(0, 0, size, size);
    doc.ZoomPage();
    doc.FitPageWidth();
    EXPECT_FLOAT_EQ(doc.GetScreenDpm(), dpm) << size;
    EXPECT_FLOAT_EQ(doc.GetZoomPercent(), percent) << size;
  }
  // A page without size.
  doc.SetBounds(0, 0, 500, 400);
  // Both divisors of the fit are now zero. The finite check below catches an infinite scale or NaN
  // that has leaked into the layout.
  page()->SetPageWidth(0);
  page()->SetPageHeight(0);
  doc.ZoomPage();
  doc.FitPageWidth();
  EXPECT_FLOAT_EQ(doc.GetScreenDpm(), dpm);
  EXPECT_FLOAT_EQ(doc.GetZoomPercent(), percent);
  EXPECT_TRUE(std::isfinite(page()->GetDocLeft()));
  // Nothing but the two ten-pixel margins is left of the area.
  EXPECT_EQ(doc.GetScrollWidth(), 20);
  // Only the height missing: the width decides.
  page()->SetPageWidth(100);
  doc.ZoomPage();
  EXPECT_NEAR(doc.GetScreenDpm(), 477.0 / 100, 1e-5);
}

TEST(PageView, FitsWithoutAPageDoNothing) {
  TdtpDocument doc;
  // Removes the page a new document starts with, so the three calls run with no current page, and
  // here also without a host or a parent.
  doc.SetPageCount(0);
  const float dpm = doc.GetScreenDpm();
  doc.ZoomPage();
  doc.FitPageWidth();
  doc.AdjustScrollArea();
  EXPECT_FLOAT_EQ(doc.GetScreenDpm(), dpm);
}

// --- scrolling -------------------------------------------------------------------------------------------

TEST_F(ViewFixture, WheelScrollsSmoothly) {
  // At the fitted width there is nothing to scroll sideways; doubled, offsets between 180 and 300
  // are reachable on both axes and no step is cut short.
  doc.ZoomBy(2);
  doc.ScrollBy(300, 300);
  using Steps = std::vector<std::pair<int32_t, int32_t>>;
  Steps up, down, left;
  // One notch is a run of steps adding up to 15 x 16 / 2 = 120 pixels. Towards the top or left the
  // large steps come first, towards the bottom the small ones do.
  for (int32_t i = 15; i >= 1; --i) up.emplace_back(0, -i);
  for (int32_t i = 1; i <= 15; ++i) down.emplace_back(0, i);
  for (int32_t i = 15; i >= 1; --i) left.emplace_back(-i, 0);

  doc.scrolls.clear();
  host.updates = 0;
  EXPECT_TRUE(doc.DoMouseWheel(0, 120, {10, 10}));  // away from the user
  EXPECT_EQ(doc.scrolls, up);
  EXPECT_EQ(doc.GetScrollTop(), 300 - 120);
  EXPECT_EQ(host.updates, 15);  // every step shows at once

  doc.scrolls.clear();
  doc.DoMouseWheel(0, -120, {10, 10});
  EXPECT_EQ(doc.scrolls, down);
  EXPECT_EQ(doc.GetScrollTop(), 300);

  doc.scrolls.clear();
  // Shift turns the same notch sideways, and a positive delta then goes left.
  doc.DoMouseWheel(vcl::ssShift, 120, {10, 10});
  EXPECT_EQ(doc.scrolls, left);
  EXPECT_EQ(doc.GetScrollLeft(), 300 - 120);

  host.wheelLines = 1;
  doc.scrolls.clear();
  // With one wheel line the run has five steps, 15 pixels in all. A delta of zero is handled like
  // a negative one and scrolls down.
  doc.DoMouseWheel(0, 0, {10, 10});
  EXPECT_EQ(doc.scrolls, (Steps{{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}}));
}

TEST_F(ViewFixture, ScrollingMovesTheWindowAndTheRulers) {
  TdtpRsRuler top, left;
  TdtpRsRulerCorner corner;
  left.SetDirection(TRulerDir::rdLeft);
  doc.SetRulerTop(&top);
  doc.SetRulerLeft(&left);
  doc.SetRulerCorner(&corner);
  doc.ZoomBy(2);
  doc.AdjustScrollArea();  // the page ten pixels in at the new scale
  // The rulers start two pixels outside the client, at the single border's outer edge.
  EXPECT_NEAR(top.GetOffset(), -12, 1e-3);
  EXPECT_NEAR(left.GetOffset(), -12, 1e-3);
  EXPECT_DOUBLE_EQ(top.GetScreenDpm(), doc.GetScreenDpm());
  EXPECT_EQ(top.GetUnits(), TRulerUnit::ruMilli);
  EXPECT_EQ(corner.GetUStr(), "mm");

  int notified = 0;
  doc.OnUpdateScrollPosition = [&](TsdVirtualScrollBox*) { ++notified; };
  doc.ScrollBy(100, 50);
  // One notification for the call, although both offsets changed.
  EXPECT_EQ(notified, 1);
  EXPECT_NEAR(doc.GetWindowLeft(), 100 / doc.GetScreenDpm(), 1e-5);
  EXPECT_NEAR(doc.GetWindowTop(), 50 / doc.GetScreenDpm(), 1e-5);
  // Scrolling adds straight to the offset: -12 + 100 = 88 here and -12 + 50 = 38 on the left
  // ruler.
  EXPECT_NEAR(top.GetOffset(), 88, 1e-3);
  EXPECT_NEAR(left.GetOffset(), 38, 1e-3);

  doc.SetBorderStyle(vcl::TBorderStyle::bsNone);
  doc.SetRulerUnits(TRulerUnit::ruInch);
  // Without a border its two pixels drop out: 100 - 10 = 90.
  EXPECT_NEAR(top.GetOffset(), 90, 1e-3);
  EXPECT_EQ(left.GetUnits(), TRulerUnit::ruInch);
  EXPECT_EQ(corner.GetUnits(), TRulerUnit::ruInch);
  // The rulers are locals and the document is a fixture member that outlives them, so it has to
  // let go of them before the test returns.
  doc.SetRulerTop(nullptr);
  doc.SetRulerLeft(nullptr);
  doc.SetRulerCorner(nullptr);
}

// --- hot zones --------------------------------------------------------------------------------------------

class HotzoneFixture : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    // Enlarges the area well beyond the view; the ramp test alone travels 555 pixels to the right
    // and must not run into the end.
    doc.ZoomBy(4);
    doc.SetHotzoneScrolling(hzsAlways);
    host.cursorKnown = true;
    host.cursorPos = {495, 200};  // 5 pixels inside the right edge
  }
  // One step a tick later, as the timer (or a mouse move while the zone is idle) runs it.
  int32_t step(uint32_t ms = 50) {
    const int32_t before = doc.GetScrollLeft();
    doc.tick += ms;
    // HotzoneTimerTick does nothing while the zone is idle, so only a direct HotzoneStep can start
    // it. Once active, the timer's path is taken.
    if (doc.GetHotzoneActive())
      doc.HotzoneTimerTick();
    else
      doc.HotzoneStep();
    // The distance really scrolled, so a step held back for whatever reason counts as 0.
    return doc.GetScrollLeft() - before;
  }
};

TEST_F(HotzoneFixture, RestingPointerRampsUpOverSevenTenthsOfASecond) {
  EXPECT_EQ(host.timers.size(), 2u);  // the animate and the hot-zone timer
  EXPECT_EQ(step(), 0);               // the pointer just arrived: it moved
  EXPECT_FALSE(doc.GetHotzoneActive());
  std::vector<int32_t> moves;
  // The smaller of the two factors applies. The edge factor is (6/7)^2 = 0.735, at most 2 x 50 x
  // 0.735 = 73.5 pixels a tick. The ramp alone gives time / 7: the values fit 10, 60, 110 ... ms,
  // so 60 / 7 rounds to 9 and 510 / 7 to 73, after which the edge factor holds it at 73.
  for (int i = 0; i < 13; ++i) moves.push_back(step());
  // 2 px/ms times the squared edge factor (1 - 5/35)^2, limited by the time in the zone / 700 ms.
  EXPECT_EQ(moves, (std::vector<int32_t>{1, 9, 16, 23, 30, 37, 44, 51, 59, 66, 73, 73, 73}));
  EXPECT_TRUE(doc.GetHotzoneActive());
  // The pointer is at mid-height, far from the top and bottom edges, so only the horizontal axis
  // moves.
  EXPECT_EQ(doc.GetScrollTop(), 0);

  // Leaving the zone ends it; a timer tick then does nothing.
  host.cursorPos = {250, 200};
  EXPECT_EQ(step(), 0);
  EXPECT_FALSE(doc.GetHotzoneActive());
  // The clock moves on first, so a tick that wrongly scrolled or woke the zone would have elapsed
  // time to work with.
  doc.tick += 50;
  doc.HotzoneTimerTick();
  EXPECT_FALSE(doc.GetHotzoneActive());

  doc.SetHotzoneScrolling(hzsNoScroll);
  EXPECT_EQ(host.timers.size(), 1u);
}

TEST_F(HotzoneFixture, MovingPointerDoesNotStartIt) {
  for (int i = 0; i < 10; ++i) {
    // Both positions, 5 and 15 pixels from the edge, lie within the 35 pixel zone. Only the
    // movement between ticks keeps the scrolling from starting.
    host.cursorPos.X = i % 2 == 0 ? 495 : 485;  // 200 pixels a second
    EXPECT_EQ(step(), 0);
  }
  EXPECT_FALSE(doc.GetHotzoneActive());
}

TEST_F(HotzoneFixture, OutsideTheParentOrUnknownStopsIt) {
  // Two steps are needed each time: the first sees the pointer arrive, the second finds it at rest
  // and activates the zone.
  step();
  step();
  ASSERT_TRUE(doc.GetHotzoneActive());
  // The parent covers x from 0 to 499, so 500 is the first position outside.
  host.cursorPos = {500, 200};
  EXPECT_EQ(step(), 0);
  EXPECT_FALSE(doc.GetHotzoneActive());
  host.cursorPos = {495, 200};
  step();
  step();
  ASSERT_TRUE(doc.GetHotzoneActive());
  host.cursorKnown = false;
  EXPECT_EQ(step(), 0);
  EXPECT_FALSE(doc.GetHotzoneActive());
}

TEST_F(HotzoneFixture, WhenMouseDownScrollsOnlyWhileOutlinesAreShown) {
  doc.SetHotzoneScrolling(hzsWhenMouseDown);
  host.cursorPos = {200, 5};  // near the top edge; the view is at the top already
  // Gives the view 300 pixels to travel upwards; at the top a step could not be told from no step.
  doc.ScrollBy(0, 300);
  step();
  EXPECT_EQ(step(), 0);
  EXPECT_EQ(doc.GetScrollTop(), 300);
  // The zone is active and its time runs although nothing scrolls: the mode withholds the
  // movement, not the activation.
  EXPECT_TRUE(doc.GetHotzoneActive());
  doc.setDragBorders(true);
  host.updates = 0;
  step();
  EXPECT_LT(doc.GetScrollTop(), 300);
  // A hot-zone step is shown at once, like a wheel step.
  EXPECT_EQ(host.updates, 1);
  doc.setDragBorders(false);
}

// --- painting ---------------------------------------------------------------------------------------------

class PaintFixture : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    auto s = std::make_unique<TBoxShape>(20, 20, 60, 30);
    shape = s.get();
    // The page takes ownership here. The raw pointer was taken before the move and stays usable as
    // long as the page keeps the shape.
    page()->ShapeAdd(std::move(s));
    shape->SetSelected(true);
  }
  // Reads the window's pixel at a point given in page millimetres. The alpha is forced to 255 so
  // that only the colour is compared.
  gr32::TColor32 at(TFloatPoint docPoint) {
    const TFloatPoint p = page()->ShapeToScreen(docPoint);
    return doc.GetSurface().GetPixel(int32_t(p.X), int32_t(p.Y)) | 0xFF000000u;
  }
  // Fills the window with a colour that no paint in these tests produces, so a pixel still showing
  // it was not painted.
  void mark() { doc.GetSurface().Clear(0xFF123456); }

  TBoxShape* shape = nullptr;
};

TEST_F(PaintFixture, PaintsThePageTheShapesAndTheSelection) {
  mark();
  doc.PaintWindow(doc.GetClientRect());
  EXPECT_EQ(at({10, 10}), 0xFFFFFFFF);  // the page
  EXPECT_EQ(at({40, 30}), shape->color);
  // Pixel (2, 2) lies in the ten-pixel margin beside the page and shows the control's colour.
  EXPECT_EQ(doc.GetSurface().GetPixel(2, 2) | 0xFF000000u,
            gr32::SetAlpha(gr32::Color32(doc.GetColor()), 255));
  vcl::TCanvas canvas(&doc.GetSurface());
  const TPoint corner{int32_t(std::lround(page()->ShapeToScreen({80, 50}).X)),
                      int32_t(std::lround(page()->ShapeToScreen({80, 50}).Y))};
  // The box starts at (20, 20) and measures 60 x 30, so (80, 50) is its lower right corner, where
  // a selected shape carries a handle.
  EXPECT_EQ(canvas.GetPixel(corner.X, corner.Y), 0xEEEEEE);  // a handle
  // A full paint goes straight into the window's bitmap and must not leave a buffer allocated.
  EXPECT_TRUE(doc.GetBuffer().Empty());

  // A part of the window paints the same pixels there and nothing elsewhere.
  gr32::TBitmap32 full;
  full.Assign(doc.GetSurface());
  mark();
  const TRect part{30, 40, 260, 170};
  doc.PaintWindow(part);
  for (int32_t y = 0; y < 400; y += 3)
    for (int32_t x = 0; x < 500; x += 3) {
      // Right and bottom are exclusive. Every third pixel on each axis is enough to catch a
      // shifted or spilling part.
      const bool inside = x >= part.Left && x < part.Right && y >= part.Top && y < part.Bottom;
      ASSERT_EQ(doc.GetSurface().GetPixel(x, y), inside ? full.GetPixel(x, y) : 0xFF123456u) << x << "," << y;
    }
}

// A whole window is composed in the window's bitmap itself: a cached shape sampled in (blended)
// comes out as through the buffer a part goes through, and the bitmap keeps its own modes.
TEST_F(PaintFixture, TheWholeWindowPaintsAsItsParts) {
  // A cached shape at half opacity is the sensitive case: its pixels are blended with what lies
  // below, so a wrong mode or background on either path changes the result.
  shape->SetMustCache(true);
  shape->SetMasterAlpha(128);
  gr32::TBitmap32& surface = doc.GetSurface();
  // Sets both modes to known values, so that the checks after the paint show whether they were put
  // back.
  surface.SetDrawMode(gr32::dmOpaque);
  surface.SetCombineMode(gr32::cmBlend);
  mark();
  doc.PaintWindow(doc.GetClientRect());
  EXPECT_EQ(surface.GetDrawMode(), gr32::dmOpaque);
  EXPECT_EQ(surface.GetCombineMode(), gr32::cmBlend);
  gr32::TBitmap32 whole;
  whole.Assign(surface);
  mark();
  // The halves meet at x = 250 without overlapping. An overlap would blend the half-transparent
  // shape twice only if a part did not start from a fresh background.
  for (const TRect part : {TRect{0, 0, 250, 400}, TRect{250, 0, 500, 400}}) doc.PaintWindow(part);
  for (int32_t y = 0; y < 400; y += 3)
    for (int32_t x = 0; x < 500; x += 3) ASSERT_EQ(surface.GetPixel(x, y), whole.GetPixel(x, y)) << x << "," << y;
}

TEST_F(PaintFixture, PaintsNothingWhileLoadingOrPrinting) {
  mark();
  doc.BeginPrinting();
  doc.PaintWindow(doc.GetClientRect());
  doc.EndPrinting();
  EXPECT_EQ(at({40, 30}), 0xFF123456u);
  doc.setLoading(true);
  doc.PaintWindow(doc.GetClientRect());
  doc.setLoading(false);
  EXPECT_EQ(at({40, 30}), 0xFF123456u);
  // The same call paints once both states have ended, which shows that they alone held back the
  // earlier paints.
  doc.PaintWindow(doc.GetClientRect());
  EXPECT_EQ(at({40, 30}), shape->color);
}

TEST_F(PaintFixture, APaintEndsTheStartUpCursor) {
  doc.SetCursor(vcl::crCross);
  doc.SetScreenCursor(vcl::crHourGlass);
  // Setting the cursor is itself recorded by the host; the list is emptied so that it holds only
  // what the paint does.
  host.screenCursors.clear();
  doc.PaintWindow(doc.GetClientRect());
  EXPECT_TRUE(host.screenCursors.empty());  // only the start-up cursor is taken back
  doc.SetScreenCursor(vcl::crAppStart);
  doc.PaintWindow(doc.GetClientRect());
  EXPECT_EQ(host.screenCursors.back(), vcl::crCross);
  EXPECT_EQ(vcl::GetScreenCursor(), vcl::crCross);
  // The screen cursor is global and not part of the fixture, so it is reset for the tests that
  // follow.
  doc.SetScreenCursor(vcl::crDefault);
}

TEST_F(PaintFixture, WithoutAPageTheControlColour) {
  mark();
  // Index -1 means no current page, while the page itself stays in the document. The pixel read
  // below would otherwise lie on white paper.
  doc.SetCurrentPageIndex(-1);
  doc.PaintWindow(doc.GetClientRect());
  EXPECT_EQ(doc.GetSurface().GetPixel(250, 200) | 0xFF000000u,
            gr32::SetAlpha(gr32::Color32(doc.GetColor()), 255));
}

TEST_F(PaintFixture, InvalidationsCoverTheShapeNotTheView) {
  host.invalidated.clear();
  shape->InvalidateSimple();
  ASSERT_EQ(host.invalidated.size(), 1u);
  const TRect r = host.invalidated[0];
  // The request covers the handles as well, since they reach beyond the box and would leave traces
  // if only the box were repainted.
  EXPECT_EQ(r, shape->HandlesBoundsRect());
  EXPECT_LT(r.Right - r.Left, 500);

  doc.SetScreenDpm(2);
  doc.AdjustScrollArea();  // the page 5 mm in
  host.invalidated.clear();
  // The rectangle is in the shape's own coordinates. Its lower edge is (5 + 20 + 10) x 2 = 70.
  doc.InvalidateShapeRect(shape, TFloatRect{0, 0, 20, 10});
  ASSERT_EQ(host.invalidated.size(), 1u);
  EXPECT_EQ(host.invalidated[0], (TRect{50, 50, 90, 70}));  // (5 + 20) x 2 ... (5 + 40) x 2
  shape->SetDocAngle(90);
  host.invalidated.clear();
  doc.InvalidateShapeRect(shape, TFloatRect{0, 0, 20, 10});
  ASSERT_EQ(host.invalidated.size(), 1u);
  const TRect turned = host.invalidated[0];
  // The 20 x 10 mm rectangle is 40 x 20 pixels. Turned by 90 degrees with the shape, its bounds
  // become 20 wide and 40 high.
  EXPECT_EQ(turned.Right - turned.Left, 20);
  EXPECT_EQ(turned.Bottom - turned.Top, 40);

  // Not yet placed: no repaint requests.
  doc.SetParent(nullptr);
  host.invalidated.clear();
  shape->InvalidateSimple();
  doc.InvalidateShapeRect(shape, TFloatRect{0, 0, 20, 10});
  EXPECT_TRUE(host.invalidated.empty());
}

// --- guides -----------------------------------------------------------------------------------------------

class GuideFixture : public ViewFixture {
 protected:
  void SetUp() override {
    ViewFixture::SetUp();
    page()->SetPageWidth(90);
    page()->SetPageHeight(50);
    top.SetBounds(0, 0, 500, 33);
    left.SetDirection(TRulerDir::rdLeft);
    left.SetBounds(0, 0, 33, 400);
    doc.SetRulerTop(&top);
    doc.SetRulerLeft(&left);
  }
  // The rulers belong to this derived fixture and are destroyed before the document in the base,
  // so they must be detached first.
  void TearDown() override {
    doc.SetRulerTop(nullptr);
    doc.SetRulerLeft(nullptr);
  }
  TdtpPageGuides& guides() { return page()->GetPageGuides(); }
  // Adds a guide spanning the 90 x 50 page at the given position and returns its index, which
  // follows the order of adding.
  int32_t addGuide(bool horizontal, float at) {
    const int32_t i = guides().AddGuide(horizontal);
    if (horizontal)
      guides().UpdateGuideByIndex(i, {0, at}, {90, at});
    else
      guides().UpdateGuideByIndex(i, {at, 0}, {at, 50});
    return i;
  }

  TdtpRsRuler top, left;
};

TEST_F(GuideFixture, HitAndDragTable) {
  addGuide(true, 20);
  addGuide(false, 30);
  struct Row {
    TFloatPoint press, release;
    bool moving;
    vcl::TCursor cursor;
    int32_t countAfter;
  };
  // The rows build on one another: each starts with the guides where the row before left them. A
  // press 0.2 mm beside a guide still takes it, one 0.25 mm beside it does not.
  const Row rows[] = {
      {{45, 20.2f}, {45, 10}, true, crDtpHorizGuide, 2},  // moved inside the page
      {{45, 10}, {45, 10}, true, crDtpHorizGuide, 2},     // and found there again
      {{45, 10.25f}, {45, 30}, false, 0, 2},              // just beside it: nothing
      {{30.1f, 40}, {0, 40}, true, crDtpVertGuide, 2},    // x = 0 stays
      {{0, 40}, {-0.1f, 40}, true, crDtpVertGuide, 1},    // x < 0 goes
      {{45, 10}, {45, 50.1f}, true, crDtpHorizGuide, 0},  // below the page goes
  };
  for (const Row& r : rows) {
    host.screenCursors.clear();
    // Cleared for each row, so the flag checked below can only come from that row's drag.
    page()->SetModified(false);
    EXPECT_EQ(page()->StartGuideMove(r.press), r.moving);
    EXPECT_EQ(host.screenCursors,
              r.moving ? std::vector<vcl::TCursor>{r.cursor} : std::vector<vcl::TCursor>{});
    // Both calls also run after a press that missed, and then must change neither the guides nor
    // the modified flag.
    page()->MoveSelectedGuide(r.release);
    page()->FinishGuideMove(r.release);
    EXPECT_FALSE(page()->GetSelectedGuideIsMoving());
    EXPECT_EQ(page()->GetSelectedGuideIndex(), -1);
    EXPECT_EQ(page()->GetModified(), r.moving);
    EXPECT_EQ(guides().GetGuideCount(), r.countAfter);
    if (r.moving && r.countAfter == 2) {
      // Index 0 is the horizontal guide and 1 the vertical one. This holds only while both exist,
      // hence the condition on the count.
      const TdtpGuide* g = guides().GuideByIndex(r.cursor == crDtpHorizGuide ? 0 : 1);
      EXPECT_FLOAT_EQ(r.cursor == crDtpHorizGuide ? g->StartPoint.Y : g->StartPoint.X,
                      r.cursor == crDtpHorizGuide ? r.release.Y : r.release.X);
    }
  }
}

TEST_F(GuideFixture, DraggedGuideIsAnExclusiveOrLineOnTheWindow) {
  addGuide(false, 30);
  doc.GetSurface().Clear(0xFFFFFFFF);
  ASSERT_TRUE(page()->StartGuideMove({30, 10}));
  auto column = [&](float x) { return int32_t(std::lround(page()->ShapeToScreen({x, 0}).X)); };
  const int32_t y = int32_t(std::lround(page()->ShapeToScreen({0, 25}).Y));
  page()->MoveSelectedGuide({40, 10});
  const gr32::TColor32 drawn = doc.GetSurface().GetPixel(column(40), y);
  EXPECT_NE(drawn, 0xFFFFFFFFu);
  // Drawing the line a second time at 40 restores the pixels there exactly, and the new line at 60
  // on the same white ground has the same colour. A skipped second draw would leave a trail.
  page()->MoveSelectedGuide({60, 10});
  EXPECT_EQ(doc.GetSurface().GetPixel(column(40), y), 0xFFFFFFFFu);
  EXPECT_EQ(doc.GetSurface().GetPixel(column(60), y), drawn);
  page()->FinishGuideMove({60, 10});
}

TEST_F(GuideFixture, PulledOutOfTheRuler) {
  std::vector<std::string> moves;
  // Records the sender, the shift state and the position, so one string shows which ruler sent the
  // move and in whose coordinates it arrived.
  doc.OnMouseMove = [&](vcl::TControl* sender, vcl::TShiftState shift, int32_t x, int32_t y) {
    moves.push_back((sender == &top ? "top " : "? ") + std::to_string(shift) + " " + std::to_string(x) + "," +
                    std::to_string(y));
  };
  // A press and a release without a move leave a new horizontal guide at the page's top.
  page()->SetModified(false);
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  EXPECT_EQ(host.screenCursors.back(), crDtpHorizGuide);
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, 100, 20);
  ASSERT_EQ(guides().GetGuideCount(), 1);
  EXPECT_TRUE(guides().GuideByIndex(0)->IsHorizontal());
  // Position 0 counts as inside the page, so the guide is kept.
  EXPECT_FLOAT_EQ(guides().GuideByIndex(0)->StartPoint.Y, 0);
  EXPECT_TRUE(page()->GetModified());

  // Dragged down onto the page it stays there; the hairlines and the mouse handler follow.
  const TPoint onPage{int32_t(std::lround(page()->ShapeToScreen({40, 25}).X)),
                      int32_t(std::lround(page()->ShapeToScreen({40, 25}).Y))};
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  // The ruler is 33 pixels high and sits above the view, so the ruler's y is the view's y plus 33,
  // while x is the same in both. The handler below receives the view's coordinates.
  top.MouseMove(vcl::ssLeft, onPage.X, onPage.Y + 33);
  EXPECT_EQ(top.GetHairLinePos(), onPage.X + cRulerShift);
  EXPECT_EQ(left.GetHairLinePos(), onPage.Y + cRulerShift);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0], "top " + std::to_string(vcl::ssLeft) + " " + std::to_string(onPage.X) + "," +
                          std::to_string(onPage.Y));
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, onPage.X, onPage.Y + 33);
  ASSERT_EQ(guides().GetGuideCount(), 2);
  // The target was rounded to whole pixels, so the guide may be off by up to one pixel, expressed
  // in millimetres.
  EXPECT_NEAR(guides().GuideByIndex(1)->StartPoint.Y, 25, 1 / doc.GetScreenDpm());
  EXPECT_FLOAT_EQ(guides().GuideByIndex(1)->EndPoint.X, 90);

  // Pulled out and let go above the page: gone again, the page still marked.
  page()->SetModified(false);
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  // In the view this is 5 - 33 = -28, above the page. The release removes the new guide, and the
  // count stays at two.
  top.MouseMove(vcl::ssLeft, 100, 5);
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, 100, 5);
  EXPECT_EQ(guides().GetGuideCount(), 2);
  EXPECT_TRUE(page()->GetModified());

  // The left ruler gives vertical guides.
  left.MouseDown(vcl::TMouseButton::mbLeft, 0, 20, 100);
  EXPECT_EQ(host.screenCursors.back(), crDtpVertGuide);
  // For the left ruler the 33 pixels of thickness come off x, and y carries over unchanged.
  left.MouseMove(vcl::ssLeft, onPage.X + 33, 100);
  left.MouseUp(vcl::TMouseButton::mbLeft, 0, onPage.X + 33, 100);
  ASSERT_EQ(guides().GetGuideCount(), 3);
  EXPECT_FALSE(guides().GuideByIndex(2)->IsHorizontal());
  EXPECT_NEAR(guides().GuideByIndex(2)->StartPoint.X, 40, 1 / doc.GetScreenDpm());
}

TEST_F(GuideFixture, RulersFollowTheCurrentPage) {
  doc.PageAdd(nullptr);
  TdtpPage* first = doc.GetPages(0);
  TdtpPage* second = doc.GetPages(1);
  doc.SetCurrentPageIndex(1);
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, 100, 20);
  EXPECT_EQ(first->GetPageGuides().GetGuideCount(), 0);
  EXPECT_EQ(second->GetPageGuides().GetGuideCount(), 1);
  doc.SetCurrentPageIndex(0);
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, 100, 20);
  EXPECT_EQ(first->GetPageGuides().GetGuideCount(), 1);
  EXPECT_EQ(second->GetPageGuides().GetGuideCount(), 1);

  // Taking the current page out makes the page that moves into its place the rulers' page.
  std::unique_ptr<TdtpPage> taken = doc.PageExtract(0);
  // The index stays 0 but now means another page, so the rulers must be rebound even though the
  // index did not change.
  ASSERT_EQ(doc.GetCurrentPage(), second);
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, 100, 20);
  // The extracted page is still alive through the returned pointer, so its guide count can be read
  // to show that the rulers no longer reach it.
  EXPECT_EQ(first->GetPageGuides().GetGuideCount(), 1);
  EXPECT_EQ(second->GetPageGuides().GetGuideCount(), 2);

  // With every page gone the rulers reach no page.
  doc.SetPageCount(0);
  EXPECT_FALSE(top.OnRulerEvent);
  // Without a handler the press and release have to pass without effect.
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, 100, 20);
  doc.PageAdd(nullptr);
  // The first page added to the empty document connects both rulers again.
  EXPECT_TRUE(top.OnRulerEvent);
  EXPECT_TRUE(left.OnRulerEvent);
}

TEST_F(GuideFixture, ClearedPagesLeaveTheRulers) {
  top.MouseDown(vcl::TMouseButton::mbLeft, 0, 100, 20);
  top.MouseUp(vcl::TMouseButton::mbLeft, 0, 100, 20);
  // A handler still bound to a cleared page would reach an object that is gone, so both rulers
  // must end up with an empty one.
  doc.ClearDoc();
  EXPECT_FALSE(top.OnRulerEvent);
  EXPECT_FALSE(left.OnRulerEvent);
}

}  // namespace
}  // namespace vistrel
