// test-label: textedit
// A text edited in place as a person does it, through the Qt host: a double click starts the
// edit, typed keys change the text, the caret blinks from its timer, Escape restores the text,
// and Enter in a memo adds a line. With VISTREL_SHOT_DIR set, the edited text is saved there as a
// picture to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QTimer>
#include <cstdlib>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/qt/QtControlHost.h"
#include "shapes/text/dtpLineEdit.h"
#include "shapes/text/dtpMemoShape.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::qt {
namespace {

class QtTextEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    parent.SetBounds(0, 0, 500, 300);
    doc.SetBounds(0, 0, 500, 300);
    host = std::make_unique<TQtControlHost>(doc);
    host->show();
    doc.SetParent(&parent);
  }
  void TearDown() override { host.reset(); }

  template <class T>
  T* add(const std::u16string& text, float left, float top) {
    auto made = std::make_unique<T>();
    T* s = made.get();
    doc.GetCurrentPage()->ShapeAdd(std::move(made));
    s->SetFontHeight(8);
    s->SetDocBounds(left, top, 10, 10);
    s->SetText(text);
    return s;
  }
  // The widget pixel of a point in mm of shape.
  QPoint widgetAt(const TdtpShape& shape, float x, float y) const {
    const TFloatPoint p = shape.ShapeToScreen({x, y});
    const int b = doc.GetBorderWidth();
    return QPoint(int(std::lround(p.X)) + b, int(std::lround(p.Y)) + b);
  }
  // A widget pixel on a glyph of shape: a text is hit where it is drawn.
  QPoint onGlyph(const TdtpShape& shape) {
    QApplication::processEvents();
    const QImage image = picture();
    const QPoint a = widgetAt(shape, 0, 0), b = widgetAt(shape, shape.GetDocWidth(), shape.GetDocHeight());
    for (int y = (a.y() + b.y()) / 2; y < b.y(); ++y)
      for (int x = a.x(); x < b.x(); ++x)
        if ((image.pixel(x, y) & 0xFFFFFF) == 0) return QPoint(x, y);
    ADD_FAILURE() << "no glyph drawn";
    return a;
  }
  void send(QEvent& e) { QApplication::sendEvent(host.get(), &e); }
  void doubleClick(QPoint at) {
    const QPointF p(at);
    QMouseEvent press(QEvent::MouseButtonPress, p, host->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    send(press);
    QMouseEvent release(QEvent::MouseButtonRelease, p, host->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    send(release);
    QMouseEvent again(QEvent::MouseButtonDblClick, p, host->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    send(again);
    QMouseEvent up(QEvent::MouseButtonRelease, p, host->mapToGlobal(p), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    send(up);
  }
  void key(int k, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, k, mods, text);
    send(press);
    QKeyEvent release(QEvent::KeyRelease, k, mods, text);
    send(release);
  }
  void type(const QString& s) {
    for (QChar c : s) key(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown, QString(c));
  }
  QImage picture() { return host->grab().toImage().convertToFormat(QImage::Format_RGB32); }
  // The kit timer running at the caret's 400 ms, as its QTimer.
  QTimer* caretTimer() {
    for (QTimer* t : host->findChildren<QTimer*>())
      if (t->isActive() && t->interval() == 400) return t;
    return nullptr;
  }
  static void fire(QTimer* timer) {
    QTimerEvent due(timer->timerId());
    QCoreApplication::sendEvent(timer, &due);
  }
  // Navy pixels in the column band around the caret of shape.
  int navyAround(const QImage& image, const TdtpTextBaseShape& shape) {
    const TFloatPoint c = shape.GetCaretPositions().at(static_cast<size_t>(shape.GetCaretIndex()));
    const QPoint top = widgetAt(shape, c.X, c.Y), bottom = widgetAt(shape, c.X, c.Y + 4);
    int n = 0;
    for (int y = top.y(); y < bottom.y(); ++y)
      for (int x = top.x() - 2; x <= top.x() + 2; ++x) n += (image.pixel(x, y) & 0xFFFFFF) == 0x000080;
    return n;
  }
  void shot(const char* name) {
    if (const char* dir = std::getenv("VISTREL_SHOT_DIR")) picture().save(QString(dir) + "/" + name);
  }

  vcl::TControl parent;
  TdtpDocument doc;
  std::unique_ptr<TQtControlHost> host;
};

TEST_F(QtTextEdit, DoubleClickTypeBlinkAndEscape) {
  TdtpTextShape* text = add<TdtpTextShape>(u"Hello", 20, 20);
  doubleClick(onGlyph(*text));
  ASSERT_EQ(doc.GetState(), TdtpViewerStateType::vsEdit);
  ASSERT_TRUE(text->GetIsEditing());
  EXPECT_TRUE(host->hasFocus() || !host->isActiveWindow());
  // The whole text is selected: typing replaces it.
  type("Bye");
  EXPECT_EQ(text->GetText(), u"Bye");
  key(Qt::Key_Left, {}, Qt::ShiftModifier);
  key(Qt::Key_Left, {}, Qt::ShiftModifier);
  EXPECT_EQ(text->GetSelStart(), 1);
  EXPECT_EQ(text->GetSelLength(), 2);
  EXPECT_EQ(text->GetCaretIndex(), 1);
  // The caret's positions follow the bitmap font: after "B", inside the text.
  const auto& pos = text->GetCaretPositions();
  ASSERT_EQ(pos.size(), 4u);
  EXPECT_GT(pos[1].X, pos[0].X);
  EXPECT_GT(pos[3].X, pos[2].X);
  EXPECT_LE(pos[3].X, text->GetDocWidth() + 0.5f);

  QTimer* blink = caretTimer();
  ASSERT_NE(blink, nullptr);
  QApplication::processEvents();
  const int hidden = navyAround(picture(), *text);
  fire(blink);
  ASSERT_TRUE(text->GetCaretBlinkState());
  const int shown = navyAround(picture(), *text);
  EXPECT_GT(shown, hidden + 4);
  shot("text-edit.png");
  fire(blink);
  EXPECT_EQ(navyAround(picture(), *text), hidden);

  key(Qt::Key_Escape, QString(QChar(27)));
  EXPECT_EQ(doc.GetState(), TdtpViewerStateType::vsNone);
  EXPECT_FALSE(text->GetIsEditing());
  EXPECT_EQ(text->GetText(), u"Hello");
  EXPECT_EQ(caretTimer(), nullptr);
}

TEST_F(QtTextEdit, EnterInAMemoAddsALineAndCtrlKeysReachTheEditor) {
  TdtpMemoShape* memo = add<TdtpMemoShape>(u"one", 20, 20);
  doubleClick(onGlyph(*memo));
  ASSERT_TRUE(memo->GetIsEditing());
  key(Qt::Key_End);
  key(Qt::Key_Return, "\r");
  EXPECT_TRUE(memo->GetIsEditing());
  type("two");
  EXPECT_EQ(memo->GetText(), u"one\r\ntwo");
  EXPECT_EQ(memo->GetSpanCount(), 2);
  EXPECT_EQ(memo->GetLines().GetCount(), 2);
  // Select the second line and copy it, then paste it after a new line break.
  key(Qt::Key_Home, {}, Qt::ShiftModifier);
  key(Qt::Key_C, "c", Qt::ControlModifier);
  key(Qt::Key_End);
  key(Qt::Key_Return, "\r");
  key(Qt::Key_V, "v", Qt::ControlModifier);
  EXPECT_EQ(memo->GetText(), u"one\r\ntwo\r\ntwo");
  shot("memo-edit.png");
  // Enter does not end a memo's edit; Tab does.
  key(Qt::Key_Tab, "\t");
  EXPECT_FALSE(memo->GetIsEditing());
  EXPECT_EQ(memo->GetText(), u"one\r\ntwo\r\ntwo");
}

}  // namespace
}  // namespace vistrel::qt
