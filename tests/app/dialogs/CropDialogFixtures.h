// What the tests of the crop picture dialog share: a drag in its view the way a person does it.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "app/dialogs/CropBitmapDialog.h"

namespace vistrel::test {

inline void SendMouse(QWidget* target, QEvent::Type type, QPointF p, Qt::MouseButtons buttons) {
  QMouseEvent e(type, p, target->mapToGlobal(p), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(target, &e);
}

// Drags in the view's host widget from one buffer point to another, through the point halfway.
inline void DragInCropView(app::TfrmCropBitmap& form, QPointF from, QPointF to) {
  QWidget* host = &form.ViewHost();
  SendMouse(host, QEvent::MouseMove, from, Qt::NoButton);
  SendMouse(host, QEvent::MouseButtonPress, from, Qt::LeftButton);
  SendMouse(host, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
  SendMouse(host, QEvent::MouseMove, to, Qt::LeftButton);
  SendMouse(host, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

}  // namespace vistrel::test
