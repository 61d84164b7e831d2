// test-label: view
#include "platform/qt/QtControlHost.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtCursors.h"
#include "platform/vcl/Canvas.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Clipbrd.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::qt {
namespace {

using vcl::TMouseButton;
using vcl::TShiftState;

// Everything a posted message reached, kept outside the controls so that it outlives them.
std::vector<std::string> gDelivered;

// Paints a red client with a blue 10 x 10 square at (10, 10) and writes down the input it gets.
class TPatternControl : public vcl::TCustomControl {
 public:
  // Goes up with each Paint call, which lets a test tell a real repaint from the stored surface
  // being shown again.
  int paints = 0;
  // One line for each handler call, in order of arrival. Tests compare the whole list, so an
  // extra, missing or swapped event fails as well as a wrong value.
  std::vector<std::string> events;

  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
    events.push_back(mouse("down", button, shift, x, y));
  }
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override {
    events.push_back(mouse("up", button, shift, x, y));
  }
  void MouseMove(TShiftState shift, int32_t x, int32_t y) override {
    events.push_back("move " + std::to_string(shift) + " " + std::to_string(x) + "," + std::to_string(y));
  }
  // Carries no position; the MouseDown that the host sends right after it does.
  void DblClick() override { events.push_back("dblclick"); }
  bool DoMouseWheel(TShiftState shift, int32_t delta, vcl::TPoint p) override {
    events.push_back("wheel " + std::to_string(shift) + " " + std::to_string(delta) + " " +
                     std::to_string(p.X) + "," + std::to_string(p.Y));
    // Tells the caller that the turn was handled here.
    return true;
  }
  void KeyDown(vcl::TKey& key, TShiftState shift) override {
    events.push_back("keydown " + std::to_string(key) + " " + std::to_string(shift));
  }
  // Written as a number so that control characters such as Tab (9) and Escape (27) stay readable
  // in the expected lists.
  void KeyPress(char16_t& key) override { events.push_back("keypress " + std::to_string(int(key))); }
  void KeyUp(vcl::TKey& key, TShiftState shift) override {
    events.push_back("keyup " + std::to_string(key) + " " + std::to_string(shift));
  }
  void MouseEnter() override { events.push_back("enter"); }
  void MouseLeave() override { events.push_back("leave"); }

 protected:
  // The order matters: the red fill covers the whole client, so the blue square has to come after
  // it. The rectangle's right and bottom are exclusive, so blue covers 10 to 19 and the pixel at
  // (20, 20) is red.
  void Paint() override {
    ++paints;
    vcl::TCanvas& c = GetCanvas();
    c.GetBrush().SetColor(vcl::clRed);
    c.FillRect(GetClientRect());
    c.GetBrush().SetColor(vcl::clBlue);
    c.FillRect(vcl::TRect{10, 10, 20, 20});
  }
  // Writes to the global list and not to events, because some tests destroy the control before the
  // loop runs. The line reads name, message, WParam, LParam, with the number in decimal: WM_USER +
  // 56 appears as 1080.
  void WndProc(vcl::TMessage& msg) override {
    gDelivered.push_back(GetName() + " " + std::to_string(msg.Msg) + " " + std::to_string(msg.WParam) + " " +
                         std::to_string(msg.LParam));
  }

 private:
  // Builds "what button shift x,y". Buttons are the enum's numbers, 0 left, 1 right and 2 middle,
  // and the shift state is the sum of its flags.
  static std::string mouse(const char* what, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
    return std::string(what) + " " + std::to_string(int(b)) + " " + std::to_string(s) + " " +
           std::to_string(x) + "," + std::to_string(y);
  }
};

// Gives each test a 100 x 80 pattern control in a shown host, and helpers that hand Qt events
// straight to the widget.
class QtControlHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is global, so lines left by an earlier test have to go first.
    gDelivered.clear();
    control.SetName("pattern");
    // Set before the host is made, which takes its starting size from the control.
    control.SetBounds(0, 0, 100, 80);
    host = std::make_unique<TQtControlHost>(control);
    host->show();
  }
  // The host refers to the control, so it goes first, while the control still exists.
  void TearDown() override { host.reset(); }

  // sendEvent delivers before it returns, so a test can read the recorded events at once without
  // running the loop.
  void send(QEvent& e) { QApplication::sendEvent(host.get(), &e); }
  void mouse(QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons,
             Qt::KeyboardModifiers mods) {
    // The global position is worked out from the local one, so the two agree wherever the window
    // was placed.
    QMouseEvent e(type, pos, host->mapToGlobal(pos), button, buttons, mods);
    send(e);
  }
  void key(QEvent::Type type, int k, Qt::KeyboardModifiers mods, const QString& text = {},
           bool repeat = false) {
    QKeyEvent e(type, k, mods, text, repeat);
    send(e);
  }
  // Drops the alpha byte, so that only the colour is compared.
  QRgb pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

  // Declared before host, so that it is also destroyed after it.
  TPatternControl control;
  std::unique_ptr<TQtControlHost> host;
};

// The QTimers running for kit timers on a host.
std::vector<QTimer*> activeTimers(QObject& host) {
  std::vector<QTimer*> active;
  // A stopped QTimer can remain a child until its deferred deletion, so being a child is not
  // enough and isActive decides.
  for (QTimer* t : host.findChildren<QTimer*>())
    if (t->isActive()) active.push_back(t);
  return active;
}

// Fires a running QTimer as its interval ending would, without waiting for it.
void fire(QTimer* timer) {
  // The event has to carry the timer's own id, which is how a QTimer recognises its tick.
  QTimerEvent due(timer->timerId());
  QCoreApplication::sendEvent(timer, &due);
}

TEST_F(QtControlHostTest, GrabShowsThePaintedSurfaceAndKeepsDrawingOutsidePaint) {
  EXPECT_EQ(control.GetWidth(), host->width());
  EXPECT_EQ(control.GetHeight(), host->height());
  // grab renders the widget into a pixmap, so the check does not depend on what the desktop shows.
  QImage shot = host->grab().toImage();
  ASSERT_EQ(shot.size(), QSize(100, 80));
  // The canvas leaves alpha 0; the screen shows the colour all the same.
  EXPECT_EQ(pixel(shot, 15, 15), 0x0000FFu);
  // The square's first pixel and, below, the first one past its far corner pin down both edges.
  EXPECT_EQ(pixel(shot, 10, 10), 0x0000FFu);
  EXPECT_EQ(pixel(shot, 20, 20), 0xFF0000u);
  EXPECT_EQ(pixel(shot, 99, 79), 0xFF0000u);
  // How often showing the widget paints is left open, so the later checks compare with this count
  // and not with a fixed number.
  const int paints = control.paints;
  EXPECT_GE(paints, 1);

  // Showing again repaints nothing, so a pixel drawn straight onto the surface stays.
  control.GetCanvas().SetPixel(60, 50, vcl::clLime);
  // Tells the host that this one pixel changed; drawing on the canvas is kept apart from
  // announcing it.
  control.SurfaceChanged(vcl::TRect{60, 50, 61, 51});
  shot = host->grab().toImage();
  EXPECT_EQ(control.paints, paints);
  EXPECT_EQ(pixel(shot, 60, 50), 0x00FF00u);

  // Invalidating paints it over.
  control.InvalidateRect(vcl::TRect{55, 45, 65, 55});
  // The pixel (60, 50) lies inside the invalidated area of 55 to 64 by 45 to 54, so the red fill
  // takes the lime away, with exactly one more Paint.
  shot = host->grab().toImage();
  EXPECT_EQ(control.paints, paints + 1);
  EXPECT_EQ(pixel(shot, 60, 50), 0xFF0000u);

  // The control follows the widget's size, and its surface with it.
  host->resize(140, 90);
  EXPECT_EQ(control.GetWidth(), 140);
  // The surface has to grow too, or the new area at the right and bottom would have nothing to
  // paint on.
  EXPECT_EQ(control.GetSurface().GetHeight(), 90);
  shot = host->grab().toImage();
  EXPECT_EQ(pixel(shot, 139, 89), 0xFF0000u);
  EXPECT_EQ(pixel(shot, 12, 18), 0x0000FFu);

  // A scrolled surface is shown moved; only the uncovered strip is painted again.
  control.ScrollWindow(8, 0);
  // Moved by 8, the square's columns 10 to 19 become 18 to 27, so x = 12 turns red and x = 25
  // blue. A full repaint would have put the square back at 10 and made x = 12 blue. x = 3 lies in
  // the uncovered strip, 0 to 7.
  shot = host->grab().toImage();
  EXPECT_EQ(pixel(shot, 12, 15), 0xFF0000u);
  EXPECT_EQ(pixel(shot, 25, 15), 0x0000FFu);
  EXPECT_EQ(pixel(shot, 3, 15), 0xFF0000u);
}

TEST_F(QtControlHostTest, MouseInputReachesTheControlInClientPixelsWithShiftState) {
  // Fractions are cut off, not rounded: 30.7 arrives as 30.
  mouse(QEvent::MouseButtonPress, {30.7, 40.2}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
  // The shift state comes from the modifiers and all held buttons: Ctrl 4 + left 8 + right 16 =
  // 28.
  mouse(QEvent::MouseMove, {31, 42}, Qt::NoButton, Qt::LeftButton | Qt::RightButton, Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, {32, 43}, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
  mouse(QEvent::MouseButtonPress, {5, 6}, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
  mouse(QEvent::MouseButtonPress, {7, 8}, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
  // A move outside the widget while a button is held keeps its (negative) client position.
  mouse(QEvent::MouseMove, {-4, 120}, Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
  // One Qt event gives two calls, DblClick and then MouseDown with ssDouble: 8 + 64 = 72.
  mouse(QEvent::MouseButtonDblClick, {9, 9}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // The back button has no counterpart in the kit, so it adds no line to the expected list.
  mouse(QEvent::MouseButtonPress, {1, 1}, Qt::BackButton, Qt::BackButton, Qt::NoModifier);
  const std::vector<std::string> expected = {
      "down 0 9 30,40",  // ssLeft | ssShift
      "move 28 31,42",   // ssCtrl | ssLeft | ssRight
      "up 0 2 32,43",    // ssAlt, the button no longer held
      "down 1 16 5,6",  "down 2 32 7,8", "move 32 -4,120", "dblclick", "down 0 72 9,9",  // ssLeft | ssDouble
  };
  EXPECT_EQ(control.events, expected);

  // Starts afresh, so that the next comparison sees only the enter and the leave.
  control.events.clear();
  QEnterEvent enter({3, 3}, {3, 3}, host->mapToGlobal(QPointF(3, 3)));
  send(enter);
  QEvent leave(QEvent::Leave);
  send(leave);
  EXPECT_EQ(control.events, (std::vector<std::string>{"enter", "leave"}));
}

// A control with a border: the host draws it around the client area and maps every pixel past it.
class TFramedControl : public TPatternControl {
 public:
  int32_t GetBorderWidth() const override { return 3; }
};

TEST(QtControlHostBorder, TheClientLiesInsideTheBorderTheHostDraws) {
  TFramedControl control;
  control.SetBounds(0, 0, 100, 80);
  TQtControlHost host(control);
  host.show();
  // The widget is larger than the client by the border on both sides: 100 + 2 * 3 = 106 and 80 + 2
  // * 3 = 86.
  EXPECT_EQ(host.width(), 106);
  EXPECT_EQ(host.height(), 86);
  host.resize(120, 90);
  // Resizing works the other way round, taking the border off: 120 - 6 = 114 and 90 - 6 = 84.
  EXPECT_EQ(control.GetWidth(), 114);
  EXPECT_EQ(control.GetHeight(), 84);

  const QImage image = host.grab().toImage();
  EXPECT_EQ(image.pixel(3 + 15, 3 + 15) & 0xFFFFFF, 0x0000FFu);  // the blue square at client (10..20)
  // Client pixel (9, 9) is the last one before the square, so a border offset wrong by one would
  // show here.
  EXPECT_EQ(image.pixel(3 + 9, 3 + 9) & 0xFFFFFF, 0xFF0000u);
  EXPECT_NE(image.pixel(1, 40) & 0xFFFFFF, 0xFF0000u);             // the border is not the client

  // Widget position (13, 23) less the border of 3 is client position (10, 20), as the expected
  // line says.
  const QPointF at(13, 23);
  QMouseEvent press(QEvent::MouseButtonPress, at, host.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(&host, &press);
  EXPECT_EQ(control.events, (std::vector<std::string>{"down 0 8 10,20"}));
}

TEST_F(QtControlHostTest, WheelTurnsAreOneHundredTwentyPerNotchAwayFromTheUser) {
  QWheelEvent away({5, 6}, host->mapToGlobal(QPointF(5, 6)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::ShiftModifier, Qt::NoScrollPhase, false);
  send(away);
  EXPECT_TRUE(away.isAccepted());
  // Two notches towards the user give one call with -240, not two calls of -120.
  QWheelEvent towards({50, 60}, host->mapToGlobal(QPointF(50, 60)), QPoint(), QPoint(0, -240), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
  send(towards);
  // A purely horizontal turn is not the kit's wheel.
  QWheelEvent sideways({1, 1}, host->mapToGlobal(QPointF(1, 1)), QPoint(), QPoint(120, 0), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
  // The expected list ends with the second turn, so this one must leave no line.
  send(sideways);
  EXPECT_EQ(control.events, (std::vector<std::string>{"wheel 1 120 5,6", "wheel 4 -240 50,60"}));
}

TEST_F(QtControlHostTest, KeysGiveVirtualKeyCodesShiftStateAndCharacters) {
  // A key with a character gives KeyDown with the virtual key code, then KeyPress with the
  // character. Both are 65 here because VK_A equals the code of a capital A.
  key(QEvent::KeyPress, Qt::Key_A, Qt::ShiftModifier, "A");
  key(QEvent::KeyRelease, Qt::Key_A, Qt::ShiftModifier, "A");
  // Without text there is no KeyPress. The state is Ctrl 4 + Alt 2 = 6.
  key(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier);
  key(QEvent::KeyRelease, Qt::Key_Left, Qt::ControlModifier | Qt::AltModifier, {}, true);  // repeat: no up
  // Tab, Enter and Escape belong to the control.
  key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
  key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(QChar(27)));
  key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // The keypad flag changes the key code to 101, where the main row's 5 would give 53; the
  // character stays 53.
  key(QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, "5");
  key(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
  // With no virtual key code to report, only the character arrives, without a KeyDown.
  key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x00E9)));  // a composed é
  const std::vector<std::string> expected = {
      "keydown 65 1",  "keypress 65",   "keyup 65 1",  "keydown 37 6", "keydown 9 0",
      "keypress 9",    "keydown 13 0",  "keypress 13", "keydown 27 0", "keypress 27",
      "keydown 46 0",  "keydown 101 0", "keypress 53",  // the keypad's 5 is VK_NUMPAD5
      "keydown 113 0", "keypress 233",
  };
  EXPECT_EQ(control.events, expected);
}

TEST_F(QtControlHostTest, CtrlWithALetterTypesItsControlCharacter) {
  // Platforms differ in the text they report: the letter, the control character or nothing.
  key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "c");
  // A control character that is already there is passed on as it is: 22, V being the 22nd letter.
  key(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(22)));
  // With no text at all the character is worked out from the key: X is the 24th letter, so 24.
  // Shift does not change it, only the state: 4 + 1 = 5.
  key(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier | Qt::ShiftModifier);
  // With Alt as well (AltGr on many layouts) the reported character stands.
  key(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier | Qt::AltModifier, QString(QChar(0x00A9)));
  const std::vector<std::string> expected = {
      "keydown 67 4", "keypress 3",   "keydown 86 4", "keypress 22",
      "keydown 88 5", "keypress 24",  "keydown 67 6", "keypress 169",
  };
  EXPECT_EQ(control.events, expected);
}

TEST_F(QtControlHostTest, DisabledControlGetsNoInput) {
  // The same press and key would be recorded if the control were enabled, as the tests above show.
  control.SetEnabled(false);
  mouse(QEvent::MouseButtonPress, {3, 3}, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
  EXPECT_TRUE(control.events.empty());
}

TEST_F(QtControlHostTest, KitTimersRunThroughTheQtLoop) {
  int ticks = 0;
  vcl::TTimer timer(control);
  timer.SetInterval(5);
  timer.OnTimer = [&](vcl::TTimer*) { ++ticks; };
  // An assertion that stops the test, because the next line takes the first element.
  ASSERT_EQ(activeTimers(*host).size(), 1u);
  QTimer* running = activeTimers(*host)[0];
  EXPECT_EQ(running->interval(), 5);
  EXPECT_FALSE(running->isSingleShot());
  EXPECT_EQ(ticks, 0);  // nothing fires before the loop runs
  // Three ticks from the same QTimer show that it keeps running after each one.
  for (int i = 0; i < 3; ++i) fire(running);
  EXPECT_EQ(ticks, 3);

  // Disabled, no QTimer is left running for it, so nothing can fire.
  timer.SetEnabled(false);
  EXPECT_TRUE(activeTimers(*host).empty());

  // A timer made before the control met its host runs once it has; one destroyed in its own tick
  // stops cleanly.
  TPatternControl other;
  // Held by pointer, so that its own handler can destroy it.
  auto early = std::make_unique<vcl::TTimer>(other);
  early->SetInterval(5);
  int earlyTicks = 0;
  // The count goes up before the reset, because the reset destroys the timer that owns this
  // handler; nothing captured is used after it.
  early->OnTimer = [&](vcl::TTimer*) {
    ++earlyTicks;
    early.reset();
  };
  TQtControlHost otherHost(other);
  ASSERT_EQ(activeTimers(otherHost).size(), 1u);
  // A QPointer turns null when its QTimer is deleted, which makes the deferred deletion visible
  // below.
  QPointer<QTimer> earlyRunning = activeTimers(otherHost)[0];
  fire(earlyRunning);
  EXPECT_EQ(earlyTicks, 1);
  EXPECT_EQ(early, nullptr);
  EXPECT_TRUE(activeTimers(otherHost).empty());
  // Its QTimer goes once the loop runs; until then a stale tick reaches nothing.
  if (earlyRunning) fire(earlyRunning);
  EXPECT_EQ(earlyTicks, 1);
  // Carries out the pending deleteLater calls directly; a plain processEvents would not be certain
  // to run them here.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(earlyRunning.isNull());
}

TEST_F(QtControlHostTest, PostedMessagesArriveInOrderAfterTheLoopRuns) {
  control.PostMessage(vcl::WM_USER + 56, 7, -9);
  control.PostMessage(vcl::WM_USER + 1, 1, 2);
  // Posting only queues: the handler must not run inside PostMessage.
  EXPECT_TRUE(gDelivered.empty());
  QCoreApplication::processEvents();
  // WM_USER is 1024, so the numbers are 1080 and 1025, in posting order and not in numeric order.
  // Negative parameters keep their sign.
  EXPECT_EQ(gDelivered, (std::vector<std::string>{"pattern 1080 7 -9", "pattern 1025 1 2"}));

  // The control's own ProcessMessages runs them as well.
  gDelivered.clear();
  control.PostMessage(vcl::WM_USER, 0, 0);
  control.ProcessMessages();
  EXPECT_EQ(gDelivered, (std::vector<std::string>{"pattern 1024 0 0"}));
}

TEST_F(QtControlHostTest, MessagesForADestroyedControlOrHostAreDropped) {
  auto doomed = std::make_unique<TPatternControl>();
  doomed->SetName("doomed");
  auto doomedHost = std::make_unique<TQtControlHost>(*doomed);
  doomed->PostMessage(vcl::WM_USER + 56, 1, 1);
  // The message is still queued here, so running the loop must find its receiver gone and not call
  // into it.
  doomed.reset();
  QCoreApplication::processEvents();
  EXPECT_TRUE(gDelivered.empty());
  // The widget outlives its control and shows nothing of it.
  EXPECT_EQ(doomedHost->Control(), nullptr);
  EXPECT_FALSE(doomedHost->grab().isNull());

  // A host going away takes its queue with it; its control carries on without one.
  TPatternControl orphan;
  auto shortHost = std::make_unique<TQtControlHost>(orphan);
  orphan.PostMessage(vcl::WM_USER, 2, 2);
  // The reverse order: the control lives on, so its link to the host has to be cleared.
  shortHost.reset();
  EXPECT_EQ(orphan.GetHost(), nullptr);
  QCoreApplication::processEvents();
  EXPECT_TRUE(gDelivered.empty());
}

TEST_F(QtControlHostTest, CursorsByIdAreTheKitPicturesOrQtShapes) {
  vcl::InstallScreenCursor(-30, "ROTATION");
  control.SetCursor(-30);
  const QCursor rotation = host->cursor();
  // Stops the test if the cursor is no bitmap, since only a bitmap cursor has a pixmap to measure.
  ASSERT_EQ(rotation.shape(), Qt::BitmapCursor);
  EXPECT_EQ(rotation.pixmap().size(), QSize(32, 32));
  EXPECT_EQ(rotation.hotSpot(), QPoint(15, 15));

  control.SetCursor(vcl::crSizeWE);
  EXPECT_EQ(host->cursor().shape(), Qt::SizeHorCursor);
  control.SetCursor(vcl::crDefault);
  EXPECT_EQ(host->cursor().shape(), Qt::ArrowCursor);
  // An id whose picture does not exist falls back to the arrow and does not fail.
  vcl::InstallScreenCursor(-77, "NO SUCH PICTURE");
  control.SetCursor(-77);
  EXPECT_EQ(host->cursor().shape(), Qt::ArrowCursor);

  // Every one of the kit's eleven pictures is there and has a hot spot inside it.
  for (const char* name :
       {"ROTATION", "SIZECOPY", "CRDTPCROSS", "CRDTPCROSSLINE", "CRDTPCROSSARROW", "CRDTPCROSSRECTANGLE",
        "CRDTPCROSSELLIPSE", "CRDTPCROSSTEXT", "CRDTPCROSSIMAGE", "CRDTPHORIZGUIDE", "CRDTPVERTGUIDE"}) {
    // The same id is installed again for each name, so every pass depends on the newest name
    // replacing the last.
    vcl::InstallScreenCursor(-78, name);
    const QCursor c = CursorForId(-78);
    EXPECT_EQ(c.shape(), Qt::BitmapCursor) << name;
    EXPECT_TRUE(QRect(0, 0, 32, 32).contains(c.hotSpot())) << name;
  }

  // The screen cursor overrides every widget's until crDefault gives it back.
  control.SetScreenCursor(vcl::crHourGlass);
  // Stops the test when there is no override cursor, because the next line dereferences it.
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
  // Replaces the hourglass and does not stack on it. Qt keeps override cursors on a stack, so if
  // this were pushed as a second one, the single crDefault below would uncover the hourglass and
  // not end at null.
  control.SetScreenCursor(vcl::crSizeAll);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::SizeAllCursor);
  control.SetScreenCursor(vcl::crDefault);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QtControlHostTest, ClipboardTextGoesThroughQtWhileTheProviderLives) {
  {
    // The block sets the provider's lifetime: inside it the kit's clipboard is Qt's, after it the
    // kit is back on its own store.
    TQtClipboard provider;
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows; joined, \x9F and e would be read as one number.
    vcl::Clipboard().SetAsText(
        "Gr\xC3\xBC\xC3\x9F"
        "e <Selection/>");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Grüße <Selection/>"));
    // The other direction: text put there through Qt is read back by the kit as UTF-8.
    QGuiApplication::clipboard()->setText(QString::fromUtf8("from Qt \u20AC"));
    EXPECT_TRUE(vcl::Clipboard().HasText());
    EXPECT_EQ(vcl::Clipboard().GetAsText(), "from Qt \xE2\x82\xAC");
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(vcl::Clipboard().HasText());
  }
  EXPECT_EQ(vcl::Clipboard().GetProvider(), nullptr);
  vcl::Clipboard().SetAsText("local");
  EXPECT_EQ(vcl::Clipboard().GetAsText(), "local");
  // Without a provider the text stays in the kit and does not reach Qt's clipboard.
  EXPECT_NE(QGuiApplication::clipboard()->text(), "local");
}

TEST_F(QtControlHostTest, MessageDlgAnswersTheButtonPressed) {
  struct Case {
    vcl::TMsgDlgButtons buttons;
    QMessageBox::StandardButton press;
    int answer;
  };
  for (const Case& c : {Case{vcl::mbYes | vcl::mbNo, QMessageBox::No, vcl::mrNo},
                        Case{vcl::mbYes | vcl::mbNo | vcl::mbCancel, QMessageBox::Yes, vcl::mrYes},
                        Case{vcl::mbOK | vcl::mbCancel, QMessageBox::Cancel, vcl::mrCancel},
                        Case{vcl::mbOK, QMessageBox::Ok, vcl::mrOk}}) {
    // MessageDlg does not return until it is answered, so the click has to be queued beforehand;
    // it runs inside the dialog's own loop. The captured reference to c stays valid because the
    // call ends within the same pass.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      box->button(c.press)->click();
    });
    EXPECT_EQ(control.MessageDlg("Delete the page?", vcl::TMsgDlgType::mtConfirmation, c.buttons), c.answer);
  }
}

// Fails in every input handler, in its posted messages and in its timer.
class TFailingControl : public vcl::TCustomControl {
 public:
  // KeyDown is not overridden, so the key error in the test comes from KeyPress alone.
  void MouseDown(TMouseButton, TShiftState, int32_t, int32_t) override { throw EVistrelError("down failed"); }
  void KeyPress(char16_t&) override { throw EVistrelError("key failed"); }

 protected:
  void WndProc(vcl::TMessage&) override { throw EVistrelError("message failed"); }
};

TEST(QtControlHostErrors, ErrorsOfTheControlAreReportedNotPassedToQt) {
  std::vector<std::string> reported;
  // The reporter is static and shared by all hosts, and this one refers to the local list, so it
  // has to be taken off again before the list goes.
  TQtControlHost::SetErrorReporter([&](const std::string& m) { reported.push_back(m); });
  TFailingControl control;
  control.SetBounds(0, 0, 50, 50);
  vcl::TTimer timer(control);
  // Kept off until the posted message has run, so that each error has one known cause.
  timer.SetEnabled(false);
  timer.SetInterval(60000);  // ticks only when fired here
  timer.OnTimer = [](vcl::TTimer*) { throw EVistrelError("tick failed"); };
  {
    TQtControlHost host(control);
    host.show();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), host.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&host, &press);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&host, &key);
    control.PostMessage(vcl::WM_USER, 0, 0);
    // The posted message throws inside the loop; its error has to end up in the reporter and not
    // leave processEvents.
    QCoreApplication::processEvents();
    timer.SetEnabled(true);
    ASSERT_EQ(activeTimers(host).size(), 1u);
    fire(activeTimers(host)[0]);
    timer.SetEnabled(false);
  }
  TQtControlHost::SetErrorReporter(nullptr);
  // Four failures, each reported exactly once. The first two come from events sent directly, so
  // their places are fixed; the other two are looked up anywhere in the list.
  ASSERT_EQ(reported.size(), 4u);
  EXPECT_EQ(reported[0], "down failed");
  EXPECT_EQ(reported[1], "key failed");
  EXPECT_NE(std::find(reported.begin(), reported.end(), "message failed"), reported.end());
  EXPECT_NE(std::find(reported.begin(), reported.end(), "tick failed"), reported.end());
}

TEST(QtFileFilter, PairsBecomeQtFilters) {
  // Descriptions and patterns alternate between the bars. Semicolons between patterns become
  // spaces, and ";;" separates the filters.
  EXPECT_EQ(FileFilterToQt("All pictures|*.png;*.jpg;*.bmp|All files|*.*"),
            "All pictures (*.png *.jpg *.bmp);;All files (*.*)");
  // Brackets already in the description are kept, and the patterns are still added after it.
  EXPECT_EQ(FileFilterToQt("PNG (*.png)|*.png"), "PNG (*.png) (*.png)");
  EXPECT_EQ(FileFilterToQt(""), "");
  // A bar with nothing behind it still makes a pair, with an empty pattern list; a description
  // with no bar, as below, makes none and is dropped.
  EXPECT_EQ(FileFilterToQt("Dangling|"), "Dangling ()");
  EXPECT_EQ(FileFilterToQt("No patterns"), "");
}

}  // namespace
}  // namespace vistrel::qt
