// Runs the built program as a test's child process on a profile of its own and reads the events
// it reports on standard output (VISTREL_TEST_EVENTS), waiting on its pipe, never on the clock.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "app/files/DesignFiles.h"

namespace vistrel::test {

// Long enough for a loaded machine and a sanitizer build; a healthy run takes a second or two.
inline constexpr int kProgramWaitMs = 120000;

inline std::string ProgramFile() { return VISTREL_BINARY_DIR "/vistrel"; }

class TProgram {
 public:
  // home: VISTREL_HOME of the run; extra: further variables ("NAME=value").
  TProgram(const std::string& home, const std::vector<std::string>& args, const std::vector<std::string>& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VISTREL_HOME", QString::fromStdString(home));
    env.insert("VISTREL_DATA_DIR", VISTREL_BINARY_DIR "/resources");
    env.insert("VISTREL_TEST_EVENTS", "1");
    if (!env.contains("QT_QPA_PLATFORM") || env.value("QT_QPA_PLATFORM") != "xcb") env.insert("QT_QPA_PLATFORM", "offscreen");
    for (const std::string& e : extra) {
      const size_t eq = e.find('=');
      env.insert(QString::fromStdString(e.substr(0, eq)), QString::fromStdString(e.substr(eq + 1)));
    }
    FProcess.setProcessEnvironment(env);
    FProcess.setProcessChannelMode(QProcess::SeparateChannels);
    QStringList list;
    for (const std::string& a : args) list << QString::fromStdString(a);
    FProcess.start(QString::fromStdString(ProgramFile()), list);
  }
  ~TProgram() {
    if (FProcess.state() != QProcess::NotRunning) {
      FProcess.kill();
      FProcess.waitForFinished(kProgramWaitMs);
    }
  }

  // Reads lines until one equals event; false when the program ended or fell silent first.
  bool WaitFor(const std::string& event) {
    for (size_t i = FSeen; i < FLines.size(); ++i)
      if (FLines[i] == event) return FSeen = i + 1, true;
    while (true) {
      while (FProcess.canReadLine()) {
        const std::string line = FProcess.readLine().trimmed().toStdString();
        FLines.push_back(line);
        if (line == event) {
          FSeen = FLines.size();
          return true;
        }
      }
      if (FProcess.state() == QProcess::NotRunning) return false;
      if (!FProcess.waitForReadyRead(kProgramWaitMs)) {
        if (FProcess.state() == QProcess::NotRunning) {
          while (FProcess.canReadLine()) FLines.push_back(FProcess.readLine().trimmed().toStdString());
          for (size_t i = FSeen; i < FLines.size(); ++i)
            if (FLines[i] == event) return FSeen = i + 1, true;
        }
        return false;
      }
    }
  }
  // Waits for the end; the exit code, or -1 when it did not end normally.
  int Finish() {
    FProcess.closeWriteChannel();
    if (!FProcess.waitForFinished(kProgramWaitMs)) return -1;
    while (FProcess.canReadLine()) FLines.push_back(FProcess.readLine().trimmed().toStdString());
    const QByteArray rest = FProcess.readAll();
    if (!rest.trimmed().isEmpty()) FLines.push_back(rest.trimmed().toStdString());
    return FProcess.exitStatus() == QProcess::NormalExit ? FProcess.exitCode() : -1;
  }
  // Ends the program as a session's end would (SIGTERM) and waits.
  void Stop() {
    FProcess.terminate();
    FProcess.waitForFinished(kProgramWaitMs);
  }
  const std::vector<std::string>& Lines() const { return FLines; }
  std::string Errors() { return FProcess.readAllStandardError().toStdString(); }
  QProcess& Process() { return FProcess; }

 private:
  QProcess FProcess;
  std::vector<std::string> FLines;
  size_t FSeen = 0;
};

// A 90 x 50 mm card design with one filled rectangle over its left half, saved as a design file.
inline void MakeDesign(const std::string& fileName, vcl::TColor fill) {
  TdtpDocument doc;
  doc.SetBounds(0, 0, 400, 300);
  doc.New();
  doc.SetPageCount(2);
  for (int32_t i = 0; i < 2; ++i) {
    doc.GetPages(i)->SetPageWidth(90);
    doc.GetPages(i)->SetPageHeight(50);
  }
  doc.SetCurrentPageIndex(0);
  auto rect = std::make_unique<TdtpRectangleShape>();
  rect->SetDocBounds(0, 0, 45, 50);
  rect->SetFillColor(fill);
  rect->SetUseFill(true);
  rect->SetUseOutline(false);
  doc.ShapeAdd(std::move(rect));
  app::WriteDesignFile(doc, fileName);
}

}  // namespace vistrel::test
