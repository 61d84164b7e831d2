#include "editors/DecimalSpinEdit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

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
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
    buttons->addWidget(button);
  }
  row->addLayout(buttons);
  connect(FEdit, &QLineEdit::textEdited, this, [this] {
    if (OnChange) OnChange();
  });
  connect(FEdit, &QLineEdit::editingFinished, this, [this] {
    if (OnExit) OnExit();
  });
  connect(FUp, &QToolButton::clicked, this, [this] {
    if (OnSpin) OnSpin(true);
  });
  connect(FDown, &QToolButton::clicked, this, [this] {
    if (OnSpin) OnSpin(false);
  });
}

void TDecimalSpinEdit::SetValue(std::optional<double> value) {
  FEdit->setText(value ? QString::fromStdString(DecimalText(*value, FDecimals)) : QString());
}

void TDecimalSpinEdit::SetText(const std::string& text) { FEdit->setText(QString::fromStdString(text)); }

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
  if (OnKeyDown) OnKeyDown(code);
  if ((code == kKeyUp || code == kKeyDown) && OnSpin) {
    OnSpin(code == kKeyUp);
    return true;
  }
  // Enter is taken here: the frame wrote the value, and the edit's own editingFinished would
  // write it a second time.
  return code == kKeyEnter;
}

}  // namespace vistrel::editors
