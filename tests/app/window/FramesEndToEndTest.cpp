// test-label: frames
// The main window offscreen: a design opened, its rectangle selected, a position and an angle
// typed into the shape frame, saved and read back by the kit, and undone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "editors/ShapeFrame.h"
#include "printing/paper/MainPaper.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

TEST(FramesEndToEnd, APositionAndAnAngleTypedInTheShapeFrameAreSavedAndUndone) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeDesign(design, 0x0000FF);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  EXPECT_EQ(window->windowTitle(), "Vistrel [ card.vsl ]");
  EXPECT_FALSE(window->SaveAction().isEnabled());

  // The unit first: applying it lays the page out again, which leaves nothing selected.
  window->Paper().sRadioButton3Click();  // cm
  TdtpDocument& doc = window->Document();
  ASSERT_EQ(doc.GetShapeCount(), 1);
  TdtpShape* rect = doc.GetShapes(0);
  doc.AddToSelection(rect);
  test::WaitForEvents([&] { return window->Frames().ShapeFrame() != nullptr; });
  auto* frame = dynamic_cast<editors::TfrShape*>(window->Frames().ShapeFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->parentWidget(), &window->ShapeTab());
  ASSERT_NE(window->Frames().EffectFrame(), nullptr);
  EXPECT_EQ(frame->Edit(editors::TShapeEdit::seWidth).LineEdit().text(), "4.50");
  doc.UndoClear();

  // The angle first: a turn keeps the centre, so it moves the left edge of the unturned box.
  test::TypeAndEnter(frame->Edit(editors::TShapeEdit::seAngle).LineEdit(), "30");
  QApplication::processEvents();
  EXPECT_FLOAT_EQ(rect->GetDocAngle(), 30);
  // The frame re-bound after the change: the same frame, showing the written value.
  ASSERT_EQ(window->Frames().ShapeFrame(), frame);
  test::TypeAndEnter(frame->Edit(editors::TShapeEdit::seLeft).LineEdit(), "2.5");
  QApplication::processEvents();
  EXPECT_EQ(frame->Edit(editors::TShapeEdit::seLeft).LineEdit().text(), "2.50");
  EXPECT_TRUE(window->SaveAction().isEnabled());

  window->SaveAction().trigger();
  EXPECT_FALSE(doc.GetModified());
  {
    TdtpDocument saved;
    ReadDesignFile(saved, design);
    ASSERT_EQ(saved.GetShapeCount(), 1);
    EXPECT_FLOAT_EQ(saved.GetShapes(0)->GetDocLeft(), 25.0f);
    EXPECT_FLOAT_EQ(saved.GetShapes(0)->GetDocAngle(), 30.0f);
  }

  // Each typed value was one step.
  const float turnedLeft = [&] {
    doc.Undo();
    return rect->GetDocLeft();
  }();
  EXPECT_NE(turnedLeft, 25.0f);
  EXPECT_FLOAT_EQ(rect->GetDocAngle(), 30);
  doc.Undo();
  EXPECT_FLOAT_EQ(rect->GetDocAngle(), 0);
  EXPECT_NEAR(rect->GetDocLeft(), 0.0f, 1e-4);
  EXPECT_NEAR(rect->GetDocTop(), 0.0f, 1e-4);
  EXPECT_EQ(doc.GetUndoCount(), 0);

  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
