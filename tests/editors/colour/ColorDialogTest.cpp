// test-label: colourui
// The colour dialog offscreen: what it starts with, OK and Cancel, the palette combo, the edits'
// wiring, and the panel's and the button's use of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorDialogForm.h"
#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSelect.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/HSVBox.h"
#include "editors/colour/PaletteFile.h"
#include "tests/editors/colour/ColourFakes.h"
#include "tests/editors/colour/ColourTestInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

// Runs the colour dialog offscreen, with OnShow playing the user: it is called during Execute,
// checks and edits the form, then clicks sBitBtn1 for OK or sBitBtn2 for Cancel, which settles
// what Execute returns. The colour button and the panel open the same dialog by a click or a
// double click. The palette names and the user palette folder are shared beyond one dialog, so
// tests set what they depend on and put the folder and the panel's name back afterwards.
TEST(ColorDialog, StartsWithASystemColourResolvedAndCancelKeepsColor) {
  TsColorDialogEx dialog;
  dialog.SetConverter(std::make_shared<test::TFakeConverter>());
  dialog.SetColor(vcl::clBtnFace);
  const vcl::TColor face = vcl::ColorToRGB(vcl::clBtnFace);
  // Without this flag the checks inside OnShow would pass unnoticed if the callback never ran.
  bool shown = false;
  dialog.OnShow = [&](TsColorDialogFormEx& form) {
    shown = true;
    EXPECT_EQ(form.size(), QSize(400, 390));
    EXPECT_EQ(form.SelectedColor(), face);
    EXPECT_EQ(form.ColorPanel->GetColor(), face);
    EXPECT_EQ(form.sREdit->value(), face & 0xFF);
    EXPECT_EQ(form.sEditHex->text().toStdString(), HexTextOf(face));
    EXPECT_TRUE(form.sKEdit->isVisible());
    // The preview changes, then Cancel.
    vistrel::test::Type(*form.sEditHex, "00");
    // With everything selected, the first key replaces the old text, and the sixth character then
    // completes a colour that the preview takes.
    form.sEditHex->selectAll();
    vistrel::test::Type(*form.sEditHex, "00FF00");
    EXPECT_EQ(form.SelectedColor(), 0x00FF00);
    EXPECT_EQ(form.sGEdit->value(), 255);
    form.sBitBtn2->click();
  };
  EXPECT_FALSE(dialog.Execute());
  EXPECT_TRUE(shown);
  // Compared with clBtnFace itself, not with face: Cancel leaves even the unresolved system colour
  // as it was.
  EXPECT_EQ(dialog.GetColor(), vcl::clBtnFace);
}

TEST(ColorDialog, OkTakesThePreviewAndTheDefaultPaletteFillsTheSwatches) {
  DialogPaletteName() = "no such palette";
  TsColorDialogEx dialog;
  dialog.SetColor(0x102030);
  dialog.OnShow = [&](TsColorDialogFormEx& form) {
    EXPECT_EQ(form.scpal->currentData().toString().toStdString(), kDefaultPaletteName);
    EXPECT_EQ(DialogPaletteName(), kDefaultPaletteName);
    const auto lines = ReadPaletteFile(PaletteFileName(kDefaultPaletteName), 289);
    ASSERT_EQ(lines.size(), 289u);
    EXPECT_EQ(form.MainPal->Grid().Texts(), lines);
    // Without a converter C, M, Y, K are empty, with a word why.
    EXPECT_TRUE(form.sCEdit->text().isEmpty());
    EXPECT_FALSE(form.sCEdit->toolTip().isEmpty());
    // A swatch: the field follows, the edits too.
    form.MainPal->Select(17 * 8);
    form.MainPal->OnChange();
    const vcl::TColor swatch = PaletteLineColor(lines[17 * 8]);
    EXPECT_EQ(form.SelectedColor(), swatch);
    EXPECT_EQ(form.ColorPanel->GetColor(), swatch);
    // The R edit typed: the swatch is deselected.
    form.sREdit->setValue((swatch & 0xFF) ^ 1);
    EXPECT_EQ(form.MainPal->Selected(), -1);
    form.sBitBtn1->click();
  };
  EXPECT_TRUE(dialog.Execute());
  // Red was altered by one after the swatch was chosen, so the mask drops the low byte and
  // compares green and blue only.
  EXPECT_EQ(dialog.GetColor() & 0xFFFF00,
            PaletteLineColor(ReadPaletteFile(PaletteFileName(kDefaultPaletteName), 289)[17 * 8]) & 0xFFFF00);
}

TEST(ColorDialog, TheButtonAndThePanelTakeTheDialogsColourOnOkOnly) {
  TsColorDialogEx dialog;
  bool ok = true;
  vcl::TColor pick = 0x00FF00;
  // ok and pick are captured by reference, so assigning them between clicks decides what the next
  // opening of the dialog does.
  dialog.OnShow = [&](TsColorDialogFormEx& form) {
    form.SetCurrentColor(pick);
    (ok ? form.sBitBtn1 : form.sBitBtn2)->click();
  };
  TsColorSelectEx button;
  button.SetColorDialog(&dialog);
  std::vector<std::string> seen;
  button.OnChange = [&] { seen.push_back("change"); };
  button.OnPickEnd = [&](bool taken) { seen.push_back(taken ? "taken" : "cancelled"); };
  button.click();
  EXPECT_EQ(button.ColorValue(), 0x00FF00);
  ok = false;
  pick = 0x0000FF;
  button.click();
  EXPECT_EQ(button.ColorValue(), 0x00FF00);
  // OK reports the change first and then the end of the pick. Cancel reports only the end, with no
  // change.
  EXPECT_EQ(seen, (std::vector<std::string>{"change", "taken", "cancelled"}));

  // The panel's hex double click: the palette chosen there is the panels' next one.
  TsColorPanel panel;
  panel.SetColorDialog(&dialog);
  // The name is static, shared by all panels. Empty, it makes the dialog open with the default
  // palette, as the first OnShow below checks.
  TsColorPanel::PanelPaletteName().clear();
  int changes = 0;
  std::vector<bool> ends;
  panel.OnChange = [&] { ++changes; };
  panel.OnPickEnd = [&](bool taken) { ends.push_back(taken); };
  ok = true;
  pick = 0x445566;
  dialog.OnShow = [&](TsColorDialogFormEx& form) {
    EXPECT_EQ(DialogPaletteName(), kDefaultPaletteName);
    EXPECT_FALSE(dialog.Options.FullOpen);
    form.scpal->setCurrentIndex(form.scpal->findData("PanelColors"));
    form.SetCurrentColor(pick);
    form.sBitBtn1->click();
  };
  vistrel::test::DoubleClick(*panel.sEditHex());
  EXPECT_EQ(panel.CurrentColor(), 0x445566);
  EXPECT_EQ(changes, 2) << "SetCurrentColor's, and once more";
  EXPECT_EQ(TsColorPanel::PanelPaletteName(), "PanelColors");
  dialog.OnShow = [&](TsColorDialogFormEx& form) {
    EXPECT_EQ(form.scpal->currentData().toString(), "PanelColors");
    // The palette chosen at the last OK is already loaded into MainColors when the form is shown
    // again.
    EXPECT_EQ(dialog.MainColors, ReadPaletteFile(PaletteFileName("PanelColors"), 289));
    form.SetCurrentColor(0x000001);
    form.sBitBtn2->click();
  };
  vistrel::test::DoubleClick(*panel.sEditHex());
  EXPECT_EQ(panel.CurrentColor(), 0x445566);
  EXPECT_EQ(ends, (std::vector<bool>{true, false}));
  TsColorPanel::PanelPaletteName().clear();
}

TEST(ColorDialog, TheUsersPalettesAreListedAfterTheProgramsOnes) {
  vistrel::test::TempDir dir;
  vistrel::test::WriteFileBytes(dir.file("Mine.pal"), {'0', '0', '0', '0', 'F', 'F'});
  vistrel::test::WriteFileBytes(dir.file("PanelColors.pal"), {'0'});
  SetUserPaletteFolder(dir.path().string());
  const std::vector<std::string> names = PaletteNames();
  // The folder is reset before the checks, because a failing ASSERT leaves the test at once and
  // would otherwise keep the temporary folder set for later tests.
  SetUserPaletteFolder("");
  // Both folders hold a PanelColors palette, yet the name is listed once.
  EXPECT_EQ(std::count(names.begin(), names.end(), "PanelColors"), 1);
  ASSERT_EQ(std::count(names.begin(), names.end(), "Mine"), 1);
  EXPECT_EQ(names.back(), "Mine");
  SetUserPaletteFolder(dir.path().string());
  EXPECT_EQ(PaletteFileName("Mine"), dir.file("Mine.pal"));
  EXPECT_EQ(PaletteFileName("PanelColors"), PaletteFolder() + "/PanelColors.pal")
      << "the program's comes first";
  SetUserPaletteFolder("");
}

}  // namespace
}  // namespace vistrel::editors
