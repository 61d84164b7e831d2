/*
 * Lets the user draw strokes with the mouse and keeps them as polygon points in mm of the shape's
 * box. Edit opens an undo step; a press starts a stroke, moves add points, and a release begins
 * the next stroke or ends the edit; EditClose then closes the step or removes the shape. As points
 * arrive the box is refitted around them, which moves the origin they are measured from.
 */
#include "shapes/figures/dtpFreehandShape.h"

#include "docengine/model/dtpPage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

// Points are joined by ';' and strokes by '|', as in "0,0;1.5,2|3,4". Nine significant digits are
// enough to tell any two floats apart.
std::string StrokesToText(const ArrayOfArrayOfFPoint& pts) {
  std::string text;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (i > 0) text += '|';
    for (size_t k = 0; k < pts[i].size(); ++k) {
      if (k > 0) text += ';';
      text += rtl::Format("%.9g,%.9g", static_cast<double>(pts[i][k].X), static_cast<double>(pts[i][k].Y));
    }
  }
  return text;
}

// Empty text gives one empty stroke, and an item without a comma is skipped.
ArrayOfArrayOfFPoint TextToStrokes(const std::string& text) {
  ArrayOfArrayOfFPoint pts(1);
  size_t at = 0;
  while (at <= text.size()) {
    size_t end = text.find_first_of(";|", at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t comma = item.find(',');
    if (comma != std::string::npos)
      pts.back().push_back({TextToSingle(item.substr(0, comma)), TextToSingle(item.substr(comma + 1))});
    if (end < text.size() && text[end] == '|') pts.emplace_back();
    at = end + 1;
  }
  return pts;
}

VISTREL_SHAPE_CLASS_IMPL(TdtpFreehandShape, TdtpPolygonShape)

void RegisterFreehandShapeUnit() { RegisterShapeClass(TdtpFreehandShape::StaticClass()); }

TdtpFreehandShape::TdtpFreehandShape() {
  FAutoRestart = true;
  SetStorePoints(true);
  SetIsClosed(false);
  SetUseFill(false);
}

void TdtpFreehandShape::AddPoint(TFloatPoint point) {
  Add(point);
  FitBoundsToPoints();
  if (GetMustCache())
    Refresh();
  else
    Invalidate();
}

void TdtpFreehandShape::FitBoundsToPoints() {
  const TFloatRect b = GetPointsBounds();
  if (!(b.Right > b.Left && b.Bottom > b.Top)) return;
  // Points and box move by opposite amounts, so the drawing stays put: points from -2 to 8 in a
  // box at 10 become 0 to 10 in a box at 8. A single point or a level line has no area and leaves
  // the box alone.
  OffsetPoints(-b.Left, -b.Top);
  // The remembered point is in mm of the box too: it moves with the origin.
  FLastPos = TFloatPoint{FLastPos.X - b.Left, FLastPos.Y - b.Top};
  SetDocBounds(GetDocLeft() + b.Left, GetDocTop() + b.Top, b.Right - b.Left, b.Bottom - b.Top);
}

void TdtpFreehandShape::Edit() {
  BeginUndo();
  // First in the step, so undo puts the strokes back last, into the box already restored.
  AddUndoString(cmdSetProp, "Strokes", StrokesToText(FPts));
}

void TdtpFreehandShape::EditClose(bool accept) {
  IdtpShapeDocument* doc = GetDocument();
  if ((accept && !IsEmpty()) || !doc) {
    while (!FPts.empty() && FPts.back().size() < 2) FPts.pop_back();
    // Taken before the empty placeholder stroke is added, which would hide that nothing was drawn.
    const bool nothing = FPts.empty();
    if (FPts.empty()) FPts.emplace_back();
    FMustUpdate = true;
    Invalidate();
    // Single clicks alone are no drawing either.
    if (!(nothing && doc)) {
      EndUndo();
      return;
    }
  }
  // The removal waits until this shape's own handler (which may have called here) has returned.
  TdtpShape* self = this;
  doc->RunAfterShapeHandler([doc, self] {
    // The step is closed after the removal, and through doc, because the shape has left the
    // document by then.
    doc->ShapeRemove(self);
    doc->EndUndo();
  });
}

void TdtpFreehandShape::PaintSelectionBorder(vcl::TCanvas& canvas) {
  if (GetIsEditing()) return;
  TdtpPolygonShape::PaintSelectionBorder(canvas);
}

void TdtpFreehandShape::KeyDown(vcl::TKey& key, vcl::TShiftState) {
  IdtpShapeDocument* doc = GetDocument();
  if (!doc) return;
  switch (key) {
    case vcl::VK_ESCAPE:
    case vcl::VK_CANCEL:
      doc->DoEditClose(false);
      break;
    case vcl::VK_SPACE:
      SetIsClosed(true);
      doc->DoEditClose(true);
      break;
    case vcl::VK_TAB:
    case vcl::VK_RETURN:
    case vcl::VK_EXECUTE:
    case vcl::VK_F2:
      doc->DoEditClose(true);
      break;
    default:
      break;
  }
}

void TdtpFreehandShape::MouseDown(bool, bool right, bool, bool, int32_t x, int32_t y) {
  if (right) {
    if (IdtpShapeDocument* doc = GetDocument()) doc->DoEditClose(true);
    return;
  }
  FRecording = true;
  // Set before AddPoint, which may move the box's origin and shifts FLastPos with it; set
  // afterwards, it would be measured from the old origin.
  FLastPos = ScreenToShape(TPoint{x, y});
  NewLine();
  AddPoint(FLastPos);
}

void TdtpFreehandShape::MouseMove(bool, bool, bool, bool, int32_t x, int32_t y) {
  if (!FRecording) return;
  const TFloatPoint p = ScreenToShape(TPoint{x, y});
  const float dx = p.X - FLastPos.X, dy = p.Y - FLastPos.Y;
  // Points closer than 0.5 mm to the last one kept are dropped (0.25 is the square); FLastPos
  // stays, so slow movement still adds up to a point.
  if (dx * dx + dy * dy > 0.25f) {
    FLastPos = p;
    AddPoint(p);
  }
}

void TdtpFreehandShape::MouseUp(bool, bool, bool, bool, int32_t x, int32_t y) {
  if (!FRecording) return;
  const TFloatPoint p = ScreenToShape(TPoint{x, y});
  // The stroke's end is kept even when it is nearer than MouseMove's threshold.
  if (p.X != FLastPos.X || p.Y != FLastPos.Y) {
    FLastPos = p;
    AddPoint(p);
  }
  FRecording = false;
  IdtpShapeDocument* doc = GetDocument();
  if (!doc) return;
  if (FAutoRestart)
    NewLine();
  else
    doc->DoEditClose(true);
}

void TdtpFreehandShape::NewLine() {
  // A last stroke of fewer than two points is emptied and reused, so a lone click leaves no stroke
  // and the calls on release and on the next press don't pile up empty ones.
  if (!FPts.empty() && FPts.back().size() < 2) {
    FPts.back().clear();
    return;
  }
  TdtpPolygonShape::NewLine();
}

void TdtpFreehandShape::SetPropertyByName(const std::string& name, const std::string& value) {
  TdtpPolygonShape::SetPropertyByName(name, value);
  if (!rtl::SameText(name, "Strokes")) return;
  // The old strokes are recorded before SetPts replaces them. The box is not refitted here: the
  // text's points are taken as mm of the box as it stands.
  AddUndoString(cmdSetProp, "Strokes", StrokesToText(FPts));
  Invalidate();
  SetPts(TextToStrokes(value));
  Refresh();
  Changed();
}

void TdtpFreehandShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpPolygonShape::SaveToXml(node);
  node->WriteBool("AutoRestart", FAutoRestart);
}

void TdtpFreehandShape::LoadFromXml(xml::TXmlNode* node) {
  TdtpPolygonShape::LoadFromXml(node);
  FAutoRestart = node->ReadBool("AutoRestart", false);
}

}  // namespace vistrel
