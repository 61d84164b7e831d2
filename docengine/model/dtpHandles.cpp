/*
 * Builds the handles and drag lines of a shape and paints them as its selection. SetShape comes
 * first, then CreateBlockHandles, which must run again when the shape's size or its permission to
 * rotate changes. Positions are kept in shape coordinates and converted with ShapeToScreen at each
 * paint, so moving the shape needs no rebuild. Drag lines name their handles by index, which ties
 * them to the handle order.
 */
#include "docengine/model/dtpHandles.h"

#include <algorithm>
#include <cmath>

#include "docengine/model/dtpShape.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2, 3.5 gives 4.
int32_t roundPixel(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

TPoint screenPoint(const TdtpShape& shape, TFloatPoint p) {
  const TFloatPoint s = shape.ShapeToScreen(p);
  return TPoint{roundPixel(s.X), roundPixel(s.Y)};
}

}  // namespace

void TdtpHandlePainter::SetHandleCount(int32_t value) {
  value = std::max(value, 0);
  while (GetHandleCount() < value) FHandles.push_back(std::make_unique<TdtpHandle>());
  // The list is long enough by now, so this only shortens it. Growing through resize would add
  // null pointers, which CreateBlockHandles dereferences.
  FHandles.resize(static_cast<size_t>(value));
}

void TdtpHandlePainter::SetDragLineCount(int32_t value) {
  value = std::max(value, 0);
  while (GetDragLineCount() < value) FDragLines.push_back(std::make_unique<TdtpDragLine>());
  FDragLines.resize(static_cast<size_t>(value));
}

TdtpHandle* TdtpHandlePainter::GetHandles(int32_t index) {
  return index >= 0 && index < GetHandleCount() ? FHandles[static_cast<size_t>(index)].get() : nullptr;
}

TdtpDragLine* TdtpHandlePainter::GetDragLines(int32_t index) {
  return index >= 0 && index < GetDragLineCount() ? FDragLines[static_cast<size_t>(index)].get() : nullptr;
}

TdtpShape& TdtpHandlePainter::checkedShape() const {
  if (!FShape) throw EdtpHandleError();
  return *FShape;
}

vcl::TColor TdtpHandlePainter::GetHandleColor() {
  return FShape && FShape->GetDocument() ? FShape->GetDocument()->GetHandleColor() : 0;
}

vcl::TColor TdtpHandlePainter::GetHandleEdgeColor() {
  return FShape && FShape->GetDocument() ? FShape->GetDocument()->GetHandleEdgeColor() : 0;
}

int32_t TdtpHandlePainter::GetHandleSize(int32_t) { return 4; }

void TdtpHandlePainter::PaintDragLines(vcl::TCanvas& canvas) {
  TdtpShape& shape = checkedShape();
  for (const auto& line : FDragLines) {
    if (!line->DrawWhenSelect) continue;
    const TdtpHandle* h1 = GetHandles(line->H1);
    const TdtpHandle* h2 = GetHandles(line->H2);
    // A line whose handle has been dropped from the list is skipped.
    if (!h1 || !h2) continue;
    const TPoint a = screenPoint(shape, h1->Pos), b = screenPoint(shape, h2->Pos);
    canvas.MoveTo(a.X, a.Y);
    canvas.LineTo(b.X, b.Y);
  }
}

void TdtpHandlePainter::CreateBlockHandles() {
  const TdtpShape& shape = checkedShape();
  const float w = shape.GetDocWidth(), h = shape.GetDocHeight();
  const bool rotate = shape.GetAllowRotate();
  SetHandleCount(rotate ? 5 : 4);
  // Corners run left top, left bottom, right bottom, right top. The rotation handle comes last, so
  // leaving it out keeps the corner indexes. For a shape of 100 by 40 mm it sits at (103, 20).
  const struct {
    TFloatPoint pos;
    THitTestInfo code;
  } handles[] = {
      {{0, 0}, htLT}, {{0, h}, htLB}, {{w, h}, htRB}, {{w, 0}, htRT}, {{1.03f * w, h / 2}, htRotate}};
  for (int32_t i = 0; i < GetHandleCount(); ++i) {
    TdtpHandle& handle = *FHandles[static_cast<size_t>(i)];
    handle.Pos = handles[i].pos;
    handle.HitTest = handles[i].code;
  }
  SetDragLineCount(4);
  // Edge i joins corner i to the next: edge 0 links 0 and 1, the left side, and edge 3 wraps from
  // 3 to 0, the top.
  const THitTestInfo edges[] = {htLeft, htBottom, htRight, htTop};
  for (int32_t i = 0; i < 4; ++i) {
    TdtpDragLine& line = *FDragLines[static_cast<size_t>(i)];
    line.H1 = i;
    line.H2 = (i + 1) % 4;
    line.HitTest = edges[i];
    line.DrawWhenSelect = true;
    line.DrawWhenDrag = true;
  }
}

void TdtpHandlePainter::PaintDragBorder(vcl::TCanvas&) {
  if (!FDragLines.empty() && !FShape) throw EdtpHandleError();
}

gr32::TRect TdtpHandlePainter::GetHandleRect(int32_t index) {
  const TdtpShape& shape = checkedShape();
  const TdtpHandle* handle = GetHandles(index);
  if (!handle) return gr32::TRect{};
  const TFloatPoint p = shape.ShapeToScreen(handle->Pos);
  // The extra 1 is there because right and bottom lie outside a rectangle: size 4 about pixel
  // (100, 50) spans 96 to 105 and 46 to 55, nine pixels each way.
  double ax = GetHandleSize(index), ay = ax;
  if (handle->HitTest == htSwap) ax = 16, ay = 8;
  return gr32::TRect{roundPixel(p.X - ax), roundPixel(p.Y - ay), roundPixel(p.X + ax + 1),
                     roundPixel(p.Y + ay + 1)};
}

void TdtpHandlePainter::PaintHandle(vcl::TCanvas& canvas, int32_t index) {
  const TdtpShape& shape = checkedShape();
  const TdtpHandle* handle = GetHandles(index);
  if (!handle) return;
  canvas.GetPen().SetColor(GetHandleEdgeColor());
  canvas.GetPen().SetStyle(vcl::psSolid);
  canvas.GetBrush().SetColor(GetHandleColor());
  canvas.GetBrush().SetStyle(vcl::bsSolid);
  // Permissions are read at paint time, so a shape that may be neither turned nor resized shows
  // its border without handles.
  if (handle->HitTest == htRotate) {
    if (shape.GetAllowRotate()) canvas.Ellipse(GetHandleRect(index));
  } else if (shape.GetAllowResize()) {
    canvas.Rectangle(GetHandleRect(index));
  }
}

void TdtpHandlePainter::PaintSelectionBorder(vcl::TCanvas& canvas) {
  // Raises before the canvas is touched when there is no shape.
  checkedShape();
  vcl::TPen& pen = canvas.GetPen();
  pen.SetColor(vcl::clWhite);
  pen.SetStyle(vcl::psSolid);
  pen.SetMode(vcl::pmCopy);
  pen.SetWidth(3);
  // A clear brush leaves the gaps of the dotted pen unpainted, so the wide white line drawn first
  // shows through them and the border stands out on dark and light ground.
  canvas.GetBrush().SetStyle(vcl::bsClear);
  PaintDragLines(canvas);
  pen.SetColor(GetHandleEdgeColor());
  pen.SetStyle(vcl::psDot);
  pen.SetMode(vcl::pmCopy);
  pen.SetWidth(1);
  PaintDragLines(canvas);
  // Handles go last so that they cover the line ends.
  for (int32_t i = 0; i < GetHandleCount(); ++i) PaintHandle(canvas, i);
}

}  // namespace vistrel
