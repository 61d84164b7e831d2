// Input as a person gives it, for the colour editors' widget tests: keys typed into an edit, a
// click, a double click, one mouse event.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QWidget>

namespace vistrel::test {

// One mouse event at a point of widget (a move carries no button of its own).
inline void SendMouse(QWidget& widget, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
  QMouseEvent event(type, at, widget.mapToGlobal(at),
                    type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(&widget, &event);
}

inline void Click(QWidget& widget, QPoint at) {
  SendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
  SendMouse(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

inline void DoubleClick(QWidget& widget, QPoint at = QPoint(5, 5)) {
  SendMouse(widget, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
}

// Keys typed one by one at the edit's cursor.
inline void Type(QLineEdit& edit, const QString& text) {
  edit.setFocus();
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&edit, &press);
  }
}

// The same over the edit's whole text.
inline void TypeOver(QLineEdit& edit, const QString& text) {
  edit.setFocus();
  edit.selectAll();
  Type(edit, text);
}

}  // namespace vistrel::test
