#include "docengine/model/dtpGroupShape.h"

#include "docengine/model/dtpPage.h"

#include <memory>
#include <utility>


namespace vistrel {

VISTREL_SHAPE_CLASS_IMPL(TdtpGroupShape, TdtpEffectShape)


TdtpGroupShape::TdtpGroupShape() = default;

void TdtpGroupShape::Group() {
  IdtpShapeDocument* doc = GetDocument();
  if (!doc) return;
  for (int32_t i = doc->GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape* shape = doc->GetShapes(i);
    if (!shape || shape == this || !shape->GetSelected()) continue;
    std::unique_ptr<TdtpShape> taken = doc->ShapeExtract(shape);
    if (!taken) continue;
    // From the page's coordinates into the group's, wherever the group lies and however it is turned.
    const TFloatPoint at = ParentToShape(TFloatPoint{taken->GetDocLeft(), taken->GetDocTop()});
    taken->SetDocBoundsAndAngle(at.X, at.Y, taken->GetDocWidth(), taken->GetDocHeight(),
                                taken->GetDocAngle() - GetDocAngle());
    ShapeInsert(0, std::move(taken));
  }
  {
    // Undo takes the new group away whole; recorded sizes would only shrink it through nothing
    // and lose where the shapes inside its shapes lay.
    TdtpRecordingPause pause(doc);
    FitToChildren();
  }
  SetSelected(true);
}

void TdtpGroupShape::Ungroup() {
  IdtpShapeDocument* doc = GetDocument();
  TdtpShape* page = GetParent();
  if (!doc || !page) return;
  int32_t index = GetIndex() + 1;
  while (TdtpShape* child = GetShapes(0)) {
    child->SetAllowSelect(true);
    const TFloatPoint at = ShapeToParent(TFloatPoint{child->GetDocLeft(), child->GetDocTop()});
    child->DocMove(at.X, at.Y);
    child->SetDocAngle(child->GetDocAngle() + GetDocAngle());
    std::unique_ptr<TdtpShape> taken = ShapeExtract(child);
    if (!taken) break;
    if (page == doc->GetCurrentPage())
      doc->ShapeInsert(index, std::move(taken));
    else
      page->ShapeInsert(index, std::move(taken));
    child->SetSelected(true);
    ++index;
  }
}

}  // namespace vistrel
