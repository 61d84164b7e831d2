#include "app/contacts/ExportMail.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::app {

std::string SendExportByMail(const std::string& fileName) {
  const QString program = QStandardPaths::findExecutable("xdg-email");
  if (program.isEmpty()) return lang::LangConstant("exchangeMailMissing");
  auto* mail = new QProcess();
  mail->setProcessChannelMode(QProcess::ForwardedChannels);
  // A whole path, so that no file name can pass for one of xdg-email's options.
  const QString attached = QFileInfo(qt::qs(fileName)).absoluteFilePath();
  mail->start(program, {"--utf8", "--subject", ExportMailSubject, "--attach", attached});
  if (!mail->waitForStarted(10000)) {
    delete mail;
    return lang::LangConstant("exchangeMailMissing");
  }
  // xdg-email hands the message over and ends; with some mail programs it stays until the
  // message is sent, and is then left to end on its own.
  if (!mail->waitForFinished(15000)) {
    QObject::connect(mail, &QProcess::finished, mail, &QObject::deleteLater);
    return {};
  }
  const bool crashed = mail->exitStatus() != QProcess::NormalExit;
  const int code = crashed ? -1 : mail->exitCode();
  delete mail;
  if (code == 0) return {};
  // 3: no tool to hand the message to, the desktop has no mail program set up.
  if (code == 3) return lang::LangConstant("exchangeMailMissing");
  return "Error sending mail (" + std::to_string(code) + ")";
}

}  // namespace vistrel::app
