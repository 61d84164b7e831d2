// Waiting in a test for the main window's event loop to get somewhere.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <functional>

#include "tests/app/window/ProgramRun.h"

namespace vistrel::test {

// Runs the events until done answers true or the program wait has passed.
inline void WaitForEvents(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < kProgramWaitMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace vistrel::test
