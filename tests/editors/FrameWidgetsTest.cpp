// test-label: frames
// The Qt frames offscreen: titles, the inlay's indent, Mirrored and Flipped, and typing into the
// shape frame's edits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include "docengine/model/dtpEffectShape.h"
#include "editors/Inlay.h"
#include "editors/ShapeFrame.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "tests/editors/FrameFixture.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::editors {
namespace {

// Keys as a person types them into a line edit.
void type(QLineEdit& edit, const std::string& text) {
  // The edit gets the focus first, as it would have when a person types into it.
  edit.setFocus();
  for (char c : text) {
    // The key code is 0 because the line edit inserts the event's text; only the character matters
    // here.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(&edit, &press);
  }
}

// Sends a key that carries no text, such as Return or Up, so that it acts as a command and inserts
// nothing.
void key(QLineEdit& edit, int qtKey) {
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
  QApplication::sendEvent(&edit, &press);
}

TEST(FrameWidgets, TheEffectFrameShowsTheFocusedShapeAndSetsEveryShape) {
  test::TFrameFixture f;
  TdtpShape* a = f.add("A");
  TdtpShape* b = f.add("B");
  b->SetMirrored(true);
  // Only B is mirrored, so the ticked Mirrored box below proves that the frame shows the focused
  // shape and not the first one in the document.
  f.doc.SetFocusedShape(b);
  f.clearUndo();
  TStandaloneFrameHost host;
  TfrEffectBase frame(host);
  frame.SetDocument(&f.doc);
  EXPECT_EQ(frame.Title().text(), "Shape Effects (2 items)");
  EXPECT_TRUE(frame.Mirrored().isChecked());
  EXPECT_FALSE(frame.Flipped().isChecked());
  frame.Flipped().click();
  EXPECT_TRUE(a->GetFlipped());
  EXPECT_TRUE(b->GetFlipped());
  // The box was ticked from B, so this click clears it and writes false to both shapes, including
  // A, which was never mirrored.
  frame.Mirrored().click();
  EXPECT_FALSE(a->GetMirrored());
  EXPECT_FALSE(b->GetMirrored());
  a->SetSelected(false);
  frame.SetDocument(&f.doc);
  EXPECT_EQ(frame.Title().text(), "Shape Effects");
  EXPECT_TRUE(host.LastError.empty());
}

TEST(FrameWidgets, AnInlayIndentsItsTitleOnce) {
  TdtpRectangleShape shape;
  auto owned = std::make_unique<TdtpShadowEffect>();
  // The raw pointer is taken before the move, because owned is empty once the shape has the
  // effect.
  TdtpShadowEffect* shadow = owned.get();
  shape.EffectAdd(std::move(owned));
  TfrInlay inlay;
  inlay.SetTitle("Shadow");
  inlay.SetEffect(nullptr);
  EXPECT_EQ(inlay.TitleText(), "Shadow");
  EXPECT_EQ(inlay.EnabledLabel().text(), "");
  // The same effect is set three times: the indent must be built from the plain title each time,
  // or it would grow with every call.
  for (int32_t i = 0; i < 3; ++i) {
    inlay.SetEffect(shadow);
    EXPECT_EQ(inlay.TitleText(), "  Shadow");
  }
  EXPECT_EQ(inlay.EnabledLabel().text(), shadow->GetEnabled() ? "Enabled" : "Disabled");
  shadow->SetEnabled(false);
  inlay.SetEffect(shadow);
  EXPECT_EQ(inlay.EnabledLabel().text(), "Disabled");
  EXPECT_EQ(inlay.Document(), nullptr);  // a shape outside any document
}

// Shows a shape frame over a document with one selected rectangle. The members are destroyed in
// reverse order, so the frame goes before the host and the document it refers to.
struct TShapeFrameWidget : ::testing::Test {
  test::TFrameFixture f;
  TStandaloneFrameHost host;
  std::unique_ptr<TfrShape> frame;
  TdtpShape* rect = nullptr;

  void SetUp() override {
    rect = f.add("R", 10, 10, 20, 10);
    // Adding the rectangle may leave undo records, and the tests count steps from zero.
    f.clearUndo();
    // Ten document units make one shown unit, with two decimals and a spin step of 0.1: a left of
    // 10 reads 1.00.
    host.FixedState.SetUnits({10.0, 2, 0.1});
    frame = std::make_unique<TfrShape>(host);
    frame->resize(300, 400);
    // A child widget counts as visible only when its window is shown, and the last test asks for
    // visibility.
    frame->show();
    frame->SetDocument(&f.doc);
  }
  QLineEdit& line(TShapeEdit edit) { return frame->Edit(edit).LineEdit(); }
};

TEST_F(TShapeFrameWidget, TypedValuesGoToTheShapeOnEnterOnly) {
  EXPECT_EQ(frame->Title().text(), "Shape (1 items)");
  EXPECT_EQ(line(TShapeEdit::seLeft).text(), "1.00");
  EXPECT_EQ(line(TShapeEdit::seWidth).text(), "2.00");
  EXPECT_EQ(line(TShapeEdit::seAngle).text(), "0.00");
  // With the old text selected, the first typed character replaces it.
  line(TShapeEdit::seLeft).selectAll();
  type(line(TShapeEdit::seLeft), "2.5");
  EXPECT_EQ(line(TShapeEdit::seLeft).text(), "2.5");
  EXPECT_EQ(rect->GetDocLeft(), 10);  // typing alone writes nothing
  key(line(TShapeEdit::seLeft), Qt::Key_Return);
  // 2.5 shown units times 10 is 25 document units.
  EXPECT_FLOAT_EQ(rect->GetDocLeft(), 25.0f);
  frame->SetDocument(&f.doc);
  EXPECT_EQ(line(TShapeEdit::seLeft).text(), "2.50");
  EXPECT_EQ(f.steps(), 1);
}

TEST_F(TShapeFrameWidget, LeavingAnEditAppliesItAsEnterDoesAndARefusedTextComesBackWithTheMessage) {
  line(TShapeEdit::seTop).setFocus();
  line(TShapeEdit::seTop).selectAll();
  type(line(TShapeEdit::seTop), "x7");
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  // The event is sent directly, so leaving the edit does not depend on the offscreen platform
  // moving the focus; processEvents then runs whatever was queued.
  QApplication::sendEvent(&line(TShapeEdit::seTop), &out);
  QApplication::processEvents();
  EXPECT_EQ(rect->GetDocTop(), 10);
  EXPECT_EQ(line(TShapeEdit::seTop).text(), "1.00");
  EXPECT_EQ(host.ErrorCount, 1);
  EXPECT_NE(host.LastError.find("x7"), std::string::npos) << host.LastError;
  // A refused text must not open an undo step.
  EXPECT_EQ(f.doc.GetUndoCount(), 0);
  // Leaving ended the typing hold: the spin buttons write again.
  frame->Edit(TShapeEdit::seWidth).OnSpin(true);
  // One spin step of 0.1 shown units adds 1 to the width of 20.
  EXPECT_FLOAT_EQ(rect->GetDocWidth(), 21.0f);
  // A number is written on leaving, one step, and shown with its decimals.
  line(TShapeEdit::seLeft).setFocus();
  line(TShapeEdit::seLeft).selectAll();
  type(line(TShapeEdit::seLeft), "3.5");
  QApplication::sendEvent(&line(TShapeEdit::seLeft), &out);
  QApplication::processEvents();
  EXPECT_FLOAT_EQ(rect->GetDocLeft(), 35.0f);
  EXPECT_EQ(line(TShapeEdit::seLeft).text(), "3.50");
  // One step from the spin button and one from leaving the left edit; the refused text added none.
  EXPECT_EQ(f.steps(), 2);
  EXPECT_EQ(host.ErrorCount, 1);
}

TEST_F(TShapeFrameWidget, UpStepsAndWrites360BecomesNought) {
  key(line(TShapeEdit::seWidth), Qt::Key_Up);
  EXPECT_EQ(line(TShapeEdit::seWidth).text(), "2.10");
  EXPECT_FLOAT_EQ(rect->GetDocWidth(), 21.0f);
  line(TShapeEdit::seAngle).selectAll();
  type(line(TShapeEdit::seAngle), "360");
  key(line(TShapeEdit::seAngle), Qt::Key_Enter);
  EXPECT_EQ(line(TShapeEdit::seAngle).text(), "0.00");
  EXPECT_EQ(rect->GetDocAngle(), 0);
}

TEST_F(TShapeFrameWidget, TheTrackBarDragIsOneStepAndTheBackgroundShowsAlphaOnly) {
  QSlider& bar = frame->AlphaBar();
  bar.setSliderDown(true);
  emit bar.sliderPressed();
  for (int32_t v = 250; v >= 200; v -= 10) {
    bar.setValue(v);
    // Binding again between ticks must neither end the drag nor split its step.
    frame->SetDocument(&f.doc);
  }
  emit bar.sliderReleased();
  bar.setSliderDown(false);
  EXPECT_EQ(rect->GetMasterAlpha(), 200u);
  EXPECT_EQ(frame->AlphaLabel().text(), "200");
  EXPECT_EQ(f.steps(), 1);
  // A shape with this name is treated as the background: the position group disappears and the
  // alpha bar stays.
  rect->SetName("tlo");
  frame->SetDocument(&f.doc);
  EXPECT_FALSE(frame->PositionGroup().isVisible());
  EXPECT_TRUE(bar.isVisible());
}

}  // namespace
}  // namespace vistrel::editors
