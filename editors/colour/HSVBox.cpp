/*
 * Connects THSVBoxRules to Qt: mouse events go in, its pixel buffer is painted, and its change and
 * repaint callbacks come out. syncSize brings the buffer to the widget's size before it is painted
 * or a press is handled.
 */
#include "editors/colour/HSVBox.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace vistrel::editors {

THSVBoxEx::THSVBoxEx(QWidget* parent) : QWidget(parent) {
  // The buffer covers the whole widget, so Qt need not erase the background first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(105, 105);
  FRules.SetSize(105, 105);
  FRules.OnInvalidate = [this] { update(); };
  FRules.OnChange = [this] {
    if (OnChange) OnChange();
  };
}

void THSVBoxEx::syncSize() {
  // A hidden widget hears of its new size only when it shows; a pick may come before that.
  if (FRules.Width() != width() || FRules.Height() != height()) FRules.SetSize(width(), height());
}

void THSVBoxEx::paintEvent(QPaintEvent*) {
  syncSize();
  if (FRules.Width() == 0 || FRules.Height() == 0) return;
  // QImage wraps the buffer without copying it, so the image must not outlive this call or a
  // resize. The stride is passed because rows are padded.
  const QImage image(FRules.Bits(), FRules.Width(), FRules.Height(), FRules.Stride(), QImage::Format_RGB888);
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void THSVBoxEx::resizeEvent(QResizeEvent* event) {
  syncSize();
  QWidget::resizeEvent(event);
}

void THSVBoxEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  syncSize();
  const QPoint p = event->position().toPoint();
  const bool picks =
      FRules.HasField() && (p.x() < FRules.FieldWidth() || p.x() >= FRules.Width() - FRules.GetHueBarWidth());
  // Raised before MouseDown because the press itself already picks and raises OnChange, which
  // belongs to the same gesture.
  if (picks && OnDragBegin) OnDragBegin();
  FRules.MouseDown(p.x(), p.y());
}

void THSVBoxEx::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = event->position().toPoint();
  FRules.MouseMove(p.x(), p.y());
}

void THSVBoxEx::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Read before MouseUp, which resets the mode.
  const bool dragging = FRules.PickMode() != THSVPickMode::None;
  FRules.MouseUp();
  if (dragging && OnDragEnd) OnDragEnd();
}

}  // namespace vistrel::editors
