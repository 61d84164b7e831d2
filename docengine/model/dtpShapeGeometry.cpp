/*
 * Keeps a shape's place, size and angle, and converts points between shape, parent, document and
 * screen. Most changes run through SetDocBoundsAndAngle, which checks the limits, re-places the
 * children of a grouped shape, calls the setters that record undo, and puts the old bounds back
 * when the result reaches too far. Changes asked for by the user pass the constraints first, in
 * AcceptDocBounds. A drag has two steps: ComputeDragTransform fills the FDrag fields, and
 * AcceptDragBorder applies them. The conversions use the stored cosine and sine, which must always
 * match the angle.
 */
#include "docengine/model/dtpShapeGeometry.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>
#include <numbers>

#include "docengine/model/dtpShape.h"
#include "docengine/storage/dtpHeldValues.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/storage/sdStorage.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

constexpr double cDegToRad = std::numbers::pi / 180.0;

// Relies on the resize codes lying together in THitTestInfo, from htLT to htTop.
bool isResizeCode(THitTestInfo h) { return h >= htLT && h <= htTop; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Geometry

void TdtpShape::SetDocLeft(float value) {
  if (value != FDocLeft) SetDocBounds(value, FDocTop, FDocWidth, FDocHeight);
}

void TdtpShape::SetDocTop(float value) {
  if (value != FDocTop) SetDocBounds(FDocLeft, value, FDocWidth, FDocHeight);
}

void TdtpShape::SetDocWidth(float value) {
  if (value != FDocWidth) SetDocBounds(FDocLeft, FDocTop, value, FDocHeight);
}

void TdtpShape::SetDocHeight(float value) {
  if (value != FDocHeight) SetDocBounds(FDocLeft, FDocTop, FDocWidth, value);
}

// Right and bottom are inclusive here, hence the + 1: left 10 and right 19 make a width of 10.
void TdtpShape::SetDocBoundsAsTRect(float left, float top, float right, float bottom) {
  SetDocBounds(left, top, right - left + 1, bottom - top + 1);
}

void TdtpShape::SetDocBounds(float left, float top, float width, float height) {
  SetDocBoundsAndAngle(left, top, width, height, FDocAngle);
}

// Fits a child to a new parent size along one axis; ReplaceChild calls it once for each. pos and
// size go in as the present values and come out as the new ones.
void TdtpShape::AnchorAxis(bool posProp, bool sizeProp, bool nearLock, bool farLock, float oldParent,
                           float newParent, float& pos, float& size) {
  const float x = pos, w = size;
  // There is no ratio to scale by when the parent had no extent, and k would divide by zero.
  if (oldParent == 0) {
    pos = (posProp || nearLock) ? 0 : x;
    size = (sizeProp || farLock) ? newParent : w;
    return;
  }
  const float k = newParent / oldParent;
  // Keeps the centre at the same fraction of the parent and overrides both locks. Parent 100 to
  // 200, child at 20 with size 10: the centre goes from 25 to 50, giving position 45, or 40 when
  // the size doubles as well.
  if (posProp) {
    size = sizeProp ? w * k : w;
    pos = k * (x + w / 2) - size / 2;
    return;
  }
  // The far edge keeps its distance to the parent's far edge.
  const float e = newParent - (oldParent - x - w);
  // With both edges locked the child stretches: parent 100 to 150, child at 10 with size 30, has
  // 60 left behind it, so e is 90 and the size becomes 80.
  if (nearLock && farLock) {
    pos = x;
    size = e - x;
  } else if (nearLock) {
    pos = x;
    size = sizeProp ? w * k : w;
  } else if (farLock) {
    size = sizeProp ? w * k : w;
    pos = e - size;
  } else {
    // With neither a proportional position nor a lock, sizeProp has no effect.
    pos = x;
    size = w;
  }
}

void TdtpShape::ReplaceChild(TdtpShape& child, float newWidth, float newHeight) {
  const float angle = child.GetDocAngle();
  // AnchorAxis works on an unturned box, so the child is set upright for the calculation and
  // turned back at the end. Setting the angle leaves the child's left and top as they are.
  child.SetDocAngle(0);
  const TShapeAnchors a = child.GetAnchors();
  const bool def = a.Contains(saDefault);
  float left = child.GetDocLeft(), width = child.GetDocWidth();
  float top = child.GetDocTop(), height = child.GetDocHeight();
  // saDefault overrides all the other anchors: the centre moves in proportion, and the size
  // follows only if this shape, the parent, may be resized.
  if (def) {
    AnchorAxis(true, FAllowResize, false, false, FDocWidth, newWidth, left, width);
    AnchorAxis(true, FAllowResize, false, false, FDocHeight, newHeight, top, height);
  } else {
    AnchorAxis(a.Contains(saPosXProp), a.Contains(saSizeXProp), a.Contains(saLeftLock),
               a.Contains(saRightLock), FDocWidth, newWidth, left, width);
    AnchorAxis(a.Contains(saPosYProp), a.Contains(saSizeYProp), a.Contains(saTopLock),
               a.Contains(saBottomLock), FDocHeight, newHeight, top, height);
  }
  child.SetDocBounds(left, top, width, height);
  if ((a.Contains(saLeftLock) && a.Contains(saRightLock)) ||
      (a.Contains(saTopLock) && a.Contains(saBottomLock)))
    child.SetDocCenter(left + width * 0.5f, top + height * 0.5f);
  child.SetDocAngle(angle);
}

void TdtpShape::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
  if (left == FDocLeft && top == FDocTop && width == FDocWidth && height == FDocHeight && angle == FDocAngle)
    return;
  // Checked before any field changes, so a refused value leaves the shape untouched.
  for (const float v : {left, top, width, height})
    CheckHeldFloat(v, "heldShapePlace", -cMaxStoredShapeMm, cMaxStoredShapeMm);
  const float oldLeft = FDocLeft, oldTop = FDocTop, oldWidth = FDocWidth, oldHeight = FDocHeight, oldAngle = FDocAngle;
  // Only a shape that was within the limits is put back below, so one already outside can still be
  // changed. It also stops the recursion: the call that restores starts from a state beyond the
  // limits and does not restore again.
  const bool wasSound = StoredBoundsFault().empty();
  // Called here for the old place and again further down for the new one.
  Invalidate();
  const bool sizeChanged = width != FDocWidth || height != FDocHeight;
  if (FGrouped && sizeChanged) {
    // A child that cannot follow ends the re-placing; the parent's own change still happens.
    try {
      // Must run before the new size is stored, because ReplaceChild takes the old parent size
      // from FDocWidth and FDocHeight.
      for (size_t i = 0; i < FShapes.size(); ++i) ReplaceChild(*FShapes[i], width, height);
    } catch (const std::exception&) {
    }
  }
  {
    TUndoGuard undo(*this);
    if (left != FDocLeft || top != FDocTop) SetDocLeftTop(left, top);
    if (sizeChanged) SetDocWidthHeight(width, height);
    if (angle != FDocAngle) SetDocAngle(angle);
  }
  if (wasSound && !StoredBoundsFault().empty()) {
    // Its strokes and effects would reach past what a design holds: back as it was, and told.
    SetDocBoundsAndAngle(oldLeft, oldTop, oldWidth, oldHeight, oldAngle);
    throw EHeldValueError(lang::LangFormat(
        "heldBetween", {lang::LangConstant("heldShapePlace"), -double(cMaxStoredShapeMm), double(cMaxStoredShapeMm)}));
  }
  Invalidate();
  Changed();
  // Comes last, when the new size is in place, and is not reached by a mere move or turn.
  if (sizeChanged && OnResize) OnResize(this);
}

// Records the old values before overwriting them. It neither checks limits nor invalidates;
// SetDocBoundsAndAngle does that around the call.
void TdtpShape::SetDocLeftTop(float left, float top) {
  TUndoGuard undo(*this);
  if (left != FDocLeft) AddUndoFloat(cmdSetProp, "DocLeft", FDocLeft);
  if (top != FDocTop) AddUndoFloat(cmdSetProp, "DocTop", FDocTop);
  FDocLeft = left;
  FDocTop = top;
}

void TdtpShape::SetDocWidthHeight(float width, float height) {
  {
    TUndoGuard undo(*this);
    if (width != FDocWidth) AddUndoFloat(cmdSetProp, "DocWidth", FDocWidth);
    if (height != FDocHeight) AddUndoFloat(cmdSetProp, "DocHeight", FDocHeight);
  }
  FDocWidth = width;
  FDocHeight = height;
  // The cached drawing depends on the size, so it goes; SetDocLeftTop has no such need.
  InvalidateCache();
}

void TdtpShape::StoreAngle(float value) {
  // Normalised in double: in single precision a tiny negative angle would come out as 360.
  const double d = value;
  // Brings the angle into 0 up to, but not including, 360: -90 becomes 270 and 725 becomes 5.
  float a = static_cast<float>(d - std::floor(d / 360.0) * 360.0);
  // A result such as 359.999999 still rounds to 360 when it becomes a float, so it is folded to 0.
  // The negated test also turns NaN into 0.
  if (!(a < 360.0f)) a = 0.0f;
  if (a < 0.0f) a = 0.0f;
  FDocAngle = a;
  FDocAngleCos = static_cast<float>(std::cos(a * cDegToRad));
  FDocAngleSin = static_cast<float>(std::sin(a * cDegToRad));
}

void TdtpShape::SetDocAngle(float value) {
  if (value == FDocAngle) return;
  AddUndoFloat(cmdSetProp, "DocAngle", FDocAngle);
  Invalidate();
  StoreAngle(value);
  // The shape's own cache is drawn unturned and stays good, but the parent's drawing contains this
  // shape at its old angle.
  if (FParent) FParent->InvalidateCache();
  Invalidate();
  Changed();
}

// Turns about the centre, where SetDocAngle turns about the shape's origin, by moving the origin
// as well. A 40 by 20 shape at (0, 0) turned from 0 to 90 gets its origin at (10, 30), and its
// centre stays at (20, 10).
void TdtpShape::DocRotate(float angle) {
  if (angle == FDocAngle) return;
  const double c = FDocAngleCos, s = FDocAngleSin;
  const double c2 = std::cos(angle * cDegToRad), s2 = std::sin(angle * cDegToRad);
  const double w = FDocWidth / 2.0, h = FDocHeight / 2.0;
  const double left = FDocLeft + (c * w + s * h) - (c2 * w + s2 * h);
  const double top = FDocTop + (-s * w + c * h) - (-s2 * w + c2 * h);
  SetDocBoundsAndAngle(static_cast<float>(left), static_cast<float>(top), FDocWidth, FDocHeight, angle);
}

// Each side moves out by the delta, so the size gains twice as much: left 5 and width 10 with a
// deltaX of 2 become 3 and 14. Negative deltas shrink.
void TdtpShape::Grow(float deltaX, float deltaY) {
  SetDocBounds(FDocLeft - deltaX, FDocTop - deltaY, FDocWidth + 2 * deltaX, FDocHeight + 2 * deltaY);
}

// These four move the origin by the distance the edge has to travel, since the origin of a turned
// shape need not lie on that edge.
void TdtpShape::SetLeft(float v) { DocMove(FDocLeft + v - GetLeft(), FDocTop); }
void TdtpShape::SetTop(float v) { DocMove(FDocLeft, FDocTop + v - GetTop()); }
void TdtpShape::SetRight(float v) { DocMove(FDocLeft + v - GetRight(), FDocTop); }
void TdtpShape::SetBottom(float v) { DocMove(FDocLeft, FDocTop + v - GetBottom()); }

void TdtpShape::SetDocCenter(float centerX, float centerY) {
  const TFloatRect r = ParentRect(false);
  SetLeft(centerX - (r.Right - r.Left) / 2);
  SetTop(centerY - (r.Bottom - r.Top) / 2);
}

// Positive angles turn counter-clockwise on a screen whose y runs down. With the origin at (10,
// 30) and an angle of 90, the point (20, 0) lands at (10, 10).
TFloatPoint TdtpShape::ShapeToParent(TFloatPoint p) const {
  const double c = FDocAngleCos, s = FDocAngleSin;
  return TFloatPoint{static_cast<float>(c * p.X + s * p.Y + FDocLeft),
                     static_cast<float>(-s * p.X + c * p.Y + FDocTop)};
}

// The exact reverse of ShapeToParent: the origin is subtracted first, then the turn undone.
TFloatPoint TdtpShape::ParentToShape(TFloatPoint p) const {
  const double c = FDocAngleCos, s = FDocAngleSin;
  const double dx = static_cast<double>(p.X) - FDocLeft, dy = static_cast<double>(p.Y) - FDocTop;
  return TFloatPoint{static_cast<float>(c * dx - s * dy), static_cast<float>(s * dx + c * dy)};
}

TFloatPoint TdtpShape::ShapeToDoc(TFloatPoint p) const {
  const TFloatPoint q = ShapeToParent(p);
  return FParent ? FParent->ShapeToDoc(q) : q;
}

// The outermost parent converts first and this shape last, the opposite order to ShapeToDoc.
TFloatPoint TdtpShape::DocToShape(TFloatPoint p) const {
  return ParentToShape(FParent ? FParent->DocToShape(p) : p);
}

TFloatPoint TdtpShape::ShapeToScreen(TFloatPoint p) const {
  const TFloatPoint d = ShapeToDoc(p);
  return FDocument ? FDocument->DocToScreen(d) : d;
}

TFloatPoint TdtpShape::ScreenToShape(TPoint p) const {
  const TFloatPoint s{static_cast<float>(p.X), static_cast<float>(p.Y)};
  return DocToShape(FDocument ? FDocument->ScreenToDoc(s) : s);
}

TFloatPoint TdtpShape::ScreenToShapeMove(TPoint move) const {
  const double dpm = GetScreenDpm();
  return DocToShapeMove(TFloatPoint{static_cast<float>(move.X / dpm), static_cast<float>(move.Y / dpm)});
}

// A move has a direction and a length but no place, so only the turns are undone and the origins
// are left out.
TFloatPoint TdtpShape::DocToShapeMove(TFloatPoint move) const {
  const TFloatPoint d = FParent ? FParent->DocToShapeMove(move) : move;
  const double c = FDocAngleCos, s = FDocAngleSin;
  return TFloatPoint{static_cast<float>(c * d.X - s * d.Y), static_cast<float>(s * d.X + c * d.Y)};
}

TFloatRect TdtpShape::CurbedRect() const {
  return TFloatRect{-FCurbLeft, -FCurbTop, FDocWidth + FCurbRight, FDocHeight + FCurbBottom};
}

// Gives the upright box around the four turned corners. A 40 by 20 shape with its origin at (10,
// 30) and an angle of 90 spans 10 to 30 across and -10 to 30 down.
TFloatRect TdtpShape::ParentRect(bool includeCurbs) const {
  const TFloatRect b = includeCurbs ? CurbedRect() : TFloatRect{0, 0, FDocWidth, FDocHeight};
  const TFloatPoint corners[4] = {ShapeToParent({b.Left, b.Top}), ShapeToParent({b.Right, b.Top}),
                                  ShapeToParent({b.Right, b.Bottom}), ShapeToParent({b.Left, b.Bottom})};
  TFloatRect r{corners[0].X, corners[0].Y, corners[0].X, corners[0].Y};
  for (const TFloatPoint& p : corners) {
    r.Left = std::min(r.Left, p.X);
    r.Top = std::min(r.Top, p.Y);
    r.Right = std::max(r.Right, p.X);
    r.Bottom = std::max(r.Bottom, p.Y);
  }
  return r;
}

TFloatRect TdtpShape::ChildrenBoundsRect() const {
  if (FShapes.empty()) return TFloatRect{};
  // Starts from the first child, not from an empty box, which would pull the point (0, 0) into the
  // result.
  TFloatRect u = FShapes[0]->ParentRect(false);
  for (size_t i = 1; i < FShapes.size(); ++i) {
    const TFloatRect r = FShapes[i]->ParentRect(false);
    u.Left = std::min(u.Left, r.Left);
    u.Top = std::min(u.Top, r.Top);
    u.Right = std::max(u.Right, r.Right);
    u.Bottom = std::max(u.Bottom, r.Bottom);
  }
  return u;
}

// Alters the asked size in place. False means resizing is not allowed and the present size was put
// in instead.
bool TdtpShape::ConstrainSize(float& width, float& height) {
  if (!FAllowResize) {
    width = FDocWidth;
    height = FDocHeight;
    return false;
  }
  const TFloatSizeConstraint& c = FConstraints;
  // A limit of 0 means no limit.
  if (c.MinWidth > 0 && width <= c.MinWidth) width = c.MinWidth;
  if (c.MaxWidth > 0 && width >= c.MaxWidth) width = c.MaxWidth;
  if (c.MinHeight > 0 && height <= c.MinHeight) height = c.MinHeight;
  if (c.MaxHeight > 0 && height >= c.MaxHeight) height = c.MaxHeight;
  // Keeps both sides above zero, so the ratio below can be divided.
  width = std::max(width, 0.1f);
  height = std::max(height, 0.1f);
  // A ratio that is not positive (never fixed, or fixed on a height of 0) keeps no aspect: every
  // step below would divide by it or collapse the width.
  if (FPreserveAspect && FAspectRatio > 0) {
    // The ratio is width by height, and the side that is too long is cut, so the result fits in
    // the asked size. With a ratio of 2, 100 by 30 becomes 60 by 30, and 100 by 80 becomes 100 by
    // 50.
    const float r = FAspectRatio;
    if (width / height > r)
      width = height * r;
    else
      height = width / r;
    if (width < c.MinWidth) {
      width = c.MinWidth;
      height = c.MinWidth / r;
    }
    // This step can only enlarge the size, so the minimum width met just above still holds.
    if (height < c.MinHeight) {
      height = c.MinHeight;
      width = c.MinHeight * r;
    }
  }
  return true;
}

bool TdtpShape::ConstrainPosition(float& left, float& top, float& width, float& height) {
  // A shape that may not be moved still gets a new place when its size changes, because resizing
  // from the left or top shifts the origin.
  if (!FAllowMove && width == FDocWidth && height == FDocHeight) {
    left = FDocLeft;
    top = FDocTop;
  }
  return FAllowMove;
}

void TdtpShape::AcceptDocBounds(float left, float top, float width, float height) {
  // The size comes first, as ConstrainPosition compares the limited size with the present one.
  ConstrainSize(width, height);
  ConstrainPosition(left, top, width, height);
  SetDocBounds(left, top, width, height);
}

void TdtpShape::AcceptInsertBorder(const TFloatRect& rect) {
  // The border may have been drawn in any direction, so its edges are put in order and the size
  // made positive.
  AcceptDocBounds(std::min(rect.Left, rect.Right), std::min(rect.Top, rect.Bottom),
                  std::fabs(rect.Right - rect.Left), std::fabs(rect.Bottom - rect.Top));
}

void TdtpShape::AcceptDragBorder() {
  // The bounds come first because ComputeDragTransform worked them out for the old angle;
  // DocRotate then turns the resized box about its centre.
  AcceptDocBounds(FDragLeft, FDragTop, FDragWidth, FDragHeight);
  DocRotate(FDragAngle);
}

void TdtpShape::AdjustToConstraints() {
  float w = FDocWidth, h = FDocHeight;
  ConstrainSize(w, h);
  SetDocBounds(FDocLeft, FDocTop, w, h);
}

void TdtpShape::FixAspectRatio() {
  FPreserveAspect = true;
  // A height of 0 gives the ratio 0, which ConstrainSize takes as no ratio to keep.
  FAspectRatio = FDocHeight != 0 ? FDocWidth / FDocHeight : 0.0f;
}

void TdtpShape::SetPreserveAspect(bool value) {
  if (value == FPreserveAspect) return;
  if (value) FixAspectRatio();
  FPreserveAspect = value;
}

void TdtpShape::SetCurbSizes(float left, float top, float right, float bottom) {
  FStoredCurbLeft = left;
  FStoredCurbTop = top;
  FStoredCurbRight = right;
  FStoredCurbBottom = bottom;
  UpdateCurbs();
  // The cached bitmap covers the curbed box, so it no longer fits once the curbs change.
  FCache.Invalidate();
}

void TdtpShape::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  // Mirroring swaps the sides, so both take the larger curb: left 1 and right 3 become 3 and 3.
  // Flipping does the same for top and bottom.
  if (FMirrored) left = right = std::max(left, right);
  if (FFlipped) top = bottom = std::max(top, bottom);
}

void TdtpShape::UpdateCurbs() {
  // Starts from the stored curbs each time, so they shrink back when mirroring, flipping or
  // grouping ends.
  FCurbLeft = FStoredCurbLeft;
  FCurbTop = FStoredCurbTop;
  FCurbRight = FStoredCurbRight;
  FCurbBottom = FStoredCurbBottom;
  ValidateCurbSizes(FCurbLeft, FCurbTop, FCurbRight, FCurbBottom);
  if (FGrouped) {
    float l = 0, t = 0, r = 0, b = 0;
    for (const auto& child : FShapes) child->ValidateCurbSizes(l, t, r, b);
    const float m = std::max(std::max(l, t), std::max(r, b));
    FCurbLeft = std::max(FCurbLeft, m);
    FCurbTop = std::max(FCurbTop, m);
    FCurbRight = std::max(FCurbRight, m);
    FCurbBottom = std::max(FCurbBottom, m);
  }
}

// Snapping happens in the topmost parent: the point is carried up, adjusted there and converted
// back on the way down.
TFloatPoint TdtpShape::AdjustToGrid(TFloatPoint p) {
  if (!FParent) return p;
  return ParentToShape(FParent->AdjustToGrid(ShapeToParent(p)));
}

void TdtpShape::FitToChildren() {
  if (FShapes.empty()) return;
  const TFloatRect u = ChildrenBoundsRect();
  const float dx = FDocLeft - u.Left, dy = FDocTop - u.Top;
  for (const auto& child : FShapes) child->DocMove(child->GetDocLeft() + dx, child->GetDocTop() + dy);
  // Grouping is off while the bounds change; otherwise SetDocBoundsAndAngle would re-place the
  // children that the new bounds are being fitted to.
  SetGrouped(false);
  try {
    AcceptDocBounds(u.Left, u.Top, u.Right - u.Left, u.Bottom - u.Top);
    for (const auto& child : FShapes)
      if (child->GetPreserveAspect()) {
        // One child that keeps its aspect is enough for the whole shape to keep its own, with the
        // ratio of the bounds just set.
        FixAspectRatio();
        break;
      }
    for (const auto& child : FShapes) {
      child->SetSelected(false);
      child->SetAllowSelect(false);
    }
  } catch (...) {
    // The shape must not stay ungrouped when the new bounds are refused.
    SetGrouped(true);
    throw;
  }
  SetGrouped(true);
}

void TdtpShape::CreatePlaceholder() {
  TdtpShapeClass cls = GetPlaceholderClass();
  if (!cls) return;
  std::unique_ptr<TdtpShape> holder = cls->Create();
  TdtpShape* p = holder.get();
  // Goes in at index 0, the one place ShowPlaceholder looks. The shape owns it from here on, and p
  // still points to it.
  ShapeInsert(0, std::move(holder));
  p->SetDocWidthHeight(40, 30);
  p->SetAnchors(TShapeAnchors{saSizeXProp, saSizeYProp, saLeftLock, saTopLock});
  p->SetAutoCreated(true);
  FitToChildren();
}

void TdtpShape::ShowPlaceholder(bool value) {
  TdtpShape* first = GetShapes(0);
  if (first && first->InheritsFrom("TdtpPlaceHolder")) first->SetVisible(value);
}

// Does nothing by default, so a custom handle leaves the offset at 0, the factors at 1 and the
// angle unchanged.
void TdtpShape::DragCustomHandle(float&, float&, THitTestInfo, TFloatPoint, float&, float&, float&) {}

// Works out offset, scale and turn in shape space, then stores the dragged bounds in the FDrag
// fields and gives the matching matrix. The place and angle of the shape itself do not change
// until AcceptDragBorder.
void TdtpShape::ComputeDragTransform(TFloatPoint delta, bool toggleSnap, TdtpMatrix& matrix,
                                     THitTestInfo hitTest) {
  float ox = 0, oy = 0, kx = 1, ky = 1, a = 0;
  const bool preserve = FPreserveAspect;
  if (!InheritsFrom("TdtpLineShape")) {
    // The scale factors below divide by the width and height.
    if (FDocWidth == 0) FDocWidth = 1;
    if (FDocHeight == 0) FDocHeight = 1;
  }
  const float W = FDocWidth, H = FDocHeight;
  TdtpHandlePainter* handles = FHandles.get();
  const int32_t handleCount = handles ? handles->GetHandleCount() : 0;
  // Each call starts from the handles' resting places, so delta is the whole way since the press,
  // not the step since the last call.
  for (int32_t i = 0; i < handleCount; ++i) handles->GetHandles(i)->Drag = handles->GetHandles(i)->Pos;
  // Turned into the shape's own axes, so that a side handle of a turned shape works along its
  // width or height.
  const TFloatPoint d = DocToShapeMove(delta);
  const bool isPhotoCorner =
      FName == "Photo" && (FDragHandle == 0 || FDragHandle == 2 || FDragHandle == 4 || FDragHandle == 6);

  if (hitTest == htShape) {
    ox = d.X;
    oy = d.Y;
  } else if (isResizeCode(hitTest)) {
    const THitTestInfo h = hitTest;
    // A left handle moved right makes the shape narrower: width 50 and a move of 10 give (50 - 10)
    // / 50 = 0.8.
    if (h == htLT || h == htLeft || h == htLB)
      kx = (W - d.X) / W;
    else if (h == htRB || h == htRight || h == htRT)
      kx = (W + d.X) / W;
    if (h == htLT || h == htRT || h == htTop)
      ky = (H - d.Y) / H;
    else if (h == htLB || h == htBottom || h == htRB)
      ky = (H + d.Y) / H;
    // Fixes the present ratio for this one calculation; the former setting is put back at the end
    // of the branch. If the aspect is already kept, its ratio is left as it is.
    if (isPhotoCorner) SetPreserveAspect(true);
    if (FPreserveAspect) {
      // One direction leads when the aspect is kept: these four handles follow the horizontal
      // movement, the others the vertical.
      if (h == htLT || h == htLeft || h == htRight || h == htRT)
        ky = kx;
      else
        kx = ky;
    }
    float w = kx * W, hh = ky * H;
    if (!(w > 1)) w = 1;
    if (!(hh > 1)) hh = 1;
    // Applied already during the drag, so the border shows the size that will be accepted. The
    // factors are then taken again from the limited size.
    ConstrainSize(w, hh);
    kx = w / W;
    ky = hh / H;
    // Moves the origin so that the opposite edge stays: a width going from 50 to 40 shifts it by
    // 10 and the right edge remains at 50.
    if (h == htLT || h == htLeft || h == htLB) ox = W - w;
    if (h == htLT || h == htRT || h == htTop) oy = H - hh;
    // A side handle can change the other dimension too when the aspect is kept; that change is
    // spread evenly to both sides.
    if (h == htLeft || h == htRight) oy = (H - hh) / 2;
    if (h == htBottom || h == htTop) ox = (W - w) / 2;
    if (isPhotoCorner) SetPreserveAspect(preserve);
  } else if (hitTest == htRotate) {
    TdtpHandle* dragged = handles ? handles->GetHandles(FDragHandle) : nullptr;
    const double hx = dragged ? dragged->Pos.X : 0, hy = dragged ? dragged->Pos.Y : 0;
    // The turn is the difference between the handle's directions as seen from the centre. It is
    // before minus after because atan2 grows clockwise with y running down, while DocAngle grows
    // the other way.
    const double before = std::atan2(hy - H / 2.0, hx - W / 2.0);
    const double after = std::atan2(hy + d.Y - H / 2.0, hx + d.X - W / 2.0);
    a = static_cast<float>((before - after) * 180.0 / std::numbers::pi);
    if (FDocument) {
      float t = FDocument->GetStepAngle();
      // toggleSnap reverses the document's setting: it frees the turn when a step is set, and
      // snaps to 5 degrees when none is.
      if ((t > 0) != toggleSnap) {
        if (t == 0) t = 5;
        // The final angle is snapped, not the change: from 10 degrees, a turn of 7 with step 5
        // goes to 15, so a becomes 5.
        const float snapped = static_cast<float>(std::nearbyint((FDocAngle + a) / t) * t);
        a = snapped - FDocAngle;
      }
    }
  } else if (hitTest == htPoint) {
    if (TdtpHandle* hd = handles && FDragHandle >= 0 ? handles->GetHandles(FDragHandle) : nullptr)
      hd->Drag = TFloatPoint{hd->Pos.X + d.X, hd->Pos.Y + d.Y};
  } else {
    // The factor for the height is passed before the one for the width.
    DragCustomHandle(ox, oy, hitTest, d, a, ky, kx);
  }

  const double c = FDocAngleCos, s = FDocAngleSin;
  // The same conversion as ShapeToParent, applied to the shifted origin (ox, oy).
  FDragLeft = static_cast<float>(c * ox + FDocLeft + s * oy);
  FDragTop = static_cast<float>(FDocTop - s * ox + c * oy);
  FDragWidth = kx * W;
  FDragHeight = ky * H;
  FDragAngle = FDocAngle + a;

  TdtpTransform t;
  t.Scale(kx, ky);
  // Turns about the centre of the already scaled box, so it must come after the scaling and before
  // the offset.
  if (a != 0) t.Rotate(-a, FDragWidth / 2.0, FDragHeight / 2.0);
  t.Translate(ox, oy);
  if (hitTest >= htShape && hitTest <= htRotate)
    for (int32_t i = 0; i < handleCount; ++i)
      handles->GetHandles(i)->Drag = t.XFormP(handles->GetHandles(i)->Pos);
  matrix = t.GetMatrix();
}

// ---------------------------------------------------------------------------------------------
// Distances between points

float PointSegmentDistance(const TPoint& P, const TPoint& A, const TPoint& B) {
  // The result is the square of the distance. A segment of no length is handled apart, as the
  // division below would be by zero.
  if (A == B) return float(DistanceSquared(A, P));
  const double abx = double(B.X) - A.X, aby = double(B.Y) - A.Y;
  const double t =
      std::clamp(((double(P.X) - A.X) * abx + (double(P.Y) - A.Y) * aby) / (abx * abx + aby * aby), 0.0, 1.0);
  // The nearest point is rounded to whole coordinates. For A (0, 0), B (10, 0) and P (4, 3), t is
  // 0.4, the point is (4, 0) and the result 9. Clamping t keeps it between A and B.
  const TPoint foot{int32_t(std::nearbyint((1 - t) * A.X + t * B.X)),
                    int32_t(std::nearbyint((1 - t) * A.Y + t * B.Y))};
  return float(DistanceSquared(P, foot));
}

// Exact for distances up to 46340; from 46341 on the square no longer fits an int32_t.
int32_t DistanceSquared(const TPoint& A, const TPoint& B) {
  // Unsigned, so the squares wrap instead of overflowing; the low 32 bits are what counts.
  const uint64_t dx = uint64_t(int64_t(B.X) - A.X), dy = uint64_t(int64_t(B.Y) - A.Y);
  return int32_t(uint32_t(dx * dx + dy * dy));
}

}  // namespace vistrel
