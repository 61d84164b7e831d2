/*
 * Routes the kit's clipboard text to Qt's system clipboard, from construction until destruction
 * puts the former provider back.
 */
#include "platform/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace vistrel::qt {

TQtClipboard::TQtClipboard() : FPrevious(vcl::Clipboard().GetProvider()) {
  vcl::Clipboard().SetProvider(this);
}

TQtClipboard::~TQtClipboard() {
  // Only if this one is still installed: a provider set later is left in place.
  if (vcl::Clipboard().GetProvider() == this) vcl::Clipboard().SetProvider(FPrevious);
}

bool TQtClipboard::HasText() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  return data && data->hasText();
}

std::string TQtClipboard::GetText() { return QGuiApplication::clipboard()->text().toStdString(); }

void TQtClipboard::SetText(const std::string& text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace vistrel::qt
