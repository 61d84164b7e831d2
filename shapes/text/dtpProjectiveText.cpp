/*
 * Stretches a text outline between four freely movable corners. The corners, kept relative to the
 * box, determine the box and the font height: moving one runs UpdateBoundsFromPoints, which shifts
 * them back to start at zero and refits both. Resizing works the other way and scales the corners.
 * FIsAdjusting keeps these two directions from setting each other off. The outline is mapped onto
 * the corners in TransformPolygon, and undo stores box, font height and corners together as one
 * "Points" text.
 */
#include "shapes/text/dtpProjectiveText.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "docengine/storage/dtpHeldValues.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

namespace {

// The narrowest box that still follows its corners: a box of width 0 would stop doing so.
constexpr float cMinimalBoxSize = 0.01f;

// a x (1 - t) + b x t in 16.16.
TFixed lerp(TFixed a, TFixed b, TFixed t) {
  // With a = 0, b = 40 mm and t = 16384 (a quarter) the result is 10 mm. Values of t outside 0 to
  // 1 continue the line beyond its ends.
  return WrapFixed(int64_t(MulFixed(a, WrapFixed(int64_t(gr32::FixedOne) - t))) + MulFixed(b, t));
}

}  // namespace

VISTREL_SHAPE_CLASS_IMPL(TdtpProjectiveText, TdtpTransFormText)

void RegisterProjectiveTextUnit() { RegisterShapeClass(TdtpProjectiveText::StaticClass()); }

TdtpProjectiveText::TdtpProjectiveText() {
  // The box is worked out from the corners, so the bent outline must not resize it.
  FScaleToTransform = false;
  SetAutoSize(false);
  SetDocWidth(40);
  SetDocHeight(30);
  // The order is top left, top right, bottom left, bottom right. Font height, mapping, handles and
  // storage depend on it.
  FPoints = {{0, 0}, {40, 0}, {0, 30}, {40, 30}};
}

TdtpProjectiveText::~TdtpProjectiveText() = default;

TFloatPoint TdtpProjectiveText::GetPoints(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(FPoints.size())) return TFloatPoint{0, 0};
  return FPoints[static_cast<size_t>(index)];
}

// Records no undo itself; AcceptDragBorder does so before calling it.
void TdtpProjectiveText::SetPoints(int32_t index, TFloatPoint value) {
  if (index < 0 || index > 3 || FPoints.size() != 4) return;
  // Any place: a corner moved across a side mirrors or crosses the text, and the outline follows.
  FPoints[static_cast<size_t>(index)] = value;
  Invalidate();
  UpdateBoundsFromPoints();
  Regenerate();
  Changed();
}

// Refits box and font height to the corners. It does nothing while another adjustment runs, and
// its own guard stops the calls below from scaling the corners again.
void TdtpProjectiveText::UpdateBoundsFromPoints() {
  if (FIsAdjusting) return;
  TAdjustingGuard adjusting(*this);
  if (!(FDocWidth * FDocHeight > 0) || FPoints.size() != 4) return;
  float minX = FPoints[0].X, maxX = minX, minY = FPoints[0].Y, maxY = minY;
  for (const TFloatPoint& p : FPoints) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  // Converted while the box is still in its old place, since the corners are relative to it.
  // Dragging the left corners from 0 to -5 in a 40 mm box gives a width of 45, and the corners
  // then shift right by 5.
  const TFloatPoint topLeft = ShapeToParent(TFloatPoint{minX, minY});
  const float w = std::max(maxX - minX, cMinimalBoxSize), h = maxY - minY;
  // Leaves box and corners alone when they lie on one horizontal line, as there is no height to
  // fit.
  if (h == 0) return;
  for (TFloatPoint& p : FPoints) p = TFloatPoint{p.X - minX, p.Y - minY};
  const float stored = FFontHeight;
  // The guard is active, so SetFontHeight passes the value to the base class instead of resizing
  // the box.
  if (h != FDocHeight) SetFontHeight(GetFontHeight() * h / FDocHeight);
  // The outline follows the corners even when the stored height happens to stay.
  if (h == FDocHeight || FFontHeight == stored) LayoutText();
  SetDocBounds(topLeft.X, topLeft.Y, w, h);
}

// The mean height of the left and right sides: 30 and 20 give 25. It turns negative when the
// corners are upside down.
float TdtpProjectiveText::GetFontHeight() const {
  if (FPoints.size() != 4) return 0;
  return ((FPoints[2].Y - FPoints[0].Y) + (FPoints[3].Y - FPoints[1].Y)) / 2;
}

void TdtpProjectiveText::SetFontHeight(float value) {
  if (FIsAdjusting) {
    TdtpTransFormText::SetFontHeight(value);
    return;
  }
  // Outside an adjustment, a new font height scales the box in both directions: going from 30 to
  // 45 turns 40 x 30 into 60 x 45. A height of 0 offers no ratio, so nothing happens.
  const float h = GetFontHeight();
  if (value == h || h == 0) return;
  const float a = value / h;
  SetDocBounds(FDocLeft, FDocTop, FDocWidth * a, FDocHeight * a);
}

// The factors are taken before the base class overwrites the old size. If the old box had no area
// they stay 1 and the corners are left alone.
void TdtpProjectiveText::SetDocWidthHeight(float width, float height) {
  float sx = 1, sy = 1;
  if (FDocWidth * FDocHeight > 0) {
    sx = width / FDocWidth;
    sy = height / FDocHeight;
  }
  TdtpTransFormText::SetDocWidthHeight(width, height);
  if (FIsAdjusting || FPoints.size() != 4 || (sx == 1 && sy == 1)) return;
  Invalidate();
  for (TFloatPoint& p : FPoints) p = TFloatPoint{p.X * sx, p.Y * sy};
  UpdateBoundsFromPoints();
  Changed();
}

void TdtpProjectiveText::SetupRenderer(TdtpFontRenderer& renderer) {
  TdtpTransFormText::SetupRenderer(renderer);
  // Corners stored turned over (a damaged design) still build the outline at a real height.
  renderer.SetFontHeight(std::fabs(renderer.GetFontHeight()));
}

void TdtpProjectiveText::TransformPolygon(TFixed width, TFixed height) {
  if (FPoints.size() != 4) return;
  // A text without width or line height cannot be mapped: it shows nothing.
  if (width <= 0 || height <= 0) {
    FPoly.Clear();
    return;
  }
  TFixedPoint c[4];
  for (size_t i = 0; i < 4; ++i) c[i] = FloatToFixedPoint(FPoints[i]);
  gr32::TArrayOfArrayOfFixedPoint contours = FPoly.GetPoints();
  for (auto& contour : contours)
    for (TFixedPoint& p : contour) {
      // The point's place in the straight text as fractions of width and height, with 65536
      // standing for 1.
      const TFixed u = DivFixed(p.X, width), v = DivFixed(p.Y, height);
      const TFixedPoint top{lerp(c[0].X, c[1].X, u), lerp(c[0].Y, c[1].Y, u)};
      const TFixedPoint bottom{lerp(c[2].X, c[3].X, u), lerp(c[2].Y, c[3].Y, u)};
      // Goes along the top and bottom edges by u, then between those two points by v. With corners
      // (0,0), (40,0), (0,30) and (20,30), the middle of the text lands at (15, 15). Steps stay
      // even along a line, unlike in true perspective.
      p = TFixedPoint{lerp(top.X, bottom.X, v), lerp(top.Y, bottom.Y, v)};
    }
  FPoly.SetPoints(contours);
}

void TdtpProjectiveText::CreateHandles() {
  if (FPoints.size() != 4) {
    TdtpTransFormText::CreateHandles();
    return;
  }
  EnsureHandlePainter();
  TdtpHandlePainter* painter = GetHandlePainter();
  // Handles 0 to 3 carry the corner indexes, which AcceptDragBorder passes straight to SetPoints;
  // handle 4 rotates.
  painter->SetHandleCount(5);
  painter->SetDragLineCount(4);
  for (int32_t i = 0; i < 4; ++i) {
    TdtpHandle* h = painter->GetHandles(i);
    h->HitTest = htPoint;
    h->Pos = h->Drag = FPoints[static_cast<size_t>(i)];
  }
  TdtpHandle* rotate = painter->GetHandles(4);
  rotate->HitTest = htRotate;
  rotate->Pos = rotate->Drag = TFloatPoint{(FPoints[1].X + FPoints[3].X) / 2 + FDocWidth * 0.03f,
                                           (FPoints[1].Y + FPoints[3].Y) / 2};
  struct Line {
    int32_t h1, h2;
    THitTestInfo hit;
  };
  // Runs around the outline, so the bottom goes from 3 to 2, because corner 2 is the bottom left.
  const Line lines[4] = {{0, 1, htTop}, {1, 3, htRight}, {3, 2, htBottom}, {2, 0, htLeft}};
  for (int32_t i = 0; i < 4; ++i) {
    TdtpDragLine* l = painter->GetDragLines(i);
    l->H1 = lines[i].h1;
    l->H2 = lines[i].h2;
    l->HitTest = lines[i].hit;
  }
}

void TdtpProjectiveText::AcceptDragBorder() {
  TdtpHandlePainter* painter = GetHandlePainter();
  const int32_t handle = GetDragHandle();
  // Other handles, such as the one for rotation, are left to the base class.
  if (handle < 0 || handle > 3 || !painter || !painter->GetHandles(handle)) {
    TdtpTransFormText::AcceptDragBorder();
    return;
  }
  // Read first: invalidating lays the handles out anew on the corners.
  const TFloatPoint dragged = painter->GetHandles(handle)->Drag;
  // The corners themselves record nothing and the box follows them unrecorded: the drag's step
  // holds them all at once.
  AddUndoString(cmdSetProp, "Points", cornersText());
  Invalidate();
  SetPoints(handle, dragged);
}

// Writes 13 numbers: box, font height, then the corners as x y pairs. Nine significant digits
// bring a float back exactly.
std::string TdtpProjectiveText::cornersText() const {
  std::string text = rtl::Format("%.9g %.9g %.9g %.9g %.9g", double(FDocLeft), double(FDocTop), double(FDocWidth),
                                 double(FDocHeight), double(FFontHeight));
  for (const TFloatPoint& p : FPoints) text += rtl::Format(" %.9g %.9g", double(p.X), double(p.Y));
  return text;
}

void TdtpProjectiveText::SetPropertyByName(const std::string& name, const std::string& value) {
  if (!rtl::SameText(name, "Points")) {
    TdtpTransFormText::SetPropertyByName(name, value);
    return;
  }
  std::vector<float> v;
  size_t at = 0;
  // Parsing finishes before anything is changed, so a bad or non-finite number, or too few of
  // them, leaves the shape as it was.
  while (at < value.size() && v.size() < 13) {
    const size_t end = std::min(value.find(' ', at), value.size());
    const std::optional<double> number = rtl::TryStrToFloat(value.substr(at, end - at));
    if (!number || !std::isfinite(*number)) return;
    v.push_back(static_cast<float>(*number));
    at = end + 1;
  }
  if (v.size() != 13 || FPoints.size() != 4) return;
  // Stores the present state first, so that undoing can itself be undone.
  AddUndoString(cmdSetProp, "Points", cornersText());
  Invalidate();
  {
    // The recorded values as they stood: nothing rescales them, and nothing more is recorded.
    IdtpShapeDocument* doc = GetDocument();
    if (doc) doc->SuspendRecording();
    // The destructor resumes recording even if a call below throws.
    struct TResume {
      IdtpShapeDocument* Doc;
      ~TResume() {
        if (Doc) Doc->ResumeRecording();
      }
    } resume{doc};
    TAdjustingGuard adjusting(*this);
    TdtpTransFormText::SetFontHeight(v[4]);
    // Corner i is at v[5 + 2i] and v[6 + 2i], so the last one uses v[11] and v[12].
    for (size_t i = 0; i < 4; ++i) FPoints[i] = TFloatPoint{v[5 + 2 * i], v[6 + 2 * i]};
    SetDocBounds(v[0], v[1], v[2], v[3]);
    LayoutText();
  }
  Regenerate();
  Changed();
}

void TdtpProjectiveText::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  for (const TFloatPoint& p : FPoints) {
    xml::TXmlNode* point = node->NodeNew("Point");
    point->WriteFloat("X", p.X);
    point->WriteFloat("Y", p.Y);
  }
  TdtpTransFormText::SaveToXml(node);
}

void TdtpProjectiveText::LoadFromXml(xml::TXmlNode* node) {
  // The base class goes first; sizes it sets may scale the corners, and the stored ones then
  // replace them.
  TdtpTransFormText::LoadFromXml(node);
  if (FPoints.size() != 4) return;
  size_t i = 0;
  for (const xml::TXmlNode* point : node->NodesByName("Point")) {
    // Further points are ignored; with fewer than four, the remaining corners keep their values.
    if (i == 4) break;
    FPoints[i++] = TFloatPoint{ReadHeldFloat(*point, "X", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm),
                               ReadHeldFloat(*point, "Y", 0, -cMaxStoredShapeMm, cMaxStoredShapeMm)};
  }
}

}  // namespace vistrel
