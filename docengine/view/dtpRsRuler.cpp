/*
 * Paints the page rulers and the square where two of them meet, straight onto each control's own
 * surface. Setters store a value and invalidate; Paint then rebuilds everything from the fields:
 * background, bevel, colour band, labels and ticks. Label and tick spacing comes from
 * RulerScaleStep, fed with the pixels per unit that the unit, screen resolution and zoom give. The
 * hairline is not part of Paint: it is inverted on top of the finished picture and removed by
 * inverting it again, so its stored position must match what is on the surface. Left-button mouse
 * traffic is repacked as window messages and handed to OnRulerEvent.
 */
#include "docengine/view/dtpRsRuler.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/vcl/Canvas.h"

namespace vistrel {

namespace {

// Both tables are indexed by the numeric value of TRulerUnit, so they need one entry per
// enumerator, in the enum's order.
const char* const cUnitAbbrev[] = {"cm", "mm", "in", "px", ""};
const char* const cUnitHint[] = {"centimeter", "millimeter", "inch", "pixel", ""};

bool IsHorizontal(TRulerDir d) { return d == TRulerDir::rdTop || d == TRulerDir::rdBottom; }

// Rounds to a whole number. With showMinus off, positions before the origin show their distance
// without the sign.
std::string LabelText(double v, bool showMinus) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.0f", v);
  std::string s = buf;
  if (!showMinus && !s.empty() && s[0] == '-') s.erase(0, 1);
  return s;
}

}  // namespace

// For negative x the difference x - t is zero or negative, so the half test fails and the value is
// simply cut toward zero.
int32_t RulerRoundHalfUp(double x) {
  const double t = std::trunc(x);
  return static_cast<int32_t>(x - t >= 0.5 ? t + 1 : t);
}

// The guard is written as a negated comparison so that NaN is rejected too. On false, step is left
// untouched.
bool RulerScaleStep(TRulerUnit unit, double pixPerUnit, TRulerScaleStep& step) {
  // A zero or broken zoom has no scale; dividing by it would never let the step settle.
  if (!(pixPerUnit > 0) || !std::isfinite(pixPerUnit)) return false;
  double value = 1;
  // The number of units that fit in 40 pixels. The loop brings it down to at most 10 and collects
  // the powers of ten in value: millimetres at 3.543 pixels each give 11.29, which becomes 1.129
  // with value 10.
  double d = 40 / pixPerUnit;
  while (d > 10) {
    d /= 10;
    value *= 10;
  }
  // Inches drop the decimal factor and keep a label on each inch; only the subdivision varies,
  // from halves to 64ths. At 90 pixels per inch d is 0.44, which gives sixteenths with a long tick
  // every quarter inch.
  if (unit == TRulerUnit::ruInch) {
    value = 1;
    if (d < 0.12) step = {value, 64, 4};
    else if (d < 0.21) step = {value, 32, 4};
    else if (d < 0.49) step = {value, 16, 4};
    else if (d < 0.7) step = {value, 8, 2};
    else if (d < 1.0) step = {value, 4, 2};
    else step = {value, 2, 1};
  } else {
    // Rounds to a step of 1, 2, 5 or 10 times value, which keeps labels more than 32 pixels apart.
    // At 10 pixels per centimetre d is 4, so labels come every 5 units, 50 pixels apart.
    if (d < 1.2) step = {value, 10, 5};
    else if (d < 2.5) step = {value * 2, 10, 5};
    else if (d < 6) step = {value * 5, 10, 2};
    else step = {value * 10, 10, 5};
  }
  return true;
}

// ---- TdtpRsBaseRuler

TdtpRsBaseRuler::TdtpRsBaseRuler() = default;

void TdtpRsBaseRuler::SetFlat(bool value) {
  if (value == FFlat) return;
  FFlat = value;
  Invalidate();
}

void TdtpRsBaseRuler::SetScaleColor(vcl::TColor value) {
  if (value == FScaleColor) return;
  FScaleColor = value;
  Invalidate();
}

void TdtpRsBaseRuler::SetTickColor(vcl::TColor value) {
  if (value == FTickColor) return;
  FTickColor = value;
  Invalidate();
}

void TdtpRsBaseRuler::SetFontColor(vcl::TColor value) {
  if (value == FFontColor) return;
  FFontColor = value;
  Invalidate();
}

// Unlike the other setters of this class it does not compare first, so each call repaints.
void TdtpRsBaseRuler::SetFont(const vcl::TFontSpec& value) {
  FFont = value;
  Invalidate();
}

int32_t TdtpRsBaseRuler::TextWidth(const std::string& text) { return vcl::TextWidth(FFont, text); }

int32_t TdtpRsBaseRuler::TextHeight(const std::string& text) { return vcl::TextHeight(FFont, text); }

// Without a bitmap on the canvas there is nothing to draw on and the label is dropped.
void TdtpRsBaseRuler::DrawLabel(int32_t x, int32_t y, const std::string& text, int32_t angle) {
  auto& c = GetCanvas();
  if (!c.GetBitmap()) return;
  vcl::TextOut(*c.GetBitmap(), c.GetClipRect(), FFont, x, y, text, angle, FFontColor);
}

// Must come first in a Paint, since it covers the whole client area.
void TdtpRsBaseRuler::PaintBase() {
  auto& c = GetCanvas();
  c.GetBrush().SetStyle(vcl::bsSolid);
  c.GetBrush().SetColor(GetColor());
  c.FillRect(GetClientRect());
}

void TdtpRsBaseRuler::DrawRaisedEdge() {
  auto& c = GetCanvas();
  const int32_t w = GetWidth(), h = GetHeight();
  if (w <= 0 || h <= 0) return;
  c.GetPen().SetMode(vcl::pmCopy);
  c.GetPen().SetStyle(vcl::psSolid);
  c.GetPen().SetWidth(1);
  c.GetPen().SetColor(vcl::clBtnHighlight);
  c.MoveTo(0, h - 1);
  c.LineTo(0, 0);
  c.LineTo(w - 1, 0);
  c.GetPen().SetColor(vcl::clBtnShadow);
  c.MoveTo(w - 1, 0);
  c.LineTo(w - 1, h - 1);
  // LineTo leaves out its end pixel, as in GDI, so the bottom line aims at -1 to include column 0.
  c.LineTo(-1, h - 1);
}

void TdtpRsBaseRuler::FillBand(int32_t l, int32_t t, int32_t r, int32_t b) {
  auto& c = GetCanvas();
  c.GetBrush().SetStyle(vcl::bsSolid);
  c.GetBrush().SetColor(FScaleColor);
  c.FillRect(vcl::TRect{l, t, r, b});
}

// Flipping the bits is its own inverse: a second call with the same rectangle restores the pixels.
// The rectangle is cut to the surface first because the loop writes through raw pixel pointers.
void TdtpRsBaseRuler::InvertRect(int32_t l, int32_t t, int32_t r, int32_t b) {
  auto& s = GetSurface();
  l = std::max(l, 0), t = std::max(t, 0);
  r = std::min(r, s.GetWidth()), b = std::min(b, s.GetHeight());
  if (l >= r || t >= b) return;
  for (int32_t y = t; y < b; ++y) {
    auto* p = s.GetPixelPtr(l, y);
    for (int32_t x = l; x < r; ++x, ++p) *p = ~*p;
  }
  // The pixels were changed behind the canvas, so the touched area has to be reported here.
  SurfaceChanged(vcl::TRect{l, t, r, b});
}

// ---- TdtpRsRuler

TdtpRsRuler::TdtpRsRuler() { SetBounds(GetLeft(), GetTop(), 200, 33); }

void TdtpRsRuler::SetUnits(TRulerUnit value) {
  if (value == FUnits) return;
  FUnits = value;
  Invalidate();
}

void TdtpRsRuler::SetDirection(TRulerDir value) {
  if (value == FDirection) return;
  // Compared before FDirection changes. Turning between horizontal and vertical swaps width and
  // height, so a 200 by 33 ruler becomes 33 by 200; top to bottom keeps the size.
  const bool swap = IsHorizontal(value) != IsHorizontal(FDirection);
  FDirection = value;
  if (swap) SetBounds(GetLeft(), GetTop(), GetHeight(), GetWidth());
  Invalidate();
}

void TdtpRsRuler::SetHairLine(bool value) {
  if (value == FHairLine) return;
  FHairLine = value;
  Invalidate();
}

void TdtpRsRuler::SetHairLineStyle(THairLineStyle value) {
  if (value == FHairLineStyle) return;
  FHairLineStyle = value;
  Invalidate();
}

void TdtpRsRuler::SetShowMinus(bool value) {
  if (value == FShowMinus) return;
  FShowMinus = value;
  Invalidate();
}

// The offset is in screen pixels, not units: PaintScale subtracts it from each computed position.
void TdtpRsRuler::SetOffset(double value) {
  if (value == FOffset) return;
  FOffset = value;
  Invalidate();
}

void TdtpRsRuler::SetScreenDpm(double value) {
  if (value == FScreenDpm) return;
  FScreenDpm = value;
  Invalidate();
}

void TdtpRsRuler::SetScale(double value) {
  if (value == FScale) return;
  FScale = value;
  Invalidate();
}

// Pixels per unit at the current zoom. The default resolution gives 35.43 for a centimetre and 90
// for an inch at scale 1; pixels and no unit count as one pixel times the scale.
double TdtpRsRuler::GetPixPerUnit() const {
  double p = 1;
  switch (FUnits) {
    case TRulerUnit::ruCenti: p = FScreenDpm * 10; break;
    case TRulerUnit::ruMilli: p = FScreenDpm; break;
    case TRulerUnit::ruInch: p = FScreenDpm * 25.4; break;
    default: break;
  }
  return p * FScale;
}

void TdtpRsRuler::SetHairLinePos(int32_t value) {
  // The stored position includes the shift, so a value of 84 is kept, and returned by
  // GetHairLinePos, as 100.
  const int32_t pos = value + cRulerShift;
  if (pos == FHairLinePos) return;
  // Inverts the old hairline away while FHairLinePos still names it; the call after the assignment
  // draws the new one. Swapping the order would leave stale inverted pixels.
  PaintHairLine();
  FHairLinePos = pos;
  PaintHairLine();
}

// Draws or erases, depending on whether the hairline is already there. The line style inverts the
// single pixel column or row before pos (99 for pos 100); the other style inverts everything from
// 1 up to it.
void TdtpRsRuler::PaintHairLine() {
  if (!FHairLine || FHairLinePos == -1) return;
  const int32_t th = TextHeight("0"), w = GetWidth(), h = GetHeight(), pos = FHairLinePos;
  const bool line = FHairLineStyle == THairLineStyle::hlsLine;
  switch (FDirection) {
    case TRulerDir::rdTop:
      InvertRect(line ? pos - 1 : 1, h - th - 7, pos, h - 8);
      break;
    case TRulerDir::rdBottom:
      InvertRect(line ? pos - 1 : 1, 8, pos, line ? th + 6 : th + 7);
      break;
    case TRulerDir::rdLeft:
      InvertRect(w - th - 6, line ? pos - 1 : 1, w - 8, pos);
      break;
    case TRulerDir::rdRight:
      InvertRect(8, line ? pos - 1 : 1, th + 6, pos);
      break;
  }
}

void TdtpRsRuler::Paint() {
  PaintBase();
  // The background fill has just wiped any inverted hairline. Forgetting its position keeps the
  // next SetHairLinePos from inverting a line that is no longer there.
  FHairLinePos = -1;
  if (!FFlat) DrawRaisedEdge();
  // e keeps the band clear of the border: 2 pixels with the bevel, 1 when flat.
  const int32_t th = TextHeight("0"), e = FFlat ? 1 : 2, w = GetWidth(), h = GetHeight();
  switch (FDirection) {
    case TRulerDir::rdTop: FillBand(e, h - th - 7, w - e, h - 8); break;
    case TRulerDir::rdBottom: FillBand(e, 8, w - e, th + 7); break;
    case TRulerDir::rdLeft: FillBand(w - th - 6, e, w - 8, h - e); break;
    case TRulerDir::rdRight: FillBand(8, e, th + 6, h - e); break;
  }
  PaintScale();
}

void TdtpRsRuler::PaintScale() {
  const double p = GetPixPerUnit();
  TRulerScaleStep step;
  if (!RulerScaleStep(FUnits, p, step)) return;
  const int32_t w = GetWidth(), h = GetHeight();
  const int32_t len = IsHorizontal(FDirection) ? w : h;

  // Pixels between labels. With b 35.43, offset 100 and length 200, labels 2 to 9 are visited;
  // label 3 lies at 106.3 - 100, rounded to 6, plus the shift of 16, so at 22.
  const double b = p * step.Value;
  const auto first = static_cast<int64_t>(std::floor(FOffset / b));
  const auto last = static_cast<int64_t>(std::ceil((len + FOffset) / b));
  for (int64_t i = first; i <= last; ++i) {
    // Each position is computed from its index instead of by adding up rounded steps, so rounding
    // errors do not accumulate along the ruler.
    const int32_t q = RulerRoundHalfUp(b * static_cast<double>(i) - FOffset) + cRulerShift;
    const std::string text = LabelText(step.Value * static_cast<double>(i), FShowMinus);
    const int32_t tw = TextWidth(text), th = TextHeight(text);
    switch (FDirection) {
      case TRulerDir::rdTop: DrawLabel(q - tw / 2, h - th - 8, text, 0); break;
      case TRulerDir::rdBottom: DrawLabel(q - tw / 2, 8, text, 0); break;
      // Text turned by 90 degrees runs upward, so it starts half its width below the mark; at 270
      // it runs downward and starts above.
      case TRulerDir::rdLeft: DrawLabel(w - th - 7, q + tw / 2, text, 90); break;
      case TRulerDir::rdRight: DrawLabel(th + 7, q - tw / 2, text, 270); break;
    }
  }

  auto& c = GetCanvas();
  c.GetPen().SetMode(vcl::pmCopy);
  c.GetPen().SetStyle(vcl::psSolid);
  c.GetPen().SetWidth(1);
  c.GetPen().SetColor(FTickColor);
  const double bt = b / step.TicksPerLabel;
  const auto tFirst = static_cast<int64_t>(std::floor(FOffset / bt));
  const auto tLast = static_cast<int64_t>(std::ceil((len + FOffset) / bt));
  for (int64_t i = tFirst; i <= tLast; ++i) {
    const int32_t q = RulerRoundHalfUp(bt * static_cast<double>(i) - FOffset) + cRulerShift;
    // Tick 0 is the origin of the scale, so long ticks stay tied to it whatever the offset, also
    // for negative indexes.
    const bool isLong = i % step.LongEvery == 0;
    switch (FDirection) {
      case TRulerDir::rdTop:
        c.MoveTo(q, h - 1);
        c.LineTo(q, isLong ? h - 8 : h - 6);
        break;
      case TRulerDir::rdBottom:
        c.MoveTo(q, 0);
        c.LineTo(q, isLong ? 7 : 5);
        break;
      case TRulerDir::rdLeft:
        c.MoveTo(w - 1, q);
        c.LineTo(isLong ? w - 8 : w - 6, q);
        break;
      case TRulerDir::rdRight:
        c.MoveTo(0, q);
        c.LineTo(isLong ? 7 : 5, q);
        break;
    }
  }
}

void TdtpRsRuler::WndProc(vcl::TMessage& msg) {
  TdtpRsBaseRuler::WndProc(msg);
  // Bit 0 of WParam says the left button is down. A release arrives with that bit cleared and
  // therefore has to be let through by its message number.
  if ((msg.Msg == vcl::WM_LBUTTONUP || (msg.WParam & 1) != 0) && OnRulerEvent) OnRulerEvent(this, msg);
}

// Packs a decoded mouse event back into a message, carrying only the left button's state, and
// sends it through WndProc so the event is raised in one place.
void TdtpRsRuler::ForwardMouse(uint32_t msgId, vcl::TShiftState shift, int32_t x, int32_t y) {
  vcl::TMessage msg;
  msg.Msg = msgId;
  msg.WParam = (shift & vcl::ssLeft) != 0 ? 1 : 0;
  msg.LParam = vcl::PointToLParam(vcl::TPoint{x, y});
  WndProc(msg);
}

void TdtpRsRuler::MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int32_t x, int32_t y) {
  TdtpRsBaseRuler::MouseDown(button, shift, x, y);
  // Adds ssLeft so that the press passes the button test in WndProc whatever shift state came in.
  if (button == vcl::TMouseButton::mbLeft) ForwardMouse(vcl::WM_LBUTTONDOWN, shift | vcl::ssLeft, x, y);
}

void TdtpRsRuler::MouseMove(vcl::TShiftState shift, int32_t x, int32_t y) {
  TdtpRsBaseRuler::MouseMove(shift, x, y);
  ForwardMouse(vcl::WM_MOUSEMOVE, shift, x, y);
}

void TdtpRsRuler::MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int32_t x, int32_t y) {
  TdtpRsBaseRuler::MouseUp(button, shift, x, y);
  if (button == vcl::TMouseButton::mbLeft)
    ForwardMouse(vcl::WM_LBUTTONUP, static_cast<vcl::TShiftState>(shift & ~vcl::ssLeft), x, y);
}

// ---- TdtpRsRulerCorner

TdtpRsRulerCorner::TdtpRsRulerCorner() {
  SetBounds(GetLeft(), GetTop(), 24, 24);
  SetHint("");
}

void TdtpRsRulerCorner::SetPosition(TCornerPos value) {
  if (value == FPosition) return;
  FPosition = value;
  Invalidate();
}

// Has no early exit for an unchanged unit, so setting the initial one still fills in the hint.
void TdtpRsRulerCorner::SetUnits(TRulerUnit value) {
  FUnits = value;
  FUStr = cUnitAbbrev[static_cast<int>(value)];
  SetHint(cUnitHint[static_cast<int>(value)]);
  Invalidate();
}

void TdtpRsRulerCorner::Paint() {
  PaintBase();
  if (!FFlat) DrawRaisedEdge();
  // The two bands form an L that continues the bands of the adjoining rulers, so these offsets
  // must change together with those in TdtpRsRuler::Paint. With text height 13, a is 19; a raised
  // 24 by 24 corner at left top fills (5,4)-(22,16) and (5,5)-(16,22).
  const int32_t th = TextHeight("0"), a = th + 6, e = FFlat ? 1 : 2, tw = TextWidth(FUStr);
  const int32_t w = GetWidth(), h = GetHeight();
  switch (FPosition) {
    case TCornerPos::cpLeftTop:
      FillBand(w - a, h - a - 1, w - e, h - 8);
      FillBand(w - a, h - a, w - 8, h - e);
      DrawLabel(w - a + 1 + (a - 2 - tw) / 2, h - a - 1, FUStr, 0);
      break;
    case TCornerPos::cpRightTop:
      FillBand(e, h - a - 1, a, h - 8);
      FillBand(8, h - a, a, h - e);
      DrawLabel((a - tw) / 2 + 2, h - a, FUStr, 0);
      break;
    case TCornerPos::cpLeftBottom:
      FillBand(w - a, 8, w - e, th + 7);
      FillBand(w - a, e, w - 8, a);
      DrawLabel(w - a + 1 + (a - 2 - tw) / 2, 8, FUStr, 0);
      break;
    case TCornerPos::cpRightBottom:
      FillBand(e, 8, a, th + 7);
      FillBand(8, e, a, a);
      DrawLabel((a - tw) / 2 + 2, 8, FUStr, 0);
      break;
  }
}

}  // namespace vistrel
