// The Qt widget that shows one kit control. The control's retained surface is shown through a
// QImage over the same memory; invalidated parts are painted by the control first. Mouse, wheel,
// key and enter/leave input goes to the control's handlers in client pixels, kit timers run as
// QTimers, posted messages are queued to the Qt event loop, and cursors, hints and dialogs are
// Qt's. A control that reports scroll bars gets them at the widget's right and bottom edges, outside
// its client area; their use comes back to it as scroll messages. The widget does not own the
// control; either may go first.
#pragma once

#include <QRegion>
#include <QWidget>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "platform/vcl/Controls.h"

class QLabel;
class QScrollBar;
class QTimer;

namespace vistrel::qt {

class TQtControlHost final : public QWidget, public vcl::TControlHost {
 public:
  // The control's size follows the widget's from now on.
  explicit TQtControlHost(vcl::TCustomControl& control, QWidget* parent = nullptr);
  ~TQtControlHost() override;

  // Nil once the control has been destroyed.
  vcl::TCustomControl* Control() const { return FControl; }

  // TControlHost
  void InvalidateRect(vcl::TControl& control, const vcl::TRect& rect, bool erase) override;
  void SurfaceScrolled(vcl::TControl& control, int32_t dx, int32_t dy) override;
  void SurfaceChanged(vcl::TControl& control, const vcl::TRect& rect) override;
  void ScrollBarChanged(vcl::TControl& control, vcl::TScrollBarKind kind, const vcl::TScrollInfo& info) override;
  void SetScreenCursor(vcl::TCursor cursor) override;
  void ControlCursorChanged(vcl::TControl& control) override;
  void ShowHint(vcl::TControl& control, const std::string& text, vcl::TPoint clientPos) override;
  void HideHint(vcl::TControl& control) override;
  void StartTimer(vcl::TTimer& timer) override;
  void StopTimer(vcl::TTimer& timer) override;
  void PostMessage(vcl::TControl& control, const vcl::TMessage& msg) override;
  void ProcessMessages() override;
  int MessageDlg(const std::string& text, vcl::TMsgDlgType type, vcl::TMsgDlgButtons buttons) override;
  bool OpenPictureDialog(const std::string& filter, std::string& fileName) override;
  void ControlDestroyed(vcl::TControl& control) override;
  void UpdateNow(vcl::TControl& control) override;
  bool GetCursorPos(vcl::TControl& control, vcl::TPoint& clientPos) override;
  int32_t WheelScrollLines() override;
  void SetFocus(vcl::TControl& control) override;

  // Where the use of a scroll bar goes: the code and, for the thumb codes, the bar position. The
  // control's owner forwards it to the control that scrolls; unset, the bars only show.
  std::function<void(vcl::TScrollBarKind kind, vcl::TScrollCode code, int32_t position)> OnScrollMessage;
  // After the control has taken a new size of the host.
  std::function<void()> OnResized;
  // The scroll bar of kind, nil until the control first reports one.
  QScrollBar* ScrollBar(vcl::TScrollBarKind kind) const { return FBars[barIndex(kind)]; }
  // The hint window of the last ShowHint, nil before the first.
  QLabel* HintWindow() const { return FHintWindow; }

  // Where an error that escapes the control's handlers goes; the default shows it in a message
  // box once the event has been handled. Nothing escapes into Qt's event loop.
  static void SetErrorReporter(std::function<void(const std::string& message)> reporter);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Tab and Shift+Tab belong to the control, not to focus changes.
  bool focusNextPrevChild(bool next) override;

 private:
  // The control's border, drawn by this widget around the client area.
  int32_t border() const;
  QRect clientRect() const;
  vcl::TPoint toClient(const QPointF& p) const;
  void placeControl();
  static int barIndex(vcl::TScrollBarKind kind) { return kind == vcl::TScrollBarKind::sbHorizontal ? 0 : 1; }
  bool barShown(int index) const;
  // Shows, hides and places the scroll bars as last reported, then fits the control to the rest.
  void placeBars();
  void barAction(vcl::TScrollBarKind kind, int action);

  struct TPosted {
    vcl::TControl* control;
    vcl::TMessage msg;
  };
  struct TRunningTimer {
    vcl::TControl* owner;
    QTimer* timer;
  };

  bool AcceptsInput() const;
  void DeliverPosted();
  // Paints the invalidated parts into the surface.
  void PaintDirty();

  vcl::TCustomControl* FControl;
  QRegion FDirty;  // invalidated, not yet painted into the surface
  std::map<vcl::TTimer*, TRunningTimer> FTimers;
  std::deque<TPosted> FPosted;
  bool FDeliveryQueued = false;
  bool FOverrideCursor = false;
  QScrollBar* FBars[2] = {nullptr, nullptr};
  vcl::TScrollInfo FBarInfo[2];
  bool FBarsQueued = false;
  QLabel* FHintWindow = nullptr;
};

// The key code the kit's handlers compare for a Qt key; 0 for keys the kit has no code for.
vcl::TKey VirtualKeyFromQt(int qtKey, Qt::KeyboardModifiers modifiers);
// The characters a key stroke hands to the control's KeyPress, one by one.
std::u16string KeyPressText(int qtKey, Qt::KeyboardModifiers modifiers, const QString& text);
// Modifier keys and mouse buttons as the kit's shift state.
vcl::TShiftState ShiftStateFromQt(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
// A dialog filter of "Description|*.a;*.b|..." pairs as Qt's "Description (*.a *.b);;...".
QString FileFilterToQt(const std::string& filter);

}  // namespace vistrel::qt
