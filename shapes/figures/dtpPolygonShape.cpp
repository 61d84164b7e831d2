/*
 * Keeps a shape as contours in mm of its box, turns them into a pixel polygon and paints that with
 * fill, outline and an optional stipple. FPts holds the contours; a figure whose points are not
 * stored refills them in CreatePoints from its size and parameters. UpdateDrawPolygon sends them
 * through the transform into FDrawPolygon, and FMustUpdate tells PaintDIB when that result is
 * stale, so code that alters points, closing or transform must set it. Property setters record the
 * old value under a name that SetPropertyByName understands. ValidateCurbSizes widens the margins
 * round the box to cover points lying outside it.
 */
#include "shapes/figures/dtpPolygonShape.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "docengine/storage/dtpHeldValues.h"
#include "platform/gr32/GR32Polygons.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

namespace {

constexpr double cPi = std::numbers::pi;

// Converts to 16.16 fixed point, so 1.5 becomes 98304. Values beyond about 32768 pixels are held
// at the end of the 32-bit range, because converting an out-of-range double to an integer is
// undefined; NaN and infinity become 0.
gr32::TFixed toFixed(double v) {
  if (!std::isfinite(v)) return 0;
  const double f = std::nearbyint(v * 65536.0);
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  return static_cast<gr32::TFixed>(std::clamp(f, lo, hi));
}

gr32::TFloatPoint fromFixed(const gr32::TFixedPoint& p) {
  return gr32::TFloatPoint{static_cast<float>(p.X / 65536.0), static_cast<float>(p.Y / 65536.0)};
}

// Alpha is held at 255 here, where it is used. A negative number read from a file turns into a
// huge unsigned one and so paints opaque.
gr32::TColor32 resolved(TColor color, uint32_t alpha) {
  return gr32::SetAlpha(gr32::Color32(vcl::ColorToRGB(color)), std::min<uint32_t>(alpha, 255));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Point lists

void AddRectPoints(ArrayOfArrayOfFPoint& pts, float left, float top, float width, float height) {
  // The corners join the last contour and start no new one, unless the list is empty.
  if (pts.empty()) pts.emplace_back();
  ArrayOfFPoint& line = pts.back();
  line.push_back({left, top});
  line.push_back({left + width, top});
  line.push_back({left + width, top + height});
  line.push_back({left, top + height});
}

void QuarterCirclePoints(ArrayOfFPoint& points, int32_t& n, float size) {
  const double a = size * cPi / 2;
  if (!(a > 0.5))
    n = 1;
  else if (a < 3)
    n = 2;
  else if (a < 7)
    n = 3;
  else if (a < 100)
    n = static_cast<int32_t>(std::ceil(a / 5));
  else
    // A size beyond any bitmap must not make a list beyond memory.
    n = static_cast<int32_t>(std::min(std::ceil(a / 10), 1.0e5));
  points.assign(static_cast<size_t>(n) + 1, TFloatPoint{});
  // Both ends are written as exact numbers instead of through cos and sin, so neighbouring
  // quarters meet without a gap.
  points[0] = {1, 0};
  for (int32_t i = 1; i < n; ++i) {
    const float t = static_cast<float>(static_cast<double>(i) / n * cPi / 2);
    points[static_cast<size_t>(i)] = {static_cast<float>(std::cos(t)), static_cast<float>(std::sin(t))};
  }
  points[static_cast<size_t>(n)] = {0, 1};
}

void AddRoundRectPoints(ArrayOfArrayOfFPoint& pts, float l, float t, float w, float h, float rx, float ry,
                        float scale) {
  ArrayOfFPoint q;
  int32_t n = 0;
  QuarterCirclePoints(q, n, std::max(rx, ry) * scale);
  // Turns the unit arc into insets from a corner: the first entry is (0, ry) on the side edge, the
  // last (rx, 0) on the top or bottom edge. A negative radius gives negative insets, which put
  // points outside the rectangle.
  for (TFloatPoint& p : q) p = {(1 - p.X) * rx, (1 - p.Y) * ry};
  if (pts.empty()) pts.emplace_back();
  ArrayOfFPoint& line = pts.back();
  line.reserve(line.size() + 4 * q.size());
  // The four loops go round from the left edge over the top, right and bottom. Alternating the
  // direction through q keeps neighbouring arcs end to end, and the straight edges arise between
  // one loop's last point and the next one's first.
  for (int32_t i = 0; i <= n; ++i) line.push_back({l + q[i].X, t + q[i].Y});
  for (int32_t i = n; i >= 0; --i) line.push_back({l + w - q[i].X, t + q[i].Y});
  for (int32_t i = 0; i <= n; ++i) line.push_back({l + w - q[i].X, t + h - q[i].Y});
  for (int32_t i = n; i >= 0; --i) line.push_back({l + q[i].X, t + h - q[i].Y});
}

// Replaces the polygon with the contours mapped through the matrix into fixed-point pixels. The
// alternate fill mode makes a contour inside another a hole. The closed flag is copied into the
// result, so a change of it needs a new conversion.
void PointsToPolygon32(const ArrayOfArrayOfFPoint& pts, const TdtpMatrix& m, TPolygon32Ex& polygon, bool closed) {
  polygon = TPolygon32Ex();
  polygon.SetFillMode(gr32::pfAlternate);
  polygon.SetClosed(closed);
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i > 0) polygon.Newline();
    for (const TFloatPoint& p : pts[i])
      polygon.Add(gr32::TFixedPoint{toFixed(m.A * p.X + m.C * p.Y + m.E), toFixed(m.B * p.X + m.D * p.Y + m.F)});
  }
}

// Walks the line and colours it from the pattern; stipple.Counter is the position in the pattern
// and stipple.Step the number of entries per pixel. The counter is left where the line ended, so
// the next segment or contour continues the pattern instead of restarting it.
void DrawPolyline(gr32::TBitmap32& bitmap, const gr32::TArrayOfFixedPoint& points, gr32::TColor32 color,
                  bool closed, TdtpStipple& stipple) {
  if (points.size() == 1) {
    if (!closed) return;
    // A one-pixel square about the spot spreads its colour over the pixels it covers.
    const TFloatPoint p = fromFixed(points[0]);
    gr32::PolygonFS(bitmap, {{p.X, p.Y}, {p.X + 1, p.Y}, {p.X + 1, p.Y + 1}, {p.X, p.Y + 1}}, color);
    return;
  }
  if (points.size() < 2 || stipple.Pattern.empty() || !(stipple.Step > 0)) return;
  const double count = static_cast<double>(stipple.Pattern.size());
  bitmap.BeginUpdate();
  // A closed line has one segment more, from the last point back to the first, which the modulo
  // below provides.
  const size_t segments = closed ? points.size() : points.size() - 1;
  for (size_t s = 0; s < segments; ++s) {
    const TFloatPoint a = fromFixed(points[s]), b = fromFixed(points[(s + 1) % points.size()]);
    const double len = std::hypot(b.X - a.X, b.Y - a.Y);
    if (!(len > 0)) continue;
    // Runs of one pattern colour are drawn as one piece of hairline.
    double at = 0;
    // With four white and four black entries, Step 1 and Counter 0, a 10 pixel segment is drawn as
    // white 0..4, black 4..8 and white 8..10, leaving the counter at 2.
    while (at < len) {
      const double c = std::fmod(stipple.Counter, count);
      const auto index = static_cast<size_t>(std::min(std::floor(c), count - 1));
      const gr32::TColor32 piece = stipple.Pattern[index];
      size_t next = index + 1;
      while (next < stipple.Pattern.size() && stipple.Pattern[next] == piece) ++next;
      const double left = (static_cast<double>(next) - c) / stipple.Step;
      // The minimum advance keeps the loop moving when rounding leaves almost nothing of the
      // current run.
      const double end = std::min(len, at + std::max(left, 1e-3));
      const double t0 = at / len, t1 = end / len;
      gr32::PolylineFS(bitmap,
                       {{static_cast<float>(a.X + (b.X - a.X) * t0), static_cast<float>(a.Y + (b.Y - a.Y) * t0)},
                        {static_cast<float>(a.X + (b.X - a.X) * t1), static_cast<float>(a.Y + (b.Y - a.Y) * t1)}},
                       piece, false, 1.0f);
      stipple.Counter = static_cast<float>(std::fmod(c + (end - at) * stipple.Step, count));
      at = end;
    }
  }
  bitmap.EndUpdate();
  bitmap.Changed();
}

void DrawPolyPolyline(gr32::TBitmap32& bitmap, const gr32::TArrayOfArrayOfFixedPoint& contours,
                      gr32::TColor32 color, bool closed, TdtpStipple& stipple) {
  for (const auto& c : contours) DrawPolyline(bitmap, c, color, closed, stipple);
}

// ---------------------------------------------------------------------------------------------
// TdtpPolygonShape

VISTREL_SHAPE_CLASS_IMPL(TdtpPolygonShape, TdtpEffectShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpEllipseShape, TdtpPolygonShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpRectangleShape, TdtpPolygonShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpTriangleShape, TdtpPolygonShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpRoundRectShape, TdtpPolygonShape)
VISTREL_SHAPE_CLASS_IMPL(TdtpStarShape, TdtpPolygonShape)

void RegisterPolygonShapeUnit() {
  RegisterShapeClass(TdtpPolygonShape::StaticClass());
  RegisterShapeClass(TdtpEllipseShape::StaticClass());
  RegisterShapeClass(TdtpRectangleShape::StaticClass());
  RegisterShapeClass(TdtpTriangleShape::StaticClass());
  RegisterShapeClass(TdtpRoundRectShape::StaticClass());
  RegisterShapeClass(TdtpStarShape::StaticClass());
}

// The qualified call bypasses this class's own SetDocWidthHeight, which would handle points as
// well. One empty contour is put in first, since the figures write to FPts.back().
TdtpPolygonShape::TdtpPolygonShape() {
  FPts.emplace_back();
  TdtpShape::SetDocWidthHeight(40, 30);
  SetOutlineWidth(0.5f);
}

TdtpPolygonShape::~TdtpPolygonShape() = default;

// Recorded as a float; SetPropertyByName reads it back as one and rounds it. The alpha is applied
// at paint time, so the polygon need not be rebuilt, and the same holds for the colours and
// UseFill.
void TdtpPolygonShape::SetFillAlpha(uint32_t value) {
  if (value == FFillAlpha) return;
  AddUndoFloat(cmdSetProp, "FillAlpha", FFillAlpha);
  FFillAlpha = value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetFillColor(TColor value) {
  if (value == FFillColor) return;
  AddUndoInteger(cmdSetProp, "FillColor", static_cast<int32_t>(FFillColor));
  FFillColor = value;
  Refresh();
  Changed();
}

// The closed flag is part of the converted polygon, so this change marks it stale and does not
// merely repaint.
void TdtpPolygonShape::SetIsClosed(bool value) {
  if (value == FIsClosed) return;
  AddUndoBoolean(cmdSetProp, "IsClosed", FIsClosed);
  FIsClosed = value;
  FMustUpdate = true;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetOutlineWidth(float value) {
  CheckHeldFloat(value, "heldOutlineWidth", 0, cMaxStoredStrokeMm);
  SetCurbSize(std::max(0.1f, value * 0.5f));
  if (value == FOutlineWidth) return;
  AddUndoFloat(cmdSetProp, "OutlineWidth", FOutlineWidth);
  Invalidate();
  FOutlineWidth = value;
  SetCurbSize(std::max(0.1f, FOutlineWidth * 0.5f));
  FMustUpdate = true;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetOutlineColor(TColor value) {
  if (value == FOutlineColor) return;
  AddUndoInteger(cmdSetProp, "OutlineColor", static_cast<int32_t>(FOutlineColor));
  FOutlineColor = value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetUseFill(bool value) {
  if (value == FUseFill) return;
  AddUndoBoolean(cmdSetProp, "UseFill", FUseFill);
  FUseFill = value;
  Refresh();
  Changed();
}

// Invalidated before the change as well, because the outline takes part in how far the shape
// reaches beyond its points.
void TdtpPolygonShape::SetUseOutline(bool value) {
  if (value == FUseOutline) return;
  AddUndoBoolean(cmdSetProp, "UseOutline", FUseOutline);
  Invalidate();
  FUseOutline = value;
  FMustUpdate = true;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetUseStipple(bool value) {
  if (value == FUseStipple) return;
  FUseStipple = value;
  Refresh();
  Changed();
}

void TdtpPolygonShape::SetStippleSize(float value) {
  CheckHeldFloat(value, "heldStippleSize", 0, cMaxStoredStrokeMm);
  if (value == FStippleSize) return;
  FStippleSize = value;
  Refresh();
  Changed();
}

// An empty list is replaced by one empty contour, so that code using the last contour finds one.
void TdtpPolygonShape::SetPts(const ArrayOfArrayOfFPoint& pts) {
  FPts = pts;
  if (FPts.empty()) FPts.emplace_back();
  FMustUpdate = true;
}

// Without any point the result is a zero rectangle at the origin. The first point found sets all
// four sides, so shapes that lie wholly away from the origin are measured correctly.
TFloatRect TdtpPolygonShape::GetPointsBounds() const {
  bool any = false;
  TFloatRect r{0, 0, 0, 0};
  for (const auto& line : FPts)
    for (const TFloatPoint& p : line) {
      if (!any) {
        r = TFloatRect{p.X, p.Y, p.X, p.Y};
        any = true;
        continue;
      }
      r.Left = std::min(r.Left, p.X);
      r.Top = std::min(r.Top, p.Y);
      r.Right = std::max(r.Right, p.X);
      r.Bottom = std::max(r.Bottom, p.Y);
    }
  return r;
}

// Scaling works about the origin, so the points are moved there first and to the target
// afterwards. Bounds of 10..30 by 5..15 fitted to 0..40 by 0..30 are scaled by 2 and 3. If either
// rectangle has no width or no height, the points are moved but not scaled.
void TdtpPolygonShape::FitPointsToRect(const TFloatRect& r) {
  const TFloatRect b = GetPointsBounds();
  OffsetPoints(-b.Left, -b.Top);
  const float bw = b.Right - b.Left, bh = b.Bottom - b.Top;
  const float rw = r.Right - r.Left, rh = r.Bottom - r.Top;
  if (bw > 0 && bh > 0 && rw > 0 && rh > 0) ScalePoints(rw / bw, rh / bh);
  OffsetPoints(r.Left, r.Top);
}

void TdtpPolygonShape::OffsetPoints(float dx, float dy) {
  if (dx == 0 && dy == 0) return;
  for (auto& line : FPts)
    for (TFloatPoint& p : line) {
      p.X += dx;
      p.Y += dy;
    }
  FMustUpdate = true;
}

void TdtpPolygonShape::ScalePoints(float sx, float sy) {
  for (auto& line : FPts)
    for (TFloatPoint& p : line) {
      p.X *= sx;
      p.Y *= sy;
    }
  FMustUpdate = true;
}

// Stored points are the shape's own data and are used as they are; otherwise CreatePoints makes
// them anew, so edits to FPts in such a figure do not last.
void TdtpPolygonShape::UpdateDrawPolygon() {
  if (!FStorePoints) CreatePoints();
  PointsToPolygon32(FPts, GetTransform().GetMatrix(), FDrawPolygon, FIsClosed);
  FMustUpdate = false;
}

void TdtpPolygonShape::Add(TFloatPoint p) {
  if (FPts.empty()) FPts.emplace_back();
  FPts.back().push_back(p);
  FMustUpdate = true;
}

void TdtpPolygonShape::ClearPolygon() {
  FPts.assign(1, ArrayOfFPoint{});
  FMustUpdate = true;
}

// Leaves FMustUpdate alone; the Add that puts a point into the new contour sets it.
void TdtpPolygonShape::NewLine() { FPts.emplace_back(); }

bool TdtpPolygonShape::IsEmpty() const { return FPts.empty() || (FPts.size() == 1 && FPts[0].empty()); }

// Takes the matrix's horizontal factor as the scale from mm to pixels, for choosing arc detail and
// for widths in pixels.
float TdtpPolygonShape::GetRenderScale() const {
  return static_cast<float>(const_cast<TdtpPolygonShape*>(this)->GetTransform().GetMatrix().A);
}

// The converted points already contain the matrix, so a new one makes them stale.
void TdtpPolygonShape::SetTransformMatrix(const TdtpMatrix& matrix) {
  TdtpEffectShape::SetTransformMatrix(matrix);
  FMustUpdate = true;
}

// Order matters for the look: fill and outline first, the stipple on top of them. One stipple
// object serves all contours, so the pattern runs on from one to the next.
void TdtpPolygonShape::PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) {
  if (FMustUpdate) UpdateDrawPolygon();
  const gr32::TColor32 fill = resolved(FFillColor, FFillAlpha);
  const gr32::TColor32 outline = resolved(FOutlineColor, 255);
  FDrawPolygon.DrawFillandOutline(bitmap, outline, fill, FOutlineWidth * GetRenderScale(), FUseOutline, false,
                                  FUseFill);
  if (FUseStipple) {
    TdtpStipple stipple;
    stipple.Pattern = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                       0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000};
    const float period = GetRenderScale() * FStippleSize;
    // The eight entries are spread over one period: at 4 pixels per mm and a size of 2 the period
    // is 8 pixels and Step is 1. A size of 0 gives Step 0, for which DrawPolyline draws no line.
    stipple.Step = period > 0 ? 8 / period : 0;
    DrawPolyPolyline(bitmap, FDrawPolygon.GetPoints(), outline, FDrawPolygon.GetClosed(), stipple);
  }
}

// The fill and the outline are drawn through the polygon renderer, which keeps to the row window;
// a stipple, children, a turn or a mirroring would not.
bool TdtpPolygonShape::CacheRowsIndependent() const {
  return !FUseStipple && GetShapeCount() == 0 && GetDocAngle() == 0 && !GetMirrored() && !GetFlipped() &&
         !UseCanvasPainting() && EffectsKeepToRows();
}

// Stored points are scaled by the ratio of the sizes, so going from 40 to 80 doubles X; generated
// ones are made again. The new size is read back after the base call, so the points follow the
// size the box really has. With a zero size before or after, the points stay untouched, as a scale
// of 0 would lose their form.
void TdtpPolygonShape::SetDocWidthHeight(float width, float height) {
  const float oldWidth = GetDocWidth(), oldHeight = GetDocHeight();
  TdtpEffectShape::SetDocWidthHeight(width, height);
  if (!(width > 0 && height > 0 && oldWidth > 0 && oldHeight > 0)) return;
  if (FStorePoints) {
    // While the shape is edited in place its points are the data the box follows.
    if (!GetIsEditing()) ScalePoints(GetDocWidth() / oldWidth, GetDocHeight() / oldHeight);
  } else {
    CreatePoints();
  }
  FMustUpdate = true;
}

// Undo values come back through here as text, and the setters they reach record the value being
// replaced. A name not known here is ignored at this level.
void TdtpPolygonShape::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpEffectShape::SetPropertyByName(name, value);
  if (rtl::SameText(name, "IsClosed"))
    SetIsClosed(TextToBool(value));
  else if (rtl::SameText(name, "UseFill"))
    SetUseFill(TextToBool(value));
  else if (rtl::SameText(name, "UseOutline"))
    SetUseOutline(TextToBool(value));
  else if (rtl::SameText(name, "UseStipple"))
    SetUseStipple(TextToBool(value));
  else if (rtl::SameText(name, "OutlineWidth"))
    SetOutlineWidth(TextToSingle(value));
  else if (rtl::SameText(name, "FillAlpha"))
    SetFillAlpha(static_cast<uint32_t>(std::nearbyint(TextToSingle(value))));
  else if (rtl::SameText(name, "FillColor"))
    SetFillColor(static_cast<TColor>(rtl::StrToIntDef(value, 0)));
  else if (rtl::SameText(name, "OutlineColor"))
    SetOutlineColor(static_cast<TColor>(rtl::StrToIntDef(value, 0)));
}

vcl::TRegion TdtpPolygonShape::HitTestRegion() {
  // One outline of all lines: after the first, each line is reached from the first point and left
  // back to it, and a bridge run once each way changes no pixel's even-odd count.
  std::vector<TPoint> points;
  auto screen = [this](TFloatPoint p) {
    const TFloatPoint s = ShapeToScreen(p);
    return TPoint{static_cast<int32_t>(std::nearbyint(s.X)), static_cast<int32_t>(std::nearbyint(s.Y))};
  };
  TPoint anchor{};
  for (const auto& line : FPts) {
    if (line.empty()) continue;
    const bool first = points.empty();
    const TPoint start = screen(line[0]);
    if (first) anchor = start;
    for (const TFloatPoint& p : line) points.push_back(screen(p));
    // Contours a0 a1 a2 and b0 b1 b2 give a0 a1 a2 a0 b0 b1 b2 b0 a0: the step a0 to b0 is walked
    // back by b0 to a0. Empty contours are skipped, so the anchor is the first real point.
    points.push_back(start);
    if (!first) points.push_back(anchor);
  }
  return vcl::TRegion(std::move(points));
}

// The margins come in as wishes and are only raised here. In a box 40 wide with points from -2 to
// 45 and an outline of 0.5, left becomes at least 2.5 and right at least 5.5. Generated points are
// rebuilt first, so the result fits the present parameters even before a paint.
void TdtpPolygonShape::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  if (!FStorePoints) CreatePoints();
  TFloatRect b = GetPointsBounds();
  if (FUseOutline) {
    const float w = std::max(FOutlineWidth, 0.5f);
    b = TFloatRect{b.Left - w, b.Top - w, b.Right + w, b.Bottom + w};
  }
  left = std::max(left, -b.Left);
  top = std::max(top, -b.Top);
  right = std::max(right, b.Right - GetDocWidth());
  bottom = std::max(bottom, b.Bottom - GetDocHeight());
  TdtpEffectShape::ValidateCurbSizes(left, top, right, bottom);
}

void TdtpPolygonShape::Clear() {
  ClearPolygon();
  TdtpEffectShape::Clear();
}

void TdtpPolygonShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpEffectShape::SaveToXml(node);
  node->WriteFloat("OutlineWidth", FOutlineWidth);
  node->WriteInteger("FillAlpha", static_cast<int32_t>(FFillAlpha));
  node->WriteColor("FillColor", FFillColor);
  node->WriteColor("OutlineColor", FOutlineColor);
  node->WriteBool("UseFill", FUseFill);
  node->WriteBool("UseOutline", FUseOutline);
  node->WriteBool("UseStipple", FUseStipple);
  node->WriteFloat("StippleSize", FStippleSize);
  node->WriteBool("IsClosed", FIsClosed);
  node->WriteBool("StorePoints", FStorePoints);
  // Generated points are left out of the file; loading makes them again from the figure's
  // parameters.
  if (!FStorePoints) return;
  xml::TXmlNode* polygon = node->NodeNew("Polygon");
  for (const auto& line : FPts) {
    xml::TXmlNode* l = polygon->NodeNew("Line");
    for (const TFloatPoint& p : line) {
      xml::TXmlNode* point = l->NodeNew("Point");
      point->WriteFloat("X", p.X);
      point->WriteFloat("Y", p.Y);
    }
  }
}

// Most values go straight into their fields, but the outline width uses its setter because that
// also sets the curb. The pause keeps that setter from recording undo.
void TdtpPolygonShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpEffectShape::LoadFromXml(node);
  TdtpRecordingPause pause(GetDocument());
  SetOutlineWidth(ReadHeldFloat(*node, "OutlineWidth", 0, 0, cMaxStoredStrokeMm));
  FFillAlpha = static_cast<uint32_t>(node->ReadInteger("FillAlpha", 0));
  FFillColor = node->ReadColor("FillColor", 0);
  FOutlineColor = node->ReadColor("OutlineColor", 0);
  FUseFill = node->ReadBool("UseFill", false);
  FUseOutline = node->ReadBool("UseOutline", false);
  FUseStipple = node->ReadBool("UseStipple", false);
  FStippleSize = ReadHeldFloat(*node, "StippleSize", 2, 0, cMaxStoredStrokeMm);
  FIsClosed = node->ReadBool("IsClosed", true);
  FStorePoints = node->ReadBool("StorePoints", false);
  FMustUpdate = true;
  if (FStorePoints) {
    ClearPolygon();
    if (const xml::TXmlNode* polygon = node->NodeByName("Polygon")) {
      bool firstLine = true;
      for (const xml::TXmlNode* line : polygon->NodesByName("Line")) {
        // ClearPolygon has already left one empty contour for the first line; a NewLine there
        // would put an empty one in front.
        if (!firstLine) NewLine();
        firstLine = false;
        for (const xml::TXmlNode* point : line->NodesByName("Point"))
          Add(ReadHeldFloat(*point, "X", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm),
              ReadHeldFloat(*point, "Y", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm));
      }
    }
  } else {
    CreatePoints();
  }
  // The effective curbs follow the points read, not the ones the box had before.
  UpdateCurbs();
}

// ---------------------------------------------------------------------------------------------
// Figures

TdtpEllipseShape::TdtpEllipseShape() { SetInsertCursor(crDtpCrossEllipse); }

// Each quarter leaves out the point it shares with the next, so the contour has 4n points and no
// duplicates. At scale 1 a 40 by 30 box passes a size of 251, which gives 40 segments per quarter
// and 160 points.
void TdtpEllipseShape::CreatePoints() {
  ClearPolygon();
  const float w = GetDocWidth(), h = GetDocHeight();
  ArrayOfFPoint q;
  int32_t n = 0;
  QuarterCirclePoints(q, n, static_cast<float>(GetRenderScale() * 2 * cPi * std::max(w, h)));
  const float rx = w / 2, ry = h / 2;
  for (TFloatPoint& p : q) p = {p.X * rx, p.Y * ry};
  ArrayOfFPoint& line = FPts.back();
  line.reserve(4 * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) line.push_back({rx + q[i].X, ry + q[i].Y});
  for (int32_t i = n; i >= 1; --i) line.push_back({rx - q[i].X, ry + q[i].Y});
  for (int32_t i = 0; i < n; ++i) line.push_back({rx - q[i].X, ry - q[i].Y});
  for (int32_t i = n; i >= 1; --i) line.push_back({rx + q[i].X, ry - q[i].Y});
}

TdtpRectangleShape::TdtpRectangleShape() { SetInsertCursor(crDtpCrossRectangle); }

void TdtpRectangleShape::CreatePoints() {
  ClearPolygon();
  const float w = GetDocWidth(), h = GetDocHeight();
  FPts.back() = {{0, 0}, {0, h}, {w, h}, {w, 0}};
}

TdtpTriangleShape::TdtpTriangleShape() { SetInsertCursor(crDtpCrossRectangle); }

void TdtpTriangleShape::CreatePoints() {
  ClearPolygon();
  const float w = GetDocWidth(), h = GetDocHeight();
  FPts.back() = {{0, h}, {w, h}, {w / 2, 0}};
}

// Adds one handle after those of the base class and remembers its index, by which painting and
// dragging find it again. Its place comes from FStarInnerX and FStarInnerY, which the figures'
// CreatePoints keeps up to date.
void TdtpAnchoredFigure::CreateHandles() {
  TdtpPolygonShape::CreateHandles();
  TdtpHandlePainter* painter = GetHandlePainter();
  FAnchorHandleIndex = painter->GetHandleCount();
  painter->SetHandleCount(FAnchorHandleIndex + 1);
  TdtpHandle* h = painter->GetHandles(FAnchorHandleIndex);
  h->HitTest = anchorHitTest();
  h->Pos = TFloatPoint{FStarInnerX, FStarInnerY};
  h->Drag = h->Pos;
}

void TdtpAnchoredFigure::PaintSelectionBorder(vcl::TCanvas& canvas) {
  TdtpPolygonShape::PaintSelectionBorder(canvas);
  TdtpHandlePainter* painter = GetHandlePainter();
  if (!GetDocument() || !painter || !painter->GetHandles(FAnchorHandleIndex)) return;
  canvas.GetPen().SetMode(vcl::pmCopy);
  canvas.GetPen().SetStyle(vcl::psSolid);
  canvas.GetBrush().SetStyle(vcl::bsSolid);
  canvas.GetBrush().SetColor(vcl::clYellow);
  canvas.Ellipse(painter->GetHandleRect(FAnchorHandleIndex));
}

// Any other handle is left to the base class. The guard spans the whole drag because a figure may
// set two properties for it, as the rounded rectangle does with its corner's width and height.
void TdtpAnchoredFigure::AcceptDragBorder() {
  TdtpHandlePainter* painter = GetHandlePainter();
  if (GetDragHandle() != FAnchorHandleIndex || FAnchorHandleIndex < 0 || !painter ||
      !painter->GetHandles(FAnchorHandleIndex)) {
    TdtpPolygonShape::AcceptDragBorder();
    return;
  }
  const TFloatPoint d = painter->GetHandles(FAnchorHandleIndex)->Drag;
  TUndoGuard undo(*this);
  anchorDragged(d.X, d.Y);
}

TdtpRoundRectShape::TdtpRoundRectShape() {
  SetInsertCursor(crDtpCrossRectangle);
  FStarInnerX = 10;
  FStarInnerY = 7.5f;
}

namespace {

// Whether a change just made lets the shape's outline reach past what a design holds (the reader
// would refuse it), when it did not before.
bool passesStore(TdtpShape& shape, bool wasSound) {
  // The curbs are renewed before the bounds are checked, so the check sees the new value. A shape
  // that was already out of range is not refused, so it can still be edited; wasSound must
  // therefore be taken before the change.
  shape.UpdateCurbs();
  return wasSound && !shape.StoredBoundsFault().empty();
}

[[noreturn]] void refusePlace() {
  throw EHeldValueError(lang::LangFormat(
      "heldBetween", {lang::LangConstant("heldShapePlace"), -double(cMaxStoredShapeMm), double(cMaxStoredShapeMm)}));
}

}  // namespace

// The value is tried out, and put back with its curbs before the exception if the outline would
// reach too far. That can happen with a negative size: -5 mm moves points 5 mm outside both sides
// of the box. SetCornerHeight works the same way.
void TdtpRoundRectShape::SetCornerWidth(float value) {
  CheckHeldFloat(value, "heldCornerSize", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  if (value == FCornerWidth) return;
  AddUndoFloat(cmdSetProp, "CornerWidth", FCornerWidth);
  const float old = FCornerWidth;
  const bool wasSound = StoredBoundsFault().empty();
  FCornerWidth = value;
  Refresh();
  if (passesStore(*this, wasSound)) {
    FCornerWidth = old;
    Refresh();
    UpdateCurbs();
    refusePlace();
  }
  Changed();
}

void TdtpRoundRectShape::SetCornerHeight(float value) {
  CheckHeldFloat(value, "heldCornerSize", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  if (value == FCornerHeight) return;
  AddUndoFloat(cmdSetProp, "CornerHeight", FCornerHeight);
  const float old = FCornerHeight;
  const bool wasSound = StoredBoundsFault().empty();
  FCornerHeight = value;
  Refresh();
  if (passesStore(*this, wasSound)) {
    FCornerHeight = old;
    Refresh();
    UpdateCurbs();
    refusePlace();
  }
  Changed();
}

// Only the unit changes, the numbers stay: in a box 40 wide a corner of 10 goes from 10 mm to 10
// percent, which is 4 mm.
void TdtpRoundRectShape::SetCornerPropertiesArePercentage(bool value) {
  if (value == FCornerPropertiesArePercentage) return;
  FCornerPropertiesArePercentage = value;
  Refresh();
  Changed();
}

// Held at half the width so that opposite corners cannot overlap: at 40 mm, 25 percent gives 10
// mm, while 80 percent gives 32 and is cut to 20. The stored value keeps its size, so a wider box
// shows the full radius again.
float TdtpRoundRectShape::GetRadiusX() const {
  const float w = GetDocWidth();
  return std::min(FCornerPropertiesArePercentage ? w * FCornerWidth / 100 : FCornerWidth, w / 2);
}

float TdtpRoundRectShape::GetRadiusY() const {
  const float h = GetDocHeight();
  return std::min(FCornerPropertiesArePercentage ? h * FCornerHeight / 100 : FCornerHeight, h / 2);
}

void TdtpRoundRectShape::CreatePoints() {
  ClearPolygon();
  AddRoundRectPoints(FPts, 0, 0, GetDocWidth(), GetDocHeight(), GetRadiusX(), GetRadiusY(), GetRenderScale());
  // The handle sits at the stored corner size, in mm of the box whatever unit the values are in.
  if (FCornerPropertiesArePercentage) {
    FStarInnerX = GetDocWidth() * FCornerWidth / 100;
    FStarInnerY = GetDocHeight() * FCornerHeight / 100;
  } else {
    FStarInnerX = FCornerWidth;
    FStarInnerY = FCornerHeight;
  }
}

// The inverse of the handle placement in CreatePoints. A drop outside the box changes nothing; in
// percentage mode 10 mm in a box 40 wide is stored as 25.
void TdtpRoundRectShape::anchorDragged(float dx, float dy) {
  const float w = GetDocWidth(), h = GetDocHeight();
  if (!(dx >= 0 && dx <= w && dy >= 0 && dy <= h)) return;
  // The values keep their unit: a percentage stays a percentage of the box.
  if (FCornerPropertiesArePercentage) {
    if (!(w > 0 && h > 0)) return;
    SetCornerWidth(dx * 100 / w);
    SetCornerHeight(dy * 100 / h);
  } else {
    SetCornerWidth(dx);
    SetCornerHeight(dy);
  }
}

void TdtpRoundRectShape::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpPolygonShape::SetPropertyByName(name, value);
  if (rtl::SameText(name, "CornerWidth"))
    SetCornerWidth(TextToSingle(value));
  else if (rtl::SameText(name, "CornerHeight"))
    SetCornerHeight(TextToSingle(value));
}

void TdtpRoundRectShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPolygonShape::SaveToXml(node);
  node->WriteFloat("CornerWidth", FCornerWidth);
  node->WriteFloat("CornerHeight", FCornerHeight);
  node->WriteBool("CornerPropertiesArePercentage", FCornerPropertiesArePercentage);
}

void TdtpRoundRectShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpPolygonShape::LoadFromXml(node);
  FCornerWidth = ReadHeldFloat(*node, "CornerWidth", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm);
  FCornerHeight = ReadHeldFloat(*node, "CornerHeight", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm);
  FCornerPropertiesArePercentage = node->ReadBool("CornerPropertiesArePercentage", false);
  // The base loader made points and curbs with the earlier corner values, so both are renewed
  // after the new ones are read.
  FMustUpdate = true;
  UpdateCurbs();
}

TdtpStarShape::TdtpStarShape() {
  SetInsertCursor(crDtpCrossRectangle);
  FStarInnerX = 1;
  FStarInnerY = 1;
}

// Tried out and put back on refusal, as for the rounded corners. A small value makes a large
// radius, since CreatePoints divides the width by it: at 40 mm wide, 0.1 gives 400 mm.
void TdtpStarShape::SetStarOuter(float value) {
  CheckHeldFloat(value, "heldStarShape", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  if (value == FStarOuter) return;
  AddUndoFloat(cmdSetProp, "StarOuter", FStarOuter);
  const float old = FStarOuter;
  const bool wasSound = StoredBoundsFault().empty();
  FStarOuter = value;
  Refresh();
  if (passesStore(*this, wasSound)) {
    FStarOuter = old;
    Refresh();
    UpdateCurbs();
    refusePlace();
  }
  Changed();
}

void TdtpStarShape::SetStarInner(float value) {
  CheckHeldFloat(value, "heldStarShape", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  if (value == FStarInner) return;
  AddUndoFloat(cmdSetProp, "StarInner", FStarInner);
  const float old = FStarInner;
  const bool wasSound = StoredBoundsFault().empty();
  FStarInner = value;
  Refresh();
  if (passesStore(*this, wasSound)) {
    FStarInner = old;
    Refresh();
    UpdateCurbs();
    refusePlace();
  }
  Changed();
}

// The number of arms has no range check of its own; CreatePoints rounds it and caps it at 100000.
void TdtpStarShape::SetStarRamiona(float value) {
  if (value == FStarRamiona) return;
  AddUndoFloat(cmdSetProp, "StarRamiona", FStarRamiona);
  const float old = FStarRamiona;
  const bool wasSound = StoredBoundsFault().empty();
  FStarRamiona = value;
  Refresh();
  if (passesStore(*this, wasSound)) {
    FStarRamiona = old;
    Refresh();
    UpdateCurbs();
    refusePlace();
  }
  Changed();
}

bool TdtpStarShape::makesStar() const {
  // Fewer than one arm (0 < arms < 0.5 rounds to 0) would divide the circle by zero: no star
  // either.
  return FStarOuter > 0 && FStarInner > 0 && FStarRamiona > 0 && std::nearbyint(double(FStarRamiona)) >= 1;
}

// Values that make no star return before ClearPolygon, so the previous contour stays.
void TdtpStarShape::CreatePoints() {
  if (!makesStar()) return;
  const double arms = std::nearbyint(static_cast<double>(FStarRamiona));
  const auto n = static_cast<int32_t>(std::min(arms, 1.0e5));
  ClearPolygon();
  const double w = GetDocWidth(), h = GetDocHeight();
  const double cx = w / 2, cy = h / 2;
  // Both radii come from the width, the height only places the centre. With a width of 40,
  // StarOuter 4 gives ro = 10 and StarInner 20 gives ri = 20 - 4 = 16, so despite the names ri can
  // be the larger one.
  const double ro = w / FStarOuter;
  const double ri = w / 2 - (w / 2 / 100) * FStarInner;
  auto at = [&](double a, double r) {
    return TFloatPoint{static_cast<float>(cx + r * std::sin(a)), static_cast<float>(cy + r * std::cos(a))};
  };
  ArrayOfFPoint& line = FPts.back();
  line.reserve(2 * static_cast<size_t>(n));
  // Points at ri and ro alternate half a step apart. Angles count from straight down, so the ri
  // point of i = n lies directly below the centre, which is where the handle is put.
  for (int32_t i = 1; i <= n; ++i) {
    line.push_back(at(i * 2 * cPi / n, ri));
    line.push_back(at((i + 0.5) * 2 * cPi / n, ro));
  }
  FStarInnerX = static_cast<float>(cx);
  FStarInnerY = static_cast<float>(cy + ri);
}

void TdtpStarShape::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  TdtpAnchoredFigure::ValidateCurbSizes(left, top, right, bottom);
  if (GetStorePoints() || makesStar()) return;
  // Values that make no star keep the points of an earlier one, which a reader never has: it keeps
  // those of a new star in the box read. The curbs hold both, so what passes here reads back.
  const ArrayOfArrayOfFPoint kept = FPts;
  // CreatePoints, called by the base method, overwrites the handle's place along with the points,
  // so both are saved together with the three parameters. The second pass raises the margins
  // further where a new star needs it.
  const float outer = FStarOuter, inner = FStarInner, arms = FStarRamiona, x = FStarInnerX, y = FStarInnerY;
  FStarOuter = cNewOuter;
  FStarInner = cNewInner;
  FStarRamiona = cNewRamiona;
  TdtpAnchoredFigure::ValidateCurbSizes(left, top, right, bottom);
  FStarOuter = outer;
  FStarInner = inner;
  FStarRamiona = arms;
  FStarInnerX = x;
  FStarInnerY = y;
  FPts = kept;
}

// Turns the drop's distance below the centre into a percentage of half the height: at height 30,
// dy = 27 gives 80, stored as StarInner 20. A drop above the centre, or within 1 percent below it,
// is ignored, as is one at or past the lower edge.
void TdtpStarShape::anchorDragged(float, float dy) {
  const float h = GetDocHeight();
  if (!(h > 0)) return;
  const float v = (dy - h / 2) * (100 / (h / 2));
  if (v > 1 && v < 100) SetStarInner(100 - v);
}

void TdtpStarShape::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpPolygonShape::SetPropertyByName(name, value);
  if (rtl::SameText(name, "StarOuter"))
    SetStarOuter(TextToSingle(value));
  else if (rtl::SameText(name, "StarInner"))
    SetStarInner(TextToSingle(value));
  else if (rtl::SameText(name, "StarRamiona"))
    SetStarRamiona(TextToSingle(value));
}

void TdtpStarShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPolygonShape::SaveToXml(node);
  node->WriteFloat("StarOuter", FStarOuter);
  node->WriteFloat("StarInner", FStarInner);
  node->WriteFloat("StarRamiona", FStarRamiona);
}

void TdtpStarShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpPolygonShape::LoadFromXml(node);
  FStarOuter = ReadHeldFloat(*node, "StarOuter", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm);
  FStarInner = ReadHeldFloat(*node, "StarInner", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm);
  FStarRamiona = static_cast<float>(node->ReadFloat("StarRamiona", 0));
  // As with the rounded rectangle, the base loader worked with the earlier parameters, so the
  // points and curbs are due again.
  FMustUpdate = true;
  UpdateCurbs();
}

}  // namespace vistrel
