/*
 * Draws the knob and passes mouse events and property changes to TKnobRules, which holds the
 * range, the position and the drag state. The rules answer whether something was written, and the
 * widget repaints on that answer. A new position reaches the widget's OnChange through the rules'
 * own callback, whether it came from code or from the mouse.
 */
#include "editors/geometry/Knob.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>

namespace vistrel::editors {

TmKnob::TmKnob(QWidget* parent) : QWidget(parent) {
  setObjectName("mKnob");
  setFixedSize(60, 60);
  // The lambda captures this and looks up OnChange at each call, so a handler may be installed or
  // replaced after construction.
  FRules.OnChange = [this](int32_t value) {
    if (OnChange) OnChange(*this, value);
  };
}

void TmKnob::SetMax(int32_t value) {
  if (FRules.SetMax(value)) update();
}

void TmKnob::SetPosition(int32_t value) {
  // OnChange has already run when update() is called, and update() only schedules the painting, so
  // changes made by the handler show in the same repaint.
  if (FRules.SetPosition(value)) update();
}

void TmKnob::SetAllowUserDrag(bool value) {
  if (FRules.SetAllowUserDrag(value)) update();
}

void TmKnob::SetMarkStyle(TMarkStyle value) {
  if (value == fMarkStyle) return;
  fMarkStyle = value;
  update();
}

void TmKnob::SetTickColor(const QColor& value) {
  if (value == fTickColor) return;
  fTickColor = value;
  update();
}

void TmKnob::SetFaceColor(const QColor& value) {
  fColor = value;
  update();
}

void TmKnob::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int32_t w = width(), h = height();
  // The face: a shaded disc with a rim of ticks, lit from the top left.
  const QRectF disc(3, 3, w - 10, h - 10);
  QRadialGradient shade(disc.center() - QPointF(disc.width() / 5, disc.height() / 5), disc.width() * 0.7);
  shade.setColorAt(0, palette().color(QPalette::Light));
  shade.setColorAt(1, palette().color(QPalette::Mid));
  p.setPen(QPen(palette().color(QPalette::Dark), 1));
  p.setBrush(shade);
  p.drawEllipse(disc);
  p.setPen(QPen(palette().color(QPalette::Shadow), 1));
  const QPointF c = disc.center();
  // Twelve ticks, 30 degrees apart. Save and restore undo each rotation; without them the angles
  // would add up to 0, 30, 90, 180 and so on.
  for (int32_t i = 0; i < 12; ++i) {
    p.save();
    p.translate(c);
    p.rotate(i * 30.0);
    p.drawLine(QPointF(0, -disc.height() / 2 + 2), QPointF(0, -disc.height() / 2 + 6));
    p.restore();
  }
  // A position below the minimum, possible after SetMin raised it, leaves the face without a mark.
  if (!FRules.HasMark()) return;
  // At 60 x 60 this is (28, 28), the same point as the disc's centre, so changing the disc's
  // margins means changing Centre() too.
  const TKnobPoint from = FRules.Centre(w, h);
  if (fMarkStyle == TMarkStyle::msLine) {
    const TKnobPoint to = FRules.MarkEnd(w, h);
    p.setPen(QPen(Qt::red, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from.X, from.Y, to.X, to.Y);
  } else {
    p.setPen(QPen(Qt::red, 2));
    p.setBrush(fTickColor);
    p.drawEllipse(QRect(from.X - 3, from.Y - 3, 6, 6));
  }
}

void TmKnob::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseDown) OnMouseDown(*this, event->buttons(), at.x(), at.y());
  // Press answers true whenever dragging is allowed, even if the position stays the same.
  if (FRules.Press(width(), height(), at.x(), at.y())) update();
}

void TmKnob::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (OnMouseMove) OnMouseMove(*this, event->buttons(), at.x(), at.y());
  if (FRules.Move(width(), height(), at.x(), at.y())) update();
}

void TmKnob::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // On a release, buttons() no longer contains the button just let go, so a handler sees no left
  // button when the left one ends the drag.
  if (OnMouseUp) OnMouseUp(*this, event->buttons(), at.x(), at.y());
  FRules.Release();
}

}  // namespace vistrel::editors
