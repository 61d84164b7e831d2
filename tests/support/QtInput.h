// What a person does to the Qt widgets in a test: typing into a widget key by key, pressing a
// key, typing into an edit and taking Enter, leaving an edit, and switching the language of every
// window.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <string>

#include "platform/lang/LangManager.h"

namespace vistrel::test {

// Each character as its key press and release, into the widget focused first.
inline void TypeKeys(QWidget& widget, const std::string& text) {
  widget.setFocus();
  for (char c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(QChar(c)));
    QApplication::sendEvent(&widget, &release);
  }
}

inline void PressKey(QWidget& widget, int qtKey) {
  QKeyEvent press(QEvent::KeyPress, qtKey, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
}

// The edit's text replaced by typing, then Enter.
inline void TypeAndEnter(QLineEdit& edit, const std::string& text) {
  edit.setFocus();
  edit.selectAll();
  TypeKeys(edit, text);
  PressKey(edit, Qt::Key_Return);
}

inline void LeaveFocus(QWidget& widget) {
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&widget, &out);
}

// Loads a language file over English and tells every window, as the Settings tab does.
inline bool SwitchLanguage(const std::string& fileName) {
  if (!lang::LangManager().LoadLanguage(fileName)) return false;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(w, &change);
  }
  return true;
}

}  // namespace vistrel::test
