// test-label: spine
#include "docengine/view/sdVirtualScrollbox.h"

#include <gtest/gtest.h>

#include "docengine/view/sdBufferScrollbox.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/FakeHost.h"

namespace vistrel {
namespace {

using vcl::TScrollBarKind;
using vcl::TScrollCode;

// Checks the scrolling rules of the virtual scroll box without a window: how a position is
// clamped, how the scroll bars follow it, how client points map into the box and what is painted
// around it. Apart from the check of defaults, the tests give the box a client size and then a
// content size, and read back the result. This subclass counts position updates before passing
// them to the base class, so a test can tell a real move from a call that changes nothing.
struct Box : TsdVirtualScrollBox {
  int updates = 0;
  void DoUpdateScrollPosition() override {
    ++updates;
    TsdVirtualScrollBox::DoUpdateScrollPosition();
  }
};

TEST(ScrollBox, Defaults) {
  TsdBufferScrollbox box;
  EXPECT_EQ(box.GetWidth(), 150);
  EXPECT_EQ(box.GetHeight(), 250);
  EXPECT_EQ(box.GetColor(), vcl::clAppWorkSpace);
  EXPECT_EQ(box.GetIncrement(), 9);
  EXPECT_TRUE(box.GetAutoScroll());
  EXPECT_TRUE(box.GetTracking());
  EXPECT_EQ(box.GetBoxPlacement(), TsdBoxPlacement::bpCenter);
  EXPECT_EQ(box.GetBuffer().GetCombineMode(), gr32::cmMerge);
  EXPECT_EQ(box.GetBuffer().GetDrawMode(), gr32::dmBlend);
}

TEST(ScrollBox, ClampTable) {
  struct Case {
    TsdBoxPlacement placement;
    int boxW, boxH, clientW, clientH, left, top;
    int wantLeft, wantTop;
  };
  // A box larger than the client is held between 0 and box size minus client size: left 900
  // becomes 1000 - 400 = 600, and top -50 becomes 0. A smaller centred box gets half the negative
  // difference, (200 - 400) / 2 = -100.
  const Case cases[] = {
      {TsdBoxPlacement::bpCenter, 200, 100, 400, 300, 0, 0, -100, -100},
      {TsdBoxPlacement::bpLeftTop, 200, 100, 400, 300, 0, 0, 0, 0},
      {TsdBoxPlacement::bpCenter, 201, 100, 400, 300, 0, 0, -99, -100},  // halving towards zero
      {TsdBoxPlacement::bpCenter, 1000, 1000, 400, 300, 900, -50, 600, 0},
      {TsdBoxPlacement::bpLeftTop, 1000, 1000, 400, 300, 50, 20, 50, 20},
      {TsdBoxPlacement::bpCenter, 0, 0, 400, 300, 10, 10, 0, 0},  // an empty box is not centred
  };
  for (const Case& c : cases) {
    Box box;
    box.SetBoxPlacement(c.placement);
    box.SetBounds(0, 0, c.clientW, c.clientH);
    box.SetScrollBounds(c.left, c.top, c.boxW, c.boxH);
    EXPECT_EQ(box.GetScrollLeft(), c.wantLeft) << c.boxW << " in " << c.clientW;
    EXPECT_EQ(box.GetScrollTop(), c.wantTop) << c.boxH << " in " << c.clientH;
  }
}

TEST(ScrollBox, LargeBoxesScaleTheScrollBars) {
  struct Case {
    int boxW;
    float scale;
    int barMax;
    int thumbTo;
    int wantLeft;
  };
  // The bar range stops at 30000, and the scale is that limit over the box width: 30000 / 60000 =
  // 0.5. A thumb position is divided by the scale, so 10000 on the bar means 20000 in the box,
  // while the bar keeps reporting 10000.
  const Case cases[] = {
      {30000, 1.0f, 30000, 10000, 10000},
      {60000, 0.5f, 30000, 10000, 20000},
      {120000, 0.25f, 30000, 1000, 4000},
  };
  for (const Case& c : cases) {
    test::FakeHost host;
    Box box;
    box.SetHost(&host);
    box.SetBounds(0, 0, 400, 300);
    box.SetScrollBounds(0, 0, c.boxW, 1000);
    EXPECT_FLOAT_EQ(box.GetScrollScale(), c.scale);
    EXPECT_EQ(box.GetScrollInfo(TScrollBarKind::sbHorizontal).Max, c.barMax);
    box.ScrollMessage(TScrollBarKind::sbHorizontal, TScrollCode::scPosition, c.thumbTo);
    EXPECT_EQ(box.GetScrollLeft(), c.wantLeft) << c.boxW;
    EXPECT_EQ(box.GetScrollInfo(TScrollBarKind::sbHorizontal).Pos, c.thumbTo);
  }
}

TEST(ScrollBox, ScrollByAndScrollCodes) {
  test::FakeHost host;
  Box box;
  box.SetHost(&host);
  box.SetBounds(0, 0, 400, 300);
  box.SetScrollBounds(0, 0, 1000, 800);
  // Setting the bounds may already have counted updates, so later counts are taken relative to
  // this one.
  const int before = box.updates;
  box.ScrollBy(0, 0);
  EXPECT_EQ(box.updates, before);
  box.ScrollBy(100, 50);
  ASSERT_EQ(host.scrolled.size(), 1u);
  EXPECT_EQ(host.scrolled.back(), std::make_pair(-100, -50));  // the content moves the other way
  EXPECT_EQ(box.GetScrollInfo(TScrollBarKind::sbHorizontal).Pos, 100);
  box.ScrollBy(5000, 5000);
  // 5100 and 5050 are cut to the last positions, 1000 - 400 and 800 - 300.
  EXPECT_EQ(box.GetScrollLeft(), 600);
  EXPECT_EQ(box.GetScrollTop(), 500);
  EXPECT_EQ(box.updates, before + 2);

  box.ScrollMessage(TScrollBarKind::sbHorizontal, TScrollCode::scTop, 0);
  EXPECT_EQ(box.GetScrollLeft(), 0);
  box.ScrollMessage(TScrollBarKind::sbHorizontal, TScrollCode::scLineDown, 0);
  EXPECT_EQ(box.GetScrollLeft(), 9);
  // A page is the client width: 9 + 400 = 409.
  box.ScrollMessage(TScrollBarKind::sbHorizontal, TScrollCode::scPageDown, 0);
  EXPECT_EQ(box.GetScrollLeft(), 409);
  box.ScrollMessage(TScrollBarKind::sbVertical, TScrollCode::scBottom, 0);
  EXPECT_EQ(box.GetScrollTop(), 500);
  box.ScrollMessage(TScrollBarKind::sbVertical, TScrollCode::scLineUp, 0);
  EXPECT_EQ(box.GetScrollTop(), 491);
  box.SetTracking(false);
  box.ScrollMessage(TScrollBarKind::sbVertical, TScrollCode::scTrack, 100);
  EXPECT_EQ(box.GetScrollTop(), 491);
  // Switching automatic scrolling off resets both positions, and a line step afterwards moves
  // nothing.
  box.SetAutoScroll(false);
  EXPECT_EQ(box.GetScrollLeft(), 0);
  EXPECT_EQ(box.GetScrollTop(), 0);
  EXPECT_FALSE(box.GetScrollInfo(TScrollBarKind::sbHorizontal).Shown());
  box.ScrollMessage(TScrollBarKind::sbVertical, TScrollCode::scLineDown, 0);
  EXPECT_EQ(box.GetScrollTop(), 0);
}

TEST(ScrollBox, SetScrollBoundsWithTheSameValuesDoesNothing) {
  test::FakeHost host;
  Box box;
  box.SetHost(&host);
  box.SetBounds(0, 0, 400, 300);
  box.SetScrollBounds(10, 20, 1000, 800);
  const int updates = box.updates;
  host.invalidated.clear();
  box.SetScrollBounds(10, 20, 1000, 800);
  EXPECT_EQ(box.updates, updates);
  EXPECT_TRUE(host.invalidated.empty());
}

TEST(ScrollBox, ClientToBox) {
  Box box;
  // Starting from 7 shows that a failed conversion writes zeros.
  int bx = 7, by = 7;
  EXPECT_FALSE(box.ClientToBox(5, 5, bx, by));
  EXPECT_EQ(bx, 0);
  EXPECT_EQ(by, 0);
  box.SetBounds(0, 0, 100, 100);
  box.SetBoxPlacement(TsdBoxPlacement::bpLeftTop);
  box.SetScrollBounds(30, 40, 200, 200);
  EXPECT_TRUE(box.ClientToBox(5, 5, bx, by));
  EXPECT_EQ(bx, 35);
  EXPECT_EQ(by, 45);
  EXPECT_FALSE(box.ClientToBox(180, 5, bx, by));
}

TEST(ScrollBox, PaintFillsOnlyOutsideTheBox) {
  Box box;
  box.SetBounds(0, 0, 40, 30);
  box.SetScrollBounds(0, 0, 20, 10);  // centred: at (10, 10)
  box.SetColor(vcl::clRed);
  // Opaque black makes an untouched pixel differ from a filled one, whose top byte is zero. The
  // box covers x 10 to 29 and y 10 to 19, and the probes sit on both sides of its edges.
  box.GetSurface().Clear(0xFF000000);
  box.PaintWindow(box.GetClientRect());
  EXPECT_EQ(box.GetSurface().GetPixel(0, 0), 0x00FF0000u);
  EXPECT_EQ(box.GetSurface().GetPixel(10, 10), 0xFF000000u);
  EXPECT_EQ(box.GetSurface().GetPixel(29, 19), 0xFF000000u);
  EXPECT_EQ(box.GetSurface().GetPixel(30, 19), 0x00FF0000u);
  EXPECT_EQ(box.GetSurface().GetPixel(15, 20), 0x00FF0000u);
}

}  // namespace
}  // namespace vistrel
