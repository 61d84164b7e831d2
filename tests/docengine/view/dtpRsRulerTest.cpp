// test-label: view
#include "docengine/view/dtpRsRuler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

// Checks where rulers put their labels, ticks and hairline, which scale step they choose for a
// unit and zoom, and which mouse messages they pass on. Recording subclasses override the label
// drawing hook, so a paint pass yields text, position and angle as plain data, while ticks and the
// hairline are read back as canvas pixels. Tests set unit, scale, offset or direction first, then
// paint, then look labels up by text. Expected positions are worked out by hand from 90 pixels per
// inch at scale 1 and a 16 pixel lead before the zero mark.
struct Label {
  int32_t x, y;
  std::string text;
  int32_t angle;
};

// Records the labels a ruler writes; metrics are the base's fixed cell (6 x 13 per character).
class RecordingRuler : public TdtpRsRuler {
 public:
  std::vector<Label> labels;
  // Clears before painting because DrawLabel only appends; otherwise a test that changes units and
  // repaints could find a label left from the previous pass.
  void Repaint() {
    labels.clear();
    PaintWindow(GetClientRect());
  }
  // Returns the first match in drawing order, which matters when a text occurs twice, as with
  // hidden minus signs. The pointer goes into labels, so the next Repaint invalidates it.
  const Label* Find(const std::string& text) const {
    for (const auto& l : labels)
      if (l.text == text) return &l;
    return nullptr;
  }

 protected:
  // Does not call the base, so whatever the base would draw for a label stays off the canvas and
  // pixel checks see no text.
  void DrawLabel(int32_t x, int32_t y, const std::string& text, int32_t angle) override {
    labels.push_back({x, y, text, angle});
  }
};

class RecordingCorner : public TdtpRsRulerCorner {
 public:
  std::vector<Label> labels;

 protected:
  void DrawLabel(int32_t x, int32_t y, const std::string& text, int32_t angle) override {
    labels.push_back({x, y, text, angle});
  }
};

// One expected scale: units between two labels, ticks each such interval is divided into, and how
// many ticks apart the long ones stand. Centimetres at scale 1 give 1, 10 and 5: a tick per
// millimetre and a long one at each half centimetre.
struct StepRow {
  TRulerUnit unit;
  double scale;
  double value;
  int32_t ticks;
  int32_t longEvery;
};

TEST(dtpRsRulerTest, ScaleStepsPerUnitAndZoom) {
  // The d in the row notes equals 40 divided by the pixels per unit: inches at scale 2 have 180
  // pixels, so d is 40 / 180 = 0.222.
  const StepRow rows[] = {
      {TRulerUnit::ruMilli, 1, 10, 10, 5},  // d 11.29 -> 1.129: a label every 10 mm
      {TRulerUnit::ruCenti, 1, 1, 10, 5},   // d 1.129
      {TRulerUnit::ruInch, 1, 1, 16, 4},    // d 0.444
      {TRulerUnit::ruCenti, 0.5, 2, 10, 5},   // d 2.26
      {TRulerUnit::ruCenti, 0.25, 5, 10, 2},  // d 4.52
      {TRulerUnit::ruCenti, 0.15, 10, 10, 5},  // d 7.53
      {TRulerUnit::ruMilli, 4, 5, 10, 2},   // d 2.82 -> value 5
      {TRulerUnit::ruInch, 4, 1, 64, 4},    // d 0.111
      {TRulerUnit::ruInch, 2.5, 1, 32, 4},  // d 0.178
      {TRulerUnit::ruInch, 2, 1, 16, 4},    // d 0.222
      {TRulerUnit::ruInch, 0.7, 1, 8, 2},   // d 0.635
      {TRulerUnit::ruInch, 0.5, 1, 4, 2},   // d 0.889
      {TRulerUnit::ruInch, 0.1, 1, 2, 1},   // d 4.44
      {TRulerUnit::ruPixel, 1, 50, 10, 2},  // d 40 -> 4
  };
  for (const auto& r : rows) {
    TdtpRsRuler ruler;
    ruler.SetUnits(r.unit);
    ruler.SetScale(r.scale);
    TRulerScaleStep step;
    // Asserted rather than expected, since step holds nothing worth comparing when the call
    // returns false.
    ASSERT_TRUE(RulerScaleStep(r.unit, ruler.GetPixPerUnit(), step));
    SCOPED_TRACE(testing::Message() << static_cast<int>(r.unit) << " scale " << r.scale);
    EXPECT_DOUBLE_EQ(step.Value, r.value);
    EXPECT_EQ(step.TicksPerLabel, r.ticks);
    EXPECT_EQ(step.LongEvery, r.longEvery);
  }
}

TEST(dtpRsRulerTest, PixPerUnitAndRounding) {
  TdtpRsRuler ruler;
  // A new ruler starts in centimetres at scale 1: 90 / 25.4 * 10 = 35.43307.
  EXPECT_NEAR(ruler.GetPixPerUnit(), 35.43307, 1e-5);
  ruler.SetUnits(TRulerUnit::ruInch);
  ruler.SetScale(2);
  EXPECT_NEAR(ruler.GetPixPerUnit(), 180, 1e-9);
  // Fits adding a half and then cutting toward zero: -1.7 + 0.5 = -1.2 gives -1, where a floor
  // would give -2.
  EXPECT_EQ(RulerRoundHalfUp(-1.7), -1);
  EXPECT_EQ(RulerRoundHalfUp(2.5), 3);
  EXPECT_EQ(RulerRoundHalfUp(2.49), 2);
}

TEST(dtpRsRulerTest, ZeroScaleDrawsNoScaleAndReturns) {
  TRulerScaleStep step;
  EXPECT_FALSE(RulerScaleStep(TRulerUnit::ruCenti, 0, step));
  EXPECT_FALSE(RulerScaleStep(TRulerUnit::ruInch, -3, step));
  for (auto unit : {TRulerUnit::ruCenti, TRulerUnit::ruMilli, TRulerUnit::ruInch, TRulerUnit::ruPixel}) {
    RecordingRuler ruler;
    ruler.SetUnits(unit);
    ruler.SetScale(0);
    ruler.Repaint();
    EXPECT_TRUE(ruler.labels.empty());
    // No long tick at ruler pixel 16 either: the strip below the band keeps the control colour.
    EXPECT_EQ(ruler.GetCanvas().GetPixel(16, 30), vcl::ColorToRGB(ruler.GetColor()));
  }
}

TEST(dtpRsRulerTest, LabelPositionsTopRuler) {
  // Label text x = q - tw div 2 with q = RoundHalfUp(b * i - Offset) + 16; y = Height - th - 8.
  RecordingRuler ruler;
  ruler.Repaint();  // cm, b = 35.43
  ASSERT_NE(ruler.Find("0"), nullptr);
  EXPECT_EQ(ruler.Find("0")->x, 16 - 3);
  EXPECT_EQ(ruler.Find("0")->y, 33 - 13 - 8);
  EXPECT_EQ(ruler.Find("1")->x, 35 + 16 - 3);  // RoundHalfUp(35.43) = 35
  EXPECT_EQ(ruler.Find("2")->x, 71 + 16 - 3);  // RoundHalfUp(70.87) = 71
  EXPECT_EQ(ruler.Find("1")->angle, 0);
  // Labels run from Floor(Offset / b) to Ceil((L + Offset) / b): 0 .. 6 on 200 pixels.
  EXPECT_EQ(ruler.labels.size(), 7u);

  ruler.SetUnits(TRulerUnit::ruMilli);
  ruler.Repaint();
  ASSERT_NE(ruler.Find("10"), nullptr);
  // Two characters are 12 pixels wide, so half the text is 6 here instead of 3.
  EXPECT_EQ(ruler.Find("10")->x, 35 + 16 - 6);
  EXPECT_EQ(ruler.Find("50")->x, 177 + 16 - 6);  // RoundHalfUp(177.17)

  ruler.SetUnits(TRulerUnit::ruInch);
  ruler.Repaint();
  ASSERT_NE(ruler.Find("1"), nullptr);
  EXPECT_EQ(ruler.Find("1")->x, 90 + 16 - 3);
  EXPECT_EQ(ruler.Find("2")->x, 180 + 16 - 3);
}

TEST(dtpRsRulerTest, OffsetShowMinusAndOtherEdges) {
  RecordingRuler ruler;
  ruler.SetOffset(-169);
  ruler.Repaint();
  ASSERT_NE(ruler.Find("0"), nullptr);
  // Adding 3 undoes the centring and leaves the tick position: 0 + 169 + 16 = 185.
  EXPECT_EQ(ruler.Find("0")->x + 3, 185);
  EXPECT_NE(ruler.Find("-1"), nullptr);

  ruler.SetUnits(TRulerUnit::ruMilli);
  ruler.SetOffset(-100);
  ruler.SetShowMinus(false);
  ruler.Repaint();
  EXPECT_EQ(ruler.Find("-20"), nullptr);
  // With the minus hidden, "20" is written on both sides of zero; Find meets the negative side's
  // label first.
  ASSERT_NE(ruler.Find("20"), nullptr);
  // -20 mm sits at RoundHalfUp(-70.87 + 100) + 16 = 45; +20 mm at 170.87 -> 187.
  EXPECT_EQ(ruler.Find("20")->x, 45 - 6);

  RecordingRuler left;
  left.SetDirection(TRulerDir::rdLeft);
  EXPECT_EQ(left.GetWidth(), 33);
  EXPECT_EQ(left.GetHeight(), 200);
  left.Repaint();
  ASSERT_NE(left.Find("1"), nullptr);
  EXPECT_EQ(left.Find("1")->x, 33 - 13 - 7);
  // The turned text is centred along the ruler: the tick is at 35 + 16 = 51, and the text starts
  // half its width beyond it. At 270 degrees it runs the other way, so the right ruler subtracts
  // the 3.
  EXPECT_EQ(left.Find("1")->y, 51 + 3);
  EXPECT_EQ(left.Find("1")->angle, 90);

  RecordingRuler right;
  right.SetDirection(TRulerDir::rdRight);
  right.SetDirection(TRulerDir::rdRight);
  right.Repaint();
  EXPECT_EQ(right.Find("1")->x, 13 + 7);
  EXPECT_EQ(right.Find("1")->y, 51 - 3);
  EXPECT_EQ(right.Find("1")->angle, 270);
}

TEST(dtpRsRulerTest, TicksOnTheCanvas) {
  RecordingRuler ruler;
  ruler.Repaint();
  auto& c = ruler.GetCanvas();
  const auto tick = vcl::ColorToRGB(vcl::clWindowText);
  // Long tick at label 0 (pixel 16) reaches row 26; the short one at 1 mm (pixel 20) stops at 28.
  EXPECT_EQ(c.GetPixel(16, 32), tick);
  EXPECT_EQ(c.GetPixel(16, 26), tick);
  EXPECT_EQ(c.GetPixel(20, 28), tick);
  EXPECT_NE(c.GetPixel(20, 26), tick);
  // Millimetre ticks are 3.54 pixels apart, which puts neighbours at 16 and 20 and leaves 18
  // empty.
  EXPECT_NE(c.GetPixel(18, 30), tick);
  // Half a centimetre is a long tick: RoundHalfUp(17.72) + 16 = 34.
  EXPECT_EQ(c.GetPixel(34, 26), tick);
}

TEST(dtpRsRulerTest, HairLineInvertsOnceAndRepaintClears) {
  RecordingRuler ruler;
  ruler.SetHairLine(true);
  ruler.Repaint();
  auto& c = ruler.GetCanvas();
  const auto before = c.GetPixel(115, 18);
  ruler.SetHairLinePos(100);  // stored as 116: the line covers pixel 115
  const auto inverted = c.GetPixel(115, 18);
  EXPECT_NE(inverted, before);
  // Setting the same position again must not invert a second time, which would erase the line.
  ruler.SetHairLinePos(100);
  EXPECT_EQ(c.GetPixel(115, 18), inverted);
  EXPECT_EQ(ruler.GetHairLinePos(), 116);
  ruler.Repaint();
  EXPECT_EQ(ruler.GetHairLinePos(), -1);
  EXPECT_EQ(c.GetPixel(115, 18), before);
  // Moving the line restores the old pixels before inverting the new ones: 120 is stored as 136
  // and covers pixel 135.
  ruler.SetHairLinePos(100);
  ruler.SetHairLinePos(120);
  EXPECT_EQ(c.GetPixel(115, 18), before);
  EXPECT_NE(c.GetPixel(135, 18), before);
}

TEST(dtpRsRulerTest, RulerEventForwardsLeftButtonMessages) {
  TdtpRsRuler ruler;
  std::vector<uint32_t> seen;
  ruler.OnRulerEvent = [&](TdtpRsRuler* sender, vcl::TMessage& msg) {
    EXPECT_EQ(sender, &ruler);
    seen.push_back(msg.Msg);
  };
  // A move with no button held and the right button press at the end must not reach the handler;
  // only the left button sequence does, in order.
  ruler.MouseMove(0, 5, 5);
  ruler.MouseDown(vcl::TMouseButton::mbLeft, vcl::ssLeft, 5, 5);
  ruler.MouseMove(vcl::ssLeft, 6, 5);
  ruler.MouseUp(vcl::TMouseButton::mbLeft, 0, 6, 5);
  ruler.MouseDown(vcl::TMouseButton::mbRight, vcl::ssRight, 5, 5);
  EXPECT_EQ(seen, (std::vector<uint32_t>{vcl::WM_LBUTTONDOWN, vcl::WM_MOUSEMOVE, vcl::WM_LBUTTONUP}));
}

TEST(dtpRsRulerTest, CornerShowsUnit) {
  RecordingCorner corner;
  EXPECT_EQ(corner.GetWidth(), 24);
  EXPECT_EQ(corner.GetUStr(), "cm");
  corner.SetUnits(TRulerUnit::ruInch);
  EXPECT_EQ(corner.GetUStr(), "in");
  EXPECT_EQ(corner.GetHint(), "inch");
  corner.PaintWindow(corner.GetClientRect());
  ASSERT_EQ(corner.labels.size(), 1u);
  // a = 19, tw = 12: (24 - 19 + 1 + (19 - 2 - 12) div 2, 24 - 19 - 1).
  EXPECT_EQ(corner.labels[0].x, 8);
  EXPECT_EQ(corner.labels[0].y, 4);
  // With no unit, both the text and the hint become empty instead of keeping the inch values.
  corner.SetUnits(TRulerUnit::ruNone);
  EXPECT_EQ(corner.GetUStr(), "");
  EXPECT_EQ(corner.GetHint(), "");
}

}  // namespace
}  // namespace vistrel
