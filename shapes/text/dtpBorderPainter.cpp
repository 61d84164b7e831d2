/*
 * Keeps the outline of a text shape as corners in shape millimetres plus borders that name corners
 * by index, and draws it as dotted lines. SetShape comes first, then CreateCorners, then
 * PaintBorder as often as needed. The corners are computed from the shape's size at that moment,
 * so a resized shape needs CreateCorners again.
 */
#include "shapes/text/dtpBorderPainter.h"

#include <algorithm>
#include <cmath>

#include "docengine/model/dtpShape.h"
#include "docengine/model/dtpShapeDocument.h"
#include "platform/rtl/Exceptions.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {

namespace {

template <class T>
void resizeList(std::vector<std::unique_ptr<T>>& list, int32_t count) {
  // A negative count empties the list. Items that stay keep their addresses, since the vector
  // holds only pointers to them.
  const size_t n = static_cast<size_t>(std::max(count, 0));
  while (list.size() > n) list.pop_back();
  while (list.size() < n) list.push_back(std::make_unique<T>());
}

template <class T>
T* itemAt(const std::vector<std::unique_ptr<T>>& list, int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[static_cast<size_t>(index)].get() : nullptr;
}

}  // namespace

void TdtpBorderPainter::SetBorderCount(int32_t value) { resizeList(FBorders, value); }
void TdtpBorderPainter::SetCornerCount(int32_t value) { resizeList(FCorners, value); }
TdtpBorder* TdtpBorderPainter::GetBorders(int32_t index) const { return itemAt(FBorders, index); }
TdtpCorner* TdtpBorderPainter::GetCorners(int32_t index) const { return itemAt(FCorners, index); }

void TdtpBorderPainter::checkShape() const {
  if (!FShape) throw EVistrelError("TextShape object must be assigned");
}

vcl::TColor TdtpBorderPainter::GetBorderColor() {
  IdtpShapeDocument* doc = FShape ? FShape->GetDocument() : nullptr;
  return doc ? doc->GetHandleEdgeColor() : 0;
}

void TdtpBorderPainter::CreateCorners() {
  checkShape();
  const float w = FShape->GetDocWidth(), h = FShape->GetDocHeight();
  SetCornerCount(4);
  // A shape of 40 x 30 gets (-1,-1), (-1,31), (41,31) and (41,-1), in order round the box, so
  // neighbours in the list share a side.
  FCorners[0]->Pos = {-1, -1};
  FCorners[1]->Pos = {-1, h + 1};
  FCorners[2]->Pos = {w + 1, h + 1};
  FCorners[3]->Pos = {w + 1, -1};
  SetBorderCount(4);
  for (int32_t i = 0; i < 4; ++i) {
    FBorders[static_cast<size_t>(i)]->C1 = i;
    // The remainder closes the ring: border 3 joins corner 3 to corner 0.
    FBorders[static_cast<size_t>(i)]->C2 = (i + 1) % 4;
  }
}

void TdtpBorderPainter::PaintBorder(vcl::TCanvas& canvas) {
  if (FBorders.empty()) return;
  checkShape();
  vcl::TPen& pen = canvas.GetPen();
  pen.SetColor(GetBorderColor());
  pen.SetStyle(vcl::psDot);
  pen.SetMode(vcl::pmCopy);
  pen.SetWidth(1);
  const auto screen = [&](int32_t corner) {
    const TdtpCorner* c = GetCorners(corner);
    // A border naming a corner that does not exist uses point (0,0) of the shape instead of
    // failing.
    const gr32::TFloatPoint p = FShape->ShapeToScreen(c ? c->Pos : gr32::TFloatPoint{});
    return gr32::TPoint{static_cast<int32_t>(std::nearbyint(p.X)), static_cast<int32_t>(std::nearbyint(p.Y))};
  };
  for (const auto& b : FBorders) {
    const gr32::TPoint a = screen(b->C1), e = screen(b->C2);
    canvas.MoveTo(a.X, a.Y);
    canvas.LineTo(e.X, e.Y);
  }
}

}  // namespace vistrel
