/*
 * Paints a chessboard and then the fitted picture into one new pixmap, so transparent pixels let
 * the squares through.
 */
#include "editors/pictures/PicturePreview.h"

#include <QImage>
#include <QPainter>

namespace vistrel::editors {

QPixmap ChessboardPreview(const gr32::TBitmap32& bitmap, int32_t width, int32_t height, bool enlarge) {
  QPixmap pixmap(width, height);
  QPainter p(&pixmap);
  // Squares at the right and bottom edges may run past the pixmap and are clipped. The square at x
  // 8, y 0 gives 8 / 8 = 1, odd, so it is grey.
  for (int32_t y = 0; y < height; y += 8)
    for (int32_t x = 0; x < width; x += 8)
      p.fillRect(x, y, 8, 8, ((x + y) / 8) % 2 ? QColor(204, 204, 204) : QColor(255, 255, 255));
  if (bitmap.Empty()) return pixmap;
  // Straight alpha, as the kit's pixels are.
  const QImage image(reinterpret_cast<const uchar*>(bitmap.GetBits()), bitmap.GetWidth(), bitmap.GetHeight(),
                     bitmap.GetWidth() * 4, QImage::Format_ARGB32);
  QSize fitted(bitmap.GetWidth(), bitmap.GetHeight());
  // A 400 x 200 picture in a 100 x 100 box becomes 100 x 50 and is drawn at y 25.
  if (enlarge || fitted.width() > width || fitted.height() > height) fitted.scale(width, height, Qt::KeepAspectRatio);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  p.drawImage(QRect((width - fitted.width()) / 2, (height - fitted.height()) / 2, fitted.width(), fitted.height()),
              image);
  return pixmap;
}

}  // namespace vistrel::editors
