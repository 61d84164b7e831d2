/*
 * Builds a group of two auto-created children with the same anchors, a white rectangle and a
 * centred memo that cannot be edited, and registers the class as the one used for placeholders.
 */
#include "shapes/pictures/dtpPlaceHolder.h"

#include "shapes/text/dtpMemoShape.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel {

VISTREL_SHAPE_CLASS_IMPL(TdtpPlaceHolder, TdtpGroupShape)

void RegisterPlaceHolderUnit() { SetPlaceholderClass(TdtpPlaceHolder::StaticClass()); }

TdtpPlaceHolder::TdtpPlaceHolder() {
  const TShapeAnchors anchors{saSizeXProp, saSizeYProp, saLeftLock, saTopLock};
  auto frame = std::make_unique<TdtpRectangleShape>();
  frame->SetOutlineColor(0xFFFFFF);
  frame->SetOutlineWidth(0);
  frame->SetFillColor(0xFFFFFF);
  frame->SetAnchors(anchors);
  frame->SetDocBounds(0, 0, 40, 30);
  frame->SetAutoCreated(true);
  ShapeAdd(std::move(frame));

  auto memo = std::make_unique<TdtpMemoShape>();
  memo->SetFontHeightPts(12);
  memo->GetLines().SetText(u"Place image here");
  memo->SetAlignment(taCenter);
  memo->SetAutoSize(false);
  memo->SetVertAlign(alMiddle);
  memo->SetAllowEdit(false);
  memo->SetAnchors(anchors);
  memo->SetDocBounds(2, 2, 36, 26);
  memo->SetAutoCreated(true);
  ShapeAdd(std::move(memo));

  // Has to come after both children are added and have their bounds, because the group takes its
  // own size from them.
  FitToChildren();
}

}  // namespace vistrel
