/*
 * Derives a thumbnail view's wallpaper, background and border colour from its parent's palette,
 * then hands the background to the shared application state and to the view's own palette. It
 * keeps nothing between calls, so the result fits the size and palette of that moment only.
 */
#include "app/dialogs/PaintBackground.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

#include "app/AppState.h"

namespace vistrel::app {

TThumbnailLook PaintBackground(QWidget& view) {
  TThumbnailLook look;
  // A view not laid out yet can have an empty size; 1 by 1 keeps the image valid and the pixel
  // read below inside it.
  const QSize size = view.size().expandedTo(QSize(1, 1));
  look.Wallpaper = QImage(size, QImage::Format_RGB32);
  QWidget* parent = view.parentWidget();
  const QPalette parentPalette = parent ? parent->palette() : view.palette();
  const QBrush brush = parentPalette.brush(parent ? parent->backgroundRole() : QPalette::Window);
  if (parent && brush.style() == Qt::TexturePattern) {
    look.Wallpaper.fill(brush.color());
    QPainter painter(&look.Wallpaper);
    // The parent's own background only, not the view or its siblings over it.
    parent->render(&painter, QPoint(), QRegion(view.geometry()), QWidget::DrawWindowBackground);
    painter.end();
    look.Background =
        look.Wallpaper.pixelColor(std::min(100, size.width() - 1), std::min(100, size.height() - 1));
  } else {
    look.Background = brush.color();
    look.Wallpaper.fill(look.Background);
  }
  look.ThumbnailBorder = parentPalette.color(QPalette::WindowText);
  // Packed with red in the low byte: red 0x12, green 0x34, blue 0x56 give 0x563412.
  AppState().SkinBackColor =
      look.Background.red() | (look.Background.green() << 8) | (look.Background.blue() << 16);
  QPalette palette = view.palette();
  palette.setColor(QPalette::Base, look.Background);
  palette.setColor(QPalette::Window, look.Background);
  view.setPalette(palette);
  return look;
}

}  // namespace vistrel::app
