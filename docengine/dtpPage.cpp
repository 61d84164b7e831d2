/*
 * Implements a document page as a shape with margins, grid, colours and guides. While the page
 * follows the defaults, its getters fetch seven of these values from the document; the first
 * setter given a different value copies all seven into the page and then changes one. Asking
 * whether the page follows the defaults may first load it through the document. Size changes are
 * passed on to the guides, and the XML methods store the page's own values only when it has left
 * the defaults.
 */
#include "docengine/dtpPage.h"

#include <algorithm>
#include <cmath>

#include "docengine/dtpDocument.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

// Width and height in millimetres. The order matters: DefaultPageIndexFromName returns positions
// in this table and relies on "Custom" being last, at index 8.
const std::array<TPaperSizeInfoRec, 9> DefaultPaperSizes = {{
    {"A3", 297, 420},
    {"A4", 210, 297},
    {"A5", 148, 210},
    {"Letter", 215.9f, 279.4f},
    {"SRA3", 320, 450},
    {"SRA3+", 330, 480},
    {"Executive", 184.1f, 266.7f},
    {"SingleBC", 91, 55},
    {"Custom", 210, 297},
}};

// Compares the eight named sizes only, so "A5" gives 2, while "Custom" and any unknown name fall
// through to 8.
int32_t DefaultPageIndexFromName(std::string_view name) {
  for (int32_t i = 0; i < 8; ++i)
    if (name == DefaultPaperSizes[static_cast<size_t>(i)].Name) return i;
  return 8;
}

VISTREL_SHAPE_CLASS_IMPL(TdtpPage, TdtpShape)

namespace {
const bool pageRegistered = (RegisterShapeClass(TdtpPage::StaticClass()), true);
}  // namespace

TdtpPage::TdtpPage() : FPageGuides(std::make_unique<TdtpPageGuides>(this)) {
  (void)pageRegistered;
  // Both setters are overridden here and update the guides, so FPageGuides has to exist already;
  // the initialiser list sees to that.
  SetDocWidth(210);
  SetDocHeight(297);
}

TdtpPage::~TdtpPage() = default;

// --- default-page rule -----------------------------------------------------------------------

float TdtpPage::ruleFloat(float own, float (TdtpDocument::*def)() const) {
  // The document is asked on each call, so a changed default shows without touching the page. A
  // page without a document uses its own value.
  return GetIsDefaultPage() && FDocument ? (FDocument->*def)() : own;
}

TColor TdtpPage::ruleColor(TColor own, TColor (TdtpDocument::*def)() const) {
  return GetIsDefaultPage() && FDocument ? (FDocument->*def)() : own;
}

float TdtpPage::GetMarginLeft() { return ruleFloat(FMarginLeft, &TdtpDocument::GetDefaultMarginLeft); }
float TdtpPage::GetMarginTop() { return ruleFloat(FMarginTop, &TdtpDocument::GetDefaultMarginTop); }
float TdtpPage::GetMarginRight() { return ruleFloat(FMarginRight, &TdtpDocument::GetDefaultMarginRight); }
float TdtpPage::GetMarginBottom() { return ruleFloat(FMarginBottom, &TdtpDocument::GetDefaultMarginBottom); }
float TdtpPage::GetGridSize() { return ruleFloat(FGridSize, &TdtpDocument::GetDefaultGridSize); }
TColor TdtpPage::GetGridColor() { return ruleColor(FGridColor, &TdtpDocument::GetDefaultGridColor); }
TColor TdtpPage::GetPageColor() { return ruleColor(FPageColor, &TdtpDocument::GetDefaultPageColor); }

template <class T>
void TdtpPage::setOwn(T& field, T current, T value) {
  // Compares with the value the page shows, not with the field. If the document's default left
  // margin is 10, setting 10 keeps the page on the defaults, while 12 takes it off them.
  if (value == current) return;
  // Leaving the defaults copies all seven of them first, so the others keep what the page showed.
  SetIsDefaultPage(false);
  // Must follow SetIsDefaultPage(false), which writes the document's default into this same field.
  field = value;
  Refresh();
  Changed();
}

void TdtpPage::SetMarginLeft(float v) { setOwn(FMarginLeft, GetMarginLeft(), v); }
void TdtpPage::SetMarginTop(float v) { setOwn(FMarginTop, GetMarginTop(), v); }
void TdtpPage::SetMarginRight(float v) { setOwn(FMarginRight, GetMarginRight(), v); }
void TdtpPage::SetMarginBottom(float v) { setOwn(FMarginBottom, GetMarginBottom(), v); }
void TdtpPage::SetGridSize(float v) { setOwn(FGridSize, GetGridSize(), v); }
void TdtpPage::SetGridColor(TColor v) { setOwn(FGridColor, GetGridColor(), v); }
void TdtpPage::SetPageColor(TColor v) { setOwn(FPageColor, GetPageColor(), v); }

// The stored flag is known only once LoadFromXml has read it, hence the load first. Through this
// call the margin, grid and colour getters can trigger a load too.
bool TdtpPage::GetIsDefaultPage() {
  LoadPageAsNeeded();
  return FIsDefaultPage;
}

void TdtpPage::SetIsDefaultPage(bool value) {
  if (!FDocument || value == GetIsDefaultPage()) return;
  if (!value) {
    FMarginLeft = FDocument->GetDefaultMarginLeft();
    FMarginTop = FDocument->GetDefaultMarginTop();
    FMarginRight = FDocument->GetDefaultMarginRight();
    FMarginBottom = FDocument->GetDefaultMarginBottom();
    FGridSize = FDocument->GetDefaultGridSize();
    FGridColor = FDocument->GetDefaultGridColor();
    FPageColor = FDocument->GetDefaultPageColor();
    // Neither repaints nor reports a change, since the copied values are those already shown;
    // setOwn does both after storing the new value.
    FIsDefaultPage = false;
    return;
  }
  FIsDefaultPage = true;
  // The size is not looked up through ruleFloat as the margins are, so it is copied from the
  // document at this moment.
  SetDocWidth(FDocument->GetDefaultPageWidth());
  SetDocHeight(FDocument->GetDefaultPageHeight());
  FDocument->Invalidate();
  Changed();
}

// --- document views ------------------------------------------------------------------------------

int32_t TdtpPage::GetPageIndex() const { return FDocument ? FDocument->PageIndexOf(this) : -1; }

TdtpHelperMethodType TdtpPage::GetHelperMethod() const {
  return FDocument ? FDocument->GetHelperMethod() : hmNone;
}

bool TdtpPage::GetShowMargins() const { return FDocument && FDocument->GetShowMargins(); }

TdtpViewStyleType TdtpPage::GetViewStyle() const { return FDocument ? FDocument->GetViewStyle() : vsNormal; }

// Writes the fields directly, so moving a page this way neither marks it modified nor runs the
// scroll area update in SetDocBoundsAndAngle.
void TdtpPage::AdjustLeftTop(float left, float top) {
  FDocLeft = left;
  FDocTop = top;
}

void TdtpPage::LoadPageAsNeeded() {
  if (FIsLoaded || !FDocument) return;
  FDocument->LoadPage(GetPageIndex());
}

void TdtpPage::UpdateThumbnail() {
  // The painting layer renders the picture here; the page only keeps track of its freshness.
  FIsThumbnailModified = false;
  if (FDocument) FDocument->DoPageChanged(this);
}

// Gives edges, not sizes: a 210 by 297 page with margins of 10 yields 10, 10, 200, 287.
TFloatRect TdtpPage::MarginRect() {
  return TFloatRect{GetMarginLeft(), GetMarginTop(), GetDocWidth() - GetMarginRight(),
                    GetDocHeight() - GetMarginBottom()};
}

void TdtpPage::DeleteAllGuides() {
  FPageGuides->DeleteAllGuides();
  SetModified(true);
}

// --- shape overrides -------------------------------------------------------------------------------

std::string TdtpPage::GetName() const {
  // An unnamed page is named by its current position, so the name changes when pages are
  // reordered. Index 0 gives "Page 1".
  if (!FName.empty()) return FName;
  return rtl::Format("Page %d", GetPageIndex() + 1);
}

TFloatPoint TdtpPage::AdjustToGrid(TFloatPoint p) {
  const float g = GetGridSize();
  // A grid of zero, a negative one or NaN turns snapping off and avoids the division.
  if (!(g > 0)) return p;
  // Under the default rounding mode halves go to the even multiple: with a grid of 5, 12.5 snaps
  // to 10 and 17.5 to 20.
  return TFloatPoint{static_cast<float>(std::nearbyint(p.X / g) * g),
                     static_cast<float>(std::nearbyint(p.Y / g) * g)};
}

void TdtpPage::SetDocWidth(float value) {
  TdtpShape::SetDocWidth(value);
  // Runs after the base has stored the new width, so the guides are fitted to the new size.
  FPageGuides->UpdateAllGuides(GetPageWidth(), GetPageHeight());
}

void TdtpPage::SetDocHeight(float value) {
  TdtpShape::SetDocHeight(value);
  FPageGuides->UpdateAllGuides(GetPageWidth(), GetPageHeight());
}

void TdtpPage::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
  TdtpShape::SetDocBoundsAndAngle(left, top, width, height, angle);
  // The scroll area depends on the page in view, so other pages leave it alone, and so does
  // printing.
  if (FDocument && FDocument->GetCurrentPage() == this && !FDocument->GetIsPrinting())
    FDocument->AdjustScrollArea();
}

void TdtpPage::SetModified(bool value) {
  TdtpShape::SetModified(value);
  // Clearing the modified flag does not make the thumbnail fresh; only UpdateThumbnail and
  // LoadFromXml reset that mark.
  if (value) FIsThumbnailModified = true;
}

void TdtpPage::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteBool("IsDefaultPage", FIsDefaultPage, true);
  // A page on the defaults stores none of these values and takes them from its document again
  // after loading.
  if (!FIsDefaultPage) {
    node->WriteFloat("MarginLeft", FMarginLeft);
    node->WriteFloat("MarginTop", FMarginTop);
    node->WriteFloat("MarginRight", FMarginRight);
    node->WriteFloat("MarginBottom", FMarginBottom);
    node->WriteFloat("GridSize", FGridSize);
    node->WriteColor("GridColor", FGridColor, 0xFFFFC0);
    node->WriteColor("PageColor", FPageColor, 0xFFFFFF);
    node->WriteFloat("PageWidth", GetPageWidth());
    node->WriteFloat("PageHeight", GetPageHeight());
  }
  // Two guides give a PageGuides element with Cnt 2 and children named 0 and 1, the names
  // LoadFromXml looks up.
  if (FPageGuides->GetGuideCount() > 0) {
    xml::TXmlNode* guides = node->NodeNew("PageGuides");
    guides->WriteInteger("Cnt", FPageGuides->GetGuideCount());
    for (int32_t i = 0; i < FPageGuides->GetGuideCount(); ++i) {
      const TdtpGuide* g = FPageGuides->GuideByIndex(i);
      xml::TXmlNode* item = guides->NodeNew(rtl::IntToStr(i));
      item->WriteFloat("SPX", g->StartPoint.X);
      item->WriteFloat("SPY", g->StartPoint.Y);
      item->WriteFloat("EPX", g->EndPoint.X);
      item->WriteFloat("EPY", g->EndPoint.Y);
    }
  }
  TdtpShape::SaveToXml(node);
}

void TdtpPage::LoadFromXml(xml::TXmlNode* node) {
  TdtpShape::LoadFromXml(node);
  FIsDefaultPage = node->ReadBool("IsDefaultPage", true);
  if (!FIsDefaultPage) {
    FMarginLeft = static_cast<float>(node->ReadFloat("MarginLeft", 0));
    FMarginTop = static_cast<float>(node->ReadFloat("MarginTop", 0));
    FMarginRight = static_cast<float>(node->ReadFloat("MarginRight", 0));
    FMarginBottom = static_cast<float>(node->ReadFloat("MarginBottom", 0));
    FGridSize = static_cast<float>(node->ReadFloat("GridSize", 0));
    FGridColor = node->ReadColor("GridColor", 0xFFFFC0);
    FPageColor = node->ReadColor("PageColor", 0xFFFFFF);
    SetPageWidth(static_cast<float>(node->ReadFloat("PageWidth", 0)));
    SetPageHeight(static_cast<float>(node->ReadFloat("PageHeight", 0)));
  }
  if (xml::TXmlNode* guides = node->NodeByName("PageGuides")) {
    // The count is the file's word only: never ask for more guides than there are elements.
    int32_t present = 0;
    for (int32_t i = 0; i < guides->NodeCount(); ++i) present += guides->Nodes(i)->GetName() != "Cnt";
    // With Cnt 1000 and three guide elements, present is 3 and so is count; a negative Cnt gives
    // 0.
    const int32_t count = std::min(std::max(guides->ReadInteger("Cnt", 0), 0), present);
    for (int32_t i = 0; i < count; ++i) {
      const xml::TXmlNode* item = guides->NodeByName(rtl::IntToStr(i));
      // Checked before AddGuide, so a missing number leaves no empty guide behind.
      if (!item) continue;
      const int32_t index = FPageGuides->AddGuide(false);
      FPageGuides->UpdateGuideByIndex(index,
                                      TFloatPoint{static_cast<float>(item->ReadFloat("SPX", 0)),
                                                  static_cast<float>(item->ReadFloat("SPY", 0))},
                                      TFloatPoint{static_cast<float>(item->ReadFloat("EPX", 0)),
                                                  static_cast<float>(item->ReadFloat("EPY", 0))});
    }
  }
  // The guide colour is not stored with the page; it comes from the document.
  if (FDocument) FPageGuides->SetGuideColor(FDocument->GetGuideColor());
  // Reset last, because a SetModified(true) during loading would mark the thumbnail stale.
  FIsThumbnailModified = false;
}

}  // namespace vistrel
