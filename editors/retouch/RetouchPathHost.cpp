/*
 * Implements the retouch path's host with Qt dialogs, and lets three process-wide hooks watch or
 * replace parts of it. The driver hook gets the running workshop, the save hook answers instead of
 * the file dialog, and the progress hook receives the positions. A hook that was not set is empty
 * and is skipped.
 */
#include "editors/retouch/RetouchPathHost.h"

#include <QApplication>
#include <QCursor>
#include <QFileDialog>
#include <QTimer>

#include "docengine/raster/dtpRasterFormats.h"
#include "editors/retouch/RetouchWorkshop.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

// A function-local static is built on first use, so a hook can be set even from another file's
// static initialiser.
std::function<void(int32_t)>& progressHook() {
  static std::function<void(int32_t)> hook;
  return hook;
}

std::function<void(TRDworkshop1&)>& driverHook() {
  static std::function<void(TRDworkshop1&)> hook;
  return hook;
}

std::function<std::string(const std::string&)>& saveHook() {
  static std::function<std::string(const std::string&)> hook;
  return hook;
}

using qt::lc;

}  // namespace

void SetRetouchProgress(std::function<void(int32_t)> progress) { progressHook() = std::move(progress); }
void SetRetouchWorkshopDriver(std::function<void(TRDworkshop1&)> driver) { driverHook() = std::move(driver); }
void SetRetouchSaveAnswer(std::function<std::string(const std::string&)> answer) { saveHook() = std::move(answer); }

bool TQtRetouchPathHost::RunWorkshop(const gr32::TBitmap32& picture, TRetouchTool tool, gr32::TBitmap32& result) {
  TRDworkshop1 workshop(FParent);
  workshop.SetPicture(picture);
  workshop.DownButton(tool);
  if (tool == TRetouchTool::Retouch) workshop.DownRTButton(TRetouchSubTool::Blur);
  // Queued before exec because exec blocks. The zero timer fires once the modal loop runs, and
  // with the workshop as its context the call is dropped if the dialog is destroyed first.
  if (driverHook()) QTimer::singleShot(0, &workshop, [&workshop] { driverHook()(workshop); });
  if (workshop.exec() != QDialog::Accepted) return false;
  result.Assign(workshop.Layer());
  return true;
}

std::string TQtRetouchPathHost::AskSaveFileName(const std::string& proposal) {
  if (saveHook()) return saveHook()(proposal);
  // Every format the picture filer writes; the proposal's extension picks one.
  QFileDialog dialog(FParent, lc("rtkSaveTitle"), QString::fromStdString(proposal),
                     qt::FileFilterToQt(GetRasterSaveFilter()));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("png");
  for (const QString& filter : dialog.nameFilters())
    if (filter.contains("*.png")) {
      dialog.selectNameFilter(filter);
      break;
    }
  dialog.selectFile(QString::fromStdString(proposal));
  // Cancelling gives an empty name, which RetouchPicture turns into SaveCancelled.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front().toStdString();
}

void TQtRetouchPathHost::ShowError(const std::string& message) { ShowRetouchMessage(FParent, message, true); }

void TQtRetouchPathHost::Progress(int32_t position) {
  if (progressHook()) progressHook()(position);
}

// Qt stacks override cursors, so each true needs exactly one false to bring the former cursor
// back.
void TQtRetouchPathHost::SetBusy(bool busy) {
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

}  // namespace vistrel::editors
