/*
 * Keeps a page's settings, guides and thumbnail, and draws the page for the screen, for print-like
 * output and for the thumbnail. Reads of margins, grid and colours choose between the page's own
 * fields and the document's defaults, and a write that differs from what is shown makes the page
 * independent first. One pair of routines, saveSettings and loadSettings, serves both the XML file
 * and the settings text used for undo. On screen PaintDIB must run before PaintForeground, which
 * reads the device PaintDIB recorded. Modifying the page marks the thumbnail stale, and
 * GetThumbnail later renders it again through PrintScreen.
 */
#include "docengine/model/dtpPage.h"

#include <algorithm>
#include <cmath>

#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "docengine/raster/dtpStretch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

// Order matters: DefaultPageIndexFromName returns positions in this table. A new format has to go
// before "Custom", with the array size, the loop bound and the fallback index changed together.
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

// "Custom" is not compared; it reaches 8 through the fallback, as do an empty name and "a4" in
// lower case.
int32_t DefaultPageIndexFromName(std::string_view name) {
  for (int32_t i = 0; i < 8; ++i)
    if (name == DefaultPaperSizes[static_cast<size_t>(i)].Name) return i;
  return 8;
}

VISTREL_SHAPE_CLASS_IMPL(TdtpPage, TdtpShape)


TdtpPage::TdtpPage() : FPageGuides(std::make_unique<TdtpPageGuides>(this)) {
  SetDocWidth(210);
  SetDocHeight(297);
}

TdtpPage::~TdtpPage() {
  // The rulers must not call a page that is gone.
  if (FConnectedToRulers && FPageDocument) FPageDocument->ConnectPageToRulers(this, false);
}

// The cast gives null for a null document and for one that is not a page document; the page then
// uses its own values. The pointer is set before the base call, so overrides reached from there
// already see the new document.
void TdtpPage::SetDocument(IdtpShapeDocument* value) {
  FPageDocument = dynamic_cast<IdtpPageDocument*>(value);
  TdtpShape::SetDocument(value);
}

// --- default-page rule -----------------------------------------------------------------------

float TdtpPage::ruleFloat(float own, float (IdtpPageDocument::*def)() const) {
  // def is a pointer to the document's getter, so one rule serves all the float settings. Without
  // a document the own value is used even while the page is flagged as a default page.
  return GetIsDefaultPage() && FPageDocument ? (FPageDocument->*def)() : own;
}

TColor TdtpPage::ruleColor(TColor own, TColor (IdtpPageDocument::*def)() const) {
  return GetIsDefaultPage() && FPageDocument ? (FPageDocument->*def)() : own;
}

float TdtpPage::GetMarginLeft() { return ruleFloat(FMarginLeft, &IdtpPageDocument::GetDefaultMarginLeft); }
float TdtpPage::GetMarginTop() { return ruleFloat(FMarginTop, &IdtpPageDocument::GetDefaultMarginTop); }
float TdtpPage::GetMarginRight() { return ruleFloat(FMarginRight, &IdtpPageDocument::GetDefaultMarginRight); }
float TdtpPage::GetMarginBottom() { return ruleFloat(FMarginBottom, &IdtpPageDocument::GetDefaultMarginBottom); }
float TdtpPage::GetGridSize() { return ruleFloat(FGridSize, &IdtpPageDocument::GetDefaultGridSize); }
TColor TdtpPage::GetGridColor() { return ruleColor(FGridColor, &IdtpPageDocument::GetDefaultGridColor); }
TColor TdtpPage::GetPageColor() { return ruleColor(FPageColor, &IdtpPageDocument::GetDefaultPageColor); }

// Compares with the value the page shows, not with the field. If the document's default margin is
// 10, writing 10 to a default page changes nothing and it stays a default page; writing 12 makes
// it independent with a margin of 12.
template <class T>
void TdtpPage::setOwn(T& field, T current, T value) {
  if (value == current) return;
  // Leaving the defaults copies all seven of them first, so the others keep what the page showed.
  SetIsDefaultPage(false);
  // Has to come after SetIsDefaultPage(false), which would otherwise overwrite the new value with
  // the document's default.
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

// The flag of an unread page is still its initial true, so the stored one has to be loaded before
// it can be answered.
bool TdtpPage::GetIsDefaultPage() {
  LoadPageAsNeeded();
  return FIsDefaultPage;
}

// Without a document there are no defaults to take or leave, so the call does nothing. The
// comparison goes through the getter and so loads the page first.
void TdtpPage::SetIsDefaultPage(bool value) {
  if (!FPageDocument || value == GetIsDefaultPage()) return;
  // Only the seven settings are copied; the page keeps its current width and height. This branch
  // neither repaints nor notifies, which setOwn does itself once its field is written.
  if (!value) {
    FMarginLeft = FPageDocument->GetDefaultMarginLeft();
    FMarginTop = FPageDocument->GetDefaultMarginTop();
    FMarginRight = FPageDocument->GetDefaultMarginRight();
    FMarginBottom = FPageDocument->GetDefaultMarginBottom();
    FGridSize = FPageDocument->GetDefaultGridSize();
    FGridColor = FPageDocument->GetDefaultGridColor();
    FPageColor = FPageDocument->GetDefaultPageColor();
    FIsDefaultPage = false;
    return;
  }
  // The own margins, grid and colours stay in their fields, merely hidden by the flag, until
  // leaving the defaults overwrites them. The page size has no such rule at reading time, so it is
  // set to the document's default here.
  FIsDefaultPage = true;
  SetDocWidth(FPageDocument->GetDefaultPageWidth());
  SetDocHeight(FPageDocument->GetDefaultPageHeight());
  FPageDocument->InvalidateView();
  Changed();
}

// --- document views ------------------------------------------------------------------------------

int32_t TdtpPage::GetPageIndex() const { return FPageDocument ? FPageDocument->PageIndexOf(this) : -1; }

TdtpHelperMethodType TdtpPage::GetHelperMethod() const {
  return FPageDocument ? FPageDocument->GetHelperMethod() : hmNone;
}

bool TdtpPage::GetShowMargins() const { return FPageDocument && FPageDocument->GetShowMargins(); }

TdtpViewStyleType TdtpPage::GetViewStyle() const { return FPageDocument ? FPageDocument->GetViewStyle() : vsNormal; }

void TdtpPage::AdjustLeftTop(float left, float top) {
  FDocLeft = left;
  FDocTop = top;
}

// Does not set FIsLoaded itself; that flag changes through SetIsLoaded.
void TdtpPage::LoadPageAsNeeded() {
  if (FIsLoaded || !FPageDocument) return;
  FPageDocument->LoadPage(GetPageIndex());
}

void TdtpPage::UpdateThumbnail() {
  // Called for its effect only: it renders when the cached picture is missing or stale, so that
  // listeners told next find a current one.
  GetThumbnail();
  if (FPageDocument) FPageDocument->DoPageChanged(this);
}

// An A4 page with margins of 10 gives (10, 10, 200, 287). The margins come through the getters, so
// a default page uses the document's.
TFloatRect TdtpPage::MarginRect() {
  return TFloatRect{GetMarginLeft(), GetMarginTop(), GetDocWidth() - GetMarginRight(),
                    GetDocHeight() - GetMarginBottom()};
}

void TdtpPage::DeleteAllGuides() {
  FPageGuides->DeleteAllGuides();
  SetModified(true);
}

// A miss leaves the selection and the moving flag as they were, so the answer is also true while
// an earlier move has not been finished.
bool TdtpPage::StartGuideMove(TFloatPoint point) {
  int32_t index = -1;
  if (const TdtpGuide* guide = FPageGuides->GuideByPoint(point, index)) {
    if (FPageDocument) FPageDocument->SetScreenCursor(guide->IsHorizontal() ? crDtpHorizGuide : crDtpVertGuide);
    FSelectedGuideIndex = index;
    FSelectedGuideIsMoving = true;
  }
  return FSelectedGuideIsMoving;
}

void TdtpPage::AddGuideFromRuler(bool horizontal, TFloatPoint point) {
  FSelectedGuideIndex = FPageGuides->AddGuide(horizontal);
  StartGuideMove(point);
}

// A guide always spans the whole page, so only one coordinate of point counts. On a 210 by 297
// page, moving a horizontal guide to (50, 80) gives the ends (0, 80) and (210, 80).
void TdtpPage::MoveSelectedGuide(TFloatPoint point) {
  if (FSelectedGuideIndex == -1) return;
  TdtpGuide* guide = FPageGuides->GuideByIndex(FSelectedGuideIndex);
  if (!guide) return;
  const bool horizontal = guide->IsHorizontal();
  const TFloatPoint start = horizontal ? TFloatPoint{0, point.Y} : TFloatPoint{point.X, 0};
  const TFloatPoint end =
      horizontal ? TFloatPoint{GetPageWidth(), point.Y} : TFloatPoint{point.X, GetPageHeight()};
  if (!FPageDocument) {
    FPageGuides->UpdateGuide(guide, start, end);
    return;
  }
  // With a document the move is handed over whole, as the guide has to be redrawn on the screen as
  // well.
  FPageDocument->MoveGuideOnScreen(*this, *guide, start, end);
}

// The position of the page's corner on the screen supplies the offset and the document's dots per
// mm the scale. Both are fetched before the matrix is replaced.
void TdtpPage::SetScreenTransform() {
  if (!FPageDocument) return;
  const TFloatPoint origin = ShapeToScreen({0, 0});
  const double dpm = FPageDocument->GetScreenDpm();
  TdtpTransform t;
  t.Scale(dpm, dpm);
  t.Translate(origin.X, origin.Y);
  SetTransformMatrix(t.GetMatrix());
}

void TdtpPage::FinishGuideMove(TFloatPoint point) {
  (void)point;  // the guide stays where the last move put it
  if (FSelectedGuideIndex != -1) {
    if (TdtpGuide* guide = FPageGuides->GuideByIndex(FSelectedGuideIndex)) {
      // Dragging a guide off the page is how it is removed. A horizontal guide at Y -3 is deleted,
      // while one exactly at 0 or at the page height stays.
      const bool offPage = guide->IsHorizontal()
                               ? guide->StartPoint.Y < 0 || guide->StartPoint.Y > GetPageHeight()
                               : guide->StartPoint.X < 0 || guide->StartPoint.X > GetPageWidth();
      if (offPage) FPageGuides->DeleteGuide(guide);
    }
    SetModified(true);
    if (FPageDocument) FPageDocument->InvalidateView();
    FSelectedGuideIndex = -1;
  }
  // Cleared even when no guide is selected, so a drag cannot stay open after this call.
  FSelectedGuideIsMoving = false;
}

// --- shape overrides -------------------------------------------------------------------------------

std::string TdtpPage::GetName() const {
  if (!FName.empty()) return FName;
  // Indexes count from 0 and names from 1. A page without a document has index -1 and is called
  // "Page 0".
  return rtl::Format("Page %d", GetPageIndex() + 1);
}

// Rounds each coordinate to the nearest grid line. With a grid of 5, 12.4 becomes 10 and 13
// becomes 15; in the default rounding mode a tie goes to the even multiple, so 12.5 gives 10 and
// 17.5 gives 20.
TFloatPoint TdtpPage::AdjustToGrid(TFloatPoint p) {
  const float g = GetGridSize();
  // Written as a negated test so that NaN is caught along with zero and negative sizes, none of
  // which can be divided by usefully.
  if (!(g > 0)) return p;
  return TFloatPoint{static_cast<float>(std::nearbyint(p.X / g) * g),
                     static_cast<float>(std::nearbyint(p.Y / g) * g)};
}

void TdtpPage::SetDocWidth(float value) {
  TdtpShape::SetDocWidth(value);
  // Guides run from edge to edge, so they have to follow each change of the page size.
  FPageGuides->UpdateAllGuides(GetPageWidth(), GetPageHeight());
}

void TdtpPage::SetDocHeight(float value) {
  TdtpShape::SetDocHeight(value);
  FPageGuides->UpdateAllGuides(GetPageWidth(), GetPageHeight());
}

void TdtpPage::SetDocBoundsAndAngle(float left, float top, float width, float height, float angle) {
  TdtpShape::SetDocBoundsAndAngle(left, top, width, height, angle);
  // Only the page on show determines the scroll area, and during printing the view is to be left
  // alone.
  if (FPageDocument && FPageDocument->GetCurrentPage() == this && !FPageDocument->GetIsPrinting())
    FPageDocument->AdjustScrollArea();
}

void TdtpPage::SetModified(bool value) {
  TdtpShape::SetModified(value);
  // Clearing the modified state does not clear this flag: a page can be saved while its thumbnail
  // is still out of date.
  if (value) FIsThumbnailModified = true;
}

void TdtpPage::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  saveSettings(*node);
  TdtpShape::SaveToXml(node);
}

void TdtpPage::saveSettings(xml::TXmlNode& node) {
  // The defaults given here for the flag and the two colours equal those loadSettings reads with;
  // change them in pairs. The fields are written directly, without the getters' rule, as a default
  // page stores no values of its own.
  node.WriteBool("IsDefaultPage", FIsDefaultPage, true);
  if (!FIsDefaultPage) {
    node.WriteFloat("MarginLeft", FMarginLeft);
    node.WriteFloat("MarginTop", FMarginTop);
    node.WriteFloat("MarginRight", FMarginRight);
    node.WriteFloat("MarginBottom", FMarginBottom);
    node.WriteFloat("GridSize", FGridSize);
    node.WriteColor("GridColor", FGridColor, 0xFFFFC0);
    node.WriteColor("PageColor", FPageColor, 0xFFFFFF);
    node.WriteFloat("PageWidth", GetPageWidth());
    node.WriteFloat("PageHeight", GetPageHeight());
  }
  if (FPageGuides->GetGuideCount() > 0) {
    xml::TXmlNode* guides = node.NodeNew("PageGuides");
    // "Cnt" sits beside the guide elements, which are named by their index: "0", "1" and so on.
    // loadSettings depends on both.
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
}

void TdtpPage::loadSettings(xml::TXmlNode& node) {
  // Assigned directly, not through SetIsDefaultPage, which would try to load the page again, copy
  // the document's defaults over it and notify.
  FIsDefaultPage = node.ReadBool("IsDefaultPage", true);
  if (!FIsDefaultPage) {
    FMarginLeft = static_cast<float>(node.ReadFloat("MarginLeft", 0));
    FMarginTop = static_cast<float>(node.ReadFloat("MarginTop", 0));
    FMarginRight = static_cast<float>(node.ReadFloat("MarginRight", 0));
    FMarginBottom = static_cast<float>(node.ReadFloat("MarginBottom", 0));
    FGridSize = static_cast<float>(node.ReadFloat("GridSize", 0));
    FGridColor = node.ReadColor("GridColor", 0xFFFFC0);
    FPageColor = node.ReadColor("PageColor", 0xFFFFFF);
    const double width = node.ReadFloat("PageWidth", 0), height = node.ReadFloat("PageHeight", 0);
    // Both sides are checked before either is set. A page with its own settings but no stored size
    // reads 0 here and is rejected, whereas a missing "DocWidth" in LoadFromXml counts as 210 and
    // passes.
    CheckStoredPageSide(width, "page width");
    CheckStoredPageSide(height, "page height");
    SetPageWidth(static_cast<float>(width));
    SetPageHeight(static_cast<float>(height));
  }
  // Comes after the size, because setting the size updates the guides present and would touch the
  // stored end points. Guides are added to those already there, which is why SetSettingsText
  // deletes the old ones first.
  if (xml::TXmlNode* guides = node.NodeByName("PageGuides")) {
    // The count is the file's word only: never ask for more guides than there are elements.
    int32_t present = 0;
    for (int32_t i = 0; i < guides->NodeCount(); ++i) present += guides->Nodes(i)->GetName() != "Cnt";
    // A "Cnt" of 1000 beside three elements gives 3, and a negative one gives 0. An index with no
    // element of its own is skipped below.
    const int32_t count = std::min(std::max(guides->ReadInteger("Cnt", 0), 0), present);
    for (int32_t i = 0; i < count; ++i) {
      const xml::TXmlNode* item = guides->NodeByName(rtl::IntToStr(i));
      if (!item) continue;
      // The orientation passed is only a placeholder argument, as both end points are replaced
      // straight away by the stored ones.
      const int32_t index = FPageGuides->AddGuide(false);
      FPageGuides->UpdateGuideByIndex(index,
                                      TFloatPoint{static_cast<float>(item->ReadFloat("SPX", 0)),
                                                  static_cast<float>(item->ReadFloat("SPY", 0))},
                                      TFloatPoint{static_cast<float>(item->ReadFloat("EPX", 0)),
                                                  static_cast<float>(item->ReadFloat("EPY", 0))});
    }
  }
}

std::string TdtpPage::GetSettingsText() {
  // saveSettings reads the fields directly, so nothing later on this path would trigger the load.
  LoadPageAsNeeded();
  xml::TNativeXml doc("PageSettings");
  saveSettings(*doc.GetRoot());
  return doc.SaveToString();
}

void TdtpPage::SetSettingsText(const std::string& value) {
  // Serves twice: as the test for a real change and as the undo text. Producing it also loads the
  // page, so a later first load cannot replace the new settings.
  const std::string current = GetSettingsText();
  if (value == current) return;
  xml::TNativeXml doc;
  doc.LoadFromString(value);
  if (!doc.GetRoot()) return;
  // Recorded only once the new text has yielded a root, so text without one leaves neither a
  // change nor an undo record.
  AddUndoString(cmdSetProp, "PageSettings", current);
  FPageGuides->DeleteAllGuides();
  loadSettings(*doc.GetRoot());
  Refresh();
  Changed();
  if (FPageDocument) FPageDocument->InvalidateView();
}

void TdtpPage::SetPropertyByName(const std::string& name, const std::string& value) {
  if (rtl::SameText(name, "PageSettings"))
    SetSettingsText(value);
  else
    TdtpShape::SetPropertyByName(name, value);
}

// Both limits are themselves allowed. The test asks whether the value is inside the range, so NaN,
// which fails every comparison, is thrown out too.
void CheckStoredPageSide(double valueMm, const char* what) {
  if (valueMm >= cMinStoredPageSideMm && valueMm <= cMaxStoredPageSideMm) return;
  throw EdtpDamagedDesign(rtl::Format("Damaged design: a %s of %g mm is outside %g mm to %g mm", what, valueMm,
                                      cMinStoredPageSideMm, cMaxStoredPageSideMm));
}

void TdtpPage::LoadFromXml(xml::TXmlNode* node) {
  // The page's own sides first: every other size of the page is read against them.
  if (node) {
    CheckStoredPageSide(node->ReadFloat("DocWidth", 210), "page width");
    CheckStoredPageSide(node->ReadFloat("DocHeight", 297), "page height");
  }
  TdtpShape::LoadFromXml(node);
  // Follows the shape's own loading, so for a page with its own settings "PageWidth" and
  // "PageHeight" have the last word on the size.
  loadSettings(*node);
  // Needs the finished page, as the stored effects are judged against it as a whole.
  if (const std::string fault = TdtpEffectShape::StoredPageEffectsFault(*this); !fault.empty())
    throw EdtpDamagedDesign("Damaged design: " + fault);
  if (FPageDocument) FPageGuides->SetGuideColor(FPageDocument->GetGuideColor());
  // Comes last, so that a SetModified(true) made while loading does not mark the thumbnail stale.
  FIsThumbnailModified = false;
}

// ---------------------------------------------------------------------------------------------
// Painting

namespace {

// The device of the last page background drawn; the foreground of the same render reads it.
TDeviceContext gLastPageDevice;

// Lines whose pixels cycle through a colour pattern, blended in; the position advances by step
// pattern entries a pixel, and between entries the colours are mixed.
class TStippleLine {
 public:
  TStippleLine(std::initializer_list<gr32::TColor32> pattern, double step) : FPattern(pattern), FStep(step) {}

  // Both ends are included, and y1 greater than y2 draws nothing. Restarting the counter gives
  // parallel lines the same phase.
  void Vert(gr32::TBitmap32& b, int32_t x, int32_t y1, int32_t y2) {
    FCounter = 0;
    for (int32_t y = y1; y <= y2; ++y) b.SetPixelTS(x, y, next());
  }
  void Horz(gr32::TBitmap32& b, int32_t x1, int32_t x2, int32_t y) {
    FCounter = 0;
    for (int32_t x = x1; x <= x2; ++x) b.SetPixelTS(x, y, next());
  }
  // The outline of the pixels (x1, y1) to (x2, y2), the pattern running on round the corners.
  void Frame(gr32::TBitmap32& b, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Each side stops one pixel short of the corner where the next begins, so no corner is blended
    // twice. From (0, 0) to (2, 2) that makes eight pixels; when both points are the same, nothing
    // is drawn.
    FCounter = 0;
    for (int32_t x = x1; x < x2; ++x) b.SetPixelTS(x, y1, next());
    for (int32_t y = y1; y < y2; ++y) b.SetPixelTS(x2, y, next());
    for (int32_t x = x2; x > x1; --x) b.SetPixelTS(x, y2, next());
    for (int32_t y = y2; y > y1; --y) b.SetPixelTS(x1, y, next());
  }

 private:
  // Mixes the four channels, alpha included, between entry i and the next one, wrapping at the
  // end. White and black with step 0.5 give 0xFFFFFFFF, 0xFF808080, 0xFF000000, 0xFF808080, then
  // repeat.
  gr32::TColor32 next() {
    const size_t n = FPattern.size();
    const size_t i = static_cast<size_t>(FCounter);
    const double frac = FCounter - std::floor(FCounter);
    const gr32::TColor32 a = FPattern[i % n], c = FPattern[(i + 1) % n];
    gr32::TColor32 result = a;
    if (frac > 0) {
      result = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const double v = ((a >> shift) & 0xFF) * (1 - frac) + ((c >> shift) & 0xFF) * frac;
        result |= static_cast<gr32::TColor32>(std::nearbyint(v)) << shift;
      }
    }
    // The remainder keeps the counter below n, so it stays a valid position however long the line
    // is.
    FCounter = std::fmod(FCounter + FStep, static_cast<double>(n));
    return result;
  }

  std::vector<gr32::TColor32> FPattern;
  double FStep;
  double FCounter = 0;
};

// The document's canvas handlers see pixels they paint with alpha 0 made opaque.
template <class Call>
void withCanvas(gr32::TBitmap32& bitmap, bool invertAlpha, Call&& call) {
  if (invertAlpha) InvertAlpha(&bitmap);
  vcl::TCanvas canvas(&bitmap);
  call(canvas);
  if (invertAlpha) InvertAlpha(&bitmap);
}

}  // namespace

void TdtpPage::PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  TdtpShape::PaintDIB(bitmap, device);
  gLastPageDevice = device;
  const TPoint a = ShapeToPoint({0, 0});
  const TPoint b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
  const TdtpHelperMethodType helper = GetHelperMethod();

  if (device.DeviceType == dtScreen && helper == hmPattern) {
    // 8-pixel squares anchored at the page's top-left corner, grey there.
    const int32_t x0 = std::max(a.X, 0), x1 = std::min(b.X, bitmap.GetWidth());
    const int32_t y0 = std::max(a.Y, 0), y1 = std::min(b.Y, bitmap.GetHeight());
    for (int32_t y = y0; y < y1; ++y) {
      gr32::TColor32* row = bitmap.GetScanLine(y);
      for (int32_t x = x0; x < x1; ++x)
        row[x] = ((((x - a.X) >> 3) + ((y - a.Y) >> 3)) & 1) == 0 ? 0xFFB0B0B0 : 0xFFFFFFFF;
    }
  } else if (device.DeviceType != dtTransparent) {
    bitmap.FillRectTS(a.X, a.Y, b.X, b.Y, gr32::SetAlpha(gr32::Color32(GetPageColor()), 255));
  }

  if (FPageDocument && FPageDocument->GetHasPaintBackground())
    withCanvas(bitmap, UseCanvasPainting(), [&](vcl::TCanvas& canvas) {
      FPageDocument->DoPaintBackground(canvas, device, TRect{a.X, a.Y, b.X, b.Y});
    });

  // What follows is help for editing and must not reach print or export output.
  if (device.DeviceType != dtScreen) return;
  const float grid = GetGridSize();
  const gr32::TColor32 gridColor = gr32::SetAlpha(gr32::Color32(GetGridColor()), 255);
  if (helper == hmGrid && grid > 0) {
    // A 210 mm page with a grid of 5 gives nx 42 and so 41 lines, from 5 to 205 mm. The line at
    // 210 would lie on the page's edge. The offsets of 1 and 2 pixels keep the lines off the
    // border at both ends.
    const int32_t nx = static_cast<int32_t>(GetDocWidth() / grid),
                  ny = static_cast<int32_t>(GetDocHeight() / grid);
    for (int32_t i = 1; i <= nx - 1; ++i)
      bitmap.VertLineS(ShapeToPointX(i * grid), a.Y + 1, b.Y - 2, gridColor);
    for (int32_t i = 1; i <= ny - 1; ++i)
      bitmap.HorzLineS(a.X + 1, ShapeToPointY(i * grid), b.X - 2, gridColor);
  } else if (helper == hmDots && grid > 0) {
    const int32_t nx = static_cast<int32_t>(GetDocWidth() / grid),
                  ny = static_cast<int32_t>(GetDocHeight() / grid);
    // Dots run up to nx and ny themselves, unlike the lines above.
    for (int32_t i = 1; i <= nx; ++i)
      for (int32_t j = 1; j <= ny; ++j)
        bitmap.SetPixelS(ShapeToPointX(i * grid), ShapeToPointY(j * grid), gridColor);
  }
  // GetShowMargins is false without a document, so the pointer can be used in the second half of
  // the test.
  if (GetShowMargins() && FPageDocument->GetIsPrintPreview()) {
    const TPoint m1 = ShapeToPoint({GetMarginLeft(), GetMarginTop()});
    const TPoint m2 = ShapeToPoint({GetDocWidth() - GetMarginRight(), GetDocHeight() - GetMarginBottom()});
    TStippleLine(std::initializer_list<gr32::TColor32>{gr32::clWhite32, gr32::clBlack32}, 0.5)
        .Frame(bitmap, m1.X, m1.Y, m2.X, m2.Y);
  }
  if (FPageDocument && FPageDocument->GetGuidesVisible() && !FPageDocument->GetGuidesToFront()) {
    withCanvas(bitmap, false, [&](vcl::TCanvas& canvas) { FPageGuides->PaintAllGuides(canvas); });
    // Painting the guides ends the selection: MoveSelectedGuide then returns at once, and
    // FinishGuideMove only clears the moving flag.
    FSelectedGuideIndex = -1;
  }
}

void TdtpPage::RenderDIB(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device) {
  TdtpShape::RenderDIB(bitmap, rect, device);
  // The opposite of the guides test in PaintDIB, so visible guides are not painted both under and
  // over the shapes. The base call has to come first, or the shapes would cover them.
  if (FPageDocument && FPageDocument->GetGuidesVisible() && FPageDocument->GetGuidesToFront()) {
    withCanvas(bitmap, false, [&](vcl::TCanvas& canvas) { FPageGuides->PaintAllGuides(canvas); });
    FSelectedGuideIndex = -1;
  }
}

void TdtpPage::PaintForeground(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  if (!FPageDocument || !FPageDocument->GetHasPaintForeground()) return;
  const TPoint a = ShapeToPoint({0, 0});
  // The far corner is taken 0.1 mm inside the page, one pixel at 10 dots per mm, so the right and
  // lower bands start at the page's last pixels and leave no gap.
  const TPoint b = ShapeToPoint({GetDocWidth() - 0.1f, GetDocHeight() - 0.1f});
  if (gLastPageDevice.DeviceType == dtScreen) {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    // The shade is opaque for a view colour of 0 and slightly translucent otherwise.
    const gr32::TColor32 shade = FPageDocument->GetViewColor() == 0 ? 0xFF606060 : 0xF5606060;
    // The upper and lower bands take the full width and the side bands only the height between
    // them. They must not overlap, as a translucent shade blended twice would show darker corners.
    bitmap.FillRectTS(0, 0, w, a.Y, shade);
    bitmap.FillRectTS(0, b.Y, w, h, shade);
    bitmap.FillRectTS(0, a.Y, a.X, b.Y, shade);
    bitmap.FillRectTS(b.X, a.Y, w, b.Y, shade);
    const float grid = GetGridSize();
    if (GetHelperMethod() == hmGrid && grid > 0) {
      // Step 3 over two entries lands on 0, 1, 0, 1, so light and dark alternate at each pixel and
      // no colours are mixed.
      TStippleLine stipple({0x99FFFFFF, 0x99000000}, 3);
      const int32_t nx = static_cast<int32_t>(GetDocWidth() / grid);
      const int32_t ny = static_cast<int32_t>(GetDocHeight() / grid);
      for (int32_t i = 1; i <= nx; ++i) stipple.Vert(bitmap, ShapeToPointX(i * grid), a.Y + 1, b.Y - 2);
      for (int32_t i = 1; i <= ny; ++i) stipple.Horz(bitmap, a.X + 1, b.X - 2, ShapeToPointY(i * grid));
    }
  }
  withCanvas(bitmap, UseCanvasPainting(), [&](vcl::TCanvas& canvas) {
    FPageDocument->DoPaintForeground(canvas, device, TRect{a.X, a.Y, b.X, b.Y});
  });
}

void TdtpPage::PrintScreen(vcl::TCanvas& canvas, const TRect& rect, bool preserveAspect, float maxDpm) {
  if (!FPageDocument) return;
  LoadPageAsNeeded();
  IdtpPageDocument& doc = *FPageDocument;
  doc.BeginPrinting();
  // Ends printing on each way out, including the early returns below and an exception while
  // painting.
  struct EndGuard {
    IdtpPageDocument& d;
    ~EndGuard() { d.EndPrinting(); }
  } endGuard{doc};

  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.Background = gr32::SetAlpha(gr32::Color32(GetPageColor()), 0);
  device.ActualDpm = doc.GetScreenDpm();
  // A page too large for the render bounds at the document's resolution renders at a lower one.
  const double renderDpm =
      doc.GetRenderDpm() * RenderFitScale(doc.GetRenderDpm() * GetDocWidth(), doc.GetRenderDpm() * GetDocHeight());
  // maxDpm limits only the shape caches. The page itself is still rendered at renderDpm.
  device.CacheDpm = std::min(maxDpm, static_cast<float>(renderDpm));
  device.Quality = doc.GetQuality();

  const int32_t w = RoundPixel(renderDpm * GetDocWidth());
  const int32_t h = RoundPixel(renderDpm * GetDocHeight());
  if (w <= 0 || h <= 0) return;
  // Without preserveAspect only the upper left corner of rect counts, and the page goes there at
  // its rendered size, unscaled.
  TRect target{rect.Left, rect.Top, rect.Left + w, rect.Top + h};
  if (preserveAspect) {
    // The smaller ratio makes both sides fit. A 2100 by 2970 render in a 100 by 100 rect at the
    // origin becomes 71 by 100, centred from x 14 to 85.
    const double s = std::min(double(rect.Right - rect.Left) / w, double(rect.Bottom - rect.Top) / h);
    const int32_t tw = static_cast<int32_t>(std::nearbyint(w * s)),
                  th = static_cast<int32_t>(std::nearbyint(h * s));
    target.Left = rect.Left + (rect.Right - rect.Left - tw) / 2;
    target.Top = rect.Top + (rect.Bottom - rect.Top - th) / 2;
    target.Right = target.Left + tw;
    target.Bottom = target.Top + th;
  }
  doc.SetDevice(dtPrinter);

  gr32::TBitmap32 work(w, h);
  PaintTo(work, TFloatRect{0, 0, GetDocWidth(), GetDocHeight()}, device, true);

  gr32::TBitmap32* dest = canvas.GetBitmap();
  if (!dest || target.Right <= target.Left || target.Bottom <= target.Top) return;
  const TRect clip = canvas.GetClipRect();
  const TRect source = work.GetBoundsRect();
  // When the target has fewer pixels than the render, the reduction is done first with the
  // render's own resampler, and the result is then copied at equal size. The products are 64-bit
  // because large renders could overflow 32 bits.
  if (int64_t(target.Right - target.Left) * (target.Bottom - target.Top) < int64_t(w) * h) {
    gr32::TBitmap32 small(target.Right - target.Left, target.Bottom - target.Top);
    small.SetResampler(work.GetResampler());
    StretchBitmap32(small, small.GetBoundsRect(), small.GetBoundsRect(), work, source, small.GetResampler(),
                    gr32::dmOpaque, nullptr);
    StretchBitmap32(*dest, target, clip, small, small.GetBoundsRect(), dest->GetResampler(), gr32::dmOpaque,
                    nullptr);
  } else {
    StretchBitmap32(*dest, target, clip, work, source, dest->GetResampler(), gr32::dmOpaque, nullptr);
  }
}

// The pointer is good only until the picture is replaced, by the next call after a modification or
// by SetThumbnail.
vcl::TBitmap* TdtpPage::GetThumbnail() {
  if (FThumbnail && !FIsThumbnailModified) return FThumbnail.get();
  FThumbnail.reset();
  if (!FPageDocument) return nullptr;
  LoadPageAsNeeded();
  const int32_t w = FPageDocument->GetThumbnailWidth(), h = FPageDocument->GetThumbnailHeight();
  gr32::TBitmap32 pixels(std::max(w, 0), std::max(h, 0));
  pixels.Clear(gr32::SetAlpha(gr32::Color32(FPageDocument->GetViewColor()), 255));
  vcl::TCanvas canvas(&pixels);
  // The rect is one pixel smaller on each side to leave room for the outline. At 100 by 100 an A4
  // page fills x 15 to 84, and the rectangle drawn below runs from 14 to 85 around it.
  PrintScreen(canvas, TRect{1, 1, w - 1, h - 1}, true, 5.905512f);
  if (GetDocWidth() > 0 && GetDocHeight() > 0) {
    const double s = std::min(double(w) / GetDocWidth(), double(h) / GetDocHeight());
    const int32_t pw = static_cast<int32_t>(std::nearbyint(s * GetDocWidth()));
    const int32_t ph = static_cast<int32_t>(std::nearbyint(s * GetDocHeight()));
    const int32_t left = (w - pw) / 2, top = (h - ph) / 2;
    canvas.GetPen().SetColor(vcl::clBlack);
    canvas.GetPen().SetStyle(vcl::psSolid);
    canvas.GetPen().SetMode(vcl::pmCopy);
    canvas.GetPen().SetWidth(1);
    canvas.GetBrush().SetStyle(vcl::bsClear);
    canvas.Rectangle(left, top, left + pw, top + ph);
  }
  auto thumb = std::make_unique<vcl::TBitmap>();
  thumb->SetPixelFormat(vcl::pf24bit);
  thumb->SetSize(pixels.GetWidth(), pixels.GetHeight());
  for (int32_t y = 0; y < pixels.GetHeight(); ++y) {
    const gr32::TColor32* src = pixels.GetScanLine(y);
    uint32_t* dst = thumb->ScanLine(y);
    for (int32_t x = 0; x < pixels.GetWidth(); ++x) dst[x] = src[x] | 0xFF000000u;
  }
  FThumbnail = std::move(thumb);
  FIsThumbnailModified = false;
  return FThumbnail.get();
}

void TdtpPage::SetThumbnail(const vcl::TBitmap* value) {
  FThumbnail.reset();
  if (value) FThumbnail = std::make_unique<vcl::TBitmap>(*value);
  // Cleared for nil as well. GetThumbnail also tests for the picture itself, so it still renders a
  // new one.
  FIsThumbnailModified = false;
}

}  // namespace vistrel
