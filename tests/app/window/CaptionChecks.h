// Every visible label and button of a panel shows its whole caption, for the window pictures'
// tests in every language.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <string>

namespace vistrel::test {

inline void ExpectWholeCaptions(QWidget& panel, const std::string& where) {
  for (QLabel* label : panel.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    EXPECT_LE(label->sizeHint().width(), label->width() + 1)
        << where << ": " << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
  }
  for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    EXPECT_LE(button->sizeHint().width(), button->width() + 1) << where << ": " << button->text().toStdString();
  }
}

}  // namespace vistrel::test
