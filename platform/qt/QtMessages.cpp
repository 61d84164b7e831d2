/*
 * Shows a message through the installed box, or through a plain Qt box while none is installed,
 * and reduces the answer to true or false.
 */
#include "platform/qt/QtMessages.h"

#include <QMessageBox>

namespace vistrel::qt {
namespace {

// A local static is built on first use, so a box can be installed even during static
// initialisation.
TMessageBox& installed() {
  static TMessageBox box;
  return box;
}

}  // namespace

void SetProgramMessageBox(TMessageBox box) { installed() = std::move(box); }

bool ProgramMessage(QWidget* parent, TMessageKind kind, TMessageButtons buttons, const std::string& text) {
  // An empty function counts as not installed, so setting one brings Qt's box back.
  if (installed()) return installed()(parent, kind, buttons, text);
  const QString message = QString::fromStdString(text);
  QMessageBox::StandardButtons shown = QMessageBox::Ok;
  if (buttons == TMessageButtons::mbYes) shown = QMessageBox::Yes;
  if (buttons == TMessageButtons::mbYesNo) shown = QMessageBox::Yes | QMessageBox::No;
  const QMessageBox::Icon icon = kind == TMessageKind::mkError         ? QMessageBox::Critical
                                 : kind == TMessageKind::mkInformation ? QMessageBox::Information
                                 : kind == TMessageKind::mkConfirmation ? QMessageBox::Question
                                                                        : QMessageBox::Warning;
  QMessageBox box(icon, QString(), message, shown, parent);
  const int answer = box.exec();
  // Closing a one-button box counts as pressing that button and gives true; closing Yes/No counts
  // as No.
  return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

}  // namespace vistrel::qt
