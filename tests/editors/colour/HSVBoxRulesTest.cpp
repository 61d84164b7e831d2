// test-label: colourui
// The colour field's whole-number model: conversions, clamps, markers by inversion, picking.
#include <gtest/gtest.h>

#include "editors/colour/HSVBoxRules.h"

namespace vistrel::editors {
namespace {

TEST(HSVBoxRules, GreyForgetsTheHueAndPureRedPutsTheMarkerTopRight) {
  THSVBoxRules box;
  box.SetRGB(0, 0, 255);
  ASSERT_EQ(box.GetHue(), 240);
  box.SetColor(0x808080);
  EXPECT_EQ(box.GetHue(), 0);
  EXPECT_EQ(box.GetSat(), 0);
  EXPECT_EQ(box.GetVal(), 50);
  // The field was repainted for hue 0: green equals blue everywhere in it, red leads.
  const int32_t fw = box.FieldWidth();
  const uint32_t inField = box.PixelAt(fw - 1, 50);
  EXPECT_EQ(inField >> 8 & 0xFF, inField & 0xFF);
  EXPECT_GT(inField >> 16, inField & 0xFF);

  box.SetColor(vcl::clRed);
  EXPECT_EQ(box.GetHue(), 0);
  EXPECT_EQ(box.GetSat(), 99);
  EXPECT_EQ(box.GetVal(), 99);
  // Field marker at x = FW - 1, y = 1: its outline runs x - 3 .. x + 2 over rows y - 4 .. y + 1,
  // so (FW - 4, 1) shows the field's pixel inverted and (FW - 5, 1) the field's own.
  const int32_t k = box.Height() - 2;  // row 1 counted from the bottom
  auto fieldPixel = [&](int32_t x) {
    const vcl::TColor c = Hsv99ToColor(0, static_cast<int32_t>(k * (100.0f / box.Height())),
                                       static_cast<int32_t>(x * (100.0f / fw)));
    return static_cast<uint32_t>((c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF));
  };
  EXPECT_EQ(box.PixelAt(fw - 4, 1), ~fieldPixel(fw - 4) & 0xFFFFFF);
  EXPECT_EQ(box.PixelAt(fw - 5, 1), fieldPixel(fw - 5));
  EXPECT_EQ(box.GetColorAt(fw - 1, 0), vcl::clRed);
}

TEST(HSVBoxRules, OneColourPerHueSector) {
  struct Case {
    int32_t Hue;
    vcl::TColor Color;  // $BBGGRR at full saturation and value; half sectors give level 50 of 99, byte $81
  } cases[] = {{0, 0x0000FF},   {60, 0x00FFFF},  {120, 0x00FF00}, {180, 0xFFFF00},
               {240, 0xFF0000}, {300, 0xFF00FF}, {30, 0x0081FF},  {90, 0x00FF81},
               {150, 0x81FF00}, {210, 0xFF8100}, {270, 0xFF0081}, {330, 0x8100FF}};
  for (const Case& c : cases) {
    EXPECT_EQ(Hsv99ToColor(c.Hue, 99, 99), c.Color) << c.Hue;
    const THsv99 back = RgbToHsv99(c.Color & 0xFF, (c.Color >> 8) & 0xFF, (c.Color >> 16) & 0xFF);
    EXPECT_EQ(back.Hue, c.Hue);
  }
  // Out of one turn and past the ends.
  EXPECT_EQ(Hsv99ToColor(-60, 99, 99), Hsv99ToColor(300, 99, 99));
  EXPECT_EQ(Hsv99ToColor(420, 99, 99), Hsv99ToColor(60, 99, 99));
  EXPECT_EQ(Hsv99ToColor(5000, 150, 150), Hsv99ToColor(359, 99, 99));
}

TEST(HSVBoxRules, WritersClampAndIgnoreNegativeLayout) {
  THSVBoxRules box;
  int changes = 0;
  box.OnChange = [&] { ++changes; };
  box.SetHue(400);
  box.SetSat(150);
  box.SetVal(-3);
  EXPECT_EQ(box.GetHue(), 359);
  EXPECT_EQ(box.GetSat(), 99);
  EXPECT_EQ(box.GetVal(), 0);
  box.SetHueBarWidth(-1);
  box.SetBarsDistance(-1);
  EXPECT_EQ(box.GetHueBarWidth(), 20);
  EXPECT_EQ(box.GetBarsDistance(), 5);
  EXPECT_EQ(changes, 0) << "only the user's picks raise OnChange";
}

TEST(HSVBoxRules, DrawingTheMarkersTwiceGivesThePixelsBack) {
  THSVBoxRules box;
  box.SetColor(0x3366CC);
  THSVBoxRules fresh;
  fresh.SetColor(0x3366CC);
  // Moving the markers away and back restores every pixel.
  box.SetSat(10);
  box.SetVal(20);
  box.SetSat(fresh.GetSat());
  box.SetVal(fresh.GetVal());
  for (int32_t y = 0; y < box.Height(); ++y)
    for (int32_t x = 0; x < box.Width(); ++x)
      ASSERT_EQ(box.PixelAt(x, y), fresh.PixelAt(x, y)) << x << "," << y;
}

TEST(HSVBoxRules, BoxesWithoutAFieldPaintNoneAndIgnorePicks) {
  struct Case {
    int32_t Width, Height;
  } cases[] = {{26, 50}, {1, 50}, {60, 1}, {0, 0}};
  for (const Case& c : cases) {
    THSVBoxRules box;
    box.SetSize(c.Width, c.Height);
    box.SetColor(0x123456);
    int changes = 0;
    box.OnChange = [&] { ++changes; };
    box.MouseDown(0, 0);
    box.MouseMove(3, 0);
    box.MouseUp();
    EXPECT_EQ(changes, 0) << c.Width << "x" << c.Height;
    EXPECT_EQ(box.GetColor(), 0x123456);
    EXPECT_EQ(box.GetColorAt(0, 0), 0x123456);
    // The field's columns hold the background, not a colour of the field.
    const uint32_t face = box.PixelAt(0, 0);
    if (c.Width > 0 && c.Height > 0) {
      const vcl::TColor bg = vcl::ColorToRGB(vcl::clBtnFace);
      EXPECT_EQ(face, static_cast<uint32_t>((bg & 0xFF) << 16 | (bg & 0xFF00) | (bg >> 16 & 0xFF)));
    }
  }
}

TEST(HSVBoxRules, ADragKeepsToThePartItBeganIn) {
  THSVBoxRules box;  // 105 x 105: field 0..79, gap 80..84, bar 85..104
  box.SetColor(0x3366CC);
  std::vector<THsv99> seen;
  box.OnChange = [&] { seen.push_back({box.GetHue(), box.GetSat(), box.GetVal()}); };
  box.MouseDown(95, 0);
  EXPECT_EQ(box.GetHue(), 359);
  const int32_t sat = box.GetSat(), val = box.GetVal();
  box.MouseMove(10, 52);  // far into the field: the hue follows y only
  EXPECT_EQ(box.GetHue(), 359 - 180);
  EXPECT_EQ(box.GetSat(), sat);
  EXPECT_EQ(box.GetVal(), val);
  box.MouseUp();

  box.MouseDown(0, 104);
  EXPECT_EQ(box.GetSat(), 0);
  EXPECT_EQ(box.GetVal(), 0);
  box.MouseMove(500, -20);  // out past the bar: held at the field's top right
  EXPECT_EQ(box.GetSat(), 99);
  EXPECT_EQ(box.GetVal(), 99);
  EXPECT_EQ(box.GetHue(), 179);
  box.MouseUp();
  box.MouseMove(0, 0);  // no button held: nothing
  EXPECT_EQ(seen.size(), 4u);

  box.MouseDown(82, 10);  // the gap picks nothing
  EXPECT_EQ(seen.size(), 4u);
}

}  // namespace
}  // namespace vistrel::editors
