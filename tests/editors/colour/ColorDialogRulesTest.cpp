// test-label: colourui
// The colour dialog's rules without a window: the edit groups in step, the source group left as
// typed, the hex edit, CMYK through the converter, swatches and the field.
#include <gtest/gtest.h>

#include <algorithm>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorDialogRules.h"
#include "tests/editors/colour/ColourFakes.h"

namespace vistrel::editors {
namespace {

// Sends colours into TColorDialogRules from code, from the edit groups, from a swatch and from the
// field, and checks what each source updates. An accepted change sets Current, recomputes the
// other groups in Edits, and passes OnEditsChanged a mask of the groups to rewrite, without the
// one being typed in. Callbacks are set before the call they observe. A fake converter gives known
// CMYK answers, and TColor keeps red in its low byte.
TEST(ColorDialogRules, SetCurrentColorFillsEveryGroup) {
  auto fake = std::make_shared<test::TFakeConverter>();
  TColorDialogRules rules(fake);
  uint32_t written = 0;
  // UpdatingEdits is true while the callback runs, so a form that fills its edits there can tell
  // its own writes from the user's typing.
  rules.OnEditsChanged = [&](uint32_t groups) {
    EXPECT_TRUE(rules.UpdatingEdits());
    written = groups;
  };
  rules.SetCurrentColor(vcl::clBtnFace);  // resolved before anything shows it
  const vcl::TColor face = vcl::ColorToRGB(vcl::clBtnFace);
  EXPECT_EQ(rules.Current(), face);
  EXPECT_EQ(written, static_cast<uint32_t>(egAll));
  // A reference, not a copy: the checks after the later SetCurrentColor calls read the new values
  // through it.
  const TColorDialogEdits& e = rules.Edits();
  EXPECT_EQ(e.R, face & 0xFF);
  EXPECT_EQ(e.B, face >> 16);
  EXPECT_EQ(e.Decimal, face);
  EXPECT_FALSE(rules.UpdatingEdits());

  rules.SetCurrentColor(0x808080);  // grey: saturation 0 and hue 0
  EXPECT_EQ(e.H, 0);
  EXPECT_EQ(e.S, 0);
  EXPECT_EQ(e.V, 50);
  rules.SetCurrentColor(0x3399FF);  // R FF, G 99, B 33
  EXPECT_EQ(e.Hex, "FF9933");
  EXPECT_EQ(e.H, 30);
  // The largest byte is 255 and the smallest 51, so saturation is 204 / 255 = 80 %. The hue is 60
  // * (153 - 51) / 204 = 30.
  EXPECT_EQ(e.S, 80);
  EXPECT_EQ(e.V, 100);
}

TEST(ColorDialogRules, BlackUnderPointEightPercentShowsZero) {
  struct Case {
    uint8_t Byte;
    int32_t Shown, ShownAsC;
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 1, 1}, {128, 50, 50}, {255, 100, 100}};
  // Byte 2 is 0.78 %, which rounds to 1 for C, M and Y but shows as 0 for black. Byte 3 is 1.18 %
  // and shows 1 in both.
  for (const Case& c : cases) {
    EXPECT_EQ(CmykPercent(c.Byte, true), c.Shown) << int(c.Byte);
    EXPECT_EQ(CmykPercent(c.Byte, false), c.ShownAsC) << int(c.Byte);
  }
  auto fake = std::make_shared<test::TFakeConverter>();
  fake->ToCmyk = [](TRgbBytes) { return TCmykBytes{10, 20, 30, 2}; };
  TColorDialogRules rules(fake);
  rules.SetCurrentColor(0x123456);
  ASSERT_TRUE(rules.Edits().Cmyk);
  EXPECT_EQ(*rules.Edits().Cmyk, (TCmykBytes{10, 20, 30, 2}));
}

TEST(ColorDialogRules, TheSourceGroupKeepsWhatWasTyped) {
  auto fake = std::make_shared<test::TFakeConverter>();
  TColorDialogRules rules(fake);
  int fieldSets = 0, swatchClears = 0;
  rules.OnSetField = [&](vcl::TColor) { ++fieldSets; };
  rules.OnClearSwatches = [&] { ++swatchClears; };
  uint32_t written = 0;
  rules.OnEditsChanged = [&](uint32_t groups) { written = groups; };

  rules.HsvEdited(360, 100, 100);  // 360 degrees is red; the edit still says 360
  EXPECT_EQ(rules.Current(), vcl::clRed);
  EXPECT_EQ(rules.Edits().H, 360);
  EXPECT_EQ(written, static_cast<uint32_t>(egAll & ~egHsv));
  EXPECT_EQ(fieldSets, 1);
  EXPECT_EQ(swatchClears, 1);

  rules.RgbEdited(256 + 10, -1, 511);  // each modulo 256
  EXPECT_EQ(rules.Current(), static_cast<vcl::TColor>(10 | 255 << 8 | 255 << 16));
  EXPECT_EQ(written, static_cast<uint32_t>(egAll & ~egRgb));
  EXPECT_EQ(rules.Edits().H, 180) << "the other groups follow";

  // Typing "FF" changes nothing; the sixth character sets the colour; the text is not rewritten.
  written = 0;
  EXPECT_TRUE(rules.HexEdited("FF"));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(rules.HexEdited("0000FF"));
  EXPECT_EQ(rules.Current(), vcl::clBlue) << "RRGGBB: blue in the hex edit";
  EXPECT_EQ(written, static_cast<uint32_t>(egAll & ~egHex));
  EXPECT_FALSE(DialogEditingHex()) << "the flag is back once the change is made";
  EXPECT_FALSE(rules.HexEdited("12345Z"));
  EXPECT_EQ(rules.Current(), vcl::clBlue);

  rules.CmykEdited(0, 100, 100, 0);  // percentages to bytes, then through the converter
  EXPECT_EQ(fake->LastCmyk, (TCmykBytes{0, 255, 255, 0}));
  EXPECT_EQ(rules.Current(), vcl::clRed);
  // 50 % is 127.5, rounded up to 128, and 0.78 % is 1.99, rounded to 2, so fractions of a percent
  // still count.
  rules.CmykEdited(50, 0, 0, 0.78);
  EXPECT_EQ(fake->LastCmyk, (TCmykBytes{128, 0, 0, 2}));

  rules.DecimalEdited(0x00FF00);
  EXPECT_EQ(rules.Current(), 0x00FF00);
}

TEST(ColorDialogRules, WithoutAConversionTheCmykEditsStayEmptyAndDoNothing) {
  auto failing = std::make_shared<test::TFakeConverter>();
  failing->ToCmyk = [](TRgbBytes) { return std::nullopt; };
  for (std::shared_ptr<IColorConverter> converter :
       {std::shared_ptr<IColorConverter>(), std::shared_ptr<IColorConverter>(failing)}) {
    TColorDialogRules rules(converter);
    rules.SetCurrentColor(0x123456);
    EXPECT_FALSE(rules.CmykAvailable());
    // The failing fake can still turn CMYK into RGB, and would give cyan here. The colour must
    // stay because the edits are unavailable, not because the way back fails too.
    rules.CmykEdited(100, 0, 0, 0);
    EXPECT_EQ(rules.Current(), 0x123456);
  }
}

TEST(ColorDialogRules, TheFieldIsNotSetBackButASwatchMovesIt) {
  TColorDialogRules rules(nullptr);
  std::vector<vcl::TColor> field, kept;
  rules.OnSetField = [&](vcl::TColor c) { field.push_back(c); };
  rules.OnDeselectUnless = [&](vcl::TColor c) { kept.push_back(c); };
  // The field is the source and already shows the colour, so OnSetField stays silent.
  // OnDeselectUnless gets the new colour, which lets a swatch of that same colour stay selected.
  rules.FieldPicked(0x00AA00);
  EXPECT_TRUE(field.empty());
  EXPECT_EQ(kept, std::vector<vcl::TColor>{0x00AA00});
  rules.SwatchChosen(0x808080);
  EXPECT_EQ(field, std::vector<vcl::TColor>{0x808080});
  EXPECT_EQ(rules.Edits().S, 0);
  EXPECT_EQ(rules.Edits().H, 0);
}

TEST(ColorDialogRules, TheHexconeRoundTripsEveryWholeHue) {
  for (int32_t hue = 0; hue < 360; ++hue) {
    const TRgbBytes rgb = HexconeToRgb(hue, 1.0, 1.0);
    const THsvHexcone back = RgbToHexcone(rgb.R, rgb.G, rgb.B);
    // 255 steps a sector of 60 degrees: a byte's rounding moves the hue by at most a quarter degree.
    EXPECT_EQ(back.Hue, hue) << hue;
  }
  EXPECT_EQ(HexconeToRgb(-120, 1, 1), HexconeToRgb(240, 1, 1));
  // Saturation and value are clamped to 0..1, so a value of -1 gives black.
  EXPECT_EQ(HexconeToRgb(0, 2.0, -1.0), (TRgbBytes{0, 0, 0}));
}

}  // namespace
}  // namespace vistrel::editors
