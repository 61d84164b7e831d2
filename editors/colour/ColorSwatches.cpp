/*
 * Shows a TSwatchGrid as a widget and turns clicks and arrow keys into selections. The grid holds
 * the colours, the geometry and the selected index; the widget repaints after changing it. User
 * input goes through choose, which raises OnChange, while Select, ClearSelection and
 * DeselectUnless stay silent so that an owner can call them from its own update.
 */
#include "editors/colour/ColorSwatches.h"

#include "editors/colour/HexEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vistrel::editors {
TColorSwatches::TColorSwatches(int32_t columns, int32_t rows, int32_t swatchWidth, int32_t swatchHeight,
                               int32_t margin, QWidget* parent)
    : QWidget(parent), FGrid(columns, rows, swatchWidth, swatchHeight, margin) {
  // StrongFocus accepts focus by click as well as by Tab, so the arrow keys work right after a
  // click.
  setFocusPolicy(Qt::StrongFocus);
  resize(FGrid.TotalWidth(), FGrid.TotalHeight());
}

void TColorSwatches::SetColors(const std::vector<std::string>& lines) {
  FGrid.SetColors(lines);
  update();
}

void TColorSwatches::Select(int32_t index) {
  FGrid.Select(index);
  update();
}

void TColorSwatches::ClearSelection() {
  FGrid.ClearSelection();
  update();
}

void TColorSwatches::DeselectUnless(vcl::TColor color) {
  if (FGrid.DeselectUnless(color)) update();
}

void TColorSwatches::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().window());
  const QColor frame = palette().color(QPalette::Mid);
  for (int32_t i = 0; i < FGrid.Count(); ++i) {
    const TSwatchRect r = FGrid.SwatchRect(i);
    painter.fillRect(r.Left, r.Top, r.Width, r.Height, ToQColor(FGrid.ColorOf(i)));
    painter.setPen(frame);
    // A one-pixel pen covers one pixel more than the given size, hence the minus 1: a 13 x 11
    // swatch gets a 13 x 11 frame.
    painter.drawRect(r.Left, r.Top, r.Width - 1, r.Height - 1);
  }
  if (FGrid.Selected() >= 0) {
    const TSwatchRect r = FGrid.SwatchRect(FGrid.Selected());
    // Drawn over the margins so that it shows on every colour.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
    // Covers 15 x 13 pixels around a 13 x 11 swatch. It is drawn after the loop, so no
    // neighbouring swatch paints over it.
    painter.drawRect(r.Left - 1, r.Top - 1, r.Width + 1, r.Height + 1);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(r.Left, r.Top, r.Width - 1, r.Height - 1);
  }
}

void TColorSwatches::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const int32_t index = FGrid.IndexAt(p.x(), p.y());
  if (index >= 0) choose(index);
}

void TColorSwatches::keyPressEvent(QKeyEvent* event) {
  // With nothing selected the keys start from index 0, so Right chooses 1, while Left gives -1 and
  // is dropped below.
  int32_t index = FGrid.Selected() < 0 ? 0 : FGrid.Selected();
  switch (event->key()) {
    case Qt::Key_Left:
      index -= 1;
      break;
    case Qt::Key_Right:
      index += 1;
      break;
    case Qt::Key_Up:
      index -= FGrid.Columns();
      break;
    case Qt::Key_Down:
      index += FGrid.Columns();
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // With 8 columns, Up from 3 gives -5 and is ignored, while Left from 8 goes to 7, the end of the
  // row above.
  if (index >= 0 && index < FGrid.Count()) choose(index);
}

void TColorSwatches::choose(int32_t index) {
  FGrid.Select(index);
  update();
  if (OnChange) OnChange();
}

}  // namespace vistrel::editors
