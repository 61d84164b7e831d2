// Card size and bleed applied to a design: the page size of card plus twice the bleed with its
// background fitted and its outline shapes removed, the content moved when the bleed changes, and
// the bleed kept in the design's second page.
#pragma once

#include <cstdint>
#include <vector>

#include "printing/paper/PaperState.h"

namespace vistrel {
class TdtpDocument;
class TdtpShape;
}

namespace vistrel::printing {

// The document's default margins after a page-size change (mm).
inline constexpr float PageMarginLeft = 16, PageMarginTop = 16, PageMarginRight = 5, PageMarginBottom = 5;
// The largest bleed in mm.
inline constexpr double BleedMaximumMm = 5.0;

// The pages 0 and 1 become card + 2 x bleed (card in hundredths of a mm; 0 leaves the default page
// size), lose their curbs, the view shows the print layout, the default margins are set, a locked
// "tlo" covers its page, and the outline shapes ("obwd", "obwdnow") of the current page are
// deleted (those of the other page are only made selectable and selected). Recorded as no undo
// step; marks the document modified.
void ApplyPageSizeToDocument(TdtpDocument& doc, float cardWidth100, float cardHeight100, float bleedMm);

// Moves every top-level shape of every page but "tlo" right and down by delta mm, unrecorded.
void MoveContentForBleed(TdtpDocument& doc, float delta);

// The shapes of the card's two pages that reach an edge of their page (a band into the bleed),
// taken before a change of card size or bleed; Restore brings each edge that reached back to its
// page's new edge, by as much beyond it as before, so the band reaches the new bleed too.
class TEdgeReach {
 public:
  explicit TEdgeReach(TdtpDocument& doc);
  void Restore();

 private:
  struct TReach {
    int32_t Page;
    TdtpShape* Shape;
    float Left, Top, Right, Bottom, PageWidth, PageHeight;
    bool AtLeft, AtTop, AtRight, AtBottom;
  };
  TdtpDocument& FDoc;
  std::vector<TReach> FShapes;
};

// The bleed a design brings in its second page's left margin: the margin when it lies within 0 and
// the maximum, else 0 (also for a design of one page); both pages' left margins then become 0.
float TakeBleedFromDesign(TdtpDocument& doc);
// Before saving: the second page's left margin holds the bleed.
void StoreBleedInDesign(TdtpDocument& doc, float bleedMm);

}  // namespace vistrel::printing
