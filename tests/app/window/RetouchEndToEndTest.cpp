// test-label: retouch
// The main window offscreen on a card with an embedded picture: its frame's clone button opens
// the workshop, where a clone stroke and a paint stroke are made with the mouse, then OK; File,
// Save; the kit reads the picture back equal to the workshop's layer, and the document's undo and
// update counts are balanced.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QToolButton>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "editors/pictures/PictureFrame.h"
#include "editors/retouch/RetouchPathHost.h"
#include "editors/retouch/RetouchWorkshop.h"
#include "platform/rtl/SafeAssert.h"
#include "tests/app/window/PictureCard.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/editors/retouch/RetouchInput.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

TEST(RetouchEndToEnd, AnEmbeddedPictureRetouchedThroughItsFrameIsSavedAndReadBack) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("retouch.vsl");
  test::MakePictureCard(design, 160, 100, 10, 10, 64, 40);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  test::SelectOnly(doc, 0);
  editors::TfrBitmapShape* frame = test::PictureFrameOf(*window);
  ASSERT_NE(frame, nullptr);
  ASSERT_NE(frame->RetouchGroup(), nullptr);
  auto& crop = static_cast<TdtpCropBitmap&>(*doc.GetShapes(0));
  const std::unique_ptr<gr32::TBitmap32> original = test::PictureOf(crop);
  const int32_t undos = doc.GetUndoCount();

  gr32::TBitmap32 layer;
  bool driven = false;
  editors::SetRetouchWorkshopDriver([&](editors::TRDworkshop1& w) {
    driven = true;
    test::Settle();
    EXPECT_EQ(w.Tools().Tool(), editors::TRetouchTool::Clone);
    // Ctrl-click the source, clone a stroke to the right of it.
    test::PreviewMouse(w, QEvent::MouseButtonPress, {30, 50}, Qt::LeftButton, Qt::ControlModifier);
    test::PreviewMouse(w, QEvent::MouseButtonRelease, {30, 50}, Qt::NoButton, Qt::ControlModifier);
    test::PreviewStroke(w, {{100, 50}, {105, 50}, {110, 50}});
    // Erase a stroke, so the picture keeps an alpha channel and the design stores it losslessly.
    w.findChild<QToolButton*>("tbtn_3")->click();
    test::PreviewStroke(w, {{20, 85}, {40, 85}, {60, 85}});
    // Paint red with the paint tool.
    w.findChild<QToolButton*>("tbtn_8")->click();
    test::PreviewStroke(w, {{40, 15}, {80, 15}, {120, 15}});
    layer.Assign(w.Layer());
    w.findChild<QPushButton*>("btn_ok")->click();
  });
  frame->RetouchGroup()->findChild<QToolButton*>("tbtn_2")->click();
  editors::SetRetouchWorkshopDriver(nullptr);
  ASSERT_TRUE(driven);
  // The strokes did paint: cloned, erased, red.
  EXPECT_FALSE(test::SamePixels(layer, *original));
  EXPECT_EQ(layer.GetPixel(105, 50), original->GetPixel(35, 50));
  EXPECT_EQ(layer.GetPixel(40, 85) >> 24, 0u);
  EXPECT_EQ(layer.GetPixel(80, 15), gr32::clRed32);
  EXPECT_TRUE(test::SamePixels(*test::PictureOf(crop), layer));
  EXPECT_EQ(crop.GetCropRect(), (gr32::TRect{0, 0, 160, 100}));

  // Balanced: undo on, no step added, no update or undo nesting left open.
  EXPECT_TRUE(doc.GetUndoEnabled());
  EXPECT_EQ(doc.GetUndoCount(), undos);
  {
    rtl::TSafeAssertCatcher catcher;
    EXPECT_THROW(doc.EndUpdate(), EVistrelError);
    EXPECT_THROW(doc.EndUndo(), EVistrelError);
    EXPECT_EQ(catcher.Count(), 2);
  }

  window->SaveAction().trigger();
  EXPECT_FALSE(doc.GetModified());
  {
    TdtpDocument saved;
    saved.SetBounds(0, 0, 400, 300);
    ReadDesignFile(saved, design);
    ASSERT_EQ(saved.GetShapeCount(), 1);
    auto* back = dynamic_cast<TdtpCropBitmap*>(saved.GetShapes(0));
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(test::SamePixels(*test::PictureOf(*back), layer));
  }
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
