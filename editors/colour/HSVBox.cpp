#include "editors/colour/HSVBox.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

namespace vistrel::editors {

THSVBoxEx::THSVBoxEx(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  resize(105, 105);
  FRules.SetSize(105, 105);
  FRules.OnInvalidate = [this] { update(); };
  FRules.OnChange = [this] {
    if (OnChange) OnChange();
  };
}

void THSVBoxEx::paintEvent(QPaintEvent*) {
  if (FRules.Width() == 0 || FRules.Height() == 0) return;
  const QImage image(FRules.Bits(), FRules.Width(), FRules.Height(), FRules.Stride(), QImage::Format_RGB888);
  QPainter painter(this);
  painter.drawImage(0, 0, image);
}

void THSVBoxEx::resizeEvent(QResizeEvent* event) {
  FRules.SetSize(width(), height());
  QWidget::resizeEvent(event);
}

void THSVBoxEx::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  FRules.MouseDown(p.x(), p.y());
}

void THSVBoxEx::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const QPoint p = event->position().toPoint();
  FRules.MouseMove(p.x(), p.y());
}

void THSVBoxEx::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) FRules.MouseUp();
}

}  // namespace vistrel::editors
