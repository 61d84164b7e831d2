// test-label: spine
#include "platform/vcl/Controls.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/support/FakeHost.h"

namespace vistrel::vcl {
namespace {

// Runs a control against a fake host and checks timers, posted messages, input events, painting
// and scrolling. The probe records message numbers and counts paints instead of acting on them.
// Timers and messages reach it through the host given to SetHost, and the tests drive that host by
// hand with tick and ProcessMessages, so nothing waits on real time. Where a host is used it is
// declared before the control and therefore outlives it.
class Probe : public TCustomControl {
 public:
  std::vector<uint32_t> received;
  int paints = 0;

 protected:
  void WndProc(TMessage& msg) override { received.push_back(msg.Msg); }
  void Paint() override { ++paints; }
};

TEST(Controls, TimersRunThroughTheHostAndFollowItsChanges) {
  test::FakeHost host;
  Probe control;
  TTimer timer(control);
  timer.SetInterval(50);
  int ticks = 0;
  timer.OnTimer = [&](TTimer*) { ++ticks; };
  host.tick();
  EXPECT_EQ(ticks, 0);  // no host yet: nothing runs
  // Attaching the host registers the timer that was set up before, without another call on the
  // timer.
  control.SetHost(&host);
  ASSERT_EQ(host.timers.size(), 1u);
  host.tick();
  EXPECT_EQ(ticks, 1);
  timer.SetEnabled(false);
  // Switching off takes the timer out of the host's list instead of only muting its event.
  EXPECT_TRUE(host.timers.empty());
  host.tick();
  EXPECT_EQ(ticks, 1);
  timer.SetEnabled(true);
  host.tick();
  EXPECT_EQ(ticks, 2);
}

TEST(Controls, PostedMessagesArriveLaterAndDieWithTheControl) {
  test::FakeHost host;
  // Held by pointer so that the control can be destroyed while the host and its queue live on.
  auto control = std::make_unique<Probe>();
  control->SetHost(&host);
  control->PostMessage(WM_USER + 56, 0, 0);
  EXPECT_TRUE(control->received.empty());
  host.ProcessMessages();
  ASSERT_EQ(control->received.size(), 1u);
  EXPECT_EQ(control->received[0], WM_USER + 56);
  control->PostMessage(WM_USER, 0, 0);
  // The second message is still queued here, and the destructor has to take it out or the host
  // would deliver to freed memory.
  control.reset();
  EXPECT_TRUE(host.queue.empty());
  host.ProcessMessages();  // nothing left to deliver to a freed control
}

TEST(Controls, InputEventsAndPaintRequests) {
  test::FakeHost host;
  Probe control;
  control.SetHost(&host);
  control.SetBounds(0, 0, 40, 30);
  EXPECT_EQ(control.GetSurface().GetWidth(), 40);
  EXPECT_EQ(control.GetSurface().GetHeight(), 30);
  int downs = 0;
  TShiftState seen = 0;
  control.OnMouseDown = [&](TControl*, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
    // The expectations in this handler run only if it is called, so the counter proves that it
    // was.
    ++downs;
    seen = s;
    EXPECT_EQ(b, TMouseButton::mbLeft);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
  };
  control.MouseDown(TMouseButton::mbLeft, ssShift | ssLeft, 3, 4);
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(seen, ssShift | ssLeft);
  control.OnMouseWheel = [](TControl*, TShiftState, int32_t delta, TPoint, bool& handled) {
    handled = delta > 0;
  };
  // The result is what the handler left in its handled flag.
  EXPECT_TRUE(control.DoMouseWheel(0, 120, TPoint{1, 1}));
  EXPECT_FALSE(control.DoMouseWheel(0, -120, TPoint{1, 1}));

  // Requests left over from the set-up would spoil the count below.
  host.invalidated.clear();
  control.InvalidateRect(TRect{1, 2, 3, 4});
  ASSERT_EQ(host.invalidated.size(), 1u);
  EXPECT_EQ(host.invalidated[0], (TRect{1, 2, 3, 4}));
  // Only part of this rectangle lies in the 40 x 30 client, which is enough for one paint.
  control.PaintWindow(TRect{-5, -5, 10, 10});
  EXPECT_EQ(control.paints, 1);
  control.PaintWindow(TRect{50, 50, 60, 60});  // outside the client: no paint
  EXPECT_EQ(control.paints, 1);
}

TEST(Controls, ScrollWindowMovesTheSurfaceAndInvalidatesTheStrip) {
  test::FakeHost host;
  Probe control;
  control.SetBounds(0, 0, 4, 3);
  control.SetHost(&host);
  auto& s = control.GetSurface();
  // Each pixel holds its own origin, row times ten plus column, so a moved value tells where it
  // came from.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) s.SetPixel(x, y, static_cast<uint32_t>(y * 10 + x));
  host.invalidated.clear();
  control.ScrollWindow(-1, 1);  // content moves left and down
  EXPECT_EQ(s.GetPixel(0, 1), 1u);
  // With the move of (-1, 1), pixel (2, 2) receives old pixel (3, 1), whose value is 13.
  EXPECT_EQ(s.GetPixel(2, 2), 13u);
  ASSERT_EQ(host.invalidated.size(), 2u);
  // Content moving left uncovers the last column and content moving down the first row; the two
  // strips share pixel (3, 0).
  EXPECT_EQ(host.invalidated[0], (TRect{3, 0, 4, 3}));
  EXPECT_EQ(host.invalidated[1], (TRect{0, 0, 4, 1}));
  ASSERT_EQ(host.scrolled.size(), 1u);
}

TEST(Controls, MessagePointsAndCursorTable) {
  // A negative coordinate has to keep its sign and must not disturb the other one.
  const TPoint p = LParamToPoint(PointToLParam(TPoint{-5, 300}));
  EXPECT_EQ(p, (TPoint{-5, 300}));
  InstallScreenCursor(-77, "TESTCURSOR");
  EXPECT_EQ(ScreenCursorResource(-77), "TESTCURSOR");
  // A number that was not installed gives an empty name, not an error.
  EXPECT_EQ(ScreenCursorResource(-78), "");
}

}  // namespace
}  // namespace vistrel::vcl
