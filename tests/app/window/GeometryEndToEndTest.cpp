// test-label: effectframes
// The main window offscreen: a rectangle's fill, outline and fill alpha set in its frame, effects
// added, turned, moved, switched off and removed on the Effect tab, saved, read back by the kit,
// and one undo step per user action.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QToolButton>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpCommand.h"
#include "editors/colour/ColorPanel.h"
#include "editors/geometry/EffectInlays.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/geometry/GeometryFrameRules.h"
#include "editors/geometry/GeometryFrames.h"
#include "editors/geometry/Knob.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Opens a design in the main window and edits its rectangle only through the widgets of the shape
// and effect frames. Each edit runs inside act, which lets the window settle and then compares the
// undo steps with the actions so far. The saved file is read into a second document to check what
// was written, and undoing all actions must bring the first one back to its opening state.
// Settling takes several rounds because handling one event can post another, as a re-binding does.
void settle() {
  for (int32_t i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Counts steps, not entries: an entry marked IncludePrev belongs to the one before it. Two entries
// with the second so marked give 1.
int32_t steps(const TdtpDocument& doc) {
  int32_t n = 0;
  for (int32_t i = 0; i < doc.GetUndoCount(); ++i)
    if (!doc.GetUndos(i)->GetIncludePrev()) ++n;
  return n;
}

TEST(GeometryEndToEnd, FillOutlineAndEffectsAreSavedAndEachActionIsOneStep) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0xFF0000);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  auto* rect = dynamic_cast<TdtpRectangleShape*>(doc.GetShapes(0));
  ASSERT_NE(rect, nullptr);
  doc.AddToSelection(rect);
  test::WaitForEvents([&] { return window->Frames().ShapeFrame() != nullptr; });
  auto* frame = dynamic_cast<editors::TfrPolygonShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->Title().text(), "Add Rectangle");
  // Puts the step count at 0, level with the action counter, so that opening and selecting are not
  // counted.
  doc.UndoClear();

  int32_t actions = 0;
  const auto act = [&](const std::function<void()>& action) {
    action();
    settle();
    ++actions;
    // Compared after each action, so a failure points at the very action that left no step or more
    // than one.
    EXPECT_EQ(steps(doc), actions);
  };
  act([&] { frame->FillColour().SetCurrentColor(0x0000FF); });
  act([&] { frame->OutlineWidth().setValue(2); });
  act([&] {
    QSlider& alpha = frame->FillAlpha();
    // Holding the slider down makes the three positions one drag. They must end as a single step
    // with the last value, 128.
    alpha.setSliderDown(true);
    for (int32_t p : {200, 160, 128}) alpha.setSliderPosition(p);
    alpha.setSliderDown(false);
  });
  ASSERT_EQ(window->Frames().ShapeFrame(), frame);
  EXPECT_EQ(frame->FillAlphaLabel().text(), "128");

  auto* effects = dynamic_cast<editors::TfrEffect*>(window->Frames().EffectFrame());
  ASSERT_NE(effects, nullptr);
  const auto add = [&](const char* label) {
    const auto found = effects->Available().findItems(label, Qt::MatchExactly);
    // A fatal assertion in a lambda leaves only the lambda. The test goes on, and the step count
    // in act then fails as well.
    ASSERT_EQ(found.size(), 1);
    effects->Available().setCurrentItem(found.front());
    effects->AddButton().click();
  };
  act([&] { add("Shadow"); });
  auto* shadowInlay = dynamic_cast<editors::TfrShadowInlay*>(effects->Inlay());
  ASSERT_NE(shadowInlay, nullptr);
  act([&] { shadowInlay->Knob().SetPosition(45); });
  act([&] { add("Blur"); });
  // Moves Blur above Shadow, so row 0 in the next action is Blur, and the saved file has Blur
  // first and switched off.
  act([&] { effects->UpButton().click(); });
  act([&] { effects->Installed().item(0)->setCheckState(Qt::Unchecked); });
  act([&] { add("Sepia"); });
  // The new effect goes below the other two and becomes current, so the remove button takes Sepia
  // and leaves two effects to be saved.
  EXPECT_EQ(effects->Installed().currentRow(), 2);
  act([&] { effects->RemoveButton().click(); });
  ASSERT_EQ(window->Frames().EffectFrame(), effects);

  window->SaveAction().trigger();
  {
    TdtpDocument saved;
    ReadDesignFile(saved, design);
    auto* r = dynamic_cast<TdtpRectangleShape*>(saved.GetShapes(0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetFillColor(), 0x0000FF);
    EXPECT_EQ(r->GetFillAlpha(), 128u);
    EXPECT_FLOAT_EQ(r->GetOutlineWidth(), 2);
    ASSERT_EQ(r->GetEffectCount(), 2);
    EXPECT_EQ(r->GetEffects(0)->EffectName(), "Blur");
    EXPECT_FALSE(r->GetEffects(0)->GetEnabled());
    auto* shadow = dynamic_cast<TdtpShadowEffect*>(r->GetEffects(1));
    ASSERT_NE(shadow, nullptr);
    EXPECT_TRUE(shadow->GetEnabled());
    EXPECT_EQ(shadow->GetDeltaA(), 45);
    EXPECT_FLOAT_EQ(shadow->GetDeltaX(), 1);
    EXPECT_FLOAT_EQ(shadow->GetDeltaY(), -1);
  }

  // Back through every action to the design as it was opened.
  for (int32_t i = 0; i < actions; ++i) doc.Undo();
  settle();
  EXPECT_EQ(rect->GetEffectCount(), 0);
  EXPECT_EQ(rect->GetFillColor(), 0xFF0000);
  EXPECT_EQ(rect->GetFillAlpha(), 255u);
  // Ten actions were taken back by ten Undo calls, so joined entries go back together with their
  // step.
  EXPECT_EQ(doc.GetUndoCount(), 0);

  // The call names no document or window, so what it resets is shared. Without it, the style set
  // here could reach tests that run later in the same process.
  editors::ResetNewPolygonStyle();
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
