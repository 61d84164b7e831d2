// test-label: textframes
// The text frames in the main window in English and Polish (text, polygon text with the Year and
// with the Month list, curved, wavy, memo) and the symbol dialog on DejaVu Sans and on Wingdings,
// each caption whole. The pictures stay in the build tree (test-artefacts/textframes/) to be
// looked at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <filesystem>

#include "app/contacts/DataModule.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "editors/text/SymbolDialog.h"
#include "editors/text/TextFrames.h"
#include "platform/lang/LangManager.h"
#include "tests/app/window/CaptionChecks.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

std::string artefact(const std::string& name) { return test::ArtefactFile("textframes", name); }

// The events of a while: a new frame fades in before it is looked at.
void settleFade() { test::SettleFor(4 * kFrameFadeInMs); }

TEST(TextFramesScreens, EveryTextFrameAndTheSymbolDialogInEnglishAndPolish) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = artefact("texts.vsl");
  test::MakeTextCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  TdtpDocument& doc = window->Document();
  ASSERT_EQ(doc.GetShapeCount(), test::tcCount);
  window->EditPanel().setCurrentWidget(&window->ShapeTab());

  struct TShot {
    test::TTextCardShape shape;
    const char* name;
  };
  const TShot shots[] = {{test::tcText, "text"},   {test::tcPolygon, "polygon"}, {test::tcYear, "year"},
                         {test::tcMonth, "month"}, {test::tcCurved, "curved"},   {test::tcWavy, "wavy"},
                         {test::tcMemo, "memo"}};
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "polish") {
      ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
    }
    const std::string suffix = std::string("-") + language + ".png";
    for (const TShot& shot : shots) {
      SCOPED_TRACE(shot.name);
      test::SelectOnly(doc, shot.shape);
      settleFade();
      editors::TfrBase* frame = window->Frames().ShapeFrame();
      ASSERT_NE(dynamic_cast<editors::TfrTextBaseShape*>(frame), nullptr);
      test::ExpectWholeCaptions(*frame, shot.name);
      window->grab().save(QString::fromStdString(artefact(std::string("frame-") + shot.name + suffix)));
    }
    auto* text = dynamic_cast<editors::TfrTextBaseShape*>(window->Frames().ShapeFrame());
    ASSERT_NE(text, nullptr);
    editors::TmxSymbolDlg& dialog = text->SymbolDialog();
    for (const char* family : {"DejaVu Sans", "Wingdings"}) {
      dialog.SetFontName(family);
      dialog.SelectCode(0x47);
      dialog.show();
      test::Settle();
      test::ExpectWholeCaptions(dialog, family);
      EXPECT_EQ(dialog.windowTitle().toStdString(), lang::LangConstant("SymCaption"));
      dialog.grab().save(QString::fromStdString(artefact(std::string("symbol-") + family + suffix)));
      dialog.hide();
    }
  }
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
