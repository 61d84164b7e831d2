// test-label: view
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWheelEvent>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "platform/qt/QtControlHost.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::qt {
namespace {

// Fills its box in one colour.
class TBoxShape : public TdtpShape {
 public:
  TBoxShape(float l, float t, float w, float h, gr32::TColor32 c) : color(c) { SetDocBounds(l, t, w, h); }
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
    bitmap.FillRectS(a.X, a.Y, b.X, b.Y, color);
  }
  gr32::TColor32 color;
};

QRgb rgb(gr32::TColor32 c) { return qRgb((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// A document of three shapes in a 400 x 300 widget, the second one selected.
class QtDocumentView : public ::testing::Test {
 protected:
  void SetUp() override {
    doc.SetColor(0x606060);
    parent.SetBounds(0, 0, 400, 300);
    doc.SetBounds(0, 0, 400, 300);
    host = std::make_unique<TQtControlHost>(doc);
    host->show();
    doc.SetParent(&parent);
    TdtpPage* page = doc.GetCurrentPage();
    page->ShapeAdd(std::make_unique<TBoxShape>(20, 20, 50, 30, 0xFFC02020));
    page->ShapeAdd(std::make_unique<TBoxShape>(100, 40, 60, 40, 0xFF20A040));
    page->ShapeAdd(std::make_unique<TBoxShape>(30, 120, 140, 50, 0xFF2040C0));
    selected = page->GetShapes(1);
    selected->SetSelected(true);
  }
  void TearDown() override { host.reset(); }

  QImage picture() { return host->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The widget pixel of a page point: the client area lies inside the control's border.
  QPoint screenOf(TFloatPoint pagePoint) {
    const TFloatPoint p = doc.GetCurrentPage()->ShapeToScreen(pagePoint);
    const int b = doc.GetBorderWidth();
    return QPoint(int(std::lround(p.X)) + b, int(std::lround(p.Y)) + b);
  }

  vcl::TControl parent;
  TdtpDocument doc;
  std::unique_ptr<TQtControlHost> host;
  TdtpShape* selected = nullptr;
};

TEST_F(QtDocumentView, ShowsThePageShapesAndHandles) {
  const QImage image = picture();
  // The host draws the single border the kit lines its rulers up with: two pixels each side.
  ASSERT_EQ(doc.GetBorderWidth(), 2);
  ASSERT_EQ(image.width(), 404);
  ASSERT_EQ(doc.GetWidth(), 400);
  for (int x : {0, 1, 402, 403}) EXPECT_NE(image.pixel(x, 150), qRgb(0x60, 0x60, 0x60)) << x;
  // Fitted to the width: the control colour in the ten pixels beside the page, the page white.
  EXPECT_EQ(image.pixel(2 + 3, 150), qRgb(0x60, 0x60, 0x60));
  EXPECT_EQ(image.pixel(2 + 396, 150), qRgb(0x60, 0x60, 0x60));
  EXPECT_EQ(image.pixel(screenOf({10, 100})), qRgb(255, 255, 255));
  EXPECT_EQ(image.pixel(screenOf({45, 35})), rgb(0xFFC02020));
  EXPECT_EQ(image.pixel(screenOf({130, 60})), rgb(0xFF20A040));
  EXPECT_EQ(image.pixel(screenOf({100, 145})), rgb(0xFF2040C0));

  // Handles at the corners of the selected shape only.
  int handles = 0;
  for (TFloatPoint corner :
       {TFloatPoint{100, 40}, TFloatPoint{160, 40}, TFloatPoint{100, 80}, TFloatPoint{160, 80}})
    handles += image.pixel(screenOf(corner)) == qRgb(0xEE, 0xEE, 0xEE);
  EXPECT_EQ(handles, 4);
  for (TFloatPoint corner : {TFloatPoint{20, 20}, TFloatPoint{70, 50}, TFloatPoint{170, 170}})
    EXPECT_NE(image.pixel(screenOf(corner)), qRgb(0xEE, 0xEE, 0xEE));

  // Deselected, the handles go with the next paint.
  selected->SetSelected(false);
  QApplication::processEvents();
  const QImage plain = picture();
  EXPECT_NE(plain.pixel(screenOf({160, 80})), qRgb(0xEE, 0xEE, 0xEE));
}

TEST_F(QtDocumentView, WheelScrollsByTheSystemsLines) {
  doc.ScrollBy(0, 200);
  ASSERT_EQ(doc.GetScrollTop(), 200);
  const int lines = QApplication::wheelScrollLines();
  const QPointF at(202, 152);
  QWheelEvent wheel(at, host->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(host.get(), &wheel);
  const int n = 5 * lines;
  EXPECT_EQ(doc.GetScrollTop(), 200 - n * (n + 1) / 2);
  // The picture follows the view.
  const QImage image = picture();
  EXPECT_EQ(image.pixel(screenOf({100, 145})), rgb(0xFF2040C0));
  EXPECT_EQ(image.pixel(screenOf({10, 100})), qRgb(255, 255, 255));
}

}  // namespace
}  // namespace vistrel::qt
