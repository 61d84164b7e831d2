/*
 * Installs the retouch tools and fills the retouch editor's two hooks, one for messages and one
 * for progress. Messages go to the program's own dialog in the language current at that moment,
 * progress to a small bar added to the window's status bar. Both hooks stay set until the window
 * is destroyed.
 */
#include "app/window/RetouchServices.h"

#include <QMainWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>

#include "app/dialogs/LangDialogs.h"
#include "editors/pictures/PictureFrame.h"
#include "editors/retouch/RetouchFrameTools.h"
#include "editors/retouch/RetouchPathHost.h"
#include "editors/retouch/RetouchWorkshop.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::app {
namespace {

// A failed language lookup falls back to index 0, so the message itself still appears.
int32_t messageLanguage() {
  try {
    return lang::LangWarningIndex();
  } catch (const EVistrelError&) {
    return 0;
  }
}

}  // namespace

void InstallRetouchServices(QMainWindow& window) {
  editors::InstallRetouchTools();
  editors::SetRetouchMessageBox([](const std::string& message, bool error) {
    LangMessageDlg(message, error ? mtError : mtInformation, mbOKOnly, 0, messageLanguage());
  });
  auto* spgbimage1 = new QProgressBar(&window);
  spgbimage1->setObjectName("spgbimage1");
  spgbimage1->setRange(0, 5);
  spgbimage1->setTextVisible(false);
  spgbimage1->setMaximumWidth(120);
  spgbimage1->hide();
  window.statusBar()->addPermanentWidget(spgbimage1);
  // The window's widgets own the bar. The guarded pointer turns null once it is deleted, and a
  // late report is then dropped. Position 0 hides the bar.
  editors::SetRetouchProgress([bar = QPointer<QProgressBar>(spgbimage1)](int32_t position) {
    if (!bar) return;
    bar->setValue(position);
    bar->setVisible(position > 0);
  });
  // The hooks go with the window, so nothing later reaches what it owned.
  QObject::connect(&window, &QObject::destroyed, [] {
    editors::SetRetouchGroupMaker(nullptr);
    editors::SetRetouchProgress(nullptr);
    editors::SetRetouchMessageBox(nullptr);
  });
}

}  // namespace vistrel::app
