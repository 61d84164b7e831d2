/*
 * Scrolls a box of given size inside the client area without child controls: only the position,
 * the extent and two scroll bar records are kept. Moves are clamped, stored, announced through
 * OnUpdateScrollPosition and then shown by shifting or repainting the window, so handlers already
 * see the new position. Bars work in scaled units, the position in pixels, and FScrollScale
 * converts between them. Paint leaves the box itself to OnPaint and fills what lies around it.
 */
#include "docengine/view/sdVirtualScrollbox.h"

#include <algorithm>
#include <cmath>

#include "platform/vcl/Canvas.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {
namespace {

int32_t roundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// Scroll bar messages carry 16-bit positions; larger boxes are scaled down to this.
constexpr int32_t cMaxScrollRange = 30000;

}  // namespace

TsdVirtualScrollBox::TsdVirtualScrollBox() {
  SetColor(vcl::clAppWorkSpace);
  SetBounds(GetLeft(), GetTop(), 150, 250);
}

TsdVirtualScrollBox::~TsdVirtualScrollBox() = default;

void TsdVirtualScrollBox::SetAutoScroll(bool value) {
  if (value == FAutoScroll) return;
  FAutoScroll = value;
  if (value) {
    UpdateScrollBars();
  } else {
    SetBar(vcl::TScrollBarKind::sbHorizontal, 0, 0, 0);
    SetBar(vcl::TScrollBarKind::sbVertical, 0, 0, 0);
    FScrollLeft = 0;
    FScrollTop = 0;
  }
}

void TsdVirtualScrollBox::SetBorderStyle(vcl::TBorderStyle value) {
  if (value == FBorderStyle) return;
  FBorderStyle = value;
  Invalidate();
}

void TsdVirtualScrollBox::SetBoxPlacement(TsdBoxPlacement value) {
  if (value == FBoxPlacement) return;
  FBoxPlacement = value;
  // The placement decides the lowest position allowed, so the current one has to be clamped again.
  UpdateScrollBars();
}

void TsdVirtualScrollBox::DoUpdateScrollPosition() {
  if (OnUpdateScrollPosition) OnUpdateScrollPosition(this);
}

// The upper limit is applied first, so the lower one wins when the box is smaller than the client.
// A centred box of 300 in a client of 500 gets -100, which puts its left edge at 100; otherwise it
// gets 0. A box of 1000 in a client of 400 may scroll from 0 to 600.
int32_t TsdVirtualScrollBox::ClampScroll(int32_t pos, int32_t extent, int32_t client) const {
  int32_t lower = 0;
  if (FBoxPlacement == TsdBoxPlacement::bpCenter && extent != 0) lower = -(std::max(0, client - extent) / 2);
  return std::max(std::min(pos, extent - client), lower);
}

void TsdVirtualScrollBox::SetBar(vcl::TScrollBarKind kind, int32_t max, int32_t page, int32_t pos) {
  vcl::TScrollInfo& bar = kind == vcl::TScrollBarKind::sbHorizontal ? FHorzBar : FVertBar;
  bar.Min = 0;
  bar.Max = max;
  bar.Page = std::max(page, 0);
  // Cleared before SetBarPos so that the position is judged against the new range only.
  bar.Pos = 0;
  SetBarPos(kind, pos);
}

void TsdVirtualScrollBox::SetBarPos(vcl::TScrollBarKind kind, int32_t pos) {
  // A scroll bar keeps its thumb inside its range, as the window system's does.
  vcl::TScrollInfo& bar = kind == vcl::TScrollBarKind::sbHorizontal ? FHorzBar : FVertBar;
  // The last position leaves a full page visible: Max 1000 with Page 400 stops at 601. The
  // negative position of a centred box shows as 0.
  const int32_t top = std::max(bar.Min, bar.Max - std::max(bar.Page - 1, 0));
  bar.Pos = std::clamp(pos, bar.Min, top);
  bar.TrackPos = bar.Pos;
  if (GetHost()) GetHost()->ScrollBarChanged(*this, kind, bar);
}

void TsdVirtualScrollBox::UpdateScrollBars() {
  const int32_t m = std::max(FScrollWidth, FScrollHeight);
  // One factor serves both bars, taken from the larger extent: a box 60000 high scales both by
  // 0.5.
  FScrollScale = m <= cMaxScrollRange ? 1.0f : static_cast<float>(cMaxScrollRange) / static_cast<float>(m);
  const int32_t left = ClampScroll(FScrollLeft, FScrollWidth, GetClientWidth());
  const int32_t top = ClampScroll(FScrollTop, FScrollHeight, GetClientHeight());
  // The position is settled before the bars are filled, since they are derived from it.
  if (left != FScrollLeft || top != FScrollTop) {
    FScrollLeft = left;
    FScrollTop = top;
    DoUpdateScrollPosition();
    Invalidate();
  }
  if (FAutoScroll) {
    const double s = FScrollScale;
    SetBar(vcl::TScrollBarKind::sbHorizontal, roundToInt(FScrollWidth * s), roundToInt(GetClientWidth() * s),
           roundToInt(FScrollLeft * s));
    SetBar(vcl::TScrollBarKind::sbVertical, roundToInt(FScrollHeight * s), roundToInt(GetClientHeight() * s),
           roundToInt(FScrollTop * s));
  }
}

void TsdVirtualScrollBox::SetScrollBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (left == FScrollLeft && top == FScrollTop && width == FScrollWidth && height == FScrollHeight) return;
  // The position is announced while the old extent is still in place. UpdateScrollBars then clamps
  // it to the new extent and may announce it a second time.
  if (left != FScrollLeft || top != FScrollTop) {
    FScrollLeft = left;
    FScrollTop = top;
    DoUpdateScrollPosition();
  }
  FScrollWidth = width;
  FScrollHeight = height;
  UpdateScrollBars();
}

void TsdVirtualScrollBox::ScrollBy(int32_t deltaX, int32_t deltaY) {
  const int32_t left = ClampScroll(FScrollLeft + deltaX, FScrollWidth, GetClientWidth());
  const int32_t top = ClampScroll(FScrollTop + deltaY, FScrollHeight, GetClientHeight());
  if (left == FScrollLeft && top == FScrollTop) return;
  // The content moves against the scroll position: going from 0 to 50 shifts the picture by -50.
  const int32_t dx = FScrollLeft - left, dy = FScrollTop - top;
  FScrollLeft = left;
  FScrollTop = top;
  DoUpdateScrollPosition();
  ScrollWindow(dx, dy);
  const double s = FScrollScale;
  if (roundToInt(left * s) != FHorzBar.Pos)
    SetBarPos(vcl::TScrollBarKind::sbHorizontal, roundToInt(left * s));
  if (roundToInt(top * s) != FVertBar.Pos) SetBarPos(vcl::TScrollBarKind::sbVertical, roundToInt(top * s));
}

void TsdVirtualScrollBox::ScrollMessage(vcl::TScrollBarKind kind, vcl::TScrollCode code, int32_t position) {
  if (!FAutoScroll) return;
  const bool horz = kind == vcl::TScrollBarKind::sbHorizontal;
  // A reference to the field itself, so assigning pos below moves the box; the previous value has
  // to be saved first for the window shift.
  int32_t& pos = horz ? FScrollLeft : FScrollTop;
  const int32_t extent = horz ? FScrollWidth : FScrollHeight;
  const int32_t client = horz ? GetClientWidth() : GetClientHeight();
  double target;
  switch (code) {
    case vcl::TScrollCode::scLineUp:
      target = pos - FIncrement;
      break;
    case vcl::TScrollCode::scLineDown:
      target = pos + FIncrement;
      break;
    case vcl::TScrollCode::scPageUp:
      target = pos - client;
      break;
    case vcl::TScrollCode::scPageDown:
      target = pos + client;
      break;
    case vcl::TScrollCode::scPosition:
      // Bar units back to pixels: at scale 0.5 a thumb at 100 means position 200.
      target = position / static_cast<double>(FScrollScale);
      break;
    case vcl::TScrollCode::scTrack:
      // Without tracking, dragging the thumb moves nothing until a final position is sent.
      if (!FTracking) return;
      target = position / static_cast<double>(FScrollScale);
      break;
    case vcl::TScrollCode::scTop:
      target = 0;
      break;
    case vcl::TScrollCode::scBottom:
      target = extent - client;
      break;
    default:
      // Other codes carry no movement, and returning here means target is set whenever the code
      // below runs.
      return;
  }
  const double thumbTarget = target;
  target = std::clamp(target, 0.0, static_cast<double>(std::max(0, extent - client)));
  if (roundToInt(target - pos) == 0) return;
  const int32_t old = pos;
  pos = roundToInt(target);
  DoUpdateScrollPosition();
  if (horz)
    ScrollWindow(old - pos, 0);
  else
    ScrollWindow(0, old - pos);
  // Uses the target before clamping and leaves the limit to SetBarPos. A thumb dragged to 601 of
  // 1000 with page 400 stays there although the box stops at 600.
  const int32_t thumb = roundToInt(thumbTarget * FScrollScale);
  if (thumb != GetScrollInfo(kind).Pos) SetBarPos(kind, thumb);
}

// The coordinates are filled in even when the point misses the box, so they can be negative or
// past its end; only an empty box yields 0, 0. With a scroll position of -100, client x 150 is box
// x 50.
bool TsdVirtualScrollBox::ClientToBox(int32_t x, int32_t y, int32_t& boxX, int32_t& boxY) const {
  if (FScrollWidth <= 0 || FScrollHeight <= 0) {
    boxX = 0;
    boxY = 0;
    return false;
  }
  boxX = x + FScrollLeft;
  boxY = y + FScrollTop;
  return boxX >= 0 && boxX < FScrollWidth && boxY >= 0 && boxY < FScrollHeight;
}

void TsdVirtualScrollBox::DoDebugOut(TsdVirtualScrollBox* sender, TsdWarnStyle warnStyle,
                                     const std::string& message) {
  if (OnDebugOut) OnDebugOut(sender, warnStyle, message);
}

// Clears the bars but keeps the scroll position; with FAutoScroll on, the next UpdateScrollBars
// fills them again.
void TsdVirtualScrollBox::HideScrollBars() {
  SetBar(vcl::TScrollBarKind::sbHorizontal, 0, 0, 0);
  SetBar(vcl::TScrollBarKind::sbVertical, 0, 0, 0);
}

void TsdVirtualScrollBox::Paint() {
  vcl::TCanvas& canvas = GetCanvas();
  // Runs before the surround is filled, so whatever a handler draws outside the box is covered.
  if (OnPaint) OnPaint(this, canvas);
  // The client area outside the box gets the control's colour.
  const vcl::TRect clip = canvas.GetClipRect();
  const int32_t cw = GetClientWidth(), ch = GetClientHeight();
  const int32_t bl = -FScrollLeft, bt = -FScrollTop;
  const int32_t br = bl + FScrollWidth, bb = bt + FScrollHeight;
  // For a 300 by 200 box centred in 500 by 400 these are the strips above y 100, left of x 100,
  // right of x 400 and below y 300. Where the box reaches past an edge, the strip has no positive
  // size.
  const vcl::TRect pieces[4] = {
      {0, 0, cw, bt},                               // above
      {0, std::max(bt, 0), bl, std::min(bb, ch)},   // left
      {br, std::max(bt, 0), cw, std::min(bb, ch)},  // right
      {0, bb, cw, ch},                              // below
  };
  canvas.GetBrush().SetColor(GetColor());
  canvas.GetBrush().SetStyle(vcl::bsSolid);
  for (const vcl::TRect& p : pieces) {
    const vcl::TRect r{std::max(p.Left, clip.Left), std::max(p.Top, clip.Top), std::min(p.Right, clip.Right),
                       std::min(p.Bottom, clip.Bottom)};
    // Drops strips that are empty, inverted or outside the clip rectangle.
    if (r.Right > r.Left && r.Bottom > r.Top) canvas.FillRect(r);
  }
}

void TsdVirtualScrollBox::Resize() {
  // The scroll limits depend on the client size, so position and bars are brought up to date
  // before the inherited handling runs.
  UpdateScrollBars();
  vcl::TCustomControl::Resize();
}

}  // namespace vistrel
