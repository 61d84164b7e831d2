// test-label: frames
// The Shape and Effect tabs of the main window in English and Polish: one shape, two differing
// shapes, the page background and the effect frame, each caption whole. The window's pictures
// stay in the build tree (test-artefacts/frames/) to be looked at, with the card they show.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTabWidget>
#include <filesystem>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/app/window/CaptionChecks.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

void settle() {
  for (int32_t i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A card with its background "tlo", a rectangle and an ellipse of another size and alpha.
void makeCard(const std::string& fileName) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  doc.GetPages(0)->SetPageWidth(90);
  doc.GetPages(0)->SetPageHeight(50);
  const auto add = [&doc](std::unique_ptr<TdtpPolygonShape> shape, const char* name, float l, float t, float w,
                          float h, vcl::TColor colour) {
    shape->SetDocBounds(l, t, w, h);
    shape->SetName(name);
    shape->SetFillColor(colour);
    shape->SetUseFill(true);
    doc.ShapeAdd(std::move(shape));
  };
  add(std::make_unique<TdtpRectangleShape>(), "tlo", 0, 0, 90, 50, 0xF0E0D0);
  add(std::make_unique<TdtpRectangleShape>(), "rect", 10, 10, 30, 20, 0x0000C0);
  add(std::make_unique<TdtpEllipseShape>(), "oval", 50, 10, 25, 30, 0x00A000);
  doc.GetShapes(2)->SetMasterAlpha(128);
  WriteDesignFile(doc, fileName);
}

std::string artefact(const std::string& name) { return test::ArtefactFile("frames", name); }

TEST(FramesScreens, TheShapeAndEffectTabsInEnglishAndPolish) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  // The card stays beside the pictures, to be opened in the program by hand.
  const std::string design = artefact("card.vsl");
  makeCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  ASSERT_EQ(doc.GetShapeCount(), 3);
  QTabWidget& panel = window->EditPanel();

  const auto select = [&](std::vector<int32_t> indexes) {
    doc.ClearSelection();
    for (int32_t i : indexes) doc.AddToSelection(doc.GetShapes(i));
    settle();
  };
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "polish") {
      ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
    }
    const std::string suffix = std::string("-") + language + ".png";
    panel.setCurrentWidget(&window->ShapeTab());
    select({1});
    ASSERT_NE(window->Frames().ShapeFrame(), nullptr);
    test::ExpectWholeCaptions(panel, "one shape");
    window->grab().save(QString::fromStdString(artefact("shape-one" + suffix)));
    select({1, 2});
    EXPECT_EQ(window->Frames().ShapeFrame()->ShapeCount(), 2);
    test::ExpectWholeCaptions(panel, "two shapes");
    window->grab().save(QString::fromStdString(artefact("shape-two" + suffix)));
    select({0});
    test::ExpectWholeCaptions(panel, "tlo");
    window->grab().save(QString::fromStdString(artefact("shape-tlo" + suffix)));
    select({1, 2});
    ASSERT_EQ(doc.GetFocusedShape(), doc.GetShapes(2));
    // Coming to the effect tab focuses the first selected shape, and the tab stays.
    panel.setCurrentWidget(&window->EffectTab());
    settle();
    EXPECT_EQ(doc.GetFocusedShape(), doc.GetShapes(1));
    EXPECT_EQ(panel.currentWidget(), &window->EffectTab());
    ASSERT_NE(window->Frames().EffectFrame(), nullptr);
    EXPECT_EQ(window->Frames().EffectFrame()->GetShapes(0), doc.GetShapes(1));
    test::ExpectWholeCaptions(panel, "effect");
    window->grab().save(QString::fromStdString(artefact("effect" + suffix)));
  }
  EXPECT_EQ(panel.tabText(panel.indexOf(&window->ShapeTab())).trimmed(), "Kształt");
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
