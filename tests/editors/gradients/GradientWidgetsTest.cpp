// test-label: gradients
// The gradient builder's window and the gradient inlay, offscreen: what a click, a drag, a bar or a
// preset writes, what a failed save leaves, and the lists drawn from the cached pictures.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QAbstractItemDelegate>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <fstream>

#include "editors/BusyWindow.h"
#include "editors/colour/ColorSelect.h"
#include "editors/gradients/GradBuilder.h"
#include "editors/gradients/GradientInlay.h"
#include "editors/gradients/GradientPresetFile.h"
#include "editors/gradients/GradientSources.h"
#include "tests/editors/FrameFixture.h"
#include "tests/editors/gradients/GradientTestSupport.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

// Works the builder form and the inlay as a user would, with mouse events, clicks and emitted
// signals, then reads the outcome from the builder's rules object, the bound effect or the
// document's undo steps. File dialogs, colour dialogs and the builder window are reached through
// replaceable callbacks, so no test waits for input. GradientSources() and BusyWindow() are shared
// by the whole process; a TSourcesFixture has to exist before a form or inlay looks for presets,
// and it takes its folders back at the end. mouse() sends positions in the widget's own
// coordinates.
void mouse(QWidget& w, QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::LeftButton) {
  // Qt reports the buttons still down after the event, so a release carries none while a press or
  // a drag move carries the button.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), button, held, Qt::NoModifier);
  // sendEvent delivers before it returns, so results can be checked on the next line and the event
  // may live on the stack.
  QApplication::sendEvent(&w, &e);
}

// The gallery folders of a test: one shipped folder with the presets written here, one user folder.
struct TSourcesFixture {
  test::TempDir dir;
  TSourcesFixture() {
    // The user folder is not created here; the save test expects it to appear with the first
    // preset saved there.
    std::filesystem::create_directories(dir.file("shipped"));
    // Both folders are handed out with a trailing slash, and code that joins a file name relies on
    // it. The lambdas hold this, so the fixture must stay where it was built.
    GradientSources().ShippedGradients = [this] { return dir.file("shipped") + "/"; };
    GradientSources().UserGradients = [this] { return dir.file("user") + "/"; };
    // With no delay the busy window is gone once the work ends, which lets a test check
    // isVisible() straight after a save.
    BusyWindow().HideDelayMs = 0;
  }
  ~TSourcesFixture() {
    // The global would otherwise keep lambdas pointing at a destroyed fixture. SaveFileName is not
    // cleared here, so a test that sets it has to do so itself.
    GradientSources().ShippedGradients = GradientSources().UserGradients = {};
  }
  // A preset of the effect (and its thumbnail) in the shipped folder.
  std::string preset(const std::string& name, TdtpGradientEffect& effect) {
    const std::string file = dir.file("shipped/" + name + ".vsg");
    SaveGradientPresetWithThumbnail(effect, file, nullptr);
    // Gives the picture's path, not the preset's: ChoosePreset takes a thumbnail and looks for the
    // .vsg beside it, as the Lone.jpg case shows.
    return WithFileExtension(file, ".jpg");
  }
};

TEST(GradientWidgets, BuilderStripsMakeDragAndDeleteHandles) {
  TSourcesFixture sources;
  // The form works on this object by reference, so it is declared first and outlives the form.
  TGradBuilderRules rules;
  TGradBuilder form(rules);
  // A click at 107 makes a white middle handle at x 100, selected and shown in the controls.
  mouse(form.ColorStrip(), QEvent::MouseButtonPress, 107, 13);
  // Two end handles exist from the start and a new one is appended as index 2, whatever its
  // position. The parts, by contrast, run from left to right.
  ASSERT_EQ(rules.ColorHandles().size(), 3u);
  // Left is the handle's x plus 3, and 400 pixels make 100 %. So 103 gives (103 - 3) / 4 = 25 in
  // the location control, 143 gives 35, and setting 50 puts Left at 203.
  EXPECT_EQ(rules.ColorHandles()[2].Left, 103);
  // Percent counts in the same 400 units, not in hundredths: a part that ends at 25 % holds 100.
  EXPECT_EQ(rules.ColorParts()[0].Percent, 100);
  EXPECT_TRUE(form.ColorLocation().isEnabled());
  EXPECT_TRUE(form.ColorDelete().isEnabled());
  EXPECT_EQ(form.ColorLocation().value(), 25);
  // Dragged by the cursor's travel.
  mouse(form.ColorStrip(), QEvent::MouseButtonPress, 105, 13);
  // x 105 lies on the handle that starts at 103, so the press grabs it instead of making another.
  // The move to 145 is a travel of 40, and Left goes from 103 to 143.
  mouse(form.ColorStrip(), QEvent::MouseMove, 145, 13);
  mouse(form.ColorStrip(), QEvent::MouseButtonRelease, 145, 13);
  EXPECT_EQ(rules.ColorHandles()[2].Left, 143);
  EXPECT_EQ(form.ColorLocation().value(), 35);
  // The location control places it; the colour button colours it.
  form.ColorLocation().setValue(50);
  EXPECT_EQ(rules.ColorHandles()[2].Left, 203);
  // OnChange has no argument, so its handler has to fetch the colour from the button; the value
  // must be set before the call.
  form.ColorButton().SetColorValue(vcl::clRed);
  form.ColorButton().OnChange();
  EXPECT_EQ(rules.ColorParts()[1].Color1, vcl::clRed);
  form.ColorDelete().click();
  EXPECT_EQ(rules.ColorHandles().size(), 2u);
  // After the delete no removable handle is selected, so the button goes dark again.
  EXPECT_FALSE(form.ColorDelete().isEnabled());

  // The opacity strip: an opaque stop, then 50 % shown and painted as alpha 128 in the preview.
  mouse(form.OpacityStrip(), QEvent::MouseButtonPress, 207, 13);
  mouse(form.OpacityStrip(), QEvent::MouseButtonRelease, 207, 13);
  ASSERT_EQ(rules.OpacityHandles().size(), 3u);
  EXPECT_TRUE(form.Opacity().isEnabled());
  // The selection spans both strips: picking an opacity handle switches the colour controls off.
  EXPECT_FALSE(form.ColorButton().isEnabled());
  form.Opacity().setValue(50);
  // Opacity is kept as a grey in the handle. 50 % gives 0x7F, which is 127, while the preview's
  // alpha below is 128; the two add up to 255 instead of matching.
  EXPECT_EQ(rules.OpacityHandles()[2].Color, vcl::TColor(0x7F7F7F));
  gr32::TBitmap32 preview;
  rules.PaintPreview(preview);
  // The click at 207 put the handle at x 200, so this pixel lies right on the stop; the shift
  // leaves the alpha byte. Pixel 0 belongs to the opaque end.
  EXPECT_EQ(preview.GetPixel(200, 25) >> 24, 128u);
  EXPECT_EQ(preview.GetPixel(0, 25) >> 24, 255u);
}

TEST(GradientWidgetsMenu, EndHandlesCannotBeDeletedFromTheMenu) {
  TSourcesFixture sources;
  TGradBuilderRules rules;
  TGradBuilder form(rules);
  // x 4 falls on the left end handle. A right press selects the handle under it and prepares the
  // menu; action 0 changes the colour and action 1 deletes.
  mouse(form.ColorStrip(), QEvent::MouseButtonPress, 4, 13, Qt::RightButton);
  EXPECT_FALSE(form.PopupMenu().actions()[1]->isEnabled());
  mouse(form.ColorStrip(), QEvent::MouseButtonPress, 107, 13);
  form.PopupMenu().close();
  // Pressed at 105, on the handle just made at 103, so the menu is for a middle handle, which may
  // be deleted.
  mouse(form.ColorStrip(), QEvent::MouseButtonPress, 105, 13, Qt::RightButton);
  EXPECT_TRUE(form.PopupMenu().actions()[1]->isEnabled());
  // "Change color" takes the dialog's colour.
  form.AskColor = [](vcl::TColor& c) {
    c = vcl::clBlue;
    return true;
  };
  // Both actions apply to the handle that the right press selected, so the colour is changed
  // first, while the handle still exists.
  form.PopupMenu().actions()[0]->trigger();
  EXPECT_EQ(rules.ColorHandles()[2].Color, vcl::clBlue);
  form.PopupMenu().actions()[1]->trigger();
  EXPECT_EQ(rules.ColorHandles().size(), 2u);
}

TEST(GradientWidgets, BuilderPresetGridLoadsTheStopsOfAPreset) {
  TSourcesFixture sources;
  TdtpGradientEffect gold;
  gold.SetPaletteMethod(pmPreset);
  gold.SetPreset(17);
  sources.preset("Gold", gold);
  TdtpGradientEffect three;
  three.GetStops().AddStop(0xFFFF0000, 0);
  three.GetStops().AddStop(0xFF00FF00, 0.25);
  three.GetStops().AddStop(0xFF0000FF, 1);
  three.SetPaletteMethod(pmColorStops);
  sources.preset("Three", three);

  TGradBuilderRules rules;
  TGradBuilder form(rules);
  // Stops the test here if a preset is not listed, since item(0) and item(1) are dereferenced
  // below.
  ASSERT_EQ(form.Presets().count(), 2);
  // The grid is sorted by name, so row 1 is Three and row 0 is Gold. The path to open travels in
  // the item's UserRole data.
  form.ChoosePreset(form.Presets().item(1)->data(Qt::UserRole).toString().toStdString());
  ASSERT_EQ(rules.ColorParts().size(), 3u);
  // The stop's 0xFFFF0000 is ARGB while TColor keeps red in the low byte, so loading has to swap
  // the channels for this to equal clRed.
  EXPECT_EQ(rules.ColorParts()[0].Color1, vcl::clRed);
  EXPECT_EQ(rules.ColorParts()[0].Percent, 100);
  EXPECT_EQ(rules.ColorParts()[1].Color1, vcl::clLime);
  EXPECT_EQ(rules.ColorParts()[1].Color2, vcl::clBlue);
  // Gold's stops come from the palette the named preset builds.
  form.ChoosePreset(form.Presets().item(0)->data(Qt::UserRole).toString().toStdString());
  TdtpColorStopList goldStops;
  GradientPresetStops(17, goldStops);
  // A loaded preset gives one part for each stop, hence the count of the stops computed directly
  // for preset 17.
  EXPECT_EQ(rules.ColorParts().size(), size_t(goldStops.GetCount()));
  // A thumbnail without its preset: reported, the strips stay.
  std::string error;
  form.OnError = [&](const std::string& m) { error = m; };
  const std::string lone = sources.dir.file("shipped/Lone.jpg");
  // The temporary stream closes at the end of the statement, so the file is complete before
  // ChoosePreset looks at it. Its content need not be a picture.
  std::ofstream(lone) << "x";
  const std::string before = rules.AsString();
  form.ChoosePreset(lone);
  EXPECT_NE(error.find("Lone.vsg"), std::string::npos);
  EXPECT_EQ(rules.AsString(), before);
}

// A shape with a gradient effect and the inlay bound to it.
struct TGradientInlayFixture : test::TFrameFixture {
  // Declared ahead of the inlay so that the folders are in place when the inlay is built and are
  // withdrawn after it has gone.
  TSourcesFixture sources;
  TdtpRectangleShape* shape = add("R", 10, 10, 40, 30);
  TdtpGradientEffect* effect =
      static_cast<TdtpGradientEffect*>(shape->EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  TfrGradientInlay inlay;
  std::string error;
  TGradientInlayFixture() {
    effect->SetColor1(0x80112233);
    effect->SetColor2(0xFF445566);
    // The shape, its effect and the colours count as setup; clearing here lets the tests count
    // just the steps they cause.
    clearUndo();
    inlay.OnError = [this](const std::string& m) { error = m; };
    // Bound last, so the controls start out showing the colours set above and a message raised
    // while binding would already reach error.
    inlay.Bind(effect);
  }
};

TEST(GradientWidgets, AlphaBarsChangeOnlyAlphaAndColourSelectsKeepIt) {
  TGradientInlayFixture f;
  EXPECT_EQ(f.inlay.Alpha1().value(), 0x80);
  // The effect stores ARGB and the control a TColor with red lowest, so 0x112233 shows as
  // 0x332211, without the alpha.
  EXPECT_EQ(f.inlay.Color1().ColorValue(), vcl::TColor(0x332211));
  f.inlay.Alpha1().setValue(0x40);
  EXPECT_EQ(f.effect->GetColor1(), 0x40112233u);
  EXPECT_EQ(f.effect->GetColor2(), 0xFF445566u);
  // A drag of a bar is one step.
  f.inlay.Alpha2().setSliderDown(true);
  // Moves made while the slider is held down; the last one counts, and 7 becomes the alpha byte
  // 0x07.
  for (int v : {200, 100, 7}) f.inlay.Alpha2().setValue(v);
  f.inlay.Alpha2().setSliderDown(false);
  EXPECT_EQ(f.effect->GetColor2(), 0x07445566u);
  f.inlay.Color2().SetColorValue(vcl::TColor(0x0000FF));
  f.inlay.Color2().OnChange();
  // TColor 0x0000FF is pure red, which is FF0000 in ARGB order. The alpha 07 left by the drag must
  // still stand in front of it.
  EXPECT_EQ(f.effect->GetColor2(), 0x07FF0000u);
  EXPECT_EQ(f.inlay.Alpha2().value(), 7);
  EXPECT_EQ(f.inlay.Color2().ColorValue(), vcl::TColor(0x0000FF));
}

TEST(GradientWidgets, RadioButtonsAndListsWriteTheEffect) {
  TGradientInlayFixture f;
  // A new effect takes its palette from its two colours, and Modify stays disabled until the
  // effect uses stops of its own.
  EXPECT_TRUE(f.inlay.UseColors().isChecked());
  EXPECT_FALSE(f.inlay.Modify().isEnabled());
  f.inlay.Replace(3).click();
  f.inlay.UsePreset().click();
  f.inlay.Preset().setCurrentIndex(17);
  // setCurrentIndex does not send activated, which Qt keeps for a choice made by the user, so the
  // test emits it.
  emit f.inlay.Preset().activated(17);
  f.inlay.Direction().setCurrentIndex(8);
  emit f.inlay.Direction().activated(8);
  EXPECT_EQ(f.effect->GetReplace(), 3);
  EXPECT_EQ(f.effect->GetPaletteMethod(), pmPreset);
  EXPECT_EQ(f.effect->GetPreset(), 17);
  EXPECT_EQ(f.effect->GetDirection(), 8);
  EXPECT_TRUE(f.inlay.UsePreset().isChecked());
}

TEST(GradientWidgets, CustomWithoutStopsMakesTwoAndModifyTakesTheBuilderParts) {
  TGradientInlayFixture f;
  int32_t runs = 0;
  // The comma counts the run and then returns false, as if the window were cancelled.
  f.inlay.RunBuilder = [&](TGradBuilderRules&) { return ++runs, false; };
  f.inlay.Custom().click();
  EXPECT_EQ(runs, 1);
  // The stops come from the effect's two colours with the alpha raised to FF: 0x80112233 becomes
  // FF112233. They and the new method stay even though the builder returned false.
  EXPECT_EQ(test::StopsText(f.effect->GetStops()), "FF112233@0;FF445566@1;");
  EXPECT_EQ(f.effect->GetPaletteMethod(), pmColorStops);
  EXPECT_TRUE(f.inlay.Custom().isChecked());
  EXPECT_TRUE(f.inlay.Modify().isEnabled());
  // Modify through the window: a stop added at 50 % and OK.
  f.inlay.RunBuilder = [](TGradBuilderRules& b) {
    // Opens the real form on the rules that the inlay passes in. Returning true makes the inlay
    // take over whatever the form left in them.
    TGradBuilder form(b);
    mouse(form.ColorStrip(), QEvent::MouseButtonPress, 207, 13);
    return true;
  };
  f.inlay.Modify().click();
  // The click at 207 makes a handle at x 200, and 200 / 400 = 0.5. The end stop comes back as 397
  // / 400 = 0.9925, not as 1.
  EXPECT_EQ(test::StopsText(f.effect->GetStops()), "FF112233@0;FFFFFFFF@0.5;FF445566@0.9925;");
  EXPECT_EQ(f.effect->GetPaletteMethod(), pmColorStops);
}

TEST(GradientWidgets, GalleryAppliesPresetsAndAnUnknownNameKeepsTheOldValue) {
  TGradientInlayFixture f;
  TdtpGradientEffect gold;
  gold.SetPaletteMethod(pmPreset);
  gold.SetPreset(17);
  // A direction other than the one Odd names, to be found unchanged after Odd has been applied.
  gold.SetDirection(2);
  f.sources.preset("Gold", gold);
  // A preset written by another program: a direction name we do not know.
  const std::string odd = f.sources.dir.file("shipped/Odd.vsg");
  std::ofstream(odd) << "<><ClassName>TdtpGradientEffect</ClassName><Color1>$FF00FF00</Color1>"
                        "<Direction>Sideways</Direction><FillMethod>Col2 to Col1</FillMethod>"
                        "<PaletteMethod>0</PaletteMethod></>";
  // The gallery goes by thumbnails, so the handwritten presets need a picture to be listed; Gold's
  // serves for both.
  std::filesystem::copy_file(f.sources.dir.file("shipped/Gold.jpg"), f.sources.dir.file("shipped/Odd.jpg"));
  std::ofstream(f.sources.dir.file("shipped/Bad.vsg")) << "<><Color1>";
  std::filesystem::copy_file(f.sources.dir.file("shipped/Gold.jpg"), f.sources.dir.file("shipped/Bad.jpg"));
  f.inlay.FillGallery();
  ASSERT_EQ(f.inlay.Gallery().count(), 3);  // Bad, Gold, Odd

  const auto choose = [&](int row) {
    f.inlay.ApplyPreset(f.inlay.Gallery().item(row)->data(Qt::UserRole).toString().toStdString());
  };
  // Gold must come first: its direction 2 is the old value that the unknown name Sideways may not
  // disturb in the next step.
  choose(1);
  EXPECT_EQ(f.effect->GetPaletteMethod(), pmPreset);
  EXPECT_EQ(f.effect->GetPreset(), 17);
  EXPECT_EQ(f.effect->GetDirection(), 2);
  EXPECT_TRUE(f.inlay.UsePreset().isChecked());
  choose(2);
  EXPECT_EQ(f.effect->GetColor1(), 0xFF00FF00u);
  EXPECT_EQ(f.effect->GetDirection(), 2);
  // Col2 to Col1 is a known name and gives 1, so one unknown field does not stop the others from
  // being taken.
  EXPECT_EQ(f.effect->GetFillMethod(), 1);
  // A damaged preset: named in the message, nothing changed, no step.
  choose(0);
  EXPECT_NE(f.error.find("Bad.vsg"), std::string::npos);
  // Colour and method are still those that Odd wrote, which shows that Bad was refused before
  // anything was set.
  EXPECT_EQ(f.effect->GetColor1(), 0xFF00FF00u);
  EXPECT_EQ(f.effect->GetPaletteMethod(), pmTwoColors);
}

TEST(GradientWidgets, SaveShowsAnErrorForAFolderThatRefusesAndTheNextChangeIsUndoable) {
  TGradientInlayFixture f;
  // A plain file stands where the target path wants a folder, so writing file/Mine.vsg has to fail
  // on any system.
  test::WriteFileBytes(f.sources.dir.file("file"), {1});
  GradientSources().SaveFileName = [&](const std::string& filter, const std::string& folder, const std::string& ext) {
    EXPECT_EQ(filter, "*.vsg");
    EXPECT_EQ(ext, "vsg");
    EXPECT_EQ(folder, f.sources.dir.file("user") + "/");
    return f.sources.dir.file("file/Mine.vsg");
  };
  f.inlay.Save().click();
  EXPECT_NE(f.error.find("Mine.vsg"), std::string::npos);
  // A save that breaks off must leave undo recording switched on. The move from 10 to 30 and back
  // proves it with a real change.
  EXPECT_TRUE(f.doc.GetUndoEnabled());
  f.shape->SetDocLeft(30);
  EXPECT_EQ(f.steps(), 1);
  f.doc.Undo();
  EXPECT_FLOAT_EQ(f.shape->GetDocLeft(), 10);
  f.clearUndo();

  // Into the user's folder: the gallery shows it after the shipped ones.
  GradientSources().SaveFileName = [&](const std::string&, const std::string& folder, const std::string&) {
    // The folder already ends in a slash, so the name is simply appended.
    return folder + "Mine.vsg";
  };
  f.inlay.Save().click();
  // This test ships no presets, so the single entry is the one just saved; the gallery was
  // refilled without a call from here.
  EXPECT_EQ(f.inlay.Gallery().count(), 1);
  EXPECT_TRUE(std::filesystem::exists(f.sources.dir.file("user/Mine.vsg")));
  EXPECT_FALSE(BusyWindow().isVisible());
  EXPECT_EQ(f.steps(), 0);
  // The callback sits in a process-wide object and would otherwise stay in force for later tests.
  GradientSources().SaveFileName = {};
}

TEST(GradientWidgets, ListsDrawNineSquaresFromTheCacheAndNoText) {
  TGradientInlayFixture f;
  QComboBox& list = f.inlay.Direction();
  const auto paintItems = [&] {
    // Nine rows of 32 pixels, one for each direction. QImage does not clear its memory, so the
    // delegate has to paint a row's full width for the background checks to hold.
    QImage items(200, 9 * 32, QImage::Format_RGB32);
    QPainter p(&items);
    for (int row = 0; row < list.count(); ++row) {
      QStyleOptionViewItem option;
      option.rect = QRect(0, row * 32, 200, 32);
      option.palette = list.palette();
      list.itemDelegate()->paint(&p, option, list.model()->index(row, 0));
    }
    return items;
  };
  const QImage first = paintItems();
  // One rendering for each direction on the first pass; the second pass has to be served from the
  // cache, so the count stays at 9.
  EXPECT_EQ(f.inlay.Samples().Renders(), 9);
  paintItems();
  EXPECT_EQ(f.inlay.Samples().Renders(), 9);
  EXPECT_EQ(list.itemDelegate()->sizeHint({}, list.model()->index(0, 0)).height(), 32);
  // Each square 32 in, 2 down, 28 wide, in the gradient's colours; blank where a name would stand.
  const QColor background = first.pixelColor(8, 16);
  for (int row = 0; row < 9; ++row) {
    EXPECT_NE(first.pixelColor(32 + 14, row * 32 + 16), background) << row;
    // The square ends at 32 + 28 = 60, so from 64 on a row must show background only; a name drawn
    // there would be hit by one of the samples.
    for (int x = 64; x < 200; x += 9) EXPECT_EQ(first.pixelColor(x, row * 32 + 16), background) << row;
  }
  // Left to right (Horizontal) against top to bottom (Vertical).
  EXPECT_NE(first.pixelColor(38, 16), first.pixelColor(54, 16));
  // In row 1 two pixels at the same height agree, and the next line finds a difference between
  // heights 8 and 24 of that row.
  EXPECT_EQ(first.pixelColor(38, 32 + 8), first.pixelColor(54, 32 + 8));
  EXPECT_NE(first.pixelColor(46, 32 + 8), first.pixelColor(46, 32 + 24));
  // Drawing samples must not leave undo steps in the user's document.
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
}

}  // namespace
}  // namespace vistrel::editors
