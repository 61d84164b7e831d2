// The document control's selection, its shape-list operations on the current page, the clipboard
// and the arrangement of the selection.
#include "docengine/dtpDocument.h"

namespace vistrel {

// Counts selected shapes in list order: with shapes 0, 2 and 5 selected, index 1 passes over shape
// 0 and returns shape 2. Without a page, or past the last selected shape, the result is null.
TdtpShape* TdtpDocument::GetSelection(int32_t index) const {
  const TdtpPage* page = GetCurrentPage();
  if (!page) return nullptr;
  int32_t seen = 0;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
    TdtpShape* shape = page->GetShapes(i);
    if (!shape->GetSelected()) continue;
    if (seen >= index) return shape;
    ++seen;
  }
  return nullptr;
}

// Toggles the flag, so a shape that is already selected becomes deselected. Focus moves to the
// shape only when it ends up selected.
void TdtpDocument::AddToSelection(TdtpShape* shape) {
  if (!shape) return;
  shape->SetSelected(!shape->GetSelected());
  if (shape->GetSelected()) SetFocusedShape(shape);
}

void TdtpDocument::DeleteSelectedShapes() {
  CheckNotWorking();
  TUpdateGuard update(*this);
  // The loop runs downwards so that deleting shape i leaves the indexes still to be visited
  // unchanged. Selected shapes that do not allow deletion stay on the page. The guard lives until
  // the function returns and so spans all the deletions.
  for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape* shape = GetShapes(i);
    if (shape && shape->GetSelected() && shape->GetAllowDelete()) ShapeDelete(i);
  }
}

// Returns the new index, or -1 without a current page. In that case the shape is destroyed with
// the parameter that owns it, and the list change is still reported.
int32_t TdtpDocument::ShapeAdd(std::unique_ptr<TdtpShape> shape) {
  TdtpPage* page = GetCurrentPage();
  const int32_t index = page ? page->ShapeAdd(std::move(shape)) : -1;
  DoShapeListChanged();
  return index;
}

void TdtpDocument::ShapeInsert(int32_t index, std::unique_ptr<TdtpShape> shape) {
  if (TdtpPage* page = GetCurrentPage()) page->ShapeInsert(index, std::move(shape));
  DoShapeListChanged();
}

void TdtpDocument::ShapeDelete(int32_t index) {
  if (TdtpPage* page = GetCurrentPage()) {
    if (TdtpShape* shape = page->GetShapes(index)) {
      // Focus and drag references are dropped while the shape still exists, so neither is left
      // pointing at a shape the page has deleted.
      if (FFocusedShape == shape) SetFocusedShape(nullptr);
      if (FDraggedShape == shape) FDraggedShape = nullptr;
    }
    page->ShapeDelete(index);
  }
  DoShapeListChanged();
}

// Ownership passes to the caller, who gets null when there is no current page.
std::unique_ptr<TdtpShape> TdtpDocument::ShapeExtract(TdtpShape* shape) {
  TdtpPage* page = GetCurrentPage();
  std::unique_ptr<TdtpShape> taken = page ? page->ShapeExtract(shape) : nullptr;
  DoShapeListChanged();
  return taken;
}

int32_t TdtpDocument::ShapeRemove(TdtpShape* shape) {
  TdtpPage* page = GetCurrentPage();
  const int32_t index = page ? page->ShapeIndexOf(shape) : -1;
  if (page && shape && index >= 0) {
    // ShapeDelete clears the focus and drag references and reports the change itself, so this path
    // returns before the report below and the change is announced once.
    ShapeDelete(index);
    return index;
  }
  DoShapeListChanged();
  return -1;
}

void TdtpDocument::ShapeExchange(int32_t i, int32_t j) {
  if (TdtpPage* page = GetCurrentPage()) page->ShapeExchange(i, j);
  DoShapeListChanged();
}

// Filled in with the clipboard and arrangement work.
void TdtpDocument::Copy() {}
void TdtpDocument::Cut() {}
void TdtpDocument::Paste() {}
bool TdtpDocument::HasClipboardData() { return false; }
std::string TdtpDocument::SelectionToXmlString() { return std::string(); }
int32_t TdtpDocument::SelectionFromXmlString(const std::string& text) {
  (void)text;
  return 0;
}
void TdtpDocument::AlignLeft() {}
void TdtpDocument::AlignCenter() {}
void TdtpDocument::AlignRight() {}
void TdtpDocument::AlignTop() {}
void TdtpDocument::AlignMiddle() {}
void TdtpDocument::AlignBottom() {}
void TdtpDocument::AlignVerticalPageCenter() {}
void TdtpDocument::AlignHorizontalPageCenter() {}
void TdtpDocument::MoveBack() {}
void TdtpDocument::MoveFront() {}
void TdtpDocument::MoveToBackground() {}
void TdtpDocument::MoveToForeground() {}
void TdtpDocument::Group() {}
void TdtpDocument::Ungroup() {}

}  // namespace vistrel
