/*
 * Gives the design commands their questions, file choices and notices through Qt dialogs and the
 * design browser. Both file pickers answer false on cancel and leave the caller's file name as it
 * was. Notices that concern the main window are passed to optional callbacks and do nothing while
 * those are unset.
 */
#include "app/window/QtDesignCommandsHost.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QString>

#include "app/browser/DesignBrowser.h"
#include "app/dialogs/LangDialogs.h"
#include "platform/lang/LangManager.h"

namespace vistrel::app {

// Walks the parts between the bars and keeps every other one, starting with the first. "Designs
// (*.a)|*.a|All (*)|*|" becomes "Designs (*.a);;All (*)". An empty filter gives an empty result.
std::string QtFileFilter(const std::string& filter) {
  // "Name|pattern|Name|pattern|": Qt wants the names, which carry their patterns already.
  std::string result;
  size_t start = 0;
  bool name = true;
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    // The last part may lack its closing bar; it then runs to the end of the text, and the new
    // start lies past the end and stops the loop.
    if (bar == std::string::npos) bar = filter.size();
    if (name) {
      if (!result.empty()) result += ";;";
      result += filter.substr(start, bar - start);
    }
    name = !name;
    start = bar + 1;
  }
  return result;
}

TQtDesignCommandsHost::TQtDesignCommandsHost(QWidget* parent) : FParent(parent) {}

int32_t TQtDesignCommandsHost::AskYesNoCancel(const std::string& text, int32_t langIndex) {
  return LangMessageDlg(text, mtWarning, mbYesNoCancel, 0, langIndex);
}

bool TQtDesignCommandsHost::PickFileToSave(const TSaveDialogRequest& request, std::string& fileName) {
  QFileDialog dialog(FParent, QString::fromStdString(request.Title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  LangFileDialogTexts(dialog);
  dialog.setNameFilter(QString::fromStdString(QtFileFilter(request.Filter)));
  QString suffix = QString::fromStdString(request.DefaultExt);
  // The suffix is handed over without its dot, so ".abc" and "abc" give the same result. Qt adds
  // it to names typed without one.
  if (suffix.startsWith('.')) suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  // A suggested file decides both the folder and the name, and the initial folder counts only
  // without one. A relative file name is resolved against the current directory.
  if (!request.InitialFile.empty()) {
    const QFileInfo info(QString::fromStdString(request.InitialFile));
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  } else if (!request.InitialFolder.empty()) {
    dialog.setDirectory(QString::fromStdString(request.InitialFolder));
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  fileName = dialog.selectedFiles().first().toStdString();
  return true;
}

// The request is not used: the folder, title and filter in it have no effect on the browser. An
// empty name from the browser means that nothing was chosen.
bool TQtDesignCommandsHost::PickFileToOpen(const TOpenDialogRequest&, std::string& fileName) {
  // The design browser, in the mode the command set, takes the Open dialog's place.
  const std::string chosen = ChooseDesignInBrowser();
  if (chosen.empty()) return false;
  fileName = chosen;
  return true;
}

void TQtDesignCommandsHost::ShowError(const std::string& message) {
  LangMessageDlg(message, mtError, mbOKOnly, 0, lang::LangWarningIndex());
}

void TQtDesignCommandsHost::ShowProjectSettings() {
  if (OnShowProjectSettings) OnShowProjectSettings();
}

void TQtDesignCommandsHost::PaperSelectionChanged() {
  if (OnPaperSelectionChanged) OnPaperSelectionChanged();
}

void TQtDesignCommandsHost::NewDesignMade() {
  if (OnNewDesignMade) OnNewDesignMade();
}

}  // namespace vistrel::app
