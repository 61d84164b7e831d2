// test-label: colourui
// The colour panel and the colour button offscreen: setting the colour from code and from its
// parts, the hex edit's keys, the swatch selection, the button's swatch.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>

#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSelect.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/HSVBox.h"
#include "tests/editors/colour/ColourTestInput.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::editors {
namespace {

// The centre of swatch index in a swatch panel.
QPoint swatchCentre(const TColorSwatches& swatches, int32_t index) {
  const TSwatchRect r = swatches.Grid().SwatchRect(index);
  return QPoint(r.Left + r.Width / 2, r.Top + r.Height / 2);
}

TEST(ColorPanel, SetCurrentColorFromCodeSetsThePartsAndRaisesOnChange) {
  TsColorPanel panel;
  int changes = 0;
  panel.OnChange = [&] { ++changes; };
  panel.SetCurrentColor(0x336699);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel.CurrentColor(), 0x336699);
  EXPECT_EQ(panel.sEditHex()->text(), "996633");
  EXPECT_EQ(panel.ColorPanel()->GetColor(), 0x336699);

  // From inside OnChange the parts are left alone, but OnChange comes again.
  panel.OnChange = [&] {
    if (++changes == 2) panel.SetCurrentColor(0x00FF00);
  };
  panel.SetCurrentColor(0x0000FF);
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(panel.CurrentColor(), 0x0000FF);

  // An owner that sets the colour on every OnChange does not recurse without end.
  changes = 0;
  panel.OnChange = [&] {
    ++changes;
    panel.SetCurrentColor(0x00FF00);
  };
  panel.SetCurrentColor(0x00FF00);
  EXPECT_GT(changes, 1);
  EXPECT_LT(changes, 100);
}

TEST(ColorPanel, TypingSixHexDigitsTakesTheColourAndFewerChangeNothing) {
  TsColorPanel panel;
  panel.SetSwatchColors({"0000FF", "00FF00"});
  panel.SetCurrentColor(0x0000FF);
  vistrel::test::Click(*panel.MainPal(), swatchCentre(*panel.MainPal(), 0));
  ASSERT_EQ(panel.MainPal()->Selected(), 0);
  int changes = 0;
  panel.OnChange = [&] { ++changes; };

  panel.sEditHex()->clear();
  vistrel::test::Type(*panel.sEditHex(), "00ff0");
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(panel.CurrentColor(), 0x0000FF);
  vistrel::test::Type(*panel.sEditHex(), "0");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(panel.CurrentColor(), 0x00FF00) << "RRGGBB in the edit: green";
  EXPECT_EQ(panel.sEditHex()->text(), "00FF00");
  EXPECT_EQ(panel.MainPal()->Selected(), -1) << "a colour from the edit clears the swatch selection";
  EXPECT_EQ(panel.ColorPanel()->GetColor(), 0x00FF00);

  // Keys that are not hexadecimal never reach the edit; pasted ones are refused.
  panel.sEditHex()->clear();
  vistrel::test::Type(*panel.sEditHex(), "G1-z2 ");
  EXPECT_EQ(panel.sEditHex()->text(), "12");
  panel.sEditHex()->clear();
  panel.sEditHex()->insert("12345Z");  // what a paste does
  Q_EMIT panel.sEditHex()->textEdited(panel.sEditHex()->text());
  EXPECT_EQ(panel.CurrentColor(), 0x00FF00);
  EXPECT_EQ(changes, 1);
}

TEST(ColorPanel, AnEqualSwatchStaysSelectedAndAColourFromTheFieldDeselectsIt) {
  TsColorPanel panel;
  panel.SetSwatchColors({"0000FF", "FF0000"});  // palette order: red, blue
  panel.SetCurrentColor(0x0000FF);
  vistrel::test::Click(*panel.MainPal(), swatchCentre(*panel.MainPal(), 0));
  EXPECT_EQ(panel.MainPal()->Selected(), 0);
  EXPECT_EQ(panel.CurrentColor(), vcl::clRed);
  vistrel::test::Click(*panel.MainPal(), swatchCentre(*panel.MainPal(), 1));
  EXPECT_EQ(panel.CurrentColor(), vcl::clBlue);
  EXPECT_EQ(panel.MainPal()->Selected(), 1);
  EXPECT_EQ(panel.sEditHex()->text(), "0000FF");

  vistrel::test::Click(*panel.ColorPanel(), QPoint(5, 5));
  EXPECT_EQ(panel.MainPal()->Selected(), -1);
  EXPECT_EQ(panel.CurrentColor(), panel.ColorPanel()->GetColor());
}

TEST(ColorPanel, ADragInTheFieldIsReportedAsOneGesture) {
  TsColorPanel panel;
  std::vector<std::string> seen;
  panel.OnDragBegin = [&] { seen.push_back("begin"); };
  panel.OnChange = [&] { seen.push_back("change"); };
  panel.OnDragEnd = [&] { seen.push_back("end"); };
  QWidget& field = *panel.ColorPanel();
  vistrel::test::SendMouse(field, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
  vistrel::test::SendMouse(field, QEvent::MouseMove, QPoint(20, 30), Qt::LeftButton);
  vistrel::test::SendMouse(field, QEvent::MouseButtonRelease, QPoint(20, 30), Qt::NoButton);
  EXPECT_EQ(seen, (std::vector<std::string>{"begin", "change", "change", "end"}));
  seen.clear();
  vistrel::test::Click(field, QPoint(85, 10));  // the gap between field and bar picks nothing
  EXPECT_TRUE(seen.empty());
}

TEST(ColorSelect, TheSwatchHasTransparentCornersAndFollowsTheColour) {
  TsColorSelectEx button;
  button.resize(109, 16);
  button.SetImgWidth(101);
  button.SetImgHeight(10);
  button.SetColorValue(vcl::clBtnFace);  // a system colour shows resolved
  const QImage& glyph = button.Glyph();
  ASSERT_EQ(glyph.size(), QSize(101, 10));
  const vcl::TColor face = vcl::ColorToRGB(vcl::clBtnFace);
  EXPECT_EQ(glyph.pixel(50, 5), qRgb(face & 0xFF, (face >> 8) & 0xFF, face >> 16));
  for (QPoint corner : {QPoint(0, 0), QPoint(100, 0), QPoint(0, 9), QPoint(100, 9)})
    EXPECT_EQ(qAlpha(glyph.pixel(corner)), 0);
  EXPECT_EQ(qAlpha(glyph.pixel(1, 0)), 255);
  button.SetColorValue(0x00FF00);
  EXPECT_EQ(button.Glyph().pixel(50, 5), qRgb(0, 255, 0));
  EXPECT_EQ(button.SwatchRect(), QRect(4, 3, 101, 10));
}

}  // namespace
}  // namespace vistrel::editors
