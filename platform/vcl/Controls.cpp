/*
 * Connects controls and their timers to a replaceable host: requests such as repaints, cursors,
 * hints and posted messages go out through FHost, and input comes back through handlers that fire
 * the matching event. Each timer registers with its owner, so a change of host can stop it on the
 * old one and restart it on the new. A custom control adds a retained surface that PaintWindow
 * draws through a clipped canvas and ScrollWindow shifts in place. The cursor table and the
 * current screen cursor are shared by the whole process and used without locking.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/vcl/Canvas.h"

namespace vistrel::vcl {
namespace {

// Built on first use, so cursors can be installed even while other files' static objects are being
// initialised.
std::map<TCursor, std::string>& cursorTable() {
  static std::map<TCursor, std::string> table;
  return table;
}

}  // namespace

void InstallScreenCursor(TCursor id, const std::string& resourceName) { cursorTable()[id] = resourceName; }

std::string ScreenCursorResource(TCursor id) {
  const auto& table = cursorTable();
  const auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}

intptr_t PointToLParam(TPoint p) {
  // The casts to 16 bits keep the sign bits of a negative x out of the y half: (-5, 10) packs to
  // 0x000AFFFB. Only coordinates from -32768 to 32767 survive the round trip.
  const uint32_t packed = static_cast<uint32_t>(static_cast<uint16_t>(p.X)) |
                          (static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16);
  return static_cast<intptr_t>(packed);
}

TPoint LParamToPoint(intptr_t lParam) {
  const auto packed = static_cast<uint32_t>(lParam);
  // Going through int16_t restores the sign, so the low half 0xFFFB reads as -5 and not 65531.
  return TPoint{static_cast<int16_t>(packed & 0xFFFF), static_cast<int16_t>(packed >> 16)};
}

// ---------------------------------------------------------------------------------------------
// TTimer

TTimer::TTimer(TControl& owner) : FOwner(owner) {
  // Registration lets SetHost find the timer later. If the owner already has a host, Restart
  // starts the timer at once with its defaults, enabled at 1000 ms.
  FOwner.FTimers.push_back(this);
  Restart();
}

TTimer::~TTimer() {
  // The host must drop the timer before its memory goes, and the owner's list must lose the
  // pointer, or the next SetHost would use a dead timer.
  if (FOwner.FHost) FOwner.FHost->StopTimer(*this);
  auto& timers = FOwner.FTimers;
  timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::SetInterval(uint32_t ms) {
  if (ms == FInterval) return;
  FInterval = ms;
  Restart();
}

void TTimer::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  Restart();
}

void TTimer::Restart() {
  TControlHost* host = FOwner.FHost;
  if (!host) return;
  // Stopping first, even when the timer may not be running, makes a changed interval replace the
  // old one. A disabled timer or a zero interval then simply stays stopped.
  host->StopTimer(*this);
  if (FEnabled && FInterval > 0) host->StartTimer(*this);
}

void TTimer::Fire() {
  if (FEnabled && OnTimer) OnTimer(this);
}

// ---------------------------------------------------------------------------------------------
// TControl

TControl::TControl() = default;

TControl::~TControl() {
  // Derived parts are already destroyed here, so a virtual call the host makes on this control
  // reaches only TControl's own versions.
  if (FHost) FHost->ControlDestroyed(*this);
}

void TControl::SetHost(TControlHost* host) {
  if (host == FHost) return;
  // The old host is told to forget the control although the control lives on; this has to happen
  // while FHost still names that host.
  if (FHost) {
    for (TTimer* t : FTimers) FHost->StopTimer(*t);
    FHost->ControlDestroyed(*this);
  }
  FHost = host;
  // Restart reads FHost, so it must follow the assignment. With a null host it returns at once and
  // the timers stay stopped.
  for (TTimer* t : FTimers) t->Restart();
  Invalidate();
}

void TControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (left == FLeft && top == FTop && width == FWidth && height == FHeight) return;
  // Taken before the fields are overwritten. A pure move repaints but does not call Resize.
  const bool resized = width != FWidth || height != FHeight;
  FLeft = left;
  FTop = top;
  FWidth = width;
  FHeight = height;
  // Resize comes before the repaint request so that a custom control's surface already has its new
  // size when painting starts.
  if (resized) Resize();
  Invalidate();
}

void TControl::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  Invalidate();
}

void TControl::SetParent(TControl* value) { FParent = value; }

void TControl::SetColor(int32_t value) {
  if (value == FColor) return;
  FColor = value;
  ColorChanged();
  Invalidate();
}

void TControl::Invalidate() { InvalidateRect(GetClientRect(), true); }

void TControl::InvalidateRect(const TRect& rect, bool erase) {
  if (FHost) FHost->InvalidateRect(*this, rect, erase);
}

void TControl::Update() {
  if (FHost) FHost->UpdateNow(*this);
}

void TControl::SetFocus() {
  if (FHost) FHost->SetFocus(*this);
}

bool TControl::GetClientCursorPos(TPoint& clientPos) {
  // Without a host, clientPos is left untouched.
  return FHost && FHost->GetCursorPos(*this, clientPos);
}

int32_t TControl::GetWheelScrollLines() { return FHost ? FHost->WheelScrollLines() : 3; }

void TControl::SetCursor(TCursor value) {
  if (value == FCursor) return;
  FCursor = value;
  if (FHost) FHost->ControlCursorChanged(*this);
}

namespace {
TCursor gScreenCursor = crDefault;
}

TCursor GetScreenCursor() { return gScreenCursor; }

void TControl::SetScreenCursor(TCursor value) {
  // Recorded without a host too, and passed on even when unchanged, since another control may have
  // set it through a different host.
  gScreenCursor = value;
  if (FHost) FHost->SetScreenCursor(value);
}

void TControl::ActivateHint(const std::string& text, TPoint clientPos) {
  if (FHost) FHost->ShowHint(*this, text, clientPos);
}

void TControl::CancelHint() {
  if (FHost) FHost->HideHint(*this);
}

void TControl::PostMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (!FHost) return;
  TMessage m;
  m.Msg = msg;
  m.WParam = wParam;
  m.LParam = lParam;
  FHost->PostMessage(*this, m);
}

void TControl::ProcessMessages() {
  if (FHost) FHost->ProcessMessages();
}

int TControl::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgButtons buttons) {
  return FHost ? FHost->MessageDlg(text, type, buttons) : mrNone;
}

bool TControl::OpenPictureDialog(const std::string& filter, std::string& fileName) {
  return FHost ? FHost->OpenPictureDialog(filter, fileName) : false;
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

bool TControl::DoMouseWheel(TShiftState shift, int32_t wheelDelta, TPoint mousePos) {
  // With no handler assigned, the wheel turn is reported as unused.
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
  return handled;
}

void TControl::KeyDown(TKey& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TControl::KeyPress(char16_t& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TControl::KeyUp(TKey& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TControl::MouseEnter() {
  if (OnMouseEnter) OnMouseEnter(this);
}

void TControl::MouseLeave() {
  if (OnMouseLeave) OnMouseLeave(this);
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

// ---------------------------------------------------------------------------------------------
// TCustomControl

TCustomControl::TCustomControl()
    : FSurface(std::make_unique<gr32::TBitmap32>()), FCanvas(std::make_unique<TCanvas>(FSurface.get())) {}

// Defined here because the header only forward-declares TCanvas, and unique_ptr needs the full
// type to delete it. Members die in reverse order, so the canvas goes before the bitmap it
// borrows.
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(const TRect& rect) {
  // Cuts the request down to the client area; one that lies wholly outside leaves an empty or
  // inverted rectangle and Paint is not called.
  TRect r{std::max(rect.Left, 0), std::max(rect.Top, 0), std::min(rect.Right, GetClientWidth()),
          std::min(rect.Bottom, GetClientHeight())};
  if (r.Right <= r.Left || r.Bottom <= r.Top) return;
  FCanvas->SetClipRect(r);
  Paint();
  FCanvas->ResetClipRect();
}

void TCustomControl::ScrollWindow(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  const int32_t w = FSurface->GetWidth();
  const int32_t h = FSurface->GetHeight();
  // Nothing would remain to be moved, so everything is repainted. An empty surface also ends here,
  // which keeps the row copies below within bounds.
  if (std::abs(dx) >= w || std::abs(dy) >= h) {
    Invalidate();
    return;
  }
  // Rows move as whole blocks; walk them in the order that never overwrites a row not yet moved.
  const int32_t rowPixels = w - std::abs(dx);
  // With w = 100 and dx = 5, 95 pixels move from column 0 to column 5; with dx = -5 they move from
  // column 5 to column 0.
  const int32_t srcX = dx < 0 ? -dx : 0;
  const int32_t dstX = dx > 0 ? dx : 0;
  auto moveRow = [&](int32_t y) {
    const int32_t srcY = y - dy;
    // In a purely horizontal scroll, source and target are the same row and overlap, which memmove
    // allows and memcpy does not.
    std::memmove(FSurface->GetScanLine(y) + dstX, FSurface->GetScanLine(srcY) + srcX,
                 static_cast<size_t>(rowPixels) * sizeof(uint32_t));
  };
  // Moving down goes from the bottom up: with h = 10 and dy = 3, row 9 takes row 6 first and row 3
  // takes row 0 last. Otherwise the walk runs from the top.
  if (dy > 0) {
    for (int32_t y = h - 1; y >= dy; --y) moveRow(y);
  } else {
    for (int32_t y = 0; y < h + dy; ++y) moveRow(y);
  }
  if (dx > 0) InvalidateRect(TRect{0, 0, dx, h});
  if (dx < 0) InvalidateRect(TRect{w + dx, 0, w, h});
  if (dy > 0) InvalidateRect(TRect{0, 0, w, dy});
  if (dy < 0) InvalidateRect(TRect{0, h + dy, w, h});
  if (GetHost()) GetHost()->SurfaceScrolled(*this, dx, dy);
}

void TCustomControl::SurfaceChanged(const TRect& rect) {
  if (GetHost()) GetHost()->SurfaceChanged(*this, rect);
}

void TCustomControl::Resize() {
  // The surface is resized before the base fires OnResize, so a handler already sees the new one.
  FSurface->SetSize(GetClientWidth(), GetClientHeight());
  TControl::Resize();
}

}  // namespace vistrel::vcl
