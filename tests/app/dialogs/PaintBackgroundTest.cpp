// test-label: settings
#include "app/dialogs/PaintBackground.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QWidget>

#include "app/AppState.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::app {
namespace {

// A parent whose background is a picture: every pixel tells where it lies.
QPixmap gradient(int width, int height) {
  // Red carries x, green carries y and blue stays 7, so a colour names its own place. This holds
  // up to 256 pixels a side, as qRgb keeps only 8 bits for each part.
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(x, y, 7));
  return QPixmap::fromImage(image);
}

TEST(PaintBackground, ColourComesFromWhatTheParentPaintsBehindTheView) {
  QWidget parent;
  parent.resize(250, 250);
  QPalette textured;
  textured.setBrush(QPalette::Window, QBrush(gradient(250, 250)));
  textured.setColor(QPalette::WindowText, QColor(1, 2, 3));
  parent.setPalette(textured);
  QWidget view(&parent);
  view.setGeometry(20, 30, 150, 150);
  TThumbnailLook look = PaintBackground(view);
  EXPECT_EQ(look.Wallpaper.size(), QSize(150, 150));
  // The colour is taken at pixel (100, 100) of the view. The view lies at (20, 30) in the parent,
  // so red is 20 + 100 = 120 and green 30 + 100 = 130.
  EXPECT_EQ(look.Background, QColor(120, 130, 7));
  EXPECT_EQ(look.Wallpaper.pixelColor(0, 0), QColor(20, 30, 7));
  EXPECT_EQ(look.ThumbnailBorder, QColor(1, 2, 3));
  // SkinBackColor holds red in the lowest byte, then green, then blue, the reverse of qRgb.
  EXPECT_EQ(AppState().SkinBackColor, 120 | (130 << 8) | (7 << 16));
  EXPECT_EQ(view.palette().color(QPalette::Base), QColor(120, 130, 7));

  // A view smaller than 101 pixels takes its last pixel.
  view.setGeometry(20, 30, 40, 50);
  // The last pixel is (39, 49), which gives 20 + 39 = 59 and 30 + 49 = 79.
  EXPECT_EQ(PaintBackground(view).Background, QColor(59, 79, 7));

  QPalette plain;
  plain.setColor(QPalette::Window, QColor(200, 10, 20));
  parent.setPalette(plain);
  look = PaintBackground(view);
  EXPECT_EQ(look.Background, QColor(200, 10, 20));
  EXPECT_EQ(look.Wallpaper.pixelColor(39, 49), QColor(200, 10, 20));
  EXPECT_EQ(AppState().SkinBackColor, 200 | (10 << 8) | (20 << 16));
}

}  // namespace
}  // namespace vistrel::app
