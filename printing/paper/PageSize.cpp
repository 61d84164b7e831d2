/*
 * Fits a design's pages to card plus bleed and carries the bleed in a page margin. TEdgeReach
 * records which shapes touch a page edge, the pages are then resized, and Restore stretches those
 * shapes to the new edges. It keeps plain pointers to the shapes, so none it recorded may be
 * deleted between the two steps. Resizing, moving and restoring run under a guard that disables
 * undo.
 */
#include "printing/paper/PageSize.h"

#include <cmath>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"

namespace vistrel::printing {
namespace {

bool isOutline(const std::string& name) { return name == "obwd" || name == "obwdnow"; }

}  // namespace

TEdgeReach::TEdgeReach(TdtpDocument& doc) : FDoc(doc) {
  constexpr float kOnEdge = 0.01f;
  for (int32_t p = 0; p < 2 && p < doc.GetPageCount(); ++p) {
    TdtpPage* page = doc.GetPages(p);
    // The page is loaded before its shapes are counted, here and in the loops below.
    page->LoadPageAsNeeded();
    const float w = page->GetPageWidth(), h = page->GetPageHeight();
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
      TdtpShape* shape = page->GetShapes(i);
      const std::string name = shape->GetName();
      // The background is fitted on its own; a turned shape's bounds are not its edges.
      if (name == "tlo" || isOutline(name) || shape->GetDocAngle() != 0) continue;
      // The page size is kept with the shape, because Restore needs the old overhang beyond the
      // right and bottom edges.
      TReach r{p, shape, shape->GetDocLeft(), shape->GetDocTop(), shape->GetDocLeft() + shape->GetDocWidth(),
               shape->GetDocTop() + shape->GetDocHeight(), w, h, false, false, false, false};
      // Only a shape on the page that runs to its edge: not one lying wholly off it.
      r.AtLeft = r.Left <= kOnEdge && r.Right > kOnEdge;
      r.AtTop = r.Top <= kOnEdge && r.Bottom > kOnEdge;
      // On a page 94 wide, a shape from 80 to 94 reaches the right edge; one that starts at 94
      // lies off the page and does not.
      r.AtRight = r.Right >= w - kOnEdge && r.Left < w - kOnEdge;
      r.AtBottom = r.Bottom >= h - kOnEdge && r.Top < h - kOnEdge;
      if (r.AtLeft || r.AtTop || r.AtRight || r.AtBottom) FShapes.push_back(r);
    }
  }
}

void TEdgeReach::Restore() {
  TdtpDocument::TDisableUndoGuard noUndo(FDoc);
  for (const TReach& r : FShapes) {
    if (r.Page >= FDoc.GetPageCount()) continue;
    TdtpPage* page = FDoc.GetPages(r.Page);
    const float w = page->GetPageWidth(), h = page->GetPageHeight();
    TdtpShape& s = *r.Shape;
    // Edges that did not reach keep their present place, so a shape at one edge is stretched and
    // not moved.
    float left = s.GetDocLeft(), top = s.GetDocTop();
    float right = left + s.GetDocWidth(), bottom = top + s.GetDocHeight();
    if (r.AtLeft) left = r.Left;
    if (r.AtTop) top = r.Top;
    // The overhang is kept: a right edge at 95 on a page 94 wide becomes 97 when the page grows to
    // 96.
    if (r.AtRight) right = w + (r.Right - r.PageWidth);
    if (r.AtBottom) bottom = h + (r.Bottom - r.PageHeight);
    // A page that shrank far enough can turn the bounds inside out; such a shape is left as it is.
    if (right - left <= 0 || bottom - top <= 0) continue;
    if (left != s.GetDocLeft() || top != s.GetDocTop() || right - left != s.GetDocWidth() ||
        bottom - top != s.GetDocHeight())
      s.SetDocBounds(left, top, right - left, bottom - top);
  }
}

void ApplyPageSizeToDocument(TdtpDocument& doc, float cardWidth100, float cardHeight100, float bleedMm) {
  {
    TdtpDocument::TDisableUndoGuard noUndo(doc);
    // Taken while the pages still have their old size; after the resize the edges could no longer
    // be told.
    TEdgeReach reach(doc);
    doc.SetAutoScroll(false);
    if (cardWidth100 > 0) {
      // A card of 8500 hundredths with a 2 mm bleed gives 85 + 4 = 89 mm.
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
    // The deletion below works on the selection, so whatever was selected before must be dropped
    // or it would be deleted with the outlines.
    doc.ClearSelection();
    for (int32_t p = 0; p < doc.GetPageCount(); ++p) {
      TdtpPage* page = doc.GetPages(p);
      page->LoadPageAsNeeded();
      for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
        TdtpShape* shape = page->GetShapes(i);
        const std::string name = shape->GetName();
        // A "tlo" that may be moved keeps its own bounds.
        if (name == "tlo" && !shape->GetAllowMove()) {
          shape->SetDocBounds(0, 0, page->GetPageWidth(), page->GetPageHeight());
        } else if (isOutline(name)) {
          shape->SetAllowSelect(true);
          shape->SetSelected(true);
        }
      }
    }
    // Deleting waits until the loops are done, since removing shapes inside them would shift the
    // indices. TEdgeReach never records outlines, so its pointers are unaffected.
    if (doc.GetSelectionCount() > 0) doc.DeleteSelectedShapes();
    reach.Restore();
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
      // A negative delta, from a smaller bleed, moves the content back left and up.
      shape->SetDocLeftTop(shape->GetDocLeft() + delta, shape->GetDocTop() + delta);
    }
  }
}

float TakeBleedFromDesign(TdtpDocument& doc) {
  float bleed = 0;
  for (int32_t i = 0; i < 2 && i < doc.GetPageCount(); ++i) doc.GetPages(i)->LoadPageAsNeeded();
  if (doc.GetPageCount() >= 2) {
    // The bleed is read before the loop below sets the margins to 0. NaN fails both comparisons
    // and so leaves the bleed at 0.
    const float margin = doc.GetPages(1)->GetMarginLeft();
    // A negative, huge or unreadable margin is no bleed.
    if (margin >= 0 && margin <= BleedMaximumMm) bleed = margin;
  }
  for (int32_t i = 0; i < 2 && i < doc.GetPageCount(); ++i) doc.GetPages(i)->SetMarginLeft(0);
  return bleed;
}

void StoreBleedInDesign(TdtpDocument& doc, float bleedMm) {
  // With a single page there is nowhere to keep the bleed, and TakeBleedFromDesign will read 0.
  if (doc.GetPageCount() < 2) return;
  doc.GetPages(1)->LoadPageAsNeeded();
  doc.GetPages(1)->SetMarginLeft(bleedMm);
}

}  // namespace vistrel::printing
