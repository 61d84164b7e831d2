// Waiting in a test for the main window's event loop to get somewhere, and the window opened on a
// design.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/contacts/DataModule.h"
#include "app/window/MainWindow.h"
#include "app/wizard/Welcome.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::test {

// Runs the events for ms milliseconds, so fades and deferred layouts have happened.
inline void SettleFor(int ms) {
  RunEventsUntil([] { return false; }, ms);
}

// A picture a window test keeps in the build tree, under test-artefacts/<folder>/, to be looked at.
inline std::string ArtefactFile(const std::string& folder, const std::string& name) {
  const std::string path = VISTREL_BINARY_DIR "/test-artefacts/" + folder;
  std::filesystem::create_directories(path);
  return path + "/" + name;
}

// Runs the events until done answers true or the program wait has passed.
inline void WaitForEvents(const std::function<bool()>& done) { RunEventsUntil(done, kProgramWaitMs); }

// The main window started with args, 1280 x 900, after its fade-in has ended or the program wait
// has passed. The welcome dialog a start without a design shows is closed as "Back to the editor"
// would, unless keepWelcome.
inline std::unique_ptr<app::TfrmMain> OpenMainWindow(std::vector<std::string> args, app::TDataModule& data,
                                                    app::TAppState& state, bool keepWelcome = false) {
  auto window = std::make_unique<app::TfrmMain>(data, std::move(args), state);
  window->resize(1280, 900);
  window->show();
  WaitForEvents([&] { return window->FadedIn(); });
  if (!keepWelcome && window->Welcome().isVisible()) window->Welcome().CloseDialog();
  return window;
}

// The main window on a design once its fade-in has ended (nil when it never did).
inline std::unique_ptr<app::TfrmMain> OpenMainWindowOn(const std::string& design, app::TDataModule& data,
                                                      app::TAppState& state) {
  auto window = OpenMainWindow({design}, data, state);
  if (!window->FadedIn()) window.reset();
  return window;
}

// Closes the window without its save question and forgets the test's home folder.
inline void CloseWindowUnsaved(std::unique_ptr<app::TfrmMain>& window) {
  window->Document().SetModified(false);
  window->close();
  window.reset();
  qunsetenv("VISTREL_HOME");
}

}  // namespace vistrel::test
