// The mouse on the retouch workshop's preview, at picture points, as a person's hand would move it.
#pragma once

#include <QApplication>
#include <QMouseEvent>

#include <initializer_list>

#include "editors/retouch/RetouchWorkshop.h"

namespace vistrel::test {

inline void PreviewMouse(editors::TRDworkshop1& w, QEvent::Type type, gr32::TPoint at, Qt::MouseButtons buttons,
                         Qt::KeyboardModifiers mods = {}) {
  const gr32::TPoint v = w.Mapping().PictureToView(at);
  QWidget& preview = w.Preview();
  const QPointF p(v.X, v.Y);
  QMouseEvent e(type, p, preview.mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                mods);
  QApplication::sendEvent(&preview, &e);
}

// Pressed at the first point, moved through the others, released at the last.
inline void PreviewStroke(editors::TRDworkshop1& w, std::initializer_list<gr32::TPoint> points) {
  auto it = points.begin();
  PreviewMouse(w, QEvent::MouseButtonPress, *it, Qt::LeftButton);
  for (++it; it != points.end(); ++it) PreviewMouse(w, QEvent::MouseMove, *it, Qt::LeftButton);
  PreviewMouse(w, QEvent::MouseButtonRelease, *(points.end() - 1), Qt::NoButton);
}

}  // namespace vistrel::test
