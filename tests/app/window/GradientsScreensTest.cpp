// test-label: gradients
// The gradient builder (both strips, the preset grid), the gradient inlay with its gallery and the
// browser showing a saved style, in English and Polish, each caption whole. The pictures stay in
// the build tree (test-artefacts/gradients/) to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <filesystem>

#include "app/browser/DesignBrowser.h"
#include "app/contacts/DataModule.h"
#include "app/window/FrameHosting.h"
#include "app/window/MainWindow.h"
#include "docengine/document/dtpDocument.h"
#include "editors/BusyWindow.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/gradients/GradBuilder.h"
#include "editors/gradients/GradientInlay.h"
#include "editors/gradients/GradientSources.h"
#include "editors/gradients/StyleCommands.h"
#include "platform/lang/LangManager.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "tests/app/window/CaptionChecks.h"
#include "tests/app/window/TextCardFixture.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// One main window, one design browser and one gradient effect are set up once, and the loop then
// works on them in English and again in Polish. The setup gives a text the "Gold" gradient and
// saves its style, so the effect and the style file exist before the loop photographs the inlay,
// the builder and the browser. Each screen is settled before it is checked or grabbed. The second
// pass starts from whatever the first left behind, which is why it closes the builder and the
// browser before going on.
void settle() { test::SettleFor(800); }

std::string artefact(const std::string& name) { return test::ArtefactFile("gradients", name); }

// Both events go straight to the widget through sendEvent, so the click is handled before the call
// returns and needs no real pointer. The release names the left button as its cause but lists no
// button as still held, as Qt reports a real one.
void click(QWidget& w, int x, int y) {
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(x, y), w.mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&w, &release);
}

TEST(GradientsScreens, BuilderInlayAndBrowserInEnglishAndPolish) {
  test::TempDir dir;
  // Set before the state and the window are built, so that anything they take from it on
  // construction lies in the temporary folder.
  qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
  const std::string design = dir.file("card.vsl");
  test::MakeTextCard(design);
  TAppState state;
  TDataModule data;
  auto window = test::OpenMainWindowOn(design, data, state);
  ASSERT_TRUE(window);
  window->resize(1400, 900);
  editors::BusyWindow().HideDelayMs = 0;
  TdtpDocument& doc = window->Document();
  TForm11 browser(nullptr, &state);
  test::SelectOnly(doc, test::tcPolygon);
  window->EditPanel().setCurrentWidget(&window->EffectTab());
  auto* frame = dynamic_cast<editors::TfrEffect*>(window->Frames().EffectFrame());
  ASSERT_NE(frame, nullptr);
  // The entry is found by its English text, so this has to run before the loop switches to Polish.
  frame->Available().setCurrentItem(frame->Available().findItems("Gradient", Qt::MatchExactly).front());
  frame->AddButton().click();
  settle();
  auto* inlay = dynamic_cast<editors::TfrGradientInlay*>(frame->Inlay());
  ASSERT_NE(inlay, nullptr);
  ASSERT_GT(inlay->Gallery().count(), 0);
  for (int32_t i = 0; i < inlay->Gallery().count(); ++i)
    if (inlay->Gallery().item(i)->toolTip() == "Gold") emit inlay->Gallery().itemClicked(inlay->Gallery().item(i));
  // Stands in for running the builder and answers false, so no modal window can hold up the test
  // here; the loop shows a builder of its own.
  inlay->RunBuilder = [](editors::TGradBuilderRules&) { return false; };
  inlay->Custom().click();
  settle();
  // A saved style for the browser.
  std::filesystem::create_directories(state.LocalFolder + "styles");
  editors::SaveStyleOfFrame(*frame, state.LocalFolder + "styles/Golden.vsy");

  for (const char* language : {"english", "polish"}) {
    SCOPED_TRACE(language);
    if (std::string(language) == "polish") {
      ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
      settle();
    }
    const std::string suffix = std::string("-") + language + ".png";
    // Fetched again in each pass, so that the pointer is the frame's current inlay even if the
    // language switch made a new one.
    inlay = dynamic_cast<editors::TfrGradientInlay*>(frame->Inlay());
    ASSERT_NE(inlay, nullptr);
    inlay->Bind(inlay->Effect());
    test::ExpectWholeCaptions(window->EditPanel(), "gradient inlay");
    window->grab().save(QString::fromStdString(artefact("inlay" + suffix)));

    // The builder with the effect's stops, one handle chosen on each strip.
    editors::TGradBuilderRules rules;
    // The rules are filled before the builder is made on them, and being declared first they also
    // outlive it.
    rules.LoadStops(static_cast<TdtpGradientEffect*>(inlay->Effect())->GetStops(),
                    static_cast<TdtpGradientEffect*>(inlay->Effect())->GetStopsAlpha());
    rules.ReCalcData();
    rules.Reinit();
    editors::TGradBuilder builder(rules);
    builder.show();
    settle();
    // The opacity handle is clicked before the value is set, while it is still the latest choice;
    // the colour strip follows.
    click(builder.OpacityStrip(), 207, 13);
    builder.Opacity().setValue(40);
    click(builder.ColorStrip(), 300, 13);
    settle();
    test::ExpectWholeCaptions(builder, "gradient builder");
    builder.grab().save(QString::fromStdString(artefact("builder" + suffix)));
    builder.close();

    // The browser in its style mode on the user's own folder.
    state.BrowserMode = "style";
    browser.show();
    settle();
    // The folder list is read only once the listing is over.
    test::WaitForEvents([&] { return !browser.IsListing(); });
    // The folder's name comes from the language in use, so the same lookup works in both passes.
    const auto mine = browser.lsf->findItems(QString::fromStdString(lang::LangConstant("browserUserStyles")),
                                             Qt::MatchExactly);
    ASSERT_EQ(mine.size(), 1);
    browser.lsf->setCurrentItem(mine.front());
    browser.DirectoryListBox1Change();
    settle();
    // The temporary home holds just the one style saved above, shown by its file name without the
    // extension.
    ASSERT_EQ(browser.Entries().size(), 1u);
    EXPECT_EQ(browser.Entries()[0].Caption, "Golden");
    browser.grab().save(QString::fromStdString(artefact("browser" + suffix)));
    browser.reject();
  }
  // The language manager is shared by the whole process, so Polish must not stay loaded for tests
  // that run later.
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  test::CloseWindowUnsaved(window);
}

}  // namespace
}  // namespace vistrel::app
