// The toolkit-free control model the kit's controls derive from. A control knows its bounds,
// asks for repaints of rectangles, reacts to mouse, wheel and key input, names its cursor by id,
// shows hints, owns timers and receives posted messages. Everything that needs a real window
// goes through a TControlHost: the Qt layer supplies one, tests supply a fake and drive the
// control with synthetic events. Without a host a control still works; repaint requests,
// cursors, hints and posted messages then go nowhere and timers never fire on their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel::vcl {

using gr32::TPoint;
using gr32::TRect;

class TCanvas;
class TControl;
class TCustomControl;
class TTimer;

// Cursor ids. Negative ids below -29 are the kit's own screen cursors (InstallScreenCursor).
using TCursor = int32_t;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crNone = -1;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNESW = -6;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeNWSE = -8;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crUpArrow = -10;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crNoDrop = -13;
inline constexpr TCursor crNo = -18;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHandPoint = -21;
inline constexpr TCursor crSizeAll = -22;

// The process-wide table of installed screen cursors: id -> name of the cursor picture among the
// program's resources. The host turns a name into a real cursor.
void InstallScreenCursor(TCursor id, const std::string& resourceName);
// The resource name installed under id; empty when the id has none (a built-in cursor).
std::string ScreenCursorResource(TCursor id);
// The system cursor last set through any control (crDefault at start): the window system's one
// screen-wide cursor.
TCursor GetScreenCursor();

// Modifier keys and mouse buttons held during an input event (a set of bits).
using TShiftState = uint16_t;
inline constexpr TShiftState ssShift = 1;
inline constexpr TShiftState ssAlt = 2;
inline constexpr TShiftState ssCtrl = 4;
inline constexpr TShiftState ssLeft = 8;
inline constexpr TShiftState ssRight = 16;
inline constexpr TShiftState ssMiddle = 32;
inline constexpr TShiftState ssDouble = 64;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

enum class TBorderStyle { bsNone, bsSingle };

// Virtual key codes as the kit's key handlers compare them: the Windows codes, which the host
// translates its keys into.
using TKey = uint16_t;
inline constexpr TKey VK_CANCEL = 0x03;
inline constexpr TKey VK_BACK = 0x08;
inline constexpr TKey VK_TAB = 0x09;
inline constexpr TKey VK_RETURN = 0x0D;
inline constexpr TKey VK_ESCAPE = 0x1B;
inline constexpr TKey VK_SPACE = 0x20;
inline constexpr TKey VK_END = 0x23;
inline constexpr TKey VK_HOME = 0x24;
inline constexpr TKey VK_LEFT = 0x25;
inline constexpr TKey VK_UP = 0x26;
inline constexpr TKey VK_RIGHT = 0x27;
inline constexpr TKey VK_DOWN = 0x28;
inline constexpr TKey VK_EXECUTE = 0x2B;
inline constexpr TKey VK_DELETE = 0x2E;
inline constexpr TKey VK_F1 = 0x70;
inline constexpr TKey VK_F2 = 0x71;
inline constexpr TKey VK_F5 = 0x74;
// The characters KeyPress delivers for Ctrl with C, V and X.
inline constexpr char16_t chCtrlC = 3;
inline constexpr char16_t chCtrlV = 22;
inline constexpr char16_t chCtrlX = 24;

// A window message: the kit's own posted messages and the few system ones its handlers read.
struct TMessage {
  uint32_t Msg = 0;
  uintptr_t WParam = 0;
  intptr_t LParam = 0;
  intptr_t Result = 0;
};
inline constexpr uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr uint32_t WM_USER = 0x0400;

// Packs a client point into a message's LParam as two signed 16-bit values (x low, y high).
intptr_t PointToLParam(TPoint p);
TPoint LParamToPoint(intptr_t lParam);

// Scroll bars of a control. The host shows them outside the client area.
enum class TScrollBarKind { sbHorizontal, sbVertical };
enum class TScrollCode {
  scLineUp,
  scLineDown,
  scPageUp,
  scPageDown,
  scPosition,
  scTrack,
  scTop,
  scBottom,
  scEndScroll
};
struct TScrollInfo {
  int32_t Min = 0;
  int32_t Max = 0;
  int32_t Page = 0;
  int32_t Pos = 0;
  int32_t TrackPos = 0;
  // A bar with an empty range (Max - Min < Page) is not shown.
  bool Shown() const { return Max > Min && Page <= Max - Min; }
};

// Message boxes: what a control asks its user.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
using TMsgDlgButtons = uint16_t;
inline constexpr TMsgDlgButtons mbYes = 1;
inline constexpr TMsgDlgButtons mbNo = 2;
inline constexpr TMsgDlgButtons mbOK = 4;
inline constexpr TMsgDlgButtons mbCancel = 8;
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;
inline constexpr int mrYes = 6;
inline constexpr int mrNo = 7;

// A context menu as a control or shape refers to it: the host derives its own menu from this and
// shows it; the kit only keeps and hands on the reference.
class TPopupMenu {
 public:
  virtual ~TPopupMenu() = default;
};

// What a control needs of the window system. Every method has a harmless default so that a
// host implements only what it shows.
class TControlHost {
 public:
  virtual ~TControlHost() = default;

  // A client rectangle of control must be painted again (TCustomControl::PaintWindow).
  virtual void InvalidateRect(TControl& control, const TRect& rect, bool erase) {
    (void)control, (void)rect, (void)erase;
  }
  // The control moved its painted surface by (dx, dy) pixels; the uncovered strips have been
  // invalidated already, the rest only needs showing again.
  virtual void SurfaceScrolled(TControl& control, int32_t dx, int32_t dy) {
    (void)control, (void)dx, (void)dy;
  }
  // The control drew straight onto its surface outside Paint (an exclusive-or outline, say):
  // rect (client pixels) only needs showing again, not painting.
  virtual void SurfaceChanged(TControl& control, const TRect& rect) { (void)control, (void)rect; }
  virtual void ScrollBarChanged(TControl& control, TScrollBarKind kind, const TScrollInfo& info) {
    (void)control, (void)kind, (void)info;
  }
  // The system cursor shown now, whatever lies under the pointer.
  virtual void SetScreenCursor(TCursor cursor) { (void)cursor; }
  // The control's own cursor, shown while the pointer is over it.
  virtual void ControlCursorChanged(TControl& control) { (void)control; }
  virtual void ShowHint(TControl& control, const std::string& text, TPoint clientPos) {
    (void)control, (void)text, (void)clientPos;
  }
  virtual void HideHint(TControl& control) { (void)control; }
  // Timers: the host calls TTimer::Fire every Interval ms while the timer runs.
  virtual void StartTimer(TTimer& timer) { (void)timer; }
  virtual void StopTimer(TTimer& timer) { (void)timer; }
  // Queues msg for control; the host later hands it to TControl::Dispatch on the main thread.
  virtual void PostMessage(TControl& control, const TMessage& msg) { (void)control, (void)msg; }
  // Runs pending events (input, timers, posted messages) now. Anything may happen inside,
  // including the destruction of the calling control.
  virtual void ProcessMessages() {}
  // A modal message box; answers one of the mr... values (mrNone when nothing was shown).
  virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
    (void)text, (void)type, (void)buttons;
    return mrNone;
  }
  // A modal picture-open dialog starting at fileName; true with the chosen name when confirmed.
  virtual bool OpenPictureDialog(const std::string& filter, std::string& fileName) {
    (void)filter, (void)fileName;
    return false;
  }
  // The control is going away: forget it, its timers and its queued messages.
  virtual void ControlDestroyed(TControl& control) { (void)control; }
  // Paints what is invalidated of control now instead of later (the window system's update).
  virtual void UpdateNow(TControl& control) { (void)control; }
  // Where the pointer is, in control's client pixels (it may lie outside the control); false
  // when the host cannot tell.
  virtual bool GetCursorPos(TControl& control, TPoint& clientPos) {
    (void)control, (void)clientPos;
    return false;
  }
  // Lines one wheel notch scrolls, as the user set it for the system.
  virtual int32_t WheelScrollLines() { return 3; }
  // The control takes the keyboard focus.
  virtual void SetFocus(TControl& control) { (void)control; }
};

class TTimer {
 public:
  // The timer belongs to owner and runs through owner's host; owner must outlive it.
  explicit TTimer(TControl& owner);
  ~TTimer();
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  uint32_t GetInterval() const { return FInterval; }
  void SetInterval(uint32_t ms);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  TControl& Owner() const { return FOwner; }

  // One tick: fires OnTimer while enabled. Hosts and tests call it.
  void Fire();

  std::function<void(TTimer* sender)> OnTimer;

 private:
  friend class TControl;
  void Restart();

  TControl& FOwner;
  uint32_t FInterval = 1000;
  bool FEnabled = true;
};

class TControl {
 public:
  TControl();
  virtual ~TControl();
  TControl(const TControl&) = delete;
  TControl& operator=(const TControl&) = delete;

  // The host is not owned; timers that run are handed over to a new host.
  void SetHost(TControlHost* host);
  TControlHost* GetHost() const { return FHost; }

  const std::string& GetName() const { return FName; }
  void SetName(const std::string& value) { FName = value; }

  // Bounds in pixels of the parent's client area. The client area is the whole control.
  int32_t GetLeft() const { return FLeft; }
  int32_t GetTop() const { return FTop; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  void SetWidth(int32_t value) { SetBounds(FLeft, FTop, value, FHeight); }
  void SetHeight(int32_t value) { SetBounds(FLeft, FTop, FWidth, value); }
  // The frame the host draws around the client area, in pixels each side; the bounds above are
  // the client's. The kit lines its rulers up with the frame's outer edge.
  virtual int32_t GetBorderWidth() const { return 0; }
  int32_t GetClientWidth() const { return FWidth; }
  int32_t GetClientHeight() const { return FHeight; }
  TRect GetClientRect() const { return TRect{0, 0, FWidth, FHeight}; }

  bool GetVisible() const { return FVisible; }
  void SetVisible(bool value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value) { FEnabled = value; }

  // The container the control sits in (not owned); nil while the control is not placed.
  TControl* GetParent() const { return FParent; }
  virtual void SetParent(TControl* value);

  // The control's background colour (a TColor, 0x00BBGGRR or a system colour). A change calls
  // ColorChanged, then repaints.
  int32_t GetColor() const { return FColor; }
  void SetColor(int32_t value);

  // Repaint requests, in client pixels.
  void Invalidate();
  void InvalidateRect(const TRect& rect, bool erase = false);
  // Paints the invalidated parts at once.
  void Update();

  // Keyboard input comes to this control from now on (nothing without a host).
  void SetFocus();

  // The pointer in client pixels; false without a host that knows it.
  bool GetClientCursorPos(TPoint& clientPos);
  // The system's wheel scroll lines; 3 without a host.
  int32_t GetWheelScrollLines();

  // The control's own cursor and the system cursor.
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor value);
  void SetScreenCursor(TCursor value);

  // Hints.
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }
  void ActivateHint(const std::string& text, TPoint clientPos);
  void CancelHint();

  // Posted messages: queued by the host and delivered later through Dispatch.
  void PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam);
  void Dispatch(TMessage& msg) { WndProc(msg); }
  void ProcessMessages();

  // Dialogs through the host (mrNone and false without one).
  int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons);
  bool OpenPictureDialog(const std::string& filter, std::string& fileName);

  // Input, called by the host in client pixels. Each base handler fires its event.
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void DblClick();
  // Answers whether the wheel turn was used. wheelDelta is 120 per notch, positive away from the user.
  virtual bool DoMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos);
  virtual void KeyDown(TKey& key, TShiftState shift);
  virtual void KeyPress(char16_t& key);
  virtual void KeyUp(TKey& key, TShiftState shift);
  virtual void MouseEnter();
  virtual void MouseLeave();

  std::function<void(TControl* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>
      OnMouseDown;
  std::function<void(TControl* sender, TShiftState shift, int32_t x, int32_t y)> OnMouseMove;
  std::function<void(TControl* sender, TMouseButton button, TShiftState shift, int32_t x, int32_t y)>
      OnMouseUp;
  std::function<void(TControl* sender)> OnDblClick;
  std::function<void(TControl* sender, TShiftState shift, int32_t wheelDelta, TPoint mousePos, bool& handled)>
      OnMouseWheel;
  std::function<void(TControl* sender, TKey& key, TShiftState shift)> OnKeyDown;
  std::function<void(TControl* sender, char16_t& key)> OnKeyPress;
  std::function<void(TControl* sender, TKey& key, TShiftState shift)> OnKeyUp;
  std::function<void(TControl* sender)> OnMouseEnter;
  std::function<void(TControl* sender)> OnMouseLeave;
  std::function<void(TControl* sender)> OnResize;

 protected:
  // A posted message arrives. The base ignores every message.
  virtual void WndProc(TMessage& msg) { (void)msg; }
  // After the size changed; the base fires OnResize.
  virtual void Resize();
  virtual void ColorChanged() {}

 private:
  friend class TTimer;

  TControlHost* FHost = nullptr;
  TControl* FParent = nullptr;
  std::string FName;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  bool FVisible = true;
  bool FEnabled = true;
  int32_t FColor = static_cast<int32_t>(0x8000000F);  // clBtnFace
  TCursor FCursor = crDefault;
  std::string FHint;
  bool FShowHint = false;
  std::vector<TTimer*> FTimers;
};

// A control that paints itself onto a retained surface (a bitmap of the client size) through its
// Canvas; the host shows the surface. Drawing on the canvas outside Paint (an exclusive-or
// outline, say) stays on the surface until the next paint of that area.
class TCustomControl : public TControl {
 public:
  TCustomControl();
  ~TCustomControl() override;

  TCanvas& GetCanvas() { return *FCanvas; }
  gr32::TBitmap32& GetSurface() { return *FSurface; }

  // The host asks for rect (client pixels) to be painted: the canvas is clipped to it and Paint runs.
  void PaintWindow(const TRect& rect);
  // Moves the surface content by (dx, dy) pixels and invalidates the uncovered strips.
  void ScrollWindow(int32_t dx, int32_t dy);
  // Shows rect of the surface again after drawing on the canvas outside Paint.
  void SurfaceChanged(const TRect& rect);

 protected:
  virtual void Paint() {}
  void Resize() override;

 private:
  std::unique_ptr<gr32::TBitmap32> FSurface;
  std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace vistrel::vcl
