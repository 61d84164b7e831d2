// test-label: effectframes
// The knob, the effect stack editor and the inlays as widgets, offscreen: what each shows after a
// refresh, and what one move, click or drag writes and records.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>

#include <filesystem>
#include <fstream>

#include "editors/colour/ColorPanel.h"
#include "editors/colour/ScreenPicker.h"
#include "editors/geometry/EffectInlays.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/geometry/Knob.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/effects/dtpReflectionEffect.h"
#include "tests/editors/colour/ColourTestInput.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/effects/dtpTextureEffect.h"
#include "tests/editors/FrameFixture.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::editors {
namespace {

// sendEvent delivers straight to the widget and returns after its handlers have run, so a test can
// check the outcome on the next line without running an event loop.
void mouse(QWidget& w, QEvent::Type type, int x, int y) {
  // Qt reports the buttons still down after the event, so a release carries none. A move carries
  // the left button even when no press came before it, so a widget that ignores such a move does
  // so by its own state.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(&w, &e);
}

// A shape in a document with one effect of class E, and an inlay of class I bound to it.
template <class E, class I>
struct TInlayFixture : test::TFrameFixture {
  // Members are built in this order and destroyed in reverse: the effect needs the shape, and the
  // inlay goes first, while the effect it is bound to still exists.
  TdtpRectangleShape* shape = add("R", 10, 10, 40, 30.6f);
  E* effect = static_cast<E*>(shape->EffectAddClass(E::StaticClass(), true));
  I inlay;
  TInlayFixture() {
    // Adding the shape and the effect may leave undo steps; clearing them here lets a test count
    // only what the inlay causes.
    clearUndo();
    inlay.Bind(effect);
  }
};

// Positions are degrees clockwise from the top, around the centre (44, 44): (80, 44) gives 90,
// (44, 10) gives 0, and (8, 44) would give -90. The limits of 200 lie beyond half a turn, so they
// never cut off a mouse position here.
TEST(EffectWidgets, KnobTurnsByMouseUnlessDragIsOff) {
  TmKnob knob;
  knob.setFixedSize(88, 88);
  knob.SetMin(-200);
  knob.SetMax(200);
  std::vector<int32_t> changes;
  int32_t downs = 0;
  knob.OnChange = [&](TmKnob&, int32_t v) { changes.push_back(v); };
  knob.OnMouseDown = [&](TmKnob& k, Qt::MouseButtons, int32_t, int32_t) {
    ++downs;
    EXPECT_FALSE(k.Rules().FollowMouse());  // the inlay's handler runs first
  };
  mouse(knob, QEvent::MouseButtonPress, 80, 44);
  mouse(knob, QEvent::MouseMove, 44, 10);
  mouse(knob, QEvent::MouseButtonRelease, 44, 10);
  mouse(knob, QEvent::MouseMove, 8, 44);
  // Two entries for four events: the release repeats the last point and adds nothing, and the move
  // after it is ignored because the knob no longer follows the mouse.
  EXPECT_EQ(changes, (std::vector<int32_t>{90, 0}));
  knob.SetAllowUserDrag(false);
  // With dragging off the press still reaches OnMouseDown, hence the second count, but the
  // position stays at 0 instead of turning towards -90.
  mouse(knob, QEvent::MouseButtonPress, 8, 44);
  EXPECT_EQ(downs, 2);
  EXPECT_EQ(knob.GetPosition(), 0);
  // 250 is clamped to the maximum of 200. The second call changes nothing and still raises
  // OnChange, so a handler must cope with repeated values.
  knob.SetPosition(250);
  knob.SetPosition(250);
  EXPECT_EQ(changes, (std::vector<int32_t>{90, 0, 200, 200}));
  // Drawn without a range too.
  knob.SetMin(0);
  knob.SetMax(0);
  EXPECT_FALSE(knob.grab().isNull());
}

TEST(EffectWidgets, StackEditorListsAddsMovesSwitchesAndRemoves) {
  test::TFrameFixture f;
  auto* shape = f.add("R");
  TStandaloneFrameHost host;
  TfrEffect frame(host);
  frame.SetDocument(&f.doc);
  EXPECT_EQ(frame.Installed().count(), 0);
  for (QWidget* w : std::initializer_list<QWidget*>{&frame.RemoveButton(), &frame.UpButton(), &frame.DownButton(),
                                                    &frame.SaveButton()})
    EXPECT_FALSE(w->isEnabled());
  EXPECT_EQ(frame.Available().count(), 14);
  EXPECT_EQ(frame.Title().text(), " ");
  // Nothing is chosen in the available list yet, so the click only reports a message to the host
  // and the shape stays without effects.
  frame.AddButton().click();
  EXPECT_EQ(host.LastError, "Choose an effect in the list first.");
  EXPECT_EQ(shape->GetEffectCount(), 0);
  // The step count at the end of the test starts here, after the shape itself was added.
  f.clearUndo();

  // A failed ASSERT leaves only this lambda, not the test, so the checks after the call would
  // still run. The exact match keeps a label from also finding longer ones that contain it.
  const auto add = [&](const char* label) {
    const auto found = frame.Available().findItems(label, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    frame.Available().setCurrentItem(found.front());
    frame.AddButton().click();
  };
  add("Shadow");
  add("Blur");
  EXPECT_EQ(frame.Installed().currentRow(), 1);
  EXPECT_NE(dynamic_cast<TfrBlurInlay*>(frame.Inlay()), nullptr);
  // The selection moves with the effect: Blur goes from row 1 to row 0 and stays current, so the
  // next click on Up acts on the first row.
  frame.UpButton().click();
  EXPECT_EQ(shape->GetEffects(0)->EffectName(), "Blur");
  EXPECT_EQ(frame.Installed().currentRow(), 0);
  frame.UpButton().click();  // the first row stays
  EXPECT_EQ(shape->GetEffects(0)->EffectName(), "Blur");
  // Setting the check state in code emits the list's itemChanged just as a user's click does,
  // which is how the switch reaches the effect.
  frame.Installed().item(0)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(shape->GetEffects(0)->GetEnabled());
  frame.Installed().setCurrentRow(1);
  EXPECT_NE(dynamic_cast<TfrShadowInlay*>(frame.Inlay()), nullptr);
  frame.RemoveButton().click();
  EXPECT_EQ(shape->GetEffectCount(), 1);
  // The second Up and the changes of row are missing from the count: an action that alters no
  // effect must leave no undo step.
  EXPECT_EQ(f.steps(), 5);  // add, add, up, switch, remove
  // The host keeps its last message, so the one from the first click on Add may still stand here;
  // any other text means that a later action failed.
  EXPECT_TRUE(host.LastError.empty() || host.LastError == "Choose an effect in the list first.");
}

// Going from one blur to the other rebinds the same inlay object, while the sepia row needs
// another class. Code that holds an inlay pointer must therefore ask the frame again after the row
// changes.
TEST(EffectWidgets, AnInlayOfTheSameClassIsKeptAcrossEffects) {
  test::TFrameFixture f;
  auto* shape = f.add("R");
  shape->EffectAddClass(TdtpBlurEffect::StaticClass(), true);
  shape->EffectAddClass(TdtpBlurEffect::StaticClass(), true);
  shape->EffectAddClass(TdtpSepiaEffect::StaticClass(), true);
  TStandaloneFrameHost host;
  TfrEffect frame(host);
  frame.SetDocument(&f.doc);
  TfrInlay* first = frame.Inlay();
  frame.Installed().setCurrentRow(1);
  EXPECT_EQ(frame.Inlay(), first);
  EXPECT_EQ(frame.Inlay()->Effect(), shape->GetEffects(1));
  frame.Installed().setCurrentRow(2);
  EXPECT_NE(dynamic_cast<TfrSepiaInlay*>(frame.Inlay()), nullptr);
  EXPECT_EQ(frame.Inlay()->TitleText(), "  Sepia");
}

TEST(EffectWidgets, BrightnessAndContrastShowTheirTrackBars) {
  TInlayFixture<TdtpBrightContrEffect, TfrBrightContrInlay> f;
  EXPECT_EQ(f.inlay.Track(1).Bar->value(), 0);
  f.effect->SetContrast(4);
  f.effect->SetBrightness(100);
  // The values were written to the effect directly, past the inlay; binding again makes the
  // controls read them.
  f.inlay.Bind(f.effect);
  EXPECT_EQ(f.inlay.Track(1).Bar->value(), 1000);
  EXPECT_EQ(f.inlay.Track(0).Bar->value(), 500);
  EXPECT_EQ(f.inlay.Track(0).Value->text(), "100.0");
  EXPECT_EQ(f.inlay.Track(1).Value->text(), "4.00");
  // A drag renders at the preview's resolution while the bar is held.
  f.inlay.Track(0).Bar->setSliderDown(true);
  EXPECT_TRUE(f.shape->GetPreview());
  // While the slider is down this emits sliderMoved, as a real drag does. The bar has five steps
  // to a unit of brightness: 100 shows as 500, and -500 writes -100.
  f.inlay.Track(0).Bar->setSliderPosition(-500);
  f.inlay.Track(0).Bar->setSliderDown(false);
  EXPECT_FALSE(f.shape->GetPreview());
  EXPECT_FLOAT_EQ(f.effect->GetBrightness(), -100);
}

TEST(EffectWidgets, SharpenDragWritesOnceOnRelease) {
  TInlayFixture<TdtpSharpenEffect, TfrSharpenInlay> f;
  QSlider& bar = *f.inlay.Track(0).Bar;
  const int32_t before = f.effect->GetSharpen();
  bar.setSliderDown(true);
  bar.setSliderPosition(0);
  bar.setSliderPosition(12);
  // Positions 0 and 12 reach the spin edit only. The effect gets the last position, 20, on
  // release, which keeps the whole drag to one undo step.
  EXPECT_EQ(f.effect->GetSharpen(), before);
  EXPECT_DOUBLE_EQ(f.inlay.Track(0).Spin->value(), 12);  // the spin edit follows the drag
  bar.setSliderPosition(20);
  bar.setSliderDown(false);
  EXPECT_EQ(f.effect->GetSharpen(), 20);
  EXPECT_EQ(f.doc.GetUndoCount(), 1);
  f.inlay.Track(0).Spin->setValue(7);  // typed: written at once
  EXPECT_EQ(f.effect->GetSharpen(), 7);
}

TEST(EffectWidgets, ShadowFromTheOlderEditorAndTheKnob) {
  TInlayFixture<TdtpShadowEffect, TfrShadowInlay> f;
  // The defaults are the older editor's: depth 3 towards the lower right, kept where it falls.
  EXPECT_DOUBLE_EQ(f.inlay.Depth().value(), 3);
  EXPECT_EQ(f.inlay.Knob().GetPosition(), 135);
  EXPECT_EQ(f.effect->GetDeltaA(), 135);
  // The shadow's offset is the product of DeltaS and the direction, so the product is checked and
  // not the factors: depth 3 gives 0.3 along both axes.
  EXPECT_NEAR(f.effect->GetDeltaS() * f.effect->GetDeltaX(), 0.3, 1e-6);
  EXPECT_NEAR(f.effect->GetDeltaS() * f.effect->GetDeltaY(), 0.3, 1e-6);
  // Reading the depth back from the effect must give 3 again, or each rebinding would shift the
  // shadow a little.
  f.inlay.Bind(f.effect);
  EXPECT_DOUBLE_EQ(f.inlay.Depth().value(), 3);
  f.clearUndo();

  struct TCase {
    int32_t k;
    float x, y;
    const char* angle;
  } cases[] = {{45, 1, -1, "45"}, {60, 1, -0.667f, "30"}};
  for (const TCase& c : cases) {
    f.inlay.Knob().SetPosition(c.k);
    EXPECT_FLOAT_EQ(f.effect->GetDeltaX(), c.x);
    EXPECT_NEAR(f.effect->GetDeltaY(), c.y, 1e-3);
    EXPECT_EQ(f.effect->GetDeltaA(), c.k);
    EXPECT_EQ(f.inlay.AngleLabel().text(), c.angle);
  }
  EXPECT_EQ(f.steps(), 2);  // one a move
  // A drag of the knob is one step, however many moves.
  f.clearUndo();
  mouse(f.inlay.Knob(), QEvent::MouseButtonPress, 80, 44);
  mouse(f.inlay.Knob(), QEvent::MouseMove, 80, 80);
  mouse(f.inlay.Knob(), QEvent::MouseMove, 44, 80);
  mouse(f.inlay.Knob(), QEvent::MouseButtonRelease, 44, 80);
  EXPECT_EQ(f.steps(), 1);
  // One undo returns to 60, the position set by the last case above, and not to a point passed
  // during the drag.
  f.doc.Undo();
  EXPECT_EQ(f.effect->GetDeltaA(), 60);
}

// A blur along a line looks the same half a turn on, so 135 is stored as 135 - 180 = -45. The two
// runs press at the lower right and at the upper left, and both must store the same azimuth.
TEST(EffectWidgets, MotionBlurFoldsItsAngle) {
  for (const int32_t x : {80, 8}) {
    TInlayFixture<TdtpMotionBlurEffect, TfrMotionBlurInlay> f;
    // 135 and -45 are the same line.
    const int32_t y = x == 80 ? 80 : 8;
    const int32_t before = f.effect->GetAzimuthK();
    mouse(f.inlay.Knob(), QEvent::MouseButtonPress, x, y);
    EXPECT_EQ(f.effect->GetAzimuthK(), before);  // nothing written while the knob is held
    mouse(f.inlay.Knob(), QEvent::MouseButtonRelease, x, y);
    SCOPED_TRACE(f.inlay.Knob().GetPosition());
    // Only the stored angle is folded; the knob itself stays where the user let go, at 135 or -45.
    EXPECT_NEAR(f.inlay.Knob().GetPosition(), x == 80 ? 135 : -45, 1);
    EXPECT_NEAR(f.effect->GetAzimuth(), -45, 1);
    EXPECT_EQ(f.steps(), 1);
  }
}

TEST(EffectWidgets, ReflectionMaskAndTextureShowWhatTheyMay) {
  TInlayFixture<TdtpReflectionEffect, TfrReflectInlay> r;
  EXPECT_EQ(r.inlay.Track(0).Bar->minimum(), -30);
  EXPECT_EQ(r.inlay.Track(0).Bar->maximum(), 30);
  EXPECT_EQ(r.inlay.Track(0).Bar->pageStep(), 6);

  TInlayFixture<TdtpMaskEffect, TfrMaskInlay> m;
  EXPECT_FALSE(m.inlay.Invert().isEnabled());

  TInlayFixture<TdtpTextureEffect, TfrTextureInlay> t;
  EXPECT_TRUE(t.effect->GetTiled());
  // The inlay is never shown in this test, so isVisible would be false in either state; isHidden
  // tells whether the group itself was hidden.
  EXPECT_FALSE(t.inlay.OffsetGroup().isHidden());
  t.inlay.Tiled().click();
  EXPECT_FALSE(t.effect->GetTiled());
  EXPECT_TRUE(t.inlay.OffsetGroup().isHidden());
}

TEST(EffectWidgets, TextureFilesThatAreNoPictureLeaveTheTexture) {
  TInlayFixture<TdtpTextureEffect, TfrTextureInlay> t;
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vistrel_texture_test";
  std::filesystem::create_directories(dir);
  const std::string text = (dir / "notes.png").string();
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // LoadTexture opens the file.
  std::ofstream(text) << "not a picture";
  const std::string missing = (dir / "gone.jpg").string();
  for (const std::string& file : {missing, text}) {
    const std::string message = t.inlay.LoadTexture(file);
    EXPECT_NE(message.find(file), std::string::npos) << message;
    EXPECT_TRUE(t.effect->GetTexture().IsEmpty());
  }
  // A refused file must not leave an undo step that would undo nothing.
  EXPECT_EQ(t.doc.GetUndoCount(), 0);
  std::filesystem::remove_all(dir);
}

TEST(EffectWidgets, WhiteBalanceIsOnAgainWhenThePickEnds) {
  for (const bool taken : {true, false}) {
    SCOPED_TRACE(taken);
    TInlayFixture<TdtpWhiteBalanceEffect, TfrWhiteInlay> w;
    w.inlay.AtColor().click();
    EXPECT_EQ(w.effect->GetBlur(), 1);
    EXPECT_TRUE(w.inlay.Panel().isEnabled());
    const vcl::TColor before = w.effect->GetColor();
    // The pick shows the picture unbalanced while it runs.
    QToolButton& picker = *w.inlay.Panel().sSpeedButton1();
    // The screen picker is driven from its window: a press on a pixel of the frozen screen, or
    // none, then Escape.
    bool shown = false;
    // Starts as the present colour, so the run without a press can use the same final check:
    // Escape alone must leave the colour as it was.
    vcl::TColor pressed = before;
    w.inlay.Panel().Picker().OnShown = [&](TScreenForm& form) {
      shown = true;
      EXPECT_FALSE(w.effect->GetEnabled());
      if (taken) {
        // Read before the press, while the form is still open, to have the expected colour
        // independently of what the panel writes.
        pressed = form.ColorAt(QPoint(2, 2));
        vistrel::test::SendMouse(form, QEvent::MouseButtonPress, QPoint(2, 2), Qt::LeftButton);
      }
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(&form, &escape);
    };
    // Both signals are emitted by hand in the order of a real click. By the time the picker's
    // window shows, the effect must be off, and the pick is over when the second one returns.
    Q_EMIT picker.pressed();
    Q_EMIT picker.clicked();
    // Without this check a picker that never opened would skip the expectations inside the
    // callback unnoticed.
    EXPECT_TRUE(shown);
    EXPECT_TRUE(w.effect->GetEnabled());
    EXPECT_EQ(w.effect->GetColor(), pressed);
    // Escape in the colour dialog: on again, as it was.
    w.effect->SetEnabled(false);
    w.inlay.Panel().OnPickEnd(false);
    EXPECT_TRUE(w.effect->GetEnabled());
    w.inlay.Auto().click();
    EXPECT_FALSE(w.inlay.Panel().isEnabled());
  }
}

}  // namespace
}  // namespace vistrel::editors
