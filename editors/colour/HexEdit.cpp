/*
 * Makes a plain QLineEdit an entry for six hex digits. MakeHexEdit sets a key and look filter on
 * it and connects textEdited, so what the user types is upper-cased, handed to the owner's
 * callback and then marked or unmarked by its answer. ShowHexText is the way in for text set from
 * code: setText does not emit textEdited, so the callback stays silent and owner and edit cannot
 * call each other in a circle.
 */
#include "editors/colour/HexEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

#include "editors/colour/PaletteFile.h"

namespace vistrel::editors {
namespace {

// The edits stand at fixed places; a skin's font or padding must still leave room for all six
// digits, so the edit grows to them.
void fitSixDigits(QLineEdit& edit) {
  QStyleOptionFrame option;
  option.initFrom(&edit);
  option.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit) : 0;
  const QMargins margins = edit.textMargins();
  // Six times "D" stands for the widest text; the style then adds its own frame and padding to
  // this size.
  const QSize text(edit.fontMetrics().horizontalAdvance(QStringLiteral("DDDDDD")) + margins.left() + margins.right() + 4,
                   edit.fontMetrics().height());
  const int needed = edit.style()->sizeFromContents(QStyle::CT_LineEdit, &option, text, &edit).width();
  if (edit.width() < needed) edit.resize(needed, edit.height());
  // The inner min keeps the new minimum from passing the edit's maximum width.
  edit.setMinimumWidth(std::max(edit.minimumWidth(), std::min(needed, edit.maximumWidth())));
}

// Drops the keys a hex edit does not admit, before the edit sees them; fits the edit to its
// digits whenever its look changes.
class THexKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      // Arrows, Shift and the like carry no text, so the loop does not run and they pass.
      // Returning true swallows the key.
      for (const QChar ch : static_cast<QKeyEvent*>(event)->text())
        if (!IsHexEditKey(ch.unicode())) return true;
    }
    if (event->type() == QEvent::Polish || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange || event->type() == QEvent::Show)
      if (auto* edit = qobject_cast<QLineEdit*>(watched)) fitSixDigits(*edit);
    return QObject::eventFilter(watched, event);
  }
};

void mark(QLineEdit& edit, bool refused) {
  // The parent's palette is the base because the edit's own may still hold the red of an earlier
  // refusal.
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
  // The edit owns the filter, which is deleted with it.
  edit.installEventFilter(new THexKeyFilter(&edit));
  QObject::connect(&edit, &QLineEdit::textEdited, &edit,
                   [&edit, taken = std::move(taken)](const QString& typed) {
                     const QString text = typed.toUpper();
                     if (text != typed) {
                       // setText puts the cursor at the end, which would disturb typing in the
                       // middle of the text.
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
