#include "editors/colour/HexEdit.h"

#include <QEvent>
#include <QKeyEvent>

#include "editors/colour/PaletteFile.h"

namespace vistrel::editors {
namespace {

// Drops the keys a hex edit does not admit, before the edit sees them.
class THexKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      for (const QChar ch : static_cast<QKeyEvent*>(event)->text())
        if (!IsHexEditKey(ch.unicode())) return true;
    }
    return QObject::eventFilter(watched, event);
  }
};

void mark(QLineEdit& edit, bool refused) {
  QPalette palette = edit.parentWidget() ? edit.parentWidget()->palette() : edit.palette();
  if (refused) palette.setColor(QPalette::Base, QColor(255, 210, 210));
  edit.setPalette(palette);
}

}  // namespace

QColor ToQColor(vcl::TColor color) {
  const vcl::TColor rgb = vcl::ColorToRGB(color);
  return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

void MakeHexEdit(QLineEdit& edit, std::function<bool(const std::string& text)> taken) {
  edit.setMaxLength(6);
  edit.installEventFilter(new THexKeyFilter(&edit));
  QObject::connect(&edit, &QLineEdit::textEdited, &edit,
                   [&edit, taken = std::move(taken)](const QString& typed) {
                     const QString text = typed.toUpper();
                     if (text != typed) {
                       const int cursor = edit.cursorPosition();
                       edit.setText(text);
                       edit.setCursorPosition(cursor);
                     }
                     mark(edit, !taken(text.toStdString()));
                   });
}

void ShowHexText(QLineEdit& edit, const std::string& text) {
  edit.setText(QString::fromStdString(text));
  mark(edit, false);
}

}  // namespace vistrel::editors
