// The program's entry: one instance per user profile, then the data module and the main window.
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "docengine/document/dtpDocument.h"
#include "app/dialogs/CropPictureServices.h"
#include "app/dialogs/Splash.h"
#include "app/settings/ContentCheck.h"
#include "app/settings/UserSettings.h"
#include "printing/paper/PaperTables.h"
#include "app/contacts/DataModule.h"
#include "app/window/HandOverServing.h"
#include "app/window/MainWindow.h"
#include "app/window/TestEvents.h"
#include "app/instance/SingleInstance.h"
#include "platform/qt/ProgramIcon.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtTextRenderer.h"
#include "platform/rtl/HugePages.h"
#include "shapes/dtpKit.h"

using namespace vistrel;

namespace {

// The box of a start that cannot go on. Under the tests' events its text is reported on one line
// and it closes itself, as a user's click would.
int startFails(const std::string& text) {
  std::string line = text;
  for (char& c : line)
    if (c == '\n') c = ' ';
  app::ReportTestEvent("start failed: " + line);
  QMessageBox box(QMessageBox::Critical, "Vistrel", QString::fromStdString(text));
  if (std::getenv("VISTREL_TEST_EVENTS")) QTimer::singleShot(0, &box, &QMessageBox::accept);
  box.exec();
  return 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  rtl::PrepareStartHeap();
  // Qt's local sockets need the application object, so it comes before the instance check; no
  // window exists before the check has passed.
  QApplication application(argc, argv);
  QApplication::setOrganizationName("Orvane");
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) names.emplace_back(argv[i]);

  const app::TAppFolders folders = app::ResolveAppFolders();
  app::TSingleInstance instance(folders.LocalFolder);
  // A running instance took the start over, or holds the profile: end silently.
  if (!instance.CanStart(names)) return 0;
  if (!instance.Claim()) return 0;
  // A content folder that cannot serve ends the start with a box that says why, before any window.
  const app::TContentCheck content = app::CheckContentFolder(
      folders.AppFolder, folders.LocalFolder + "data/" + printing::PaperDatabaseFileName);
  if (content.Fault != app::TContentFault::cfNone)
    return startFails(app::ContentProblemText(content, app::UserLanguageId(folders.LocalFolder + app::kSettingsFileName)));
  // Only the instance that goes on starts the kit's cache thread.
  StartKit();

  QApplication::setApplicationName("Vistrel 4.8");
  // The desktop pairs the windows with the installed entry and its icon.
  QGuiApplication::setDesktopFileName("vistrel");
  QApplication::setWindowIcon(qt::ProgramIcon());
  qt::InstallQtTextRenderer();
  qt::TQtClipboard clipboard;

  app::TDataModule datamod;
  std::unique_ptr<app::TfrmMain> frmMain;
  try {
    frmMain = std::make_unique<app::TfrmMain>(datamod, names);
  } catch (const EVistrelError& e) {
    return startFails(e.what());
  }
  // Where the window found the program's content, for the tests that run an installed program.
  app::ReportTestEvent("content " + app::AppState().AppFolder);
  app::ServeHandOvers(instance, *frmMain);

  // The crop picture reaches the window's document, folders and dialogs through these hooks.
  TdtpAppServices shell;
  shell.Document = [&frmMain]() -> IdtpPageDocument* { return frmMain ? &frmMain->Document() : nullptr; };
  shell.BackgroundsFolder = [] { return app::AppState().BackgroundsFolder; };
  shell.ImageDpiDivisor = [] { return static_cast<int>(app::AppState().ImageDpiDivisor); };
  app::InstallCropPictureServices(frmMain.get(), shell);

  app::Tspls::Execute(app::kSplashHeight);
  if (QScreen* screen = QApplication::primaryScreen()) frmMain->setGeometry(screen->availableGeometry());
  frmMain->showMaximized();
  const int result = QApplication::exec();
  instance.OnRequest = nullptr;
  instance.OnError = nullptr;
  ResetAppServices();
  frmMain.reset();
  return result;
}
