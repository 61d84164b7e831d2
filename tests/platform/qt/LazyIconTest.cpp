// test-label: view
#include "platform/qt/LazyIcon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "tests/support/QtTestApp.h"

namespace vistrel::qt {
namespace {

QPixmap square(int side, QColor colour, int& made) {
  ++made;
  QPixmap pixmap(side, side);
  pixmap.fill(colour);
  return pixmap;
}

// Sizes and measures come without a picture; a size is served by the smallest picture covering it,
// past the largest by the largest; each picture is made once, for the icon and its copies.
TEST(LazyIcon, MakesOnlyThePictureASizeNeedsAndOnlyOnce) {
  int small = 0, large = 0;
  const QIcon icon = LazyIcon({{QSize(16, 16), [&] { return square(16, Qt::red, small); }},
                               {QSize(32, 32), [&] { return square(32, Qt::blue, large); }}});
  EXPECT_FALSE(icon.isNull());
  EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
  EXPECT_EQ(icon.actualSize(QSize(24, 24)), QSize(24, 24));
  EXPECT_EQ(icon.actualSize(QSize(64, 64)), QSize(32, 32));
  EXPECT_EQ(small + large, 0);

  struct TCase {
    int Asked;
    QColor Colour;
    int Side;
  };
  for (const TCase& c : {TCase{12, Qt::red, 12}, TCase{16, Qt::red, 16}, TCase{20, Qt::blue, 20}, TCase{48, Qt::blue, 32}}) {
    SCOPED_TRACE(c.Asked);
    const QImage drawn = QIcon(icon).pixmap(QSize(c.Asked, c.Asked)).toImage();
    EXPECT_EQ(drawn.size(), QSize(c.Side, c.Side));
    EXPECT_EQ(QColor(drawn.pixel(c.Side / 2, c.Side / 2)), c.Colour);
  }
  EXPECT_EQ(small, 1);
  EXPECT_EQ(large, 1);

  // Drawn into a painter as well, and greyed when disabled as any icon is.
  QImage canvas(16, 16, QImage::Format_ARGB32);
  canvas.fill(Qt::transparent);
  QPainter painter(&canvas);
  icon.paint(&painter, QRect(0, 0, 16, 16));
  painter.end();
  EXPECT_EQ(QColor(canvas.pixel(8, 8)), QColor(Qt::red));
  EXPECT_NE(QColor(icon.pixmap(QSize(16, 16), QIcon::Disabled).toImage().pixel(8, 8)), QColor(Qt::red));
  EXPECT_EQ(small, 1);
}

TEST(LazyIcon, WithoutPicturesIsNull) { EXPECT_TRUE(LazyIcon({}).isNull()); }

}  // namespace
}  // namespace vistrel::qt
