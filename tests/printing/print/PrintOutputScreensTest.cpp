// test-label: printoutput
// The main window on an X server of its own with a window manager (Xvfb and openbox), in English
// and Polish: the format editor keeps its size however often the user switches between browsing
// and editing, and the screens a user printing a team's cards meets are kept in the build tree
// (test-artefacts/printoutput/) to be looked at: the print preview at its fitted zoom at 300 and
// 1200 dpi, a vCard import's mapping and its summary.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/contacts/ExchangeSteps.h"
#include "app/dialogs/LangDialogs.h"
#include "app/window/MainWindow.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtPrinterQueues.h"
#include "printing/paper/FormatEditorDialog.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "printing/print/PreviewPrinting.h"
#include "printing/print/PrintPreview.h"
#include "printing/print/PrinterSetup.h"
#include "tests/app/window/WindowWaits.h"
#include "tests/printing/print/CupsTestQueue.h"
#include "tests/support/QtInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XScreen.h"

namespace vistrel::printing {
namespace {

// Marks the child process and names its language. Without it the TScreenChild tests skip
// themselves; with it InEnglishAndPolish skips, so a child never starts children of its own.
constexpr const char* kChildVariable = "VISTREL_PRINTOUTPUT_SCREEN";

std::string artefact(const std::string& name) { return vistrel::test::ArtefactFile("printoutput", name); }

// The whole screen as the X server shows it, windows, frames and all.
void screenshot(const std::string& name) {
  QProcess import;
  import.start("import", {"-window", "root", QString::fromStdString(artefact(name))});
  // This blocks the event loop while the picture is taken, so nothing is painted meanwhile;
  // callers let the window settle first.
  EXPECT_TRUE(import.waitForFinished(30000));
  EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
}

// Runs step inside the next modal dialog of that name once it shows.
void inDialog(QWidget& owner, const char* name, std::function<void(QDialog&)> step) {
  // Must be called before the dialog is opened: opening blocks the caller, and the queued step
  // then runs inside the dialog's own event loop. The name is kept as a pointer, so it has to
  // outlive the call; the tests pass literals.
  QTimer::singleShot(0, &owner, [&owner, name, step = std::move(step)] {
    QDialog* dialog = nullptr;
    vistrel::test::WaitForEvents([&] {
      for (QDialog* d : owner.findChildren<QDialog*>(name))
        if (d->isVisible()) dialog = d;
      return dialog != nullptr;
    });
    // A dialog that never showed is passed over in silence, so each test checks afterwards that
    // its step did run.
    if (dialog) step(*dialog);
  });
}

// These tests run only in the child process that InEnglishAndPolish starts on its own X server,
// once for each language.
struct TScreenChild : ::testing::Test {
  vistrel::test::TempDir dir;
  app::TAppState state;
  app::TDataModule data;
  // Declared after the state and the data it was opened with, so it is destroyed before them.
  std::unique_ptr<app::TfrmMain> window;
  std::string suffix;

  void SetUp() override {
    const char* language = std::getenv(kChildVariable);
    if (!language) GTEST_SKIP() << "run by PrintOutputOnScreen.InEnglishAndPolish";
    // Ends each picture's name, as in format-editor-edit-pl.png, so the two languages do not
    // overwrite each other.
    suffix = std::string("-") + language + ".png";
    // Set before the main window opens, so that the program finds the test's own home folder from
    // the start.
    qputenv("VISTREL_HOME", QByteArray::fromStdString(dir.file("home")));
    window = vistrel::test::OpenMainWindow({}, data, state);
    ASSERT_TRUE(window->FadedIn());
    if (std::string(language) == "pl") {
      ASSERT_TRUE(vistrel::test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
    }
    vistrel::test::SettleFor(300);
  }
  void TearDown() override {
    // TearDown runs even when SetUp has skipped, and then there is no window to close.
    if (window) vistrel::test::CloseWindowUnsaved(window);
  }
};

TEST_F(TScreenChild, FormatEditorKeepsItsSize) {
  std::vector<QSize> browsing, editing;
  inDialog(*window, "AddFormat1", [&](QDialog& dialog) {
    auto& editor = static_cast<TAddFormat1&>(dialog);
    vistrel::test::SettleFor(400);
    // The size before any switch, against which the later ones are measured. With one more after
    // each of three rounds, browsing gets four entries and editing three.
    browsing.push_back(dialog.size());
    for (int round = 0; round < 3; ++round) {
      editor.sBitBtn4->click();  // "Modify"
      vistrel::test::SettleFor(400);
      editing.push_back(dialog.size());
      if (round == 0) screenshot("format-editor-edit" + suffix);
      editor.sBitBtn6->click();  // "Close"
      vistrel::test::SettleFor(400);
      browsing.push_back(dialog.size());
    }
    screenshot("format-editor-browse" + suffix);
    dialog.reject();
  });
  // Blocks until the step above rejects the dialog, so both lists are complete on the next line.
  window->PaperPage().sBitBtn4->click();  // "Change Layout"
  // Also fails when the dialog never opened, and keeps the indexes below in range.
  ASSERT_EQ(browsing.size(), 4u);
  for (size_t i = 1; i < browsing.size(); ++i) {
    EXPECT_EQ(browsing[i], browsing[0]) << "browsing after switch " << i;
    EXPECT_EQ(editing[i - 1], editing[0]) << "editing, switch " << i;
  }
}

TEST_F(TScreenChild, PreviewAtTheFittedZoomAt300And1200Dpi) {
  // Has to come before the queues are listed, because it points CUPS_SERVER at the project's cupsd
  // unless the variable is already set.
  vistrel::test::TCupsTestSpool spool(dir.file("spool"));
  const std::vector<print::TPrinterQueue> queues = qt::InstalledPrinterQueues();
  if (std::none_of(queues.begin(), queues.end(), [](const print::TPrinterQueue& q) { return q.Name == "VistrelOptions"; }))
    GTEST_SKIP() << "no queue VistrelOptions; start scripts/cups_test_server";
  window->OpenForwardedFile(app::ShippedContent(state.AppFolder, "Vistrel templates") + "Business cards/Contact card.vsl");
  bool shown = false;
  inDialog(*window, "frmPrintPreview", [&](QDialog& dialog) {
    auto& preview = static_cast<TfrmPrintPreview&>(dialog);
    vistrel::test::WaitForEvents([&] { return preview.Sheets().ilepage[0] != 0 && !preview.Busy(); });
    TPreviewPrinting* printing = nullptr;
    for (QObject* o : preview.children())
      if (auto* p = dynamic_cast<TPreviewPrinting*>(o)) printing = p;
    if (printing) {
      QComboBox* list = preview.sPrinterList1;
      const int at = list->findText("VistrelOptions");
      list->setCurrentIndex(at);
      // setCurrentIndex alone does not send activated, the signal of a user's choice, so it is
      // sent here by hand.
      emit list->activated(at);
      for (const int32_t dpi : {300, 1200}) {
        printing->BeforePrinterSettings = [dpi](QDialog& settings) {
          if (auto* resolution = settings.findChild<QComboBox*>("Resolution"))
            resolution->setCurrentIndex(resolution->findData(dpi));
          // Queued rather than called, as the settings dialog is not running yet at this point;
          // the accept then arrives in its event loop and closes it with the new resolution.
          QTimer::singleShot(0, &settings, [&settings] { settings.accept(); });
        };
        preview.sBtnPrinterSettings->click();
        // The new resolution rebuilds the sheets; a picture taken earlier could show the preview
        // half done.
        vistrel::test::WaitForEvents([&] { return !preview.Busy(); });
        vistrel::test::SettleFor(500);
        EXPECT_EQ(printing->Setup().Settings().Resolution, dpi);
        screenshot("preview-" + std::to_string(dpi) + suffix);
      }
      // Reached only if the preview had its printing part, so a preview without one fails the test
      // instead of passing with no pictures.
      shown = true;
    }
    dialog.reject();
  });
  window->findChild<QAction*>("acprintpreview")->trigger();
  EXPECT_TRUE(shown);
  window->Document().SetModified(false);
}

TEST_F(TScreenChild, VCardImportsMappingAndSummary) {
  const std::string file = dir.file("team.vcf");
  {
    std::ofstream out(file, std::ios::binary);
    // Thirty cards that differ in name, telephone and address, with notes of 210 to 239
    // characters.
    for (int i = 0; i < 30; ++i)
      out << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Person " << i << "\r\nORG:Team\r\nTEL;TYPE=WORK:+48 22 100 " << i
          << "\r\nADR;TYPE=WORK:;;Street " << i << ";City;;00-" << i << ";Poland\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\n"
          << "NOTE:" << std::string(210 + i, 'n') << "\r\nEND:VCARD\r\n";
  }
  bool summary = false;
  // The question before the import is answered Yes; the summary is the program's own box.
  app::SetExchangeMessageHook([&](const std::string& text, app::TMsgDlgType type, app::TMsgDlgButtons buttons,
                                  bool) -> int32_t {
    if (type == app::mtConfirmation) return vcl::mrYes;
    // Queued before the message box opens below, since that call blocks until the box is closed.
    // The wizard is modal too, so the wait goes on until the active modal window is something
    // else.
    QTimer::singleShot(0, [&] {
      vistrel::test::WaitForEvents([] {
        QWidget* box = QApplication::activeModalWidget();
        return box && !dynamic_cast<app::TImportWizard*>(box);
      });
      vistrel::test::SettleFor(300);
      screenshot("vcard-summary" + suffix);
      summary = true;
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    return app::LangMessageDlg(text, type, buttons, 0, lang::LangWarningIndex());
  });
  bool mapped = false;
  // Runs once the import action has opened the wizard. If another window is active it returns, and
  // mapped stays false and fails the test.
  QTimer::singleShot(0, [&] {
    auto* wizard = dynamic_cast<app::TImportWizard*>(QApplication::activeModalWidget());
    if (!wizard) return;
    wizard->SetFormat(app::TImportFormat::ifVCard);
    wizard->btnNextClick();
    wizard->edFile->setText(QString::fromStdString(file));
    // The mapping of the file's fields to ours.
    while (wizard->Step() < 7) wizard->btnNextClick();
    vistrel::test::SettleFor(300);
    screenshot("vcard-mapping" + suffix);
    // Taken before the wizard goes on, and true only if the loop stopped at exactly step 7, the
    // mapping shown in the picture.
    mapped = wizard->Step() == 7;
    while (wizard->Step() < app::ImportStepCount) wizard->btnNextClick();
    wizard->btnCancelClick();
  });
  // A way out if a modal window is left standing: after a minute the active one is closed, so the
  // test fails on its expectations and does not hang.
  QTimer::singleShot(60000, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  QAction* import = window->findChild<QAction*>("Import1");
  ASSERT_NE(import, nullptr);
  import->trigger();
  // The hook refers to this test's local variables, so it must be gone before they are.
  app::SetExchangeMessageHook(nullptr);
  EXPECT_TRUE(mapped);
  EXPECT_TRUE(summary);
  EXPECT_EQ(data.dbf1->RecordCount(), 30);
}

TEST(PrintOutputOnScreen, InEnglishAndPolish) {
  if (std::getenv(kChildVariable)) GTEST_SKIP();
  if (QStandardPaths::findExecutable("import").isEmpty()) GTEST_SKIP() << "ImageMagick's import is not installed";
  test::TXScreen screen;
  std::string why;
  if (!screen.Start("1400x1050", why)) GTEST_SKIP() << why;
  screen.StartWindowManager();
  const QProcessEnvironment env = screen.Environment();
  for (const char* language : {"en", "pl"}) {
    SCOPED_TRACE(language);
    QProcess child;
    // A fresh copy for each language, made from the environment of the test's X server.
    QProcessEnvironment childEnv = env;
    childEnv.insert("QT_QPA_PLATFORM", "xcb");
    childEnv.insert(kChildVariable, language);
    childEnv.insert("LSAN_OPTIONS", "suppressions=" VISTREL_SOURCE_DIR "/tests/editors/colour/xcb_dbus.supp");
    child.setProcessEnvironment(childEnv);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Starts this same test program again, limited to the screen tests.
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=TScreenChild.*"});
    ASSERT_TRUE(child.waitForFinished(300000));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_EQ(out.find("FAILED"), std::string::npos) << out;
    // Skipped tests also end with exit code 0 and without the word FAILED, so one test is required
    // by name to have really run and passed.
    EXPECT_NE(out.find("[       OK ] TScreenChild.FormatEditorKeepsItsSize"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace vistrel::printing
