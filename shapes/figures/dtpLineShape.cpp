/*
 * Builds a line as one filled, closed polygon from two end points, a thickness and a head at each
 * end. FPoints holds the ends as fractions of the box, and GetPoints turns them back into absolute
 * mm. A change goes through SetPoints or SetDocAngle, which work out absolute positions, let
 * placeAbsolute refit the box and fractions together, then regenerate the outline. CreatePoints
 * asks arrow 0 and then arrow 1 for their share of the contour, and that order is what makes the
 * two halves join. Undo replays its records through SetPropertyByName, so the names written there
 * and read there must agree.
 */
#include "shapes/figures/dtpLineShape.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "docengine/storage/dtpHeldValues.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

namespace {

// Doubles carry the outline arithmetic; rounding to float happens once, when a finished point is
// added to the shape.
struct V {
  double X, Y;
};
V operator+(V a, V b) { return {a.X + b.X, a.Y + b.Y}; }
V operator-(V a, V b) { return {a.X - b.X, a.Y - b.Y}; }
V operator*(V a, double k) { return {a.X * k, a.Y * k}; }

V v(TFloatPoint p) { return {p.X, p.Y}; }

// Nine significant digits are enough for a float to come back from its text unchanged, so undo
// restores the exact fractions.
std::string pointsText(const std::vector<TFloatPoint>& points) {
  std::string text;
  for (const TFloatPoint& p : points) {
    if (!text.empty()) text += ';';
    text += rtl::Format("%.9g,%.9g", static_cast<double>(p.X), static_cast<double>(p.Y));
  }
  return text;
}

// Reverse of pointsText. An item without a comma is skipped, so "1,2;;3,4" gives two points; the
// caller compares the count before using the result.
std::vector<TFloatPoint> textPoints(const std::string& text) {
  std::vector<TFloatPoint> points;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t comma = item.find(',');
    if (comma != std::string::npos)
      points.push_back({TextToSingle(item.substr(0, comma)), TextToSingle(item.substr(comma + 1))});
    at = end + 1;
  }
  return points;
}

}  // namespace

// Indexed by the number of the style, so entry 2, "OpenArrow", belongs to asOpenArrow. Saving,
// loading and the range check of the undo text all depend on this order and length; a new style
// needs its name at the same position.
const std::array<const char*, 7>& ArrowStyleNames() {
  static const std::array<const char*, 7> names{"NoArrow", "Arrow",  "OpenArrow", "StealthArrow",
                                                "Diamond", "Oval",   "Rectangle"};
  return names;
}

// ---------------------------------------------------------------------------------------------
// TdtpArrow

TdtpArrow::TdtpArrow(TdtpLineShape* parent) : FParent(parent) {}

void TdtpArrow::changed() {
  if (!FParent) return;
  FParent->Regenerate();
  FParent->Changed();
}

// An arrow does not know its own index, so it finds it by comparing itself with the parent's arrow
// 0; anything else counts as arrow 1.
std::string TdtpArrow::undoName(const char* prop) const {
  return rtl::Format("Arrow%d.%s", FParent && FParent->GetArrows(0) == this ? 0 : 1, prop);
}

// The old value is recorded and the shape invalidated while FStyle is still the former one; only
// then is the style replaced and the outline regenerated. SetWidth and SetLength keep the same
// order after their range check.
void TdtpArrow::SetStyle(TdtpArrowStyle value) {
  if (value == FStyle) return;
  if (FParent) FParent->AddUndoInteger(cmdSetProp, undoName("Style"), static_cast<int32_t>(FStyle));
  if (FParent) FParent->Invalidate();
  FStyle = value;
  changed();
}

void TdtpArrow::SetWidth(float value) {
  CheckHeldFloat(value, "heldArrowWidth", -cMaxStoredSpacing, cMaxStoredSpacing);
  if (value == FWidth) return;
  if (FParent) FParent->AddUndoFloat(cmdSetProp, undoName("Width"), FWidth);
  if (FParent) FParent->Invalidate();
  FWidth = value;
  changed();
}

void TdtpArrow::SetLength(float value) {
  CheckHeldFloat(value, "heldArrowLength", -cMaxStoredSpacing, cMaxStoredSpacing);
  if (value == FLength) return;
  if (FParent) FParent->AddUndoFloat(cmdSetProp, undoName("Length"), FLength);
  if (FParent) FParent->Invalidate();
  FLength = value;
  changed();
}

void TdtpArrow::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteString("Style", ArrowStyleNames()[static_cast<size_t>(FStyle)]);
  node->WriteFloat("Width", FWidth);
  node->WriteFloat("Length", FLength);
}

// An unknown style name leaves the present style. Width and Length go straight into the fields,
// without undo or repaint, so the caller has to rebuild the outline afterwards. A missing Width
// reads as 0, which draws no head.
void TdtpArrow::LoadFromXml(xml::TXmlNode* node) {
  if (!node) return;
  const std::string style = node->ReadString("Style");
  const auto& names = ArrowStyleNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (style == names[i]) {
      SetStyle(static_cast<TdtpArrowStyle>(i));
      break;
    }
  // Arrow heads in multiples of the line width.
  FWidth = ReadHeldFloat(*node, "Width", 0, -cMaxStoredSpacing, cMaxStoredSpacing);
  FLength = ReadHeldFloat(*node, "Length", 0, -cMaxStoredSpacing, cMaxStoredSpacing);
}

// Works in a frame at the tip: u points from the other end to the tip, n is u turned a quarter,
// and h is half the line's thickness along n. The points run from C1 on the -n edge, round the
// head, to C2 on the +n edge. Coinciding ends give no direction, so nothing is added.
void TdtpArrow::AddArrowPoints(TFloatPoint tipPoint, TFloatPoint otherPoint) {
  if (!FParent) return;
  TdtpLineShape& line = *FParent;
  const V T = v(tipPoint), O = v(otherPoint);
  const V D = T - O;
  const double len = std::hypot(D.X, D.Y);
  if (!(len > 0)) return;
  // FWidth and FLength are used in the same mm as the points, without being multiplied by the
  // line's thickness.
  const double LW = line.GetLineWidth(), W = FWidth;
  const V u = D * (1 / len);
  const V n{-u.Y, u.X};
  const V h = n * (LW / 2);
  // A head narrower than the line is not drawn.
  const TdtpArrowStyle style = W > LW ? FStyle : asNoArrow;
  double hl = 0;
  V B = T;
  if (style != asNoArrow) {
    hl = std::min(0.7 * len, static_cast<double>(FLength));
    B = T - u * hl;
  }
  const V C1 = B - h, C2 = B + h;
  const V w = n * (W / 2);
  auto add = [&line](V p) { line.Add(static_cast<float>(p.X), static_cast<float>(p.Y)); };
  auto quarter = [&line](double radiusMm, ArrayOfFPoint& q) {
    int32_t count = 0;
    QuarterCirclePoints(q, count, static_cast<float>(line.GetRenderScale() * radiusMm));
    return count;
  };
  add(C1);
  switch (style) {
    case asNoArrow:
      break;
    case asArrow:
      add(B - w);
      add(T);
      add(B + w);
      break;
    case asOpenArrow:
    case asStealthArrow: {
      const double k = 2 * hl / W;
      double e = hl - (std::sqrt(k * k + 1) + k / 2) * LW;
      if (!(e > 0)) e = 0;
      if (style == asOpenArrow) {
        if (e > 0) {
          add(C1 + u * e);
          add(C1 - n * (e / k));
        }
        add(B - w);
        add(T);
        add(B + w);
        if (e > 0) {
          add(C2 + n * (e / k));
          add(C2 + u * e);
        }
        break;
      }
      ArrayOfFPoint q;
      int32_t N = 0;
      // Sideways reach of the curved notch, set so that it ends a quarter of the line's thickness
      // inside the head's corner. With the numbers above c = 2.5 - 0.75 - 0.94 = 0.81, and the
      // curve ends 0.5 + 0.94 + 0.81 = 2.25 from the axis, against 2.5 for the corner.
      const double c = W / 2 - 0.75 * LW - (e > 0 ? e / k : 0);
      if (e > 0) {
        N = quarter(e, q);
        for (int32_t i = 0; i <= N; ++i)
          add(C1 + u * (e * q[i].X) - n * (c * q[i].Y + (e / k) * (1 - q[i].X)));
      }
      add(B - w);
      add(T);
      add(B + w);
      if (e > 0)
        for (int32_t i = N; i >= 0; --i)
          add(C2 + u * (e * q[i].X) + n * (c * q[i].Y + (e / k) * (1 - q[i].X)));
      break;
    }
    case asDiamondArrow: {
      const V m = B + u * (hl / 2);
      add(m - w);
      add(T);
      add(m + w);
      break;
    }
    case asOvalArrow: {
      const double a = hl / 2, b = W / 2;
      ArrayOfFPoint q;
      const int32_t N = quarter(std::max(a, b), q);
      // Tells on which side of the shaft's edge a point lies. The rear of the oval starts on the
      // axis, inside the shaft; those points are dropped so the contour goes from the edge
      // directly to the first point outside it.
      auto cross = [&u](V p, V c) { return (p.X - c.X) * u.Y - (p.Y - c.Y) * u.X; };
      for (int32_t i = 1; i <= N - 1; ++i) {
        const V p = B + u * (a * (1 - q[i].X)) - n * (b * q[i].Y);
        if (cross(p, C1) > 0) add(p);
      }
      for (int32_t i = N; i >= 1; --i) add(B + u * (a * (1 + q[i].X)) - n * (b * q[i].Y));
      for (int32_t i = 0; i <= N - 1; ++i) add(B + u * (a * (1 + q[i].X)) + n * (b * q[i].Y));
      for (int32_t i = N; i >= 1; --i) {
        const V p = B + u * (a * (1 - q[i].X)) + n * (b * q[i].Y);
        if (cross(p, C2) < 0) add(p);
      }
      break;
    }
    case asRectangleArrow:
      add(B - w);
      add(T - w);
      add(T + w);
      add(B + w);
      break;
  }
  add(C2);
}

// ---------------------------------------------------------------------------------------------
// TdtpLineShape

VISTREL_SHAPE_CLASS_IMPL(TdtpLineShape, TdtpPolygonShape)

void RegisterLineShapeUnit() { RegisterShapeClass(TdtpLineShape::StaticClass()); }

// CreatePoints uses both arrows without a null check, so they are made first. The polygon already
// includes the thickness, which is why it is filled and has no outline of its own.
TdtpLineShape::TdtpLineShape() {
  FArrows[0] = std::make_unique<TdtpArrow>(this);
  FArrows[1] = std::make_unique<TdtpArrow>(this);
  FPoints = {{0, 0}, {1, 1}};
  SetFillColor(vcl::clBlack);
  SetIsClosed(true);
  SetStorePoints(false);
  SetUseOutline(false);
  SetUseFill(true);
  FLineWidth = 1;
  SetInsertCursor(crDtpCrossLine);
}

TdtpLineShape::~TdtpLineShape() = default;

TdtpArrow* TdtpLineShape::GetArrows(int32_t index) const {
  if (index < 0 || index > 1) return nullptr;
  return FArrows[static_cast<size_t>(index)].get();
}

void TdtpLineShape::SetLineWidth(float value) {
  CheckHeldFloat(value, "heldLineWidth", 0, cMaxStoredStrokeMm);
  if (value == FLineWidth) return;
  FLineWidth = value;
  Regenerate();
  Changed();
}

TFloatPoint TdtpLineShape::GetPoints(int32_t index) const {
  if (index < 0 || index >= GetPointCount()) return TFloatPoint{0, 0};
  const TFloatPoint& p = FPoints[static_cast<size_t>(index)];
  return TFloatPoint{p.X * GetDocWidth() + GetDocLeft(), p.Y * GetDocHeight() + GetDocTop()};
}

void TdtpLineShape::recordPoints() { AddUndoString(cmdSetProp, "Points", pointsText(FPoints)); }

// The new position may lie outside the present box: with left 10 and width 20, X = 40 is stored as
// 1.5. UpdateBounds then widens the box to 10..40 and the fractions become 0 and 1 again.
void TdtpLineShape::SetPoints(int32_t index, TFloatPoint value) {
  if (index < 0 || index >= GetPointCount()) return;
  TUndoGuard undo(*this);
  // Before the box changes: undo replays the box first, then these points into it.
  recordPoints();
  const float w = GetDocWidth(), h = GetDocHeight();
  FPoints[static_cast<size_t>(index)] = {w > 0 ? (value.X - GetDocLeft()) / w : 0,
                                         h > 0 ? (value.Y - GetDocTop()) / h : 0};
  UpdateBounds();
  Regenerate();
  Changed();
}

void TdtpLineShape::PointAdd(TFloatPoint point) {
  FPoints.push_back({0, 0});
  SetPoints(GetPointCount() - 1, point);
}

// A direction without extent gets 1 mm, so a horizontal line at Y = 5 has a box from 5 to 6 and
// both fractions are 0. Nothing is recorded here; SetPoints and SetDocAngle call recordPoints
// beforehand.
void TdtpLineShape::placeAbsolute(const std::vector<TFloatPoint>& absolute) {
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (size_t i = 0; i < absolute.size(); ++i) {
    const TFloatPoint& p = absolute[i];
    minX = i ? std::min(minX, p.X) : p.X;
    maxX = i ? std::max(maxX, p.X) : p.X;
    minY = i ? std::min(minY, p.Y) : p.Y;
    maxY = i ? std::max(maxY, p.Y) : p.Y;
  }
  if (maxX - minX == 0) maxX = minX + 1;
  if (maxY - minY == 0) maxY = minY + 1;
  const float w = maxX - minX, h = maxY - minY;
  FPoints.resize(absolute.size());
  for (size_t i = 0; i < absolute.size(); ++i)
    FPoints[i] = {w > 0 ? (absolute[i].X - minX) / w : 0, h > 0 ? (absolute[i].Y - minY) / h : 0};
  SetDocBounds(minX, minY, w, h);
}

void TdtpLineShape::UpdateBounds() {
  std::vector<TFloatPoint> absolute;
  absolute.reserve(FPoints.size());
  for (int32_t i = 0; i < GetPointCount(); ++i) absolute.push_back(GetPoints(i));
  placeAbsolute(absolute);
}

// The value is a turn to add, not an angle to store, so a second call turns the line further,
// about the corner of the refitted box. A point 10 mm right of the corner turned by 90 degrees
// ends 10 mm above it.
void TdtpLineShape::SetDocAngle(float value) {
  if (value == 0) return;
  TUndoGuard undo(*this);
  recordPoints();
  // Turned in absolute mm, so a box without width or height gives no division by it.
  const double rad = value * std::numbers::pi / 180.0;
  const double c = std::cos(rad), s = std::sin(rad);
  const float left = GetDocLeft(), top = GetDocTop();
  // GetPoints reads the box, so all the turned points are collected before placeAbsolute changes
  // it.
  std::vector<TFloatPoint> absolute;
  for (int32_t i = 0; i < GetPointCount(); ++i) {
    const TFloatPoint p = GetPoints(i);
    const double x = p.X - left, y = p.Y - top;
    absolute.push_back({static_cast<float>(left + c * x + s * y), static_cast<float>(top - s * x + c * y)});
  }
  placeAbsolute(absolute);
  Regenerate();
  Changed();
}

void TdtpLineShape::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
  // The file keeps the points, not the box: a point the reader would hold back moves the line.
  if (!WithinStoredShapeMm(left + width) || !WithinStoredShapeMm(top + height))
    throw EHeldValueError(lang::LangFormat(
        "heldBetween", {lang::LangConstant("heldShapePlace"), -double(cMaxStoredShapeMm), double(cMaxStoredShapeMm)}));
  TdtpPolygonShape::SetDocBoundsAndAngle(left, top, width, height, angle);
}

void TdtpLineShape::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpPolygonShape::SetPropertyByName(name, value);
  // The arrows' records: "Arrow0.Style" (the style's number), "Arrow1.Width", ...
  if (name.size() > 7 && rtl::SameText(name.substr(0, 5), "Arrow") && (name[5] == '0' || name[5] == '1') &&
      name[6] == '.') {
    TdtpArrow& arrow = *FArrows[name[5] == '0' ? 0 : 1];
    const std::string prop = name.substr(7);
    if (rtl::SameText(prop, "Style")) {
      // Text that is not a number becomes -1 and is ignored, like a number past the last style.
      const int32_t style = rtl::StrToIntDef(value, -1);
      if (style >= 0 && style < static_cast<int32_t>(ArrowStyleNames().size()))
        arrow.SetStyle(static_cast<TdtpArrowStyle>(style));
    } else if (rtl::SameText(prop, "Width")) {
      arrow.SetWidth(TextToSingle(value));
    } else if (rtl::SameText(prop, "Length")) {
      arrow.SetLength(TextToSingle(value));
    }
    return;
  }
  if (!rtl::SameText(name, "Points")) return;
  const std::vector<TFloatPoint> points = textPoints(value);
  // Text with another number of points is ignored. The box is not refitted here, since the
  // fractions belong to a box that has its own undo record.
  if (points.size() != FPoints.size()) return;
  recordPoints();
  Invalidate();
  FPoints = points;
  Regenerate();
  Changed();
}

// Arrow 1 sees the line in the opposite direction, so its first edge is the one arrow 0 ended on.
// For a line from (0,0) to (10,0), 1 mm thick and without heads, the contour is (0,0.5), (0,-0.5),
// (10,-0.5), (10,0.5). The arrows add absolute points; the final offset makes them relative to the
// box. Coinciding ends keep the previous outline.
void TdtpLineShape::CreatePoints() {
  const TFloatPoint p0 = GetPoints(0), p1 = GetPoints(1);
  if (p0.X == p1.X && p0.Y == p1.Y) return;
  ClearPolygon();
  FArrows[0]->AddArrowPoints(p0, p1);
  FArrows[1]->AddArrowPoints(p1, p0);
  OffsetPoints(-GetDocLeft(), -GetDocTop());
}

// Handle i stands for point i, and AcceptDragBorder passes the handle's number to SetPoints as the
// point's index. The lines between handles hit as htShape, not as a point.
void TdtpLineShape::CreateHandles() {
  EnsureHandlePainter();
  TdtpHandlePainter* painter = GetHandlePainter();
  const int32_t count = GetPointCount();
  painter->SetHandleCount(count);
  painter->SetDragLineCount(std::max(count - 1, 0));
  for (int32_t i = 0; i < count; ++i) {
    TdtpHandle* h = painter->GetHandles(i);
    TFloatPoint p = GetPoints(i);
    p = {p.X - GetDocLeft(), p.Y - GetDocTop()};
    if (GetFlipped()) p.X = GetDocWidth() - p.X;
    if (GetMirrored()) p.Y = GetDocHeight() - p.Y;
    h->HitTest = htPoint;
    h->Pos = p;
    h->Drag = p;
  }
  for (int32_t i = 0; i + 1 < count; ++i) {
    TdtpDragLine* l = painter->GetDragLines(i);
    l->H1 = i;
    l->H2 = i + 1;
    l->HitTest = htShape;
  }
}

void TdtpLineShape::AcceptDragBorder() {
  TdtpHandlePainter* painter = GetHandlePainter();
  const int32_t handle = GetDragHandle();
  if (handle < 0 || !painter || !painter->GetHandles(handle)) {
    TdtpPolygonShape::AcceptDragBorder();
    return;
  }
  const TFloatPoint d = painter->GetHandles(handle)->Drag;
  SetPoints(handle, TFloatPoint{d.X + GetDocLeft(), d.Y + GetDocTop()});
}

// A rectangle with Right below Left, or Bottom below Top, was dragged backwards. Swapping that
// coordinate of the ends keeps the first point where the drag began: from (50,10) to (20,30) the
// fractions become (1,0) and (0,1).
void TdtpLineShape::AcceptInsertBorder(const TFloatRect& rect) {
  if (FPoints.size() >= 2) {
    if (rect.Right < rect.Left) {
      FPoints[0].X = 1;
      FPoints[1].X = 0;
    }
    if (rect.Bottom < rect.Top) {
      FPoints[0].Y = 1;
      FPoints[1].Y = 0;
    }
  }
  TdtpPolygonShape::AcceptInsertBorder(rect);
}

// Drawn in XOR mode, so painting the same line a second time removes it.
void TdtpLineShape::PaintInsertBorder(vcl::TCanvas& canvas, const TRect& rect, TColor color) {
  canvas.GetPen().SetColor(color);
  canvas.GetPen().SetStyle(vcl::psDot);
  canvas.GetPen().SetMode(vcl::pmXor);
  canvas.GetBrush().SetStyle(vcl::bsClear);
  canvas.MoveTo(rect.Left, rect.Top);
  canvas.LineTo(rect.Right, rect.Bottom);
}

void TdtpLineShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  FArrows[0]->SaveToXml(node->NodeNew("Arrow0"));
  FArrows[1]->SaveToXml(node->NodeNew("Arrow1"));
  xml::TXmlNode* points = node->NodeNew("Points");
  for (int32_t i = 0; i < GetPointCount(); ++i) {
    const TFloatPoint p = GetPoints(i);
    xml::TXmlNode* point = points->NodeNew("Point");
    point->WriteFloat("X", p.X);
    point->WriteFloat("Y", p.Y);
  }
  node->WriteFloat("LineWidth", FLineWidth);
  TdtpPolygonShape::SaveToXml(node);
}

// The base loader comes first because the stored points are absolute and need its box to become
// fractions. The pause keeps the setters used on the way from recording undo.
void TdtpLineShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpPolygonShape::LoadFromXml(node);
  TdtpRecordingPause pause(GetDocument());
  if (xml::TXmlNode* a = node->NodeByName("Arrow0")) FArrows[0]->LoadFromXml(a);
  if (xml::TXmlNode* a = node->NodeByName("Arrow1")) FArrows[1]->LoadFromXml(a);
  std::vector<TFloatPoint> absolute;
  if (const xml::TXmlNode* points = node->NodeByName("Points"))
    for (const xml::TXmlNode* p : points->NodesByName("Point"))
      absolute.push_back({ReadHeldFloat(*p, "X", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm),
                          ReadHeldFloat(*p, "Y", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm)});
  // The points against the box as it was written, so a box drawn right to left or bottom to top,
  // or one without width or height, keeps its place and size; the last written digit is not let
  // move an end off its edge. Points that do not fit a box without width or height make a new one.
  const float left = GetDocLeft(), top = GetDocTop(), w = GetDocWidth(), h = GetDocHeight();
  const auto fits = [&absolute](float from, float size, float TFloatPoint::*axis) {
    return size != 0 || std::all_of(absolute.begin(), absolute.end(), [&](const TFloatPoint& p) { return p.*axis == from; });
  };
  const auto fraction = [](float at, float from, float size) {
    if (size == 0) return 0.0f;
    // With left 10 and width 30, a point read as 40.0001 gives 1.000003 and is snapped to exactly
    // 1.
    const float f = (at - from) / size;
    if (std::abs(f) < 1e-5f) return 0.0f;
    if (std::abs(f - 1) < 1e-5f) return 1.0f;
    return f;
  };
  FPoints.clear();
  if (absolute.size() >= 2 && fits(left, w, &TFloatPoint::X) && fits(top, h, &TFloatPoint::Y)) {
    for (const TFloatPoint& p : absolute) FPoints.push_back({fraction(p.X, left, w), fraction(p.Y, top, h)});
  } else {
    for (const TFloatPoint& p : absolute) PointAdd(p);
  }
  FLineWidth = ReadHeldFloat(*node, "LineWidth", 0, 0, cMaxStoredStrokeMm);
  // The base loader built its outline from the earlier points and thickness, so the outline and
  // the curbs are renewed now that both are read.
  FMustUpdate = true;
  UpdateCurbs();
}

}  // namespace vistrel
