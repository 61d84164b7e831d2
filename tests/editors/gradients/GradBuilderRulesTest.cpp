// test-label: gradients
// The gradient builder's model: parts from handles (ties, handles past the ends), rebuilds,
// deletes, the opacity greys and controls, the text of the parts, the stops the effect takes back,
// and the painters against a transcription of their rule of their own.
#include "editors/gradients/GradBuilderRules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vistrel::editors {
namespace {

// Follows the gradient from handles to painted pixels. A strip keeps its two ends at indices 0 and
// 1 and the middle handles after them; ReCalcData turns the handles into parts, and Reinit then
// makes handles again from those parts. Positions are measured on 400 units with the right end at
// 397, and a part's Percent is its length in these units. The painter test works out the expected
// pixels from the parts with its own arithmetic and compares the whole bitmap.
std::string percents(const TsGradArray& parts) {
  std::string s;
  for (const TsGradPie& p : parts) s += std::to_string(p.Percent) + ",";
  return s;
}

// An unnamed handle is written as its strip position, which is Left less 3: a click at 120 makes a
// Left of 123.
std::string names(const std::vector<TGradPoint>& handles) {
  std::string s;
  for (const TGradPoint& h : handles) s += (h.Name.empty() ? std::to_string(h.Left - 3) : h.Name) + ",";
  return s;
}

TEST(GradBuilderRules, PartsRunToTheNearestHandleOnTheRight) {
  struct TCase {
    std::vector<std::pair<int32_t, vcl::TColor>> middles;  // x, colour, made in this order
    // Middles made at 300 and 100 are taken from left to right as lengths 100, 200 and 97, with a
    // closing 0 for the right end. A handle that takes no part adds another 0 at the back, which
    // keeps parts and handles equal in number.
    const char* percents;
    vcl::TColor secondColor;  // Color1 of the second part
  } cases[] = {
      {{}, "397,0,", vcl::clBlack},
      {{{300, 0x0000FF}, {100, 0x00FF00}}, "100,200,97,0,", 0x00FF00},
      // The later of two at one place shapes the gradient; the earlier takes no part.
      {{{100, 0x0000FF}, {100, 0x00FF00}}, "100,297,0,0,", 0x00FF00},
      // Past either end: no part.
      {{{-20, 0x0000FF}, {450, 0x00FF00}, {200, 0xFF0000}}, "200,197,0,0,0,", 0xFF0000},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.percents);
    TGradBuilderRules b;
    for (auto [x, color] : c.middles) b.NewPoint(x, color);
    b.ReCalcData();
    EXPECT_EQ(percents(b.ColorParts()), c.percents);
    EXPECT_EQ(b.ColorParts().size(), b.ColorHandles().size());
    ASSERT_GE(b.ColorParts().size(), 2u);
    EXPECT_EQ(b.ColorParts()[1].Color1, c.secondColor);
    EXPECT_EQ(b.ColorParts()[0].Mode1, 1);
  }
}

TEST(GradBuilderRules, ReinitDropsTheHandlesThatTookNoPartAndKeepsOpacityEndsOpaque) {
  TGradBuilderRules b;
  b.NewPoint(100, 0x0000FF);
  b.NewPoint(100, 0x00FF00);
  b.NewPointAlpha(200, OpacityGrey(50));
  b.SetReady(false);
  TdtpColorStopList colors, alphas;
  b.ReCalcData();
  b.Reinit();
  // The tie left a zero-length part behind the right end: its handle stands there now.
  EXPECT_EQ(names(b.ColorHandles()), "FirstPoint,LastPoint,100,397,");
  EXPECT_EQ(b.ColorHandles()[2].Color, vcl::TColor(0x00FF00));

  alphas.AddStop(0xFFFFFFFF, 0);  // transparent at both ends
  alphas.AddStop(0xFF808080, 0.5);
  alphas.AddStop(0xFFFFFFFF, 1);
  b.LoadStops(colors, alphas);
  b.ReCalcData();
  b.Reinit();
  // The loaded ends were white, which is opacity 0, and Reinit has replaced them with black,
  // opacity 100.
  EXPECT_EQ(b.OpacityHandles()[0].Color, vcl::clBlack);
  EXPECT_EQ(b.OpacityHandles()[1].Color, vcl::clBlack);
  EXPECT_EQ(b.OpacityParts()[0].Mode1, 2);
}

TEST(GradBuilderRules, DeletesRemoveExactlyTheChosenHandlesButNeverAnEnd) {
  TGradBuilderRules b;
  b.NewPoint(100, vcl::clRed);
  b.NewPoint(200, vcl::clLime);
  b.NewPoint(300, vcl::clBlue);
  // Index 2 is the handle at 100. Deleting it moves the one at 200 down to index 2, so the second
  // delete leaves 300 standing.
  b.Select(TGradStrip::gsColor, 2);
  b.DeleteSelected();
  EXPECT_FALSE(b.Selected());
  b.Select(TGradStrip::gsColor, 2);  // the one made after it
  b.DeleteSelected();
  EXPECT_EQ(names(b.ColorHandles()), "FirstPoint,LastPoint,300,");
  EXPECT_EQ(percents(b.ColorParts()), "300,97,0,");

  // Loaded stops rename the right end; it still stays.
  TdtpColorStopList colors, alphas;
  colors.AddStop(0xFFFF0000, 0);
  colors.AddStop(0xFF00FF00, 0.5);
  colors.AddStop(0xFF0000FF, 1);
  b.LoadStops(colors, alphas);
  b.ReCalcData();
  // The right end is no longer called LastPoint, so its protection cannot rest on that name.
  ASSERT_EQ(b.ColorHandles()[1].Name, "centrum1");
  for (int32_t end : {0, 1}) {
    b.Select(TGradStrip::gsColor, end);
    EXPECT_FALSE(b.CanDelete());
    EXPECT_FALSE(b.Controls().ColorDeleteEnabled);
    b.DeleteSelected();
    // If an end could be dragged, this move from 500 to 100 would change the lengths checked after
    // the loop.
    b.BeginDrag(TGradStrip::gsColor, end, 500);
    b.DragTo(100);
  }
  EXPECT_EQ(percents(b.ColorParts()), "200,197,0,");
}

TEST(GradBuilderRules, OpacityGreysAndTheStopControls) {
  EXPECT_EQ(OpacityGrey(100), vcl::clBlack);
  EXPECT_EQ(OpacityGrey(0), vcl::clWhite);
  EXPECT_EQ(OpacityGrey(50), vcl::TColor(0x7F7F7F));  // 255 - round(127.5)
  EXPECT_EQ(GreyOpacity(0x7F7F7F), 50);
  // Going back needs rounding: opacity 50 gives grey 127, and (255 - 127) / 255 is 50.2 percent,
  // which must read as 50 again.
  for (int32_t op = 0; op <= 100; op += 5) EXPECT_EQ(GreyOpacity(OpacityGrey(op)), op) << op;

  TGradBuilderRules b;
  b.ClickOpacityStrip(120);
  b.SetOpacity(50);
  EXPECT_EQ(b.Controls().Opacity, 100);  // shown when selected, not changed by the edit
  b.Select(TGradStrip::gsOpacity, 2);
  const TGradStopControls c = b.Controls();
  EXPECT_EQ(c.Opacity, 50);
  EXPECT_EQ(c.OpacityLocation, 30);  // Left 123 div 4
  EXPECT_TRUE(c.OpacityLocationEnabled && c.OpacityEnabled && c.OpacityDeleteEnabled);
  EXPECT_FALSE(c.ColorEnabled || c.ColorLocationEnabled || c.ColorDeleteEnabled);
  // The right end may change its colour but neither move nor be deleted.
  b.Select(TGradStrip::gsColor, 1);
  EXPECT_TRUE(b.Controls().ColorEnabled);
  EXPECT_FALSE(b.Controls().ColorLocationEnabled || b.Controls().OpacityEnabled);
  b.Select(TGradStrip::gsOpacity, 2);
  b.SetLocation(75);
  // Location 75 becomes 75 * 4 + 3 = 303, and the parts follow without a call to ReCalcData.
  EXPECT_EQ(b.OpacityHandles()[2].Left, 303);
  EXPECT_EQ(b.OpacityParts()[0].Color2, vcl::TColor(0x7F7F7F));
}

TEST(GradBuilderRules, PartsAsText) {
  TGradBuilderRules b;
  // There are no parts to write until ReCalcData has run.
  EXPECT_EQ(b.AsString(), "");
  b.ReCalcData();
  // Five numbers for each part, Percent third and Mode1 fourth: white to black over 397, then the
  // right end's part of length 0.
  EXPECT_EQ(b.AsString(), "16777215;0;397;1;0;0;0;0;1;0");
}

TEST(GradBuilderRules, StopsComeBackFromTheParts) {
  TdtpColorStopList colors, alphas, back;
  // The 0x80 alpha is not carried by the colour parts, so this stop comes back with 0xFF.
  colors.AddStop(0x80FF0000, 0);
  colors.AddStop(0xFF00FF00, 0.25);
  colors.AddStop(0xFF0000FF, 1);
  TGradBuilderRules b;
  b.LoadStops(colors, alphas);
  b.ReCalcData();
  b.Reinit();
  TGradBuilderRules::PartsToStops(b.ColorParts(), back);
  ASSERT_EQ(back.GetCount(), 3);
  // Positions are the running sum of Percent over 400: 100 / 400 = 0.25 and 397 / 400 = 0.9925.
  const double positions[] = {0, 0.25, 0.9925};  // the right end stands at 397
  const TColor32 colours[] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(back.GetItems(i)->Position, positions[i]);
    EXPECT_EQ(back.GetItems(i)->Color, colours[i]);
  }
  // No stops: the ends keep their colours.
  TGradBuilderRules fresh;
  fresh.LoadStops(alphas, alphas);
  EXPECT_EQ(fresh.ColorHandles()[0].Color, vcl::clWhite);
  EXPECT_EQ(fresh.ColorHandles()[1].Name, "LastPoint");
}

// The painters' rule written out again: part k spans [e, l] with l from the running e, colours
// as Color1 + (Color2 - Color1) (x - e) / (l - e), rounded.
uint32_t channel(vcl::TColor c, int shift) { return (uint32_t(c) >> shift) & 0xFF; }
// i runs from 0 to n inclusive, so both end colours are reached exactly; n must not be 0.
uint32_t mix(vcl::TColor c1, vcl::TColor c2, int shift, int32_t i, int32_t n) {
  const double a = channel(c1, shift), b = channel(c2, shift);
  return uint32_t(std::nearbyint(a + (b - a) * i / n));
}

// Black gives alpha 255 and white 0. The parts below are not grey, so it matters that bits 16 to
// 23 are the ones read.
uint32_t alphaAt(vcl::TColor c1, vcl::TColor c2, int32_t i, int32_t n) {
  const double a = channel(c1, 16), b = channel(c2, 16);
  return uint32_t(std::nearbyint(255 - (a + (b - a) * i / n)));
}

TEST(Gradiencik, ColumnsAndRowsFollowTheRule) {
  // The second part has length 0: it paints nothing, and the colour simply goes on from the third
  // part's Color1.
  const TsGradArray parts = {{0x2040F0, 0xF01020, 90, 1, 0}, {0xF01020, 0x10FF10, 0, 1, 0},
                             {0x10FF10, 0x000000, 163, 1, 0}, {0x000000, 0xFFFFFF, 147, 1, 0}};
  struct TCase {
    gr32::TRect rect;
    int32_t mode;
  } cases[] = {{{0, 0, 400, 3}, 1}, {{-7, 1, 250, 2}, 1}, {{13, 0, 999, 3}, 1}, {{0, 0, 5, 50}, 0}, {{0, 0, 400, 3}, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.rect.Left * 1000 + c.rect.Right + c.mode);
    TsGradArray p = parts;
    for (TsGradPie& part : p) part.Mode1 = c.mode;
    gr32::TBitmap32 bmp(400, 50);
    // A known pattern shows whether a pixel outside the rectangle was touched, and whether
    // PaintGradPartsIE leaves the colour bits alone.
    std::fill(bmp.GetBits(), bmp.GetBits() + 400 * 50, 0x12345678u);
    if (c.mode == 2)
      PaintGradPartsIE(bmp, c.rect, p);
    else
      PaintGradParts(bmp, c.rect, p);
    const int32_t left = std::max(c.rect.Left, 0), right = std::min(c.rect.Right, 400);
    const int32_t top = std::max(c.rect.Top, 0), bottom = std::min(c.rect.Bottom, 50);
    const bool vertical = c.mode == 0;
    const int32_t first = vertical ? top : left, last = vertical ? bottom - 1 : right - 1;
    // The side is measured after clipping to the bitmap: -7..250 counts as 0..250, so the first
    // part ends at 90 * 250 / 400 = 56.25, column 56.
    const double side = vertical ? bottom - top : right - left;
    std::vector<uint32_t> expect(size_t(last + 1), 0);
    int32_t e = first;
    for (size_t k = 0; k < p.size(); ++k) {
      // Columns round while rows cut the fraction: with 50 rows the first part ends at 90 * 50 /
      // 400 = 11. The last part runs to the edge whatever its Percent, so rounding leaves no gap.
      int32_t l = k + 1 == p.size()               ? last
                  : vertical                      ? std::min(e + p[k].Percent * int32_t(side) / 400, last)
                                                  : std::min(int32_t(std::nearbyint(e + side / 400 * p[k].Percent)), last);
      // Neighbouring parts share the pixel at l, and the later one overwrites it with its own
      // Color1. Skipping l == e also avoids dividing by zero in the mix.
      for (int32_t i = 0; l > e && i <= l - e; ++i)
        expect[size_t(e + i)] = c.mode == 2 ? alphaAt(p[k].Color1, p[k].Color2, i, l - e)
                                            : 0xFF000000u | mix(p[k].Color1, p[k].Color2, 0, i, l - e) << 16 |
                                                  mix(p[k].Color1, p[k].Color2, 8, i, l - e) << 8 |
                                                  mix(p[k].Color1, p[k].Color2, 16, i, l - e);
      e = l;
    }
    for (int32_t y = 0; y < 50; ++y)
      for (int32_t x = 0; x < 400; ++x) {
        const uint32_t got = bmp.GetScanLine(y)[x];
        const bool inside = x >= left && x < right && y >= top && y < bottom;
        const uint32_t want = !inside      ? 0x12345678u
                              : c.mode == 2 ? (0x00345678u | expect[size_t(x)] << 24)
                                            : expect[size_t(vertical ? y : x)];
        ASSERT_EQ(got, want) << x << "," << y;
      }
  }
}

// No parts, a rectangle of no width and one wholly beside the bitmap must each leave the pixels as
// they were.
TEST(Gradiencik, NothingToPaint) {
  gr32::TBitmap32 bmp(10, 10);
  std::fill(bmp.GetBits(), bmp.GetBits() + 100, 0x12345678u);
  PaintGradParts(bmp, {0, 0, 10, 10}, {});
  PaintGradParts(bmp, {5, 0, 5, 10}, {{0, 0xFFFFFF, 400, 1, 0}});
  PaintGradPartsIE(bmp, {20, 0, 30, 10}, {{0, 0xFFFFFF, 400, 2, 0}});
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(bmp.GetBits()[i], 0x12345678u);
}

}  // namespace
}  // namespace vistrel::editors
