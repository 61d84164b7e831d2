// test-label: pictures
#include "platform/gr32/GR32Layers.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel::gr32 {
namespace {

// The band (10, 10, 110, 60) in picture pixels, shown twice as large from (5, 5): buffer
// (25, 25, 225, 125).
struct Band : ::testing::Test {
  TRubberbandLayer Layer;
  // Holds the old rectangle from each OnResizing call, in call order, so a test can check both how
  // often the handler ran and what it was given.
  std::vector<TFloatRect> Olds;
  void SetUp() override {
    Layer.SetLocation({10, 10, 110, 60});
    Layer.SetMapping({2, 2, 5, 5});
    // The handler only records and leaves the proposed rectangle alone, so the locations the tests
    // see come from the layer's own drag arithmetic.
    Layer.OnResizing = [this](TRubberbandLayer&, const TFloatRect& old, TFloatRect&, TRBDragState) {
      Olds.push_back(old);
    };
  }
};

TEST_F(Band, HitTestFindsHandlesEdgesAndInside) {
  // Points are in buffer pixels. A handle still answers 3 pixels from its centre, as (228, 75)
  // shows for the right side at 225, and no longer at 4, as (229, 75) shows.
  const struct {
    float X, Y;
    TRBDragState Expected;
  } rows[] = {
      {25, 25, dsSizeTL},  {225, 25, dsSizeTR}, {22, 128, dsSizeBL}, {228, 128, dsSizeBR},
      {125, 25, dsSizeT},  {125, 125, dsSizeB}, {25, 75, dsSizeL},   {228, 75, dsSizeR},
      {125, 75, dsMove},   {0, 0, dsNone},      {229, 75, dsNone},   {125, 130, dsNone},
  };
  for (const auto& row : rows) EXPECT_EQ(Layer.HitTest(row.X, row.Y), row.Expected) << row.X << "," << row.Y;
}

TEST_F(Band, DragAsksTheHandlerWithTheBandAsTheDragBegan) {
  ASSERT_TRUE(Layer.MouseDown(225, 125));
  EXPECT_EQ(Layer.GetDragState(), dsSizeBR);
  // Mouse distances are divided by the scale of 2: 20 across and 10 down move the corner by 10 and
  // 5, from (110, 60) to (120, 65).
  Layer.MouseMove(245, 135);
  EXPECT_EQ(Layer.GetLocation(), (TFloatRect{10, 10, 120, 65}));
  // The release applies its own position as a last move. It is measured from the press, not from
  // the previous move: 40 and 20 buffer pixels give 20 and 10 on the starting corner.
  Layer.MouseUp(265, 145);
  EXPECT_EQ(Layer.GetLocation(), (TFloatRect{10, 10, 130, 70}));
  EXPECT_FALSE(Layer.IsDragging());
  ASSERT_EQ(Olds.size(), 2u);
  EXPECT_EQ(Olds[0], (TFloatRect{10, 10, 110, 60}));
  EXPECT_EQ(Olds[1], (TFloatRect{10, 10, 110, 60}));

  // The handler's answer is what the band takes.
  Layer.OnResizing = [](TRubberbandLayer&, const TFloatRect&, TFloatRect& n, TRBDragState) { n.Right = n.Left + 5; };
  ASSERT_TRUE(Layer.MouseDown(125, 75));
  // The layer proposes a shift of 10 / 2 = 5, so Left is 15; the handler then sets Right to 15 + 5
  // = 20.
  Layer.MouseMove(135, 75);
  EXPECT_EQ(Layer.GetLocation(), (TFloatRect{15, 10, 20, 70}));
  Layer.MouseUp(135, 75);
}

TEST_F(Band, ASideDraggedPastTheOtherStopsAtTheMinimum) {
  ASSERT_TRUE(Layer.MouseDown(25, 75));
  // The pointer asks for a left side at 10 + 575 / 2 = 297.5, beyond the right side at 110. The
  // dragged side stops at 109, one pixel short, and the right side stays put.
  Layer.MouseMove(600, 75);
  EXPECT_EQ(Layer.GetLocation(), (TFloatRect{109, 10, 110, 60}));
  Layer.MouseUp(600, 75);
  // The previous drag left a band one pixel wide, so the starting band is restored before the next
  // one.
  Layer.SetLocation({10, 10, 110, 60});
  Layer.SetMinHeight(0);  // counts as 1
  ASSERT_TRUE(Layer.MouseDown(125, 125));
  Layer.MouseMove(125, -900);
  EXPECT_EQ(Layer.GetLocation(), (TFloatRect{10, 10, 110, 11}));
  Layer.MouseUp(125, -900);
  // A press outside is not the band's, and moves without a press change nothing.
  EXPECT_FALSE(Layer.MouseDown(0, 0));
  Layer.MouseMove(50, 50);
  EXPECT_EQ(Layer.GetLocation(), (TFloatRect{10, 10, 110, 11}));
}

TEST_F(Band, PaintRunsTheHandlerThenDrawsTheFrameInsideTheBuffer) {
  int painted = 0;
  Layer.OnPaint = [&](TRubberbandLayer&, TBitmap32& buffer) {
    ++painted;
    buffer.Clear(0xFF336699);
  };
  TBitmap32 b(240, 140);
  // The clear in the handler covers the whole buffer, so the handles and frame checked below can
  // only be there if they are drawn after it.
  Layer.Paint(b);
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF336699u);
  EXPECT_EQ(b.GetPixel(125, 75), 0xFF336699u);
  EXPECT_EQ(b.GetPixel(25, 25), clWhite32);    // a handle's centre
  EXPECT_EQ(b.GetPixel(33, 25), clBlack32);    // the dashed frame
  EXPECT_EQ(b.GetPixel(37, 25), clWhite32);
  // A band far outside the buffer, or huge, draws nothing out of it.
  Layer.SetLocation({-1e9f, -1e9f, 1e9f, 1e9f});
  // Returning normally is the whole check here. With the scale of 2 the edges map to about 2e9 in
  // magnitude, so they have to be cut to the buffer before any pixel is addressed.
  Layer.Paint(b);
  Layer.SetLocation({5000, 5000, 6000, 6000});
  Layer.Paint(b);
}

}  // namespace
}  // namespace vistrel::gr32
