// An X server of the test's own (Xvfb), managed by openbox as a user's desktop is, for the tests
// that start a child program on a real screen and grab what it shows.
#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <cstdio>
#include <string>

namespace vistrel::test {

class TXScreen {
 public:
  TXScreen() = default;
  TXScreen(const TXScreen&) = delete;
  TXScreen& operator=(const TXScreen&) = delete;
  ~TXScreen() {
    Stop(FWm);
    Stop(FServer);
  }

  // Xvfb of size ("1600x1000"); false with why when it cannot start.
  bool Start(const QString& size, std::string& why) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty()) {
      why = "Xvfb is not installed";
      return false;
    }
    FServer.start("Xvfb", {"-displayfd", "1", "-screen", "0", size + "x24", "-nolisten", "tcp"});
    while (!FServer.canReadLine()) {
      if (!FServer.waitForReadyRead(60000)) {
        why = "Xvfb did not start: " + FServer.readAllStandardError().toStdString();
        return false;
      }
    }
    FDisplay = ":" + QString::fromUtf8(FServer.readLine()).trimmed();
    return true;
  }

  // Starts openbox and waits until it manages the screen: a window manager that comes up while a
  // child maps its windows may never map them. A busy machine may lose openbox's start, so it is
  // tried again; when it never comes up the screen goes on without one (windows then have no
  // frames) and the reason is printed, as what the tests judge does not need it.
  bool StartWindowManager() {
    if (QStandardPaths::findExecutable("openbox").isEmpty() ||
        QStandardPaths::findExecutable("xprop").isEmpty()) {
      std::fprintf(stderr, "no window manager on %s: openbox or xprop is not installed\n", qPrintable(FDisplay));
      return false;
    }
    std::string log;
    for (int attempt = 0; attempt < 3; ++attempt) {
      FWm.setProcessEnvironment(Environment());
      FWm.setProcessChannelMode(QProcess::MergedChannels);
      FWm.start("openbox", {});
      if (WaitForWindowManager()) return true;
      log += FWm.readAll().toStdString();
      Stop(FWm);
    }
    std::fprintf(stderr, "openbox did not come up on %s, the screen has no window manager: %s\n",
                 qPrintable(FDisplay), log.c_str());
    return false;
  }

  const QString& Display() const { return FDisplay; }
  // This program's environment with DISPLAY naming the screen.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", FDisplay);
    return env;
  }

 private:
  // Until openbox has put its check window on the root, it has ended, or 30 s have passed.
  bool WaitForWindowManager() {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000 && FWm.state() != QProcess::NotRunning) {
      QProcess xprop;
      xprop.start("xprop", {"-display", FDisplay, "-root", "_NET_SUPPORTING_WM_CHECK"});
      if (xprop.waitForFinished(10000) && xprop.readAll().contains("window id #")) return true;
      FWm.waitForFinished(100);
    }
    return false;
  }
  static void Stop(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(10000)) {
      process.kill();
      process.waitForFinished(10000);
    }
  }

  QProcess FServer;
  QProcess FWm;
  QString FDisplay;
};

}  // namespace vistrel::test
