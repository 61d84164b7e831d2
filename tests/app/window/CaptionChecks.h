// Whether a window's captions are whole: every visible label, button and group title of a widget
// fits the room it has.
#pragma once

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <gtest/gtest.h>

#include <string>

namespace vistrel::test {

// Every visible label, button and group title of the widget shows its whole caption.
inline void ExpectWholeCaptions(QWidget& root, const std::string& where) {
  for (QLabel* label : root.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    EXPECT_LE(label->sizeHint().width(), label->width() + 1)
        << where << ": " << label->objectName().toStdString() << " \"" << label->text().toStdString() << "\"";
  }
  for (QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->text().isEmpty()) continue;
    EXPECT_LE(button->sizeHint().width(), button->width() + 1) << where << ": " << button->text().toStdString();
  }
  for (QGroupBox* group : root.findChildren<QGroupBox*>()) {
    if (!group->isVisible() || group->title().isEmpty()) continue;
    EXPECT_LE(group->fontMetrics().horizontalAdvance(group->title()) + 16, group->width())
        << where << ": " << group->title().toStdString();
  }
}

}  // namespace vistrel::test
