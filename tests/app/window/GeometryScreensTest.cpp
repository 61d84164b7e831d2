// test-label: effectframes
// The geometry frames, the effect stack editor and each effect's inlay in the main window, in
// English and Polish, each caption whole. The pictures stay in the build tree
// (test-artefacts/effectframes/) to be looked at, with the card they show.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>
#include <filesystem>

#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "editors/geometry/EffectStackFrame.h"
#include "platform/lang/LangManager.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "tests/app/window/CaptionChecks.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Long enough for a new frame's fade-in.
void settle() { test::SettleFor(800); }

// A rectangle carrying every effect the editor offers and a mask, a line, a rounded rectangle, a
// star and a metafile.
void makeCard(const std::string& fileName) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(1);
  doc.GetPages(0)->SetPageWidth(90);
  doc.GetPages(0)->SetPageHeight(50);
  auto rect = std::make_unique<TdtpRectangleShape>();
  rect->SetDocBounds(5, 5, 30, 20);
  rect->SetFillColor(0x0000C0);
  // The effects are asked for rather than listed here, so the card follows whatever the program
  // publishes.
  std::vector<std::pair<std::string, TdtpEffectClass>> published;
  ListPublishedEffects(published);
  for (const auto& [name, effectClass] : published) rect->EffectAddClass(effectClass, true);
  rect->EffectAddClass(TdtpMaskEffect::StaticClass(), true);
  doc.ShapeAdd(std::move(rect));
  auto line = std::make_unique<TdtpLineShape>();
  // Kept because the document owns the line after the move, while its points and arrow are set
  // only once it has been added.
  TdtpLineShape* l = line.get();
  doc.ShapeAdd(std::move(line));
  l->SetPoints(0, TFloatPoint{40, 5});
  l->SetPoints(1, TFloatPoint{85, 15});
  l->GetArrows(1)->SetStyle(asStealthArrow);
  auto round = std::make_unique<TdtpRoundRectShape>();
  round->SetDocBounds(40, 20, 20, 12);
  doc.ShapeAdd(std::move(round));
  auto star = std::make_unique<TdtpStarShape>();
  star->SetDocBounds(65, 20, 20, 20);
  doc.ShapeAdd(std::move(star));
  auto meta = std::make_unique<TdtpExposedMetafile>();
  meta->SetDocBounds(5, 30, 20, 15);
  doc.ShapeAdd(std::move(meta));
  WriteDesignFile(doc, fileName);
}

std::string artefact(const std::string& name) { return test::ArtefactFile("effectframes", name); }

TEST(GeometryScreens, FramesAndInlaysInEnglishAndPolish) {
  test::TempDir dir;
  // Set before the window is created, so the program works with a temporary home and not a real
  // one.
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = artefact("card.vsl");
  makeCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  // A set size gives both languages the same room, so a caption that is cut off comes from its
  // text or layout.
  window->resize(1400, 900);
  TdtpDocument& doc = window->Document();
  ASSERT_EQ(doc.GetShapeCount(), 5);
  QTabWidget& panel = window->EditPanel();
  const auto select = [&](int32_t index) {
    // AddToSelection adds to what is there, so without clearing first the second pass would select
    // two shapes and show a frame for both.
    doc.ClearSelection();
    doc.AddToSelection(doc.GetShapes(index));
    settle();
  };
  // In the order in which makeCard adds the shapes, since the loop uses one index for the name and
  // the shape: 0 is the rectangle, 4 the metafile.
  const char* frames[] = {"polygon", "line", "roundrect", "star", "metafile"};
  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    // The switch happens in the open window, so the second pass also shows that existing tabs and
    // frames take the new texts. English has to come first, as nothing inside the loop switches
    // back.
    if (std::string(language) == "polish") {
      ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
      settle();
    }
    const std::string suffix = std::string("-") + language + ".png";
    // The pass before this one ended on the effect tab, so the shape tab must be brought back to
    // the front.
    panel.setCurrentWidget(&window->ShapeTab());
    for (int32_t i = 0; i < 5; ++i) {
      select(i);
      ASSERT_NE(window->Frames().ShapeFrame(), nullptr);
      test::ExpectWholeCaptions(panel, frames[i]);
      window->grab().save(QString::fromStdString(artefact(std::string("frame-") + frames[i] + suffix)));
    }
    // The loop ended on the metafile; the rectangle is the shape that makeCard loaded with
    // effects.
    select(0);
    panel.setCurrentWidget(&window->EffectTab());
    settle();
    auto* effects = dynamic_cast<editors::TfrEffect*>(window->Frames().EffectFrame());
    ASSERT_NE(effects, nullptr);
    // The published effects and the one mask added after them, so 14 and 1. Publishing another
    // effect means raising this number.
    ASSERT_EQ(effects->Installed().count(), 15);
    for (int32_t row = 0; row < effects->Installed().count(); ++row) {
      // Choosing the row makes its effect the current one and brings up its inlay, so the name
      // read below belongs to the picture taken.
      effects->Installed().setCurrentRow(row);
      settle();
      const std::string name = effects->Rules().CurrentEffect()->EffectName();
      std::string file = name;
      // A slash in a name would be read as a folder in the path, so a name like "A/B C" is saved
      // as "A-B-C". The check below still reports the name unchanged.
      std::replace(file.begin(), file.end(), '/', '-');
      std::replace(file.begin(), file.end(), ' ', '-');
      test::ExpectWholeCaptions(panel, name);
      window->grab().save(QString::fromStdString(artefact("inlay-" + file + suffix)));
    }
  }
  // The language manager is shared by the whole process, so the Polish texts must not stay loaded
  // for tests that run after this one.
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
