/*
 * Joins a line edit and two small buttons into a number field that does not compute values itself:
 * a button or an Up or Down key calls OnSpin, and the owner writes the new number back. FTyping
 * marks typed text that is not yet applied, and while it is set in a focused edit, writes from
 * code are dropped. Enter and leaving the edit both end in apply, which clears the flag, calls the
 * handlers and tells the surrounding frame.
 */
#include "editors/DecimalSpinEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/FrameBase.h"
#include "editors/ShapeFrameRules.h"

namespace vistrel::editors {

TDecimalSpinEdit::TDecimalSpinEdit(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  FEdit = new QLineEdit(this);
  FEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FEdit->installEventFilter(this);
  row->addWidget(FEdit, 1);
  auto* buttons = new QVBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(0);
  FUp = new QToolButton(this);
  FUp->setObjectName("up");
  FUp->setArrowType(Qt::UpArrow);
  FDown = new QToolButton(this);
  FDown->setObjectName("down");
  FDown->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {FUp, FDown}) {
    button->setFixedSize(16, 11);
    // Without focus of their own the buttons leave it in the edit, so a click on them does not end
    // the editing and apply the text.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    buttons->addWidget(button);
  }
  row->addLayout(buttons);
  // textEdited comes from the user's edits and not from setText, so text written by setShown does
  // not count as typing.
  connect(FEdit, &QLineEdit::textEdited, this, [this] { FTyping = true; });
  // Enter is taken by the key filter; this is the focus leaving.
  connect(FEdit, &QLineEdit::editingFinished, this, [this] {
    // editingFinished also comes when an untouched edit loses focus; the flag keeps that from
    // being applied as a change.
    if (FTyping) apply(false, Text(), FShown);
  });
  connect(FUp, &QToolButton::clicked, this, [this] {
    FTyping = false;
    if (OnSpin) OnSpin(true);
  });
  connect(FDown, &QToolButton::clicked, this, [this] {
    FTyping = false;
    if (OnSpin) OnSpin(false);
  });
}

void TDecimalSpinEdit::setShown(const QString& text) {
  // A refresh that something else caused while the user types leaves the typed text alone.
  if (FTyping && FEdit->hasFocus()) return;
  FTyping = false;
  FEdit->setText(text);
  FShown = text.toStdString();
}

void TDecimalSpinEdit::SetValue(std::optional<double> value) {
  setShown(value ? QString::fromStdString(DecimalText(*value, FDecimals)) : QString());
}

void TDecimalSpinEdit::SetText(const std::string& text) { setShown(QString::fromStdString(text)); }

void TDecimalSpinEdit::apply(bool byEnter, const std::string& typed, const std::string& before) {
  // Cleared before the callbacks, or setShown would refuse the value they write back while the
  // edit has focus.
  FTyping = false;
  // For a real Enter the key filter has already sent this code, so it is sent here just for a lost
  // focus.
  if (!byEnter && OnKeyDown) OnKeyDown(kKeyEnter);
  if (OnChange) OnChange();
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* frame = dynamic_cast<TfrBase*>(w)) {
      frame->FieldApplied(*this, typed, before);
      break;
    }
}

std::string TDecimalSpinEdit::Text() const { return FEdit->text().toStdString(); }

std::optional<double> TDecimalSpinEdit::Value() const { return ParseDecimalText(Text()); }

bool TDecimalSpinEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched != FEdit || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  int32_t code = key->key();
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: code = kKeyEnter; break;
    case Qt::Key_Up: code = kKeyUp; break;
    case Qt::Key_Down: code = kKeyDown; break;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QWidget::eventFilter(watched, event);
    default: break;
  }
  // Both are copied before OnKeyDown, whose handler may write the field and so replace the text
  // and FShown.
  const std::string typed = Text(), before = FShown;
  // What the frame writes for these keys is shown at once.
  if (code == kKeyUp || code == kKeyDown || code == kKeyEnter) FTyping = false;
  if (OnKeyDown) OnKeyDown(code);
  if ((code == kKeyUp || code == kKeyDown) && OnSpin) {
    OnSpin(code == kKeyUp);
    return true;
  }
  if (code != kKeyEnter) return false;
  // Enter is taken here, so the edit's own editingFinished does not apply the text again.
  apply(true, typed, before);
  return true;
}

}  // namespace vistrel::editors
