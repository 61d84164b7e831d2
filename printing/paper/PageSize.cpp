#include "printing/paper/PageSize.h"

#include <cmath>

#include "docengine/document/dtpDocument.h"

namespace vistrel::printing {
namespace {

bool isOutline(const std::string& name) { return name == "obwd" || name == "obwdnow"; }

}  // namespace

void ApplyPageSizeToDocument(TdtpDocument& doc, float cardWidth100, float cardHeight100, float bleedMm) {
  {
    TdtpDocument::TDisableUndoGuard noUndo(doc);
    doc.SetAutoScroll(false);
    if (cardWidth100 > 0) {
      doc.SetDefaultPageWidth(cardWidth100 / 100 + 2 * bleedMm);
      doc.SetDefaultPageHeight(cardHeight100 / 100 + 2 * bleedMm);
    }
    const float width = doc.GetDefaultPageWidth();
    const float height = doc.GetDefaultPageHeight();
    doc.SetPageWidth(width);
    doc.SetPageHeight(height);
    for (int32_t i = 0; i < 2 && i < doc.GetPageCount(); ++i) {
      TdtpPage* page = doc.GetPages(i);
      page->SetPageWidth(width);
      page->SetPageHeight(height);
      page->SetCurbSizes(0, 0, 0, 0);
    }
    doc.SetViewStyle(vsPrintLayout);
    doc.SetDefaultMarginLeft(PageMarginLeft);
    doc.SetDefaultMarginTop(PageMarginTop);
    doc.SetDefaultMarginRight(PageMarginRight);
    doc.SetDefaultMarginBottom(PageMarginBottom);
    doc.ClearSelection();
    for (int32_t p = 0; p < doc.GetPageCount(); ++p) {
      TdtpPage* page = doc.GetPages(p);
      page->LoadPageAsNeeded();
      for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
        TdtpShape* shape = page->GetShapes(i);
        const std::string name = shape->GetName();
        if (name == "tlo" && !shape->GetAllowMove()) {
          shape->SetDocBounds(0, 0, page->GetPageWidth(), page->GetPageHeight());
        } else if (isOutline(name)) {
          shape->SetAllowSelect(true);
          shape->SetSelected(true);
        }
      }
    }
    if (doc.GetSelectionCount() > 0) doc.DeleteSelectedShapes();
    doc.ZoomPage();
    doc.SetAutoScroll(true);
    doc.ZoomPage();
  }
  doc.ClearSelection();
  doc.SetModified(true);
}

void MoveContentForBleed(TdtpDocument& doc, float delta) {
  if (delta == 0) return;
  TdtpDocument::TDisableUndoGuard noUndo(doc);
  for (int32_t p = 0; p < doc.GetPageCount(); ++p) {
    TdtpPage* page = doc.GetPages(p);
    page->LoadPageAsNeeded();
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
      TdtpShape* shape = page->GetShapes(i);
      if (shape->GetName() == "tlo") continue;
      shape->SetDocLeftTop(shape->GetDocLeft() + delta, shape->GetDocTop() + delta);
    }
  }
}

float TakeBleedFromDesign(TdtpDocument& doc) {
  float bleed = 0;
  for (int32_t i = 0; i < 2 && i < doc.GetPageCount(); ++i) doc.GetPages(i)->LoadPageAsNeeded();
  if (doc.GetPageCount() >= 2) {
    const float margin = doc.GetPages(1)->GetMarginLeft();
    // A negative, huge or unreadable margin is no bleed.
    if (margin >= 0 && margin <= BleedMaximumMm) bleed = margin;
  }
  for (int32_t i = 0; i < 2 && i < doc.GetPageCount(); ++i) doc.GetPages(i)->SetMarginLeft(0);
  return bleed;
}

void StoreBleedInDesign(TdtpDocument& doc, float bleedMm) {
  if (doc.GetPageCount() < 2) return;
  doc.GetPages(1)->LoadPageAsNeeded();
  doc.GetPages(1)->SetMarginLeft(bleedMm);
}

}  // namespace vistrel::printing
