/*
 * Lets the user move or resize a rectangle with the pointer, and draws it with a dashed frame and
 * handles. The rectangle is held in bitmap pixels, while pointer positions and drawing use buffer
 * pixels. A press that HitTest accepts stores the drag state, the band and the pointer's bitmap
 * position; later moves are worked out from this snapshot, not from the move before. The result
 * passes through OnResizing and then SetLocation, which reports a change through OnChange. Moves
 * and releases without an accepted press do nothing.
 */
#include "platform/gr32/GR32Layers.h"

#include <algorithm>
#include <cmath>

namespace vistrel::gr32 {

namespace {

// A zero scale would put every bitmap pixel on one buffer pixel; the pointer then maps as if the
// view were unscaled rather than dividing by zero.
float safeScale(float s) { return s == 0 || !std::isfinite(s) ? 1.0f : s; }

bool near(float v, float edge, float tolerance) { return std::fabs(v - edge) <= tolerance; }

// Halves round away from zero, so 2.5 gives 3 and -2.5 gives -3. The limit of 1e9 also keeps the
// sum of two results within int32_t, which Paint needs for the handle midpoints.
int32_t roundToInt(float v) {
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::lround(std::clamp(v, -1e9f, 1e9f)));
}

}  // namespace

void TRubberbandLayer::SetLocation(const TFloatRect& value) {
  // Stops OnChange from firing for a move that alters nothing, and ends the recursion if a handler
  // sets the same value again.
  if (value == FLocation) return;
  FLocation = value;
  changed();
}

TFloatRect TRubberbandLayer::GetAdjustedLocation() const {
  return TFloatRect{FLocation.Left * FMapping.ScaleX + FMapping.ShiftX, FLocation.Top * FMapping.ScaleY + FMapping.ShiftY,
                    FLocation.Right * FMapping.ScaleX + FMapping.ShiftX,
                    FLocation.Bottom * FMapping.ScaleY + FMapping.ShiftY};
}

void TRubberbandLayer::SetMapping(const TLayerMapping& value) {
  if (value == FMapping) return;
  FMapping = value;
  changed();
}

void TRubberbandLayer::changed() {
  if (OnChange) OnChange(*this);
}

TRBDragState TRubberbandLayer::HitTest(float x, float y) const {
  const TFloatRect r = GetAdjustedLocation();
  // The tolerance is in buffer pixels, so handles stay equally easy to grab at any zoom: a handle
  // size of 3 reaches 3.5 pixels either side of an edge.
  const float t = float(FHandleSize) + 0.5f;
  const bool atL = near(x, r.Left, t), atR = near(x, r.Right, t);
  const bool atT = near(y, r.Top, t), atB = near(y, r.Bottom, t);
  // Corners must come before sides, as a point at a corner passes the side tests too. On a band
  // narrower than the tolerance several corners match, and the first in this order wins.
  if (atL && atT) return dsSizeTL;
  if (atR && atT) return dsSizeTR;
  if (atL && atB) return dsSizeBL;
  if (atR && atB) return dsSizeBR;
  const bool withinX = x >= r.Left - t && x <= r.Right + t;
  const bool withinY = y >= r.Top - t && y <= r.Bottom + t;
  if (atT && withinX) return dsSizeT;
  if (atB && withinX) return dsSizeB;
  if (atL && withinY) return dsSizeL;
  if (atR && withinY) return dsSizeR;
  if (x > r.Left && x < r.Right && y > r.Top && y < r.Bottom) return dsMove;
  return dsNone;
}

bool TRubberbandLayer::MouseDown(float x, float y) {
  const TRBDragState state = HitTest(x, y);
  if (state == dsNone) return false;
  FDragState = state;
  FDragStartLocation = FLocation;
  // Kept in bitmap pixels, so that if the mapping changes during a drag, the band still follows
  // the picture point under the pointer.
  FDragStartX = (x - FMapping.ShiftX) / safeScale(FMapping.ScaleX);
  FDragStartY = (y - FMapping.ShiftY) / safeScale(FMapping.ScaleY);
  return true;
}

// Works from the band at the press, so rounding does not build up, and a side stopped at the
// minimum size follows again once the pointer comes back.
TFloatRect TRubberbandLayer::dragged(float x, float y) const {
  const float dx = (x - FMapping.ShiftX) / safeScale(FMapping.ScaleX) - FDragStartX;
  const float dy = (y - FMapping.ShiftY) / safeScale(FMapping.ScaleY) - FDragStartY;
  TFloatRect r = FDragStartLocation;
  if (FDragState == dsMove) {
    r.Left += dx, r.Right += dx, r.Top += dy, r.Bottom += dy;
    return r;
  }
  const bool left = FDragState == dsSizeL || FDragState == dsSizeTL || FDragState == dsSizeBL;
  const bool right = FDragState == dsSizeR || FDragState == dsSizeTR || FDragState == dsSizeBR;
  const bool top = FDragState == dsSizeT || FDragState == dsSizeTL || FDragState == dsSizeTR;
  const bool bottom = FDragState == dsSizeB || FDragState == dsSizeBL || FDragState == dsSizeBR;
  // The side held still stays where it was; the dragged one stops short of it.
  if (left) r.Left = std::min(r.Left + dx, r.Right - FMinWidth);
  // With a band from 10 to 50, a minimum of 1 and dx of -60, this is max(-10, 11), so the right
  // side stops at 11.
  if (right) r.Right = std::max(r.Right + dx, r.Left + FMinWidth);
  if (top) r.Top = std::min(r.Top + dy, r.Bottom - FMinHeight);
  if (bottom) r.Bottom = std::max(r.Bottom + dy, r.Top + FMinHeight);
  return r;
}

void TRubberbandLayer::MouseMove(float x, float y) {
  if (FDragState == dsNone) return;
  TFloatRect next = dragged(x, y);
  // The minimum size is already applied here; what the handler leaves in next is taken as it is.
  if (OnResizing) OnResizing(*this, FDragStartLocation, next, FDragState);
  SetLocation(next);
}

void TRubberbandLayer::MouseUp(float x, float y) {
  if (FDragState == dsNone) return;
  // The release counts as a last move. The state is cleared afterwards, because MouseMove ignores
  // calls in dsNone and passes the state to the handler.
  MouseMove(x, y);
  FDragState = dsNone;
}

void TRubberbandLayer::Paint(TBitmap32& buffer) {
  if (OnPaint) OnPaint(*this, buffer);
  const TFloatRect a = GetAdjustedLocation();
  const int32_t l = roundToInt(a.Left), t = roundToInt(a.Top);
  // Right and Bottom are exclusive: a band from 10 to 20 draws columns 10 to 19. A band that
  // rounds to nothing gets neither frame nor handles.
  const int32_t r = roundToInt(a.Right) - 1, b = roundToInt(a.Bottom) - 1;
  if (r < l || b < t) return;
  // A dashed frame of four black and four white pixels shows on light and dark pictures alike.
  auto dash = [](int32_t i) { return (i / 4) % 2 == 0 ? clBlack32 : clWhite32; };
  const TRect clip = buffer.GetClipRect();
  auto put = [&](int32_t x, int32_t y, TColor32 c) {
    if (x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom) buffer.SetPixel(x, y, c);
  };
  // Limiting the loops to the clip keeps a hugely enlarged band cheap. Dashes still count from l
  // and t, so the pattern does not shift with the clip.
  const int32_t x0 = std::max(l, clip.Left), x1 = std::min(r, clip.Right - 1);
  for (int32_t x = x0; x <= x1; ++x) put(x, t, dash(x - l)), put(x, b, dash(x - l));
  const int32_t y0 = std::max(t, clip.Top), y1 = std::min(b, clip.Bottom - 1);
  for (int32_t y = y0; y <= y1; ++y) put(l, y, dash(y - t)), put(r, y, dash(y - t));
  const int32_t hs = FHandleSize;
  const int32_t mx = (l + r) / 2, my = (t + b) / 2;
  const TPoint handles[8] = {{l, t}, {mx, t}, {r, t}, {r, my}, {r, b}, {mx, b}, {l, b}, {l, my}};
  for (const TPoint& p : handles) {
    buffer.FillRectS(p.X - hs, p.Y - hs, p.X + hs + 1, p.Y + hs + 1, clWhite32);
    buffer.FrameRectS(p.X - hs, p.Y - hs, p.X + hs + 1, p.Y + hs + 1, clBlack32);
  }
}

}  // namespace vistrel::gr32
