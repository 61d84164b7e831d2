// test-label: pictureframe
// The picture frame and the adjustment dialog offscreen: the controls follow the picture, the
// retouch group waits for its maker, the tolerance bar writes the effect, and every dialog page's
// recipe, replayed by the recipe effect, equals what the dialog showed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include "editors/colour/ColorPanel.h"
#include "editors/pictures/AdjustDialog.h"
#include "editors/pictures/PictureFrame.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "tests/editors/FrameFixture.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::editors {
namespace {

// Three frames are built in turn over the same document: without a maker or a picture, then with
// both, then with the maker cleared and the shape renamed. A new frame is made each time, as the
// group is expected right after SetDocument.
TEST(PictureFrame, ControlsFollowThePictureAndTheRetouchGroupWaitsForItsMaker) {
  test::TFrameFixture f;
  auto* empty = f.add<TdtpCropBitmap>("E", 0, 0, 30, 20);
  TStandaloneFrameHost host;
  {
    TfrBitmapShape frame(host);
    frame.SetDocument(&f.doc);
    EXPECT_EQ(frame.Title().text(), "Add Image");
    EXPECT_EQ(frame.RetouchGroup(), nullptr);
    EXPECT_TRUE(frame.ChangeButton().isEnabled());
    EXPECT_FALSE(frame.Mirrored().isEnabled());
    EXPECT_FALSE(frame.AdjustButton().isEnabled());
    EXPECT_FALSE(frame.Transparent().isEnabled());
  }
  test::GivePattern(*empty, 16, 8);
  QWidget* made = nullptr;
  // The maker stores its widget in a local through a captured reference, so made is the very
  // pointer the frame must report as its retouch group.
  SetRetouchGroupMaker([&made](TfrBitmapShape&) { return made = new QWidget; });
  {
    TfrBitmapShape frame(host);
    frame.SetDocument(&f.doc);
    EXPECT_EQ(frame.RetouchGroup(), made);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isEnabled());
    EXPECT_TRUE(frame.Mirrored().isEnabled());
    EXPECT_TRUE(frame.RotateButton().isEnabled());
    EXPECT_FALSE(frame.Preview().pixmap().isNull());
    EXPECT_FALSE(frame.DataTable().isEnabled()) << "no contacts panel";
  }
  // Cleared before the test returns: the maker holds a reference to the local made, which a frame
  // built by a later test would otherwise write through.
  SetRetouchGroupMaker(nullptr);
  empty->SetName("tlo");
  TfrBitmapShape frame(host);
  frame.SetDocument(&f.doc);
  // isHidden asks about the control itself; isVisible would be false for every child here, since
  // this frame is never shown.
  EXPECT_TRUE(frame.DataTable().isHidden());
  EXPECT_TRUE(host.LastError.empty()) << host.LastError;
}

TEST(PictureFrame, TransparentAndTheToleranceBarWriteTheEffect) {
  test::TFrameFixture f;
  auto* crop = f.add<TdtpCropBitmap>("P", 0, 0, 30, 20);
  test::GivePattern(*crop, 16, 8);
  TStandaloneFrameHost host;
  TfrBitmapShape frame(host);
  frame.SetDocument(&f.doc);
  frame.show();
  EXPECT_EQ(frame.ToleranceLabel().text(), "0%");
  frame.Transparent().click();
  ASSERT_EQ(crop->GetEffectCount(), 1);
  // Setting the document again makes the frame read the shape afresh, so the colour edit is
  // checked against the state after the click.
  frame.SetDocument(&f.doc);
  ASSERT_FALSE(frame.TransColour().sEditHex()->text().isEmpty());
  // The effect receives the bar's raw 125, while the label shows a scaled 50%; the two are checked
  // apart because their units differ.
  frame.ToleranceBar().setValue(125);
  auto* trans = dynamic_cast<TdtpTransparentEffect*>(crop->GetEffects(0));
  ASSERT_NE(trans, nullptr);
  EXPECT_TRUE(trans->GetEnabled());
  EXPECT_EQ(trans->GetTolerance(), 125);
  EXPECT_EQ(frame.ToleranceLabel().text(), "50%");
  EXPECT_TRUE(host.LastError.empty()) << host.LastError;
}

TEST(AdjustDialog, EveryPagesRecipeReplayedByTheEffectEqualsTheDialogsResult) {
  gr32::TBitmap32 picture;
  test::FillPattern(picture, 40, 30);
  // Name of the page's first edit, its value, and a second control where the page has one.
  struct TCase {
    TAdjustPage page;
    const char* edit;
    int value;
  };
  const TCase cases[] = {{TAdjustPage::apContrast, "spContrast0", 35}, {TAdjustPage::apContrast, "spContrast1", -40},
                         {TAdjustPage::apHSV, "spHSV0", 120},          {TAdjustPage::apHSL, "spHSL2", 20},
                         {TAdjustPage::apRGB, "spRGB1", 90},           {TAdjustPage::apEqualize, "spEqualize1", 180}};
  for (const TCase& c : cases) {
    // A new dialog per case leaves the other controls at their starting values, so the difference
    // in the result comes from this one edit.
    TAdjustDialog dialog(picture, "", nullptr);
    dialog.SetPage(c.page);
    auto* spin = dialog.findChild<QSpinBox*>(c.edit);
    ASSERT_NE(spin, nullptr) << c.edit;
    spin->setValue(c.value);
    const std::string recipe = dialog.RecipeText();
    ASSERT_FALSE(recipe.empty()) << c.edit;
    gr32::TBitmap32 replayed;
    replayed.Assign(picture);
    TdtpImageEnEffect effect;
    effect.SetImageEnEffect(recipe);
    effect.Apply(replayed, TDeviceContext{});
    EXPECT_TRUE(test::SamePixels(replayed, dialog.Result())) << c.edit;
    // Without this check an edit that changed nothing would pass, since two untouched copies are
    // equal too.
    EXPECT_FALSE(test::SamePixels(replayed, picture)) << c.edit;
  }
  // Gamma and automatic equalisation through their own controls; opened again, the dialog shows
  // what it handed back.
  TAdjustDialog dialog(picture, "", nullptr);
  dialog.findChild<QDoubleSpinBox*>("spGamma")->setValue(1.6);
  dialog.findChild<QCheckBox*>("chbGammaGreen")->setChecked(false);
  dialog.findChild<QCheckBox*>("chbAutoEqualize")->setChecked(true);
  const std::string recipe = dialog.RecipeText();
  // The unchecked green box is the 0 in 1;0;1. Equalize stands first although its box was ticked
  // last, so the recipe does not follow the order of input. The gamma step is expected twice.
  EXPECT_EQ(recipe,
            "Threshold;0,0,0;255,255,255;0,0,0;255,255,255;(Equalize)\r\nGammaCorrection;1.6;1;0;1\r\n"
            "GammaCorrection;1.6;1;0;1\r\n");
  gr32::TBitmap32 replayed;
  ApplyAdjustRecipe(picture, recipe, replayed);
  EXPECT_TRUE(test::SamePixels(replayed, dialog.Result()));
  TAdjustDialog again(picture, recipe, nullptr);
  EXPECT_EQ(again.RecipeText(), recipe);
  EXPECT_DOUBLE_EQ(again.findChild<QDoubleSpinBox*>("spGamma")->value(), 1.6);
  EXPECT_EQ(again.Pages().count(), kAdjustPageCount);
}

TEST(PictureFrame, TheDialogsRecipeGoesIntoTheRecipeEffectOnOkOnly) {
  test::TFrameFixture f;
  auto* crop = f.add<TdtpCropBitmap>("P", 0, 0, 30, 20);
  test::GivePattern(*crop, 16, 8);
  TStandaloneFrameHost host;
  TfrBitmapShape frame(host);
  frame.SetDocument(&f.doc);
  // Cancel runs first, while the shape has no effect: after an OK the count would already be 1,
  // and a cancelled dialog could not be told from an accepted one.
  for (const bool ok : {false, true}) {
    // The click below blocks in the dialog's own event loop, so the timer is armed beforehand; it
    // fires once that loop runs and finds the dialog as the active modal widget.
    QTimer::singleShot(0, [ok] {
      auto* dialog = dynamic_cast<TAdjustDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      TAdjustValues v;
      v.Contrast = 20;
      dialog->SetValues(v);
      if (ok)
        dialog->accept();
      else
        dialog->reject();
    });
    frame.AdjustButton().click();
    EXPECT_EQ(crop->GetEffectCount(), ok ? 1 : 0);
  }
  auto* recipe = dynamic_cast<TdtpImageEnEffect*>(crop->GetEffects(0));
  ASSERT_NE(recipe, nullptr);
  EXPECT_EQ(recipe->GetImageEnEffect(), "Contrast;20;0;0\r\nContrast;20;0;0\r\n");
  EXPECT_TRUE(recipe->GetEnabled());
  frame.SetDocument(&f.doc);
  EXPECT_TRUE(frame.ColorAdjust().isChecked());
  // The click must turn the effect off but leave its recipe, so that the adjustment is not lost
  // with the tick.
  frame.ColorAdjust().click();
  EXPECT_FALSE(recipe->GetEnabled());
  EXPECT_EQ(recipe->GetImageEnEffect(), "Contrast;20;0;0\r\nContrast;20;0;0\r\n");
}

}  // namespace
}  // namespace vistrel::editors
