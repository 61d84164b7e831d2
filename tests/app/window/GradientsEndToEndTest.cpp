// test-label: gradients
// The main window offscreen: a text gets a gradient from the shipped preset "Gold", one stop more
// in the builder, its style saved into the user's folder and chosen in the browser for a second
// text; the saved design holds both texts' effects alike, and one Undo takes the loaded style away.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "app/browser/DesignBrowser.h"
#include "app/contacts/DataModule.h"
#include "app/files/DesignFiles.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpGraphics.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "editors/BusyWindow.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/gradients/GradBuilder.h"
#include "editors/gradients/GradientInlay.h"
#include "editors/gradients/GradientSources.h"
#include "platform/xml/NativeXml.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

std::string effectsXml(TdtpShape* shape) {
  auto* effects = dynamic_cast<TdtpEffectShape*>(shape);
  if (!effects) return "no effect list";
  std::string s;
  for (int32_t i = 0; i < effects->GetEffectCount(); ++i) {
    std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("");
    effects->GetEffects(i)->SaveToXml(doc->GetRoot());
    s += doc->GetRoot()->WriteToString();
  }
  return s;
}

editors::TfrEffect& effectFrame(TfrmMain& window) {
  auto* frame = dynamic_cast<editors::TfrEffect*>(window.Frames().EffectFrame());
  EXPECT_NE(frame, nullptr);
  return *frame;
}

TEST(GradientsEndToEnd, AGoldGradientStyleGoesFromOneTextToAnother) {
  test::TempDir dir;
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  editors::BusyWindow().HideDelayMs = 0;
  TdtpDocument& doc = window->Document();
  TdtpShape* first = doc.GetShapes(test::tcPolygon);
  TdtpShape* second = doc.GetShapes(test::tcYear);
  test::SelectOnly(doc, test::tcPolygon);

  editors::TfrEffect* frame = &effectFrame(*window);
  const auto found = frame->Available().findItems("Gradient", Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  frame->Available().setCurrentItem(found.front());
  frame->AddButton().click();
  test::Settle();
  auto* inlay = dynamic_cast<editors::TfrGradientInlay*>(frame->Inlay());
  ASSERT_NE(inlay, nullptr);
  auto* gradient = dynamic_cast<TdtpGradientEffect*>(static_cast<TdtpEffectShape*>(first)->GetEffects(0));
  ASSERT_NE(gradient, nullptr);

  // The shipped "Gold" from the gallery.
  QListWidgetItem* gold = nullptr;
  for (int32_t i = 0; i < inlay->Gallery().count(); ++i)
    if (inlay->Gallery().item(i)->toolTip() == "Gold") gold = inlay->Gallery().item(i);
  ASSERT_NE(gold, nullptr) << "the shipped presets are made by the vistrel_content target";
  emit inlay->Gallery().itemClicked(gold);
  EXPECT_EQ(gradient->GetPaletteMethod(), pmPreset);
  EXPECT_EQ(GradientPresetName(gradient->GetPreset()), "Gold");

  // Custom keeps Gold's stops; Modify adds one in the builder's window, then OK.
  inlay->Custom().click();
  const int32_t goldStops = gradient->GetStops().GetCount();
  ASSERT_GE(goldStops, 2);
  bool builderShown = false;
  QTimer::singleShot(0, [&] {
    auto* builder = dynamic_cast<editors::TGradBuilder*>(QApplication::activeModalWidget());
    ASSERT_NE(builder, nullptr);
    builderShown = true;
    editors::TGradStripView& strip = builder->ColorStrip();
    int x = 20;
    while (x < 400 && strip.HandleAt(QPoint(x, 13)) >= 0) ++x;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, 13), strip.mapToGlobal(QPointF(x, 13)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&strip, &press);
    builder->OkButton().click();
  });
  inlay->Modify().click();
  EXPECT_TRUE(builderShown);
  EXPECT_EQ(gradient->GetStops().GetCount(), goldStops + 1);
  EXPECT_EQ(gradient->GetPaletteMethod(), pmColorStops);

  // Saved as a style into the user's folder.
  std::string offered;
  editors::GradientSources().SaveFileName = [&](const std::string&, const std::string& folder, const std::string&) {
    offered = folder;
    return folder + "Golden.vsy";
  };
  frame->SaveButton().click();
  EXPECT_EQ(offered, state.LocalFolder + "styles/");
  ASSERT_TRUE(rtl::FileExists(offered + "Golden.vsy"));
  EXPECT_TRUE(rtl::FileExists(offered + "Golden.jpg"));

  // Chosen in the browser's style mode, under the user's own folder, for the second text.
  test::SelectOnly(doc, test::tcYear);
  frame = &effectFrame(*window);
  const int32_t stepsBefore = doc.GetUndoCount();
  bool browserShown = false;
  TForm11 ours(nullptr, &state);  // the program's browser, on this test's state
  // Driven from a timer that never waits inside a listing: the browser lists in its own loop.
  QTimer drive;
  int32_t ticks = 0;
  QObject::connect(&drive, &QTimer::timeout, [&] {
    TForm11& browser = Form11();
    if (!browser.isVisible() || browser.IsListing()) return;
    browserShown = true;
    const std::string own = state.LocalFolder + "styles/";
    if (browser.BrowserFolder != own) {
      const auto mine = browser.lsf->findItems("My styles", Qt::MatchExactly);
      if (mine.size() == 1 && ++ticks < 50) {
        browser.lsf->setCurrentItem(mine.front());
        browser.DirectoryListBox1Change();  // as a click on the folder
        return;
      }
    }
    drive.stop();
    for (size_t n = 0; n < browser.Entries().size(); ++n)
      if (browser.Entries()[n].Caption == "Golden") browser.clicker(int32_t(n));
    if (browser.isVisible()) {
      ADD_FAILURE() << "no Golden in " << browser.BrowserFolder;
      browser.reject();
    }
  });
  drive.start(20);
  frame->LoadStylesButton().click();
  test::Settle();
  EXPECT_TRUE(browserShown);
  EXPECT_EQ(effectsXml(second), effectsXml(first));
  EXPECT_EQ(frame->Installed().count(), 1);

  window->SaveAction().trigger();
  {
    TdtpDocument saved;
    ReadDesignFile(saved, design);
    const std::string firstXml = effectsXml(saved.GetShapes(test::tcPolygon));
    EXPECT_NE(firstXml.find("TdtpGradientEffect"), std::string::npos);
    EXPECT_EQ(effectsXml(saved.GetShapes(test::tcYear)), firstXml);
  }

  // One undo takes the loaded style away whole; the first text keeps its gradient.
  doc.Undo();
  test::Settle();
  EXPECT_EQ(static_cast<TdtpEffectShape*>(second)->GetEffectCount(), 0);
  EXPECT_EQ(doc.GetUndoCount(), stepsBefore);
  EXPECT_EQ(static_cast<TdtpEffectShape*>(first)->GetEffectCount(), 1);

  editors::GradientSources().SaveFileName = {};
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
