// One QApplication for a whole test program, however many test files need it; it is gone before
// the program's own exit handlers run.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <memory>

namespace vistrel::test {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "vistrel_tests";
    static char* argv[] = {name, nullptr};
    // ctest's environment for discovered tests keeps only its first variable, so the resource
    // folder is named here as well.
    if (qEnvironmentVariableIsEmpty("VISTREL_DATA_DIR"))
      qputenv("VISTREL_DATA_DIR", VISTREL_BINARY_DIR "/resources");
    FApp = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { FApp.reset(); }

 private:
  std::unique_ptr<QApplication> FApp;
};

// Runs the events until done answers true or ms milliseconds have passed. The thread sleeps while
// no event is due (processEvents with a time returns at once when idle, so a loop of it would keep
// a core busy that the tests beside it need); a tick wakes it often enough to look at done, which
// another thread may set.
inline void RunEventsUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  QTimer tick;
  tick.start(5);
  while (!done() && clock.elapsed() < ms) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// An inline variable: registered once per program, whichever files include this.
inline ::testing::Environment* const gQtEnvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace vistrel::test
