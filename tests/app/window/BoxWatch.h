// What the program's boxes said while a window test ran; each box is closed as it comes.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>

#include <string>
#include <utility>
#include <vector>

#include "tests/app/window/WindowWaits.h"

namespace vistrel::test {

class BoxWatch {
 public:
  explicit BoxWatch(std::string folder = "roundtrip") : FFolder(std::move(folder)) {
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
      if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        Titles.push_back(box->windowTitle().toStdString());
        const auto* label = box->findChild<QLabel*>("Message");
        Texts.push_back(label ? label->text().toStdString() : std::string());
        if (!ShotName.empty()) box->grab().save(QString::fromStdString(ArtefactFile(FFolder, ShotName)));
        box->reject();
      }
    });
    FTimer.start(10);
  }
  std::vector<std::string> Titles, Texts;
  std::string ShotName;  // a picture of each box, to be looked at

 private:
  std::string FFolder;
  QTimer FTimer;
};

}  // namespace vistrel::test
