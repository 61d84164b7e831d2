// An X server of a test's own (Xvfb) for the program run on a real window system.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <string>

#include "tests/app/window/ProgramRun.h"

namespace vistrel::test {

// An X server that picks a free display and tells it on its standard output once it is ready. It is
// not reset when its last client goes (-noreset): a test that connects right after the program under
// test has ended would otherwise find it resetting and be refused.
class TXvfb {
 public:
  TXvfb() {
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    if (xvfb.isEmpty()) return;
    FProcess.start(xvfb, {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
    while (!FProcess.canReadLine())
      if (!FProcess.waitForReadyRead(kProgramWaitMs)) return;
    const QString number = QString::fromUtf8(FProcess.readLine()).trimmed();
    if (!number.isEmpty()) FDisplay = ":" + number.toStdString();
  }
  ~TXvfb() {
    FProcess.terminate();
    FProcess.waitForFinished(kProgramWaitMs);
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;
  const std::string& Display() const { return FDisplay; }

 private:
  QProcess FProcess;
  std::string FDisplay;
};

}  // namespace vistrel::test
