/*
 * Lays out and draws the selection handles of one shape. CreateBlockHandles places handles and
 * drag lines in the shape's own coordinates, with the lines naming their ends by handle index.
 * PaintSelectionBorder draws the lines and then each handle through PaintHandle, which picks form
 * and colour from the hit-test code.
 */
#include "docengine/model/dtpW2K3Handles.h"

#include "docengine/model/dtpShape.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {

void TdtpW2K3HandlePainter::CreateBlockHandles() {
  const TdtpShape& shape = checkedShape();
  const float w = shape.GetDocWidth(), h = shape.GetDocHeight();
  SetHandleCount(10);
  // Clockwise from the top left, so corners get even indexes. For w = 80 and h = 50, handle 1 is
  // at (40, 0), handle 3 at (80, 25) and handle 8 at (40, -2).
  const struct {
    TFloatPoint pos;
    THitTestInfo code;
  } handles[] = {{{0, 0}, htLT},          {{w / 2, 0}, htTop},    {{w, 0}, htRT}, {{w, h / 2}, htRight},
                 {{w, h}, htRB},          {{w / 2, h}, htBottom}, {{0, h}, htLB}, {{0, h / 2}, htLeft},
                 {{w / 2, -2}, htRotate}, {{0, 0}, htNone}};
  for (int32_t i = 0; i < 10; ++i) {
    TdtpHandle& handle = *FHandles[static_cast<size_t>(i)];
    handle.Pos = handles[i].pos;
    handle.HitTest = handles[i].code;
  }
  SetDragLineCount(5);
  // Pairs of handle indexes: four sides from corner to corner, then the stem from the top midpoint
  // to the rotation handle. Reordering the handles breaks these.
  const int32_t ends[5][2] = {{0, 2}, {2, 4}, {4, 6}, {6, 0}, {1, 8}};
  for (int32_t i = 0; i < 5; ++i) {
    TdtpDragLine& line = *FDragLines[static_cast<size_t>(i)];
    line.H1 = ends[i][0];
    line.H2 = ends[i][1];
    line.HitTest = htNone;
    // The stem shows on selection if the shape may rotate; the sides show during a drag.
    line.DrawWhenSelect = i == 4 ? shape.GetAllowRotate() : false;
    line.DrawWhenDrag = i != 4;
  }
}

void TdtpW2K3HandlePainter::PaintHandle(vcl::TCanvas& canvas, int32_t index) {
  const TdtpShape& shape = checkedShape();
  const TdtpHandle* handle = GetHandles(index);
  if (!handle) return;
  vcl::TPen& pen = canvas.GetPen();
  vcl::TBrush& brush = canvas.GetBrush();
  pen.SetStyle(vcl::psSolid);
  brush.SetStyle(vcl::bsSolid);
  const THitTestInfo code = handle->HitTest;
  // The range test depends on the declaration order of THitTestInfo.
  if ((code >= htShape && code <= htTop) || code == htPoint) {
    pen.SetColor(0x888888);
    brush.SetColor(0xEEEEEE);
    canvas.Ellipse(GetHandleRect(index));
  } else if (code == htRotate) {
    if (shape.GetAllowRotate()) {
      pen.SetColor(0x888888);
      brush.SetColor(0x88EE88);
      canvas.Ellipse(GetHandleRect(index));
    }
  } else if (code == htSwap) {
    if (shape.GetAllowRotate()) {
      pen.SetColor(vcl::clBlack);
      brush.SetColor(vcl::clLime);
      canvas.Rectangle(GetHandleRect(index));
    }
  }
  brush.SetColor(vcl::clWhite);
}

void TdtpW2K3HandlePainter::PaintSelectionBorder(vcl::TCanvas& canvas) {
  // Called for its check alone; the result is not needed.
  checkedShape();
  vcl::TPen& pen = canvas.GetPen();
  pen.SetColor(vcl::clBlack);
  pen.SetStyle(vcl::psDot);
  pen.SetMode(vcl::pmCopy);
  pen.SetWidth(1);
  canvas.GetBrush().SetStyle(vcl::bsClear);
  // Lines go first so that the handles cover their ends.
  PaintDragLines(canvas);
  for (int32_t i = 0; i < GetHandleCount(); ++i) PaintHandle(canvas, i);
}

}  // namespace vistrel
