/*
 * Keeps a document's ordered pages inside a scrolling control, along with its archive, undo state,
 * defaults and view settings. Pages enter through PageAdd or PageInsert and leave through
 * takePage; inserting and taking also renumber the page streams in the archive so that they match
 * the list. Edits end in the Do... notifications, and some of these are held back while an update
 * bracket is open and sent once when the outermost one closes. Event handlers may replace the
 * pages or destroy the document, so the timer code checks a shared alive flag and a page list
 * version after calling out. The kit has to be started before a document is constructed.
 */
#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docengine/dtpKitStart.h"
#include "platform/rtl/SafeAssert.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/print/dtpPrint.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/model/dtpW2K3Handles.h"
#include "docengine/storage/sdStorage.h"
#include "platform/print/Printers.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {
namespace {

const char* const cThreadingError = "Threading error (working already)";

struct CursorResource {
  vcl::TCursor id;
  const char* name;
};
constexpr CursorResource cKitCursors[] = {
    {crRotation, "ROTATION"},
    {crSizeCopy, "SIZECOPY"},
    {crDtpCross, "CRDTPCROSS"},
    {crDtpCrossLine, "CRDTPCROSSLINE"},
    {crDtpCrossArrow, "CRDTPCROSSARROW"},
    {crDtpCrossRectangle, "CRDTPCROSSRECTANGLE"},
    {crDtpCrossEllipse, "CRDTPCROSSELLIPSE"},
    {crDtpCrossText, "CRDTPCROSSTEXT"},
    {crDtpCrossImage, "CRDTPCROSSIMAGE"},
    {crDtpHorizGuide, "CRDTPHORIZGUIDE"},
    {crDtpVertGuide, "CRDTPVERTGUIDE"},
};

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t roundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The file-name part of a name that may come from another system, with either separator.
std::string fileNamePart(const std::string& name) {
  // Both separators are searched whatever the platform, so "C:\pics\a.png" gives "a.png" on any of
  // them. A name without a separator comes back whole.
  const size_t p = name.find_last_of("/\\");
  return p == std::string::npos ? name : name.substr(p + 1);
}

}  // namespace

void InitializeDocumentUnit() {
  for (const CursorResource& c : cKitCursors) vcl::InstallScreenCursor(c.id, c.name);
  RegisterResourceClass(&TdtpResource::ClassInfo());
  // The lock is made first so that it outlives the thread, which the exit handler stops.
  ResourceLock();
  StartResourceThread();
  // Exit handlers run in reverse order, mixed with the destructors of statics, so this one runs
  // before any static completed earlier is destroyed.
  std::atexit(FinalizeDocumentUnit);
}

void FinalizeDocumentUnit() { StopResourceThread(); }

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TdtpDocument::TdtpDocument()
    : FArchive(std::make_unique<TsdStorage>()),
      FDefaultBackgroundImage(std::make_unique<TdtpBitmapResource>()) {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  FFontManager = NewFontStore();
  FDefaultBackgroundImage->SetDocument(this);
  // The callback captures this document, so the destructor has to take it off again before the
  // image goes.
  FDefaultBackgroundImage->OnObjectChanged = [this](TdtpResource&) { BackgroundImageChanged(); };
  FAnimateTimer = std::make_unique<vcl::TTimer>(*this);
  FAnimateTimer->SetInterval(50);
  FAnimateTimer->OnTimer = [this](vcl::TTimer*) { AnimateTimer(); };
  // The defaults come before the first page, because PageAdd reads the default page width and
  // height.
  SetDefaults();
  FDocumentCreatedWithVersion = GetVersion();
  FDocumentModifiedWithVersion = GetVersion();
  {
    TDisableUndoGuard noUndo(*this);
    PageAdd(nullptr);
  }
  // PageAdd marks the document modified through DoShapeChanged, so the flag is put back only after
  // the first page is in.
  SetModified(false);
}

TdtpDocument::~TdtpDocument() {
  *FAlive = false;
  // The timer goes first, so no tick can arrive while the pages are being destroyed.
  FAnimateTimer.reset();
  // Pages go before the control; nothing is announced on the way out.
  FFocusedShape = FEditedShape = FDraggedShape = FHintShape = nullptr;
  FPages.clear();
  // The image is a member and outlives this body. Without its callback it can no longer reach
  // BackgroundImageChanged in a document that is half gone.
  FDefaultBackgroundImage->OnObjectChanged = nullptr;
}

// Writes the fields directly and not through the setters, so nothing is announced or repainted.
// Clear resets part of the same settings with values of its own, so a changed default has to be
// looked at in both places.
void TdtpDocument::SetDefaults() {
  FAllowKeyInput = true;
  FArchiveDirect = false;
  FAutoPageUpdate = false;
  FAutoWidth = true;
  FAutoDeleteShape = true;
  FDefaultBackgroundTiled = false;
  FDefaultGridColor = 0xFFFFC0;
  FDefaultGridSize = 5;
  FDefaultMarginLeft = FDefaultMarginTop = FDefaultMarginRight = FDefaultMarginBottom = 10;
  FDefaultPageColor = 0xFFFFFF;
  FDefaultPageWidth = 210;
  FDefaultPageHeight = 297;
  FDevice = dtScreen;
  FPageUpdateInterval = 2000;
  FPrintQuality = pqLow;
  FFontEmbedding = false;
  // TColor keeps red in its lowest byte, so 255 is pure red.
  FGuideColor = 255;
  FGuidesToFront = false;
  FGuidesVisible = true;
  FHandleColor = 0xFFFFFF;
  FHandleEdgeColor = 0;
  FHandlePainter = hpW2K3Handle;
  FHelperMethod = hmNone;
  FHintHidePause = 2500;
  FHintPause = 500;
  FHintShortPause = 50;
  FHitSensitivity = 1.0f;
  FHotzoneScrolling = hzsNoScroll;
  FIsUndoing = false;
  FIsRegenerate = false;
  FMode = vmEdit;
  FMultiSelectMethod = msmSimple;
  FOptimizedPrinting = false;
  FPaintEditBorder = true;
  FPerformance = dpMemoryOverSpeed;
  FQuality = dtpsfLinear;
  FReadOnly = false;
  FRenderAtScreenRes = false;
  // Resolutions are held in dots per millimetre: 300 dpi / 25.4 is about 11.81.
  FRenderDpm = static_cast<float>(300.0 / 25.4);
  FScreenDpm = static_cast<float>(300.0 / 25.4);
  FShowMargins = true;
  FShowPageShadow = true;
  FPageShadowColor = 0xFF000000;
  FSnapToGrid = false;
  FSnapToGuides = false;
  FStepAngle = 0;
  FStoreThumbnails = false;
  FStoreCache = false;
  FThumbnailWidth = 80;
  FThumbnailHeight = 60;
  FUndoEnabled = true;
  FUseClipboard = true;
  FUseDocumentBoard = false;
  FViewStyle = vsPrintLayout;
  FZoomPercent = 100;
  // Comes after FHitSensitivity is set, since the points are computed from it.
  BuildSmartHitPoints();
}

// ---------------------------------------------------------------------------------------------
// Paired counters

void TdtpDocument::BeginUpdate() { ++FUpdateNestCount; }

// Closes one bracket. When the outermost one closes, the notifications held back meanwhile are
// sent, each kind at most once: ten shape changes inside a bracket give a single OnShapeChanged.
void TdtpDocument::EndUpdate() {
  // An end without its begin leaves the count at 0, so the next bracket works as it should.
  VISTREL_SAFE_ASSERT_RECOVER(FUpdateNestCount > 0) {
    throw EdtpError("EndUpdate called more often than BeginUpdate");
  }
  --FUpdateNestCount;
  if (FUpdateNestCount == 0) {
    // Several shapes may have changed and none of them was remembered, so the handler gets null in
    // place of a shape.
    if (FMustCallShapeChanged) DoShapeChanged(nullptr);
    if (FMustCallSelectionChanged) DoSelectionChanged();
    // Focus is read again here, so the handler learns where it ended up and not the steps in
    // between. A focused shape on another page is reported as null.
    if (FMustCallFocusShape) DoFocusShape(GetFocusedShape());
  }
}

void TdtpDocument::BeginWorking(vcl::TCursor cursor) {
  // Set before the count goes up, because SetWindowsCursor accepts any cursor only while the count
  // is 0.
  SetWindowsCursor(cursor);
  ++FWorkingCount;
}

void TdtpDocument::EndWorking() {
  VISTREL_SAFE_ASSERT_RECOVER(FWorkingCount > 0) {
    return;
  }
  --FWorkingCount;
  // Only the outermost end brings the control's own cursor back; inner ends leave the working
  // cursor alone.
  if (FWorkingCount == 0) SetWindowsCursor(GetCursor());
}

// A guard for operations that must not start in the middle of another one; New calls it before it
// touches anything.
void TdtpDocument::CheckNotWorking() const {
  if (IsWorking()) throw EdtpError(cThreadingError);
}

void TdtpDocument::SetWindowsCursor(vcl::TCursor cursor) {
  const vcl::TCursor own = GetCursor();
  // The application's own drag cursors stay whatever the control does.
  if (own >= 1001 && own <= 1005) return;
  // While work is under way, the screen cursor changes only if the control's own cursor is the
  // default one, or to go from the app-start cursor to the hourglass.
  if (FWorkingCount == 0 || own == vcl::crDefault || (own == vcl::crAppStart && cursor == vcl::crHourGlass))
    SetScreenCursor(cursor);
}

// An undo bracket is an update bracket as well, so the changes grouped in it are also announced
// together.
void TdtpDocument::BeginUndo() {
  ++FUndoNestCount;
  BeginUpdate();
}

void TdtpDocument::EndUndo() {
  VISTREL_SAFE_ASSERT_RECOVER(FUndoNestCount > 0) {
    throw EdtpError("EndUndo called more often than BeginUndo");
  }
  --FUndoNestCount;
  // The next outermost bracket starts as one with no additions yet.
  if (FUndoNestCount == 0) FUndoNestAdditions = false;
  // Last, because this may send the held notifications; their handlers then find the undo bracket
  // already closed.
  EndUpdate();
}

void TdtpDocument::EnableUndo() {
  VISTREL_SAFE_ASSERT_RECOVER(FUndoDisableCount > 0) {
    return;
  }
  // Reached only while the count is above 0. An unmatched call returns above without throwing,
  // unlike EndUndo.
  --FUndoDisableCount;
}

void TdtpDocument::SetUndoEnabled(bool value) {
  FUndoEnabled = value;
  // Switching undo off also discards the records collected so far, so switching it on again does
  // not bring them back.
  if (!value) UndoClear();
}


void TdtpDocument::EndPrinting() {
  VISTREL_SAFE_ASSERT_RECOVER(FPrintNestCount > 0) {
    throw EdtpError("EndPrinting called more often than BeginPrinting");
  }
  --FPrintNestCount;
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TdtpDocument::DoProgress(TdtpProgressType type, int32_t count, int32_t total, float percent) {
  // Stored before the event, so a handler that asks the document for its progress sees the same
  // figures it was passed.
  FProgressCount = count;
  FProgressTotal = total;
  if (OnProgress) OnProgress(this, type, count, total, percent);
}

void TdtpDocument::DoDocumentChanged() {
  if (OnDocumentChanged) OnDocumentChanged(this);
}

void TdtpDocument::DoShapeChanged(TdtpShape* shape) {
  // The modified flag is set at once, even inside an update bracket; only the event waits.
  SetModified(true);
  if (FUpdateNestCount > 0) {
    FMustCallShapeChanged = true;
    return;
  }
  // Cleared before the handler runs, so a change the handler makes in a bracket of its own is
  // noted afresh and not wiped out afterwards.
  FMustCallShapeChanged = false;
  if (OnShapeChanged) OnShapeChanged(this, shape);
}

void TdtpDocument::DoSelectionChanged() {
  if (FUpdateNestCount > 0) {
    FMustCallSelectionChanged = true;
    return;
  }
  FMustCallSelectionChanged = false;
  if (OnSelectionChanged) OnSelectionChanged(this);
}

void TdtpDocument::DoFocusShape(TdtpShape* shape) {
  if (FUpdateNestCount > 0) {
    // The shape passed in is not kept; EndUpdate asks for the focused shape again when it sends
    // the event.
    FMustCallFocusShape = true;
    return;
  }
  FMustCallFocusShape = false;
  if (OnFocusShape) OnFocusShape(this, shape);
}

void TdtpDocument::DoPageChanged(TdtpPage* page) {
  if (OnPageChanged) OnPageChanged(this, page);
}

// Drops every pointer the document keeps to a shape that is about to go, or to one nested in it,
// and then tells the handler. It has to be called while the shape still exists, as the handler
// receives it.
void TdtpDocument::DoShapeDestroy(TdtpShape* shape) {
  // Compare the stored pointers, not what the readers answer: the focused shape may sit on another
  // page, and a shape inside the one that goes is freed with it.
  if (IsSameOrInside(FFocusedShape, shape)) SetFocusedShape(nullptr);
  // These three are cleared without an event, whereas losing focus is announced through
  // SetFocusedShape.
  if (IsSameOrInside(FEditedShape, shape)) FEditedShape = nullptr;
  if (IsSameOrInside(FDraggedShape, shape)) FDraggedShape = nullptr;
  if (IsSameOrInside(FHintShape, shape)) FHintShape = nullptr;
  if (OnShapeDestroy) OnShapeDestroy(this, shape);
}

void TdtpDocument::DoShapeEditClosed(TdtpShape* shape) {
  if (OnShapeEditClosed) OnShapeEditClosed(this, shape);
}

void TdtpDocument::DoShapeInsertClosed(TdtpShape* shape) {
  if (OnShapeInsertClosed) OnShapeInsertClosed(this, shape);
}

void TdtpDocument::DoShapeListChanged() {
  if (OnShapeListChanged) OnShapeListChanged(this);
}

void TdtpDocument::DoPaintBackground(vcl::TCanvas& canvas, const TDeviceContext& device,
                                     const TRect& pageRect) {
  if (OnPaintBackground) OnPaintBackground(this, canvas, device, pageRect);
}

void TdtpDocument::DoPaintForeground(vcl::TCanvas& canvas, const TDeviceContext& device,
                                     const TRect& pageRect) {
  if (OnPaintForeground) OnPaintForeground(this, canvas, device, pageRect);
}

void TdtpDocument::DoShapeLoadAdditionalInfo(TdtpShape* shape, xml::TXmlNode* node) {
  if (OnShapeLoadAdditionalInfo) OnShapeLoadAdditionalInfo(this, shape, node);
}

void TdtpDocument::DoShapeSaveAdditionalInfo(TdtpShape* shape, xml::TXmlNode* node) {
  if (OnShapeSaveAdditionalInfo) OnShapeSaveAdditionalInfo(this, shape, node);
}

void TdtpDocument::DoShapeLoadError(TdtpShape* parent, const std::string& message) {
  // Messages are collected as well as announced, so they can still be read when no handler is set.
  FLoadErrors.push_back(message);
  if (OnLoadError) OnLoadError(this, parent, message);
}

void TdtpDocument::DoShapeEditRefused(TdtpShape* shape, float extentMm) {
  if (OnEditRefused) OnEditRefused(this, shape, extentMm);
}

void TdtpDocument::CreateHandlePainter(TdtpShape* shape, std::unique_ptr<TdtpHandlePainter>& painter) {
  switch (FHandlePainter) {
    case hpStippleHandle:
      painter = std::make_unique<TdtpHandlePainter>();
      break;
    case hpW2K3Handle:
      painter = std::make_unique<TdtpW2K3HandlePainter>();
      break;
    case hpCustomHandle:
      // Without a handler the painter stays exactly as the caller passed it.
      if (OnCreateHandlePainter) OnCreateHandlePainter(this, shape, painter);
      break;
  }
}

// A handler takes over the search completely. Without one the user is asked, and the name changes
// only after a Yes and a picture chosen in the dialog.
void TdtpDocument::LocateFilename(TdtpDocument* sender, std::string& name) {
  if (OnLocateFilename) {
    OnLocateFilename(sender, name);
    return;
  }
  const std::string text = rtl::Format(
      "The original file %s could not be located on disk. Do you want to try and find it yourself?",
      fileNamePart(name).c_str());
  if (MessageDlg(text, vcl::TMsgDlgType::mtWarning, vcl::mbYes | vcl::mbNo) != vcl::mrYes) return;
  // The dialog works on a copy, so cancelling leaves the caller's name as it was.
  std::string chosen = name;
  if (OpenPictureDialog(GetRasterOpenFilter(), chosen)) name = chosen;
}

void TdtpDocument::DrawQualityIndicator(TdtpDocument* sender, vcl::TCanvas& canvas, TRect& rect,
                                        int32_t quality, bool& drawn) {
  if (OnDrawQualityIndicator) OnDrawQualityIndicator(sender, canvas, rect, quality, drawn);
}

int32_t TdtpDocument::IndexShapeByName(const std::string& name) const {
  TdtpShape* s = ShapeByName(name);
  return s ? s->GetIndex() : -1;
}

// Looks only at shapes lying directly on the current page, not at nested ones. The scan runs to
// the end, so of several shapes with one name the one with the highest index is returned.
TdtpShape* TdtpDocument::ShapeByName(const std::string& name) const {
  TdtpPage* page = GetCurrentPage();
  if (!page) return nullptr;
  TdtpShape* found = nullptr;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i)
    if (page->GetShapes(i)->GetName() == name) found = page->GetShapes(i);
  return found;
}

// ---------------------------------------------------------------------------------------------
// Smart hit points

void TdtpDocument::BuildSmartHitPoints() {
  // The reach of the hit test in pixels: sensitivity 1.0 gives 4, and small values still give 2.
  int32_t n = roundToInt(FHitSensitivity * 4.0);
  if (n < 2) n = 2;
  // 0.71 is about the cosine of 45 degrees, which puts the four diagonal points at roughly the
  // same distance as the outermost axis points. With n = 4 it is 2.84, rounded to 3.
  const int32_t e = roundToInt(0.71 * n);
  FSmartHitPoints.clear();
  // One centre, four points for each step and four diagonals: n = 4 gives 21.
  FSmartHitPoints.reserve(static_cast<size_t>(4 * n + 5));
  FSmartHitPoints.push_back({0, 0});
  // The centre comes first, then the axis points from the farthest inwards, then the diagonals.
  // Code that takes the points in index order depends on this.
  for (int32_t k = n; k >= 1; --k) {
    FSmartHitPoints.push_back({k, 0});
    FSmartHitPoints.push_back({-k, 0});
    FSmartHitPoints.push_back({0, k});
    FSmartHitPoints.push_back({0, -k});
  }
  FSmartHitPoints.push_back({e, e});
  FSmartHitPoints.push_back({-e, e});
  FSmartHitPoints.push_back({e, -e});
  FSmartHitPoints.push_back({-e, -e});
}

TPoint TdtpDocument::GetSmartHitPoints(int32_t index) const {
  // An index out of range answers with the centre offset, so callers get a usable point and no
  // error.
  if (index < 0 || index >= GetSmartHitPointCount()) return TPoint{0, 0};
  return FSmartHitPoints[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void TdtpDocument::clearTail() {
  // The common end of ClearPage and ClearDoc: once the shapes are gone, the clipboard page, undo
  // records, archive streams, font list and background image that belonged to them go too.
  FClipboardPage = nullptr;
  UndoClear();
  FArchive->Clear();
  if (FFontManager) FFontManager->ClearFontList();
  FDefaultBackgroundImage->Clear();
  FDocumentModifiedWithVersion = GetVersion();
}

void TdtpDocument::BackgroundImageChanged() {
  DoDocumentChanged();
  // Only pages that use the document defaults show this image, so only their thumbnails become
  // stale.
  for (const auto& page : FPages)
    if (page->GetIsDefaultPage()) page->SetIsThumbnailModified(true);
  Invalidate();
}

void TdtpDocument::ClearPage() {
  // Despite the singular name, this empties every page. The pages themselves stay in the list.
  for (const auto& page : FPages) page->ShapeClear();
  clearTail();
}

void TdtpDocument::ClearDoc() {
  for (size_t i = 0; i < FPages.size(); ++i) {
    FPages[i]->ShapeClear();
    // Announced while the page object still exists, which also clears focus, edit, drag and hint
    // pointers that refer to it.
    DoShapeDestroy(FPages[i].get());
  }
  FPages.clear();
  PageListChanged();
  FCurrentPageIndex = -1;
  clearTail();
}

// Leaves a document without any page and with its settings reset; New is what adds the first page
// afterwards.
void TdtpDocument::Clear() {
  ClearDoc();
  FCurrentPageIndex = -1;
  FHandleColor = 0xFFFFFF;
  FHandleEdgeColor = 0;
  FHotzoneScrolling = hzsNoScroll;
  FModified = true;
  FQuality = dtpsfLinear;
  FScreenDpm = static_cast<float>(300.0 / 25.4);
  FRenderDpm = static_cast<float>(300.0 / 25.4);
  FThumbnailWidth = 80;
  FThumbnailHeight = 60;
  FViewStyle = vsPrintLayout;
  FStepAngle = 0;
  FStoreThumbnails = false;
  FStoreCache = true;
  FShowMargins = true;
  FDefaultMarginLeft = FDefaultMarginTop = FDefaultMarginRight = FDefaultMarginBottom = 10;
  FDefaultPageColor = 0xFFFFFF;
  FDefaultPageWidth = 210;
  FDefaultPageHeight = 297;
  FDefaultGridColor = 0xFFFFC0;
  FDefaultGridSize = 5;
  FDocumentCreatedWithVersion = GetVersion();
  Invalidate();
}

void TdtpDocument::New() {
  // Throws before anything is cleared, so a refused call leaves the document intact.
  CheckNotWorking();
  Clear();
  {
    TDisableUndoGuard noUndo(*this);
    // With no current page left after Clear, PageAdd makes this one current, and ZoomWidth then
    // has a page to work on.
    PageAdd(nullptr);
    ZoomWidth();
  }
  // Clear and PageAdd both leave the document marked as modified, so the flag is reset at the end.
  FModified = false;
  DoPageChanged(nullptr);
}

void TdtpDocument::SetParent(vcl::TControl* value) {
  TsdBufferScrollbox::SetParent(value);
  {
    TDisableUndoGuard noUndo(*this);
    ZoomWidth();
  }
  if (value) DoPageChanged(GetCurrentPage());
}

// ---------------------------------------------------------------------------------------------
// Pages

TdtpPage* TdtpDocument::GetPages(int32_t index) const {
  // Any index is allowed, and one outside the list gives null. The page methods rely on this, for
  // instance when -1 stands for no current page.
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return FPages[static_cast<size_t>(index)].get();
}

int32_t TdtpDocument::PageIndexOf(const TdtpPage* page) const {
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i].get() == page) return static_cast<int32_t>(i);
  return -1;
}

void TdtpDocument::CheckRoomForPage() const {
  // Checked before the list or the archive changes, so a refused page leaves both as they were.
  if (GetPageCount() >= MaxStoredPageCount)
    throw EdtpError(rtl::Format("A document holds at most %d pages", MaxStoredPageCount));
}

// Takes ownership of the page and returns its index. Null means a fresh page in the default size.
int32_t TdtpDocument::PageAdd(std::unique_ptr<TdtpPage> page) {
  CheckRoomForPage();
  if (!page) {
    page = std::make_unique<TdtpPage>();
    page->SetPageWidth(FDefaultPageWidth);
    page->SetPageHeight(FDefaultPageHeight);
  }
  TdtpPage* p = page.get();
  FPages.push_back(std::move(page));
  PageListChanged();
  const auto index = static_cast<int32_t>(FPages.size() - 1);
  p->SetDocument(this);
  // Adding does not switch pages, except when there was no current one.
  if (!GetCurrentPage()) SetCurrentPageIndex(index);
  DoShapeChanged(p);
  DoPageChanged(p);
  return index;
}

void TdtpDocument::renamePageStreams(int32_t from, int32_t to) {
  // Stream numbers start at 1, so the page at index 0 owns the streams numbered 1.
  const std::pair<std::string, std::string> names[] = {{PageStreamName(from), PageStreamName(to)},
                                                       {ThumbStreamName(from), ThumbStreamName(to)}};
  for (const auto& [oldName, newName] : names) {
    // A page may have no page stream or no thumbnail in the archive; then there is nothing to
    // move.
    if (!FArchive->StreamExists(oldName)) continue;
    // A leftover of the target name would end up as a second stream of the same name.
    FArchive->StreamDelete(newName);
    FArchive->StreamRename(oldName, newName);
  }
}

void TdtpDocument::deletePageStreams(int32_t number) {
  FArchive->StreamDelete(PageStreamName(number));
  FArchive->StreamDelete(ThumbStreamName(number));
}

void TdtpDocument::PageInsert(int32_t index, std::unique_ptr<TdtpPage> page) {
  if (!page) page = std::make_unique<TdtpPage>();
  const auto count = static_cast<int32_t>(FPages.size());
  // An index equal to the count is valid and appends. The check comes before the archive is
  // touched.
  if (index < 0 || index > count) throw EdtpError("Cannot insert a page at that position");
  CheckRoomForPage();
  {
    // The cache thread must never see a half-renumbered archive.
    TResourceLockGuard resources;
    // One switch of a file worked on for the whole renumbering.
    TsdStorageUpdate renumbering(*FArchive);
    // Runs from the highest number down, so each target name is already free. Inserting at index 1
    // into three pages renames 3 to 4, then 2 to 3, and leaves number 2 for the new page.
    for (int32_t n = count; n >= index + 1; --n) renamePageStreams(n, n + 1);
    renumbering.Commit();
  }
  // The old current page is left in full first. Otherwise inserting at the current index would
  // look like no change to SetCurrentPageIndex below, and the new page would not be connected.
  SetCurrentPageIndex(-1);
  TdtpPage* p = page.get();
  FPages.insert(FPages.begin() + index, std::move(page));
  PageListChanged();
  p->SetDocument(this);
  SetCurrentPageIndex(index);
  // The pages after the new one have moved up by one, so they are announced too.
  for (size_t i = static_cast<size_t>(index); i < FPages.size(); ++i) DoPageChanged(FPages[i].get());
}

void TdtpDocument::PageCopy(int32_t oldIndex, int32_t newIndex) {
  TdtpPage* page = GetPages(oldIndex);
  if (!page) return;
  CheckRoomForPage();
  // A page not read yet would be copied without its shapes.
  page->LoadPageAsNeeded();
  std::unique_ptr<TdtpShape> made = page->CreateCopy();
  // Until release below, both pointers hold the same object. If the cast fails, the copy is null
  // and the original pointer frees the shape.
  std::unique_ptr<TdtpPage> copy(dynamic_cast<TdtpPage*>(made.get()));
  if (!copy) return;
  // Without this the page would be deleted twice.
  made.release();
  if (newIndex < 0) newIndex = 0;
  // Positions from the original onwards move up by one, so copying page 1 to 1 puts the copy at 2,
  // right behind the original, while copying it to 0 puts it in front.
  if (newIndex >= oldIndex) ++newIndex;
  newIndex = std::min(newIndex, GetPageCount());
  PageInsert(newIndex, std::move(copy));
}

// The common work of PageDelete and PageExtract: streams first, then undo records, then the list,
// and the current page last. The caller owns the page returned; a bad index gives null and changes
// nothing.
std::unique_ptr<TdtpPage> TdtpDocument::takePage(int32_t index, bool destroy) {
  TdtpPage* page = GetPages(index);
  if (!page) return nullptr;
  const auto count = static_cast<int32_t>(FPages.size());
  {
    TResourceLockGuard resources;
    // Its streams go now: an extracted page must have read them first.
    if (!destroy) page->LoadPageAsNeeded();
    TsdStorageUpdate renumbering(*FArchive);
    deletePageStreams(index + 1);
    // Runs from the lowest number up, the reverse of PageInsert. Taking index 1 out of four pages
    // deletes number 2, then renames 3 to 2 and 4 to 3.
    for (int32_t n = index + 1; n <= count - 1; ++n) renamePageStreams(n + 1, n);
    renumbering.Commit();
  }
  const int32_t current = FCurrentPageIndex;
  if (index == current) {
    // The page that goes is left completely; the switch below enters the next one in full.
    ConnectPageToRulers(page, false);
    // An extracted page lives on, and its handler would still call this document.
    page->OnResize = nullptr;
    // The next page often takes over the same index; with -1 stored, SetCurrentPageIndex sees a
    // real change and connects it.
    FCurrentPageIndex = -1;
  }
  // Undo never acts on a page that has gone: its records go with it (the page operations
  // themselves are not undoable).
  std::vector<int32_t> refs;
  // Gathers the references of the page and of everything nested in it at any depth.
  const std::function<void(const TdtpShape&)> collect = [&](const TdtpShape& s) {
    refs.push_back(s.GetSessionRef());
    for (int32_t i = 0; i < s.GetShapeCount(); ++i)
      if (const TdtpShape* child = s.GetShapes(i)) collect(*child);
  };
  // Has to run before ShapeClear, after which the nested shapes could no longer be found.
  collect(*page);
  if (destroy) {
    page->ShapeClear();
    DoShapeDestroy(page);
  }
  dropCommandsOf(refs);
  std::unique_ptr<TdtpPage> taken = std::move(FPages[static_cast<size_t>(index)]);
  FPages.erase(FPages.begin() + index);
  PageListChanged();
  SetModified(true);
  // When the last page was extracted, the loop below has nothing to announce, so one event with
  // null stands for the change.
  if (!destroy && static_cast<size_t>(index) == FPages.size()) DoPageChanged(nullptr);
  for (size_t i = static_cast<size_t>(index); i < FPages.size(); ++i) DoPageChanged(FPages[i].get());
  const auto left = static_cast<int32_t>(FPages.size());
  if (index < current) {
    // The current page object stays current; only its position moved.
    FCurrentPageIndex = current - 1;
    // The index already matches, so this only loads the page if needed and announces it; nothing
    // is disconnected and focus stays.
    SetCurrentPageIndex(current - 1);
  } else if (index == current) {
    // The following page takes over, or the previous one when the last was removed: of three pages
    // with index 2 taken, two are left and the target is 1. An empty list gives -1.
    int32_t target = current >= left ? current - 1 : current;
    if (left == 0) target = -1;
    SetCurrentPageIndex(std::max(target, left == 0 ? -1 : 0));
  }
  Invalidate();
  return taken;
}

void TdtpDocument::PageDelete(int32_t index) { takePage(index, true); }

std::unique_ptr<TdtpPage> TdtpDocument::PageExtract(int32_t index) { return takePage(index, false); }

void TdtpDocument::PageMove(int32_t oldIndex, int32_t newIndex) {
  if (oldIndex == newIndex) return;
  // Extraction reads the page in first, so its shapes survive the deletion of its streams, but its
  // undo records are dropped.
  std::unique_ptr<TdtpPage> page = PageExtract(oldIndex);
  if (!page) return;
  // The new index counts in the list without the moved page, so it is also the final position:
  // moving A from 0 to 2 in A B C D gives B C A D. PageInsert also makes the page current.
  PageInsert(std::clamp(newIndex, 0, GetPageCount()), std::move(page));
}

void TdtpDocument::SetPageCount(int32_t value) {
  // Checked up front, so an invalid count neither adds nor removes a page. Growing and shrinking
  // both happen at the end of the list.
  if (value < 0 || value > MaxPageCount) throw EdtpError("Invalid page count");
  while (GetPageCount() < value) PageAdd(nullptr);
  while (GetPageCount() > value) PageDelete(GetPageCount() - 1);
}

void TdtpDocument::SetCurrentPageIndex(int32_t value) {
  // The page is read before the switch, so the code below never connects a page without its
  // content.
  if (TdtpPage* target = GetPages(value); target && !target->GetIsLoaded()) LoadPage(value);
  // Sent even when the index stays the same. On a real switch the handler hears of the page being
  // left here, and of the new one at the end.
  DoPageChanged(GetCurrentPage());
  if (value == FCurrentPageIndex) return;
  FConnectingPageToRulers = true;
  if (TdtpPage* old = GetCurrentPage()) {
    ConnectPageToRulers(old, false);
    // With memory preferred over speed, a page that is no longer current gives up its cached
    // drawing.
    if (FPerformance == dpMemoryOverSpeed) old->CacheDrop();
    old->OnResize = nullptr;
  }
  FCurrentPageIndex = value;
  if (TdtpPage* now = GetCurrentPage()) {
    ConnectPageToRulers(now, true);
    // Only the current page drives the scroll area, which is why the handler is taken off the old
    // page above.
    now->OnResize = [this](TdtpShape*) { AdjustScrollArea(); };
  }
  FConnectingPageToRulers = false;
  AdjustScrollArea();
  Invalidate();
  SetFocusedShape(nullptr);
  DoPageChanged(GetCurrentPage());
}

// ---------------------------------------------------------------------------------------------
// Shapes of the current page

int32_t TdtpDocument::GetShapeCount() const {
  const TdtpPage* page = GetCurrentPage();
  return page ? page->GetShapeCount() : 0;
}

TdtpShape* TdtpDocument::GetShapes(int32_t index) const {
  const TdtpPage* page = GetCurrentPage();
  return page ? page->GetShapes(index) : nullptr;
}

// Counts the shapes lying directly on every page of the document; nested shapes are not included.
int32_t TdtpDocument::GetAllShapeCount() const {
  int32_t n = 0;
  for (const auto& page : FPages) n += page->GetShapeCount();
  return n;
}

int32_t TdtpDocument::GetShapeCountPages() const {
  int32_t n = 0;
  for (const auto& page : FPages)
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) n += page->GetShapes(i)->InheritsFrom("TdtpPage");
  return n;
}

int32_t TdtpDocument::GetShapeCountAll() const {
  int32_t n = 0;
  for (const auto& page : FPages) {
    n += page->GetShapeCount();
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) {
      const TdtpShape* s = page->GetShapes(i);
      // Goes one level deeper for nested pages only: a page with three shapes, one of them a
      // nested page holding four, counts 7.
      if (s->InheritsFrom("TdtpPage")) n += s->GetShapeCount();
    }
  }
  return n;
}

void TdtpDocument::ClearSelection() {
  // Holds the selection event back until the loop is done, so deselecting many shapes is announced
  // once.
  TUpdateGuard update(*this);
  TdtpPage* page = GetCurrentPage();
  if (!page) return;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) page->GetShapes(i)->SetSelected(false);
}

int32_t TdtpDocument::GetSelectionCount() const {
  const TdtpPage* page = GetCurrentPage();
  if (!page) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < page->GetShapeCount(); ++i) n += page->GetShapes(i)->GetSelected();
  return n;
}

TdtpShape* TdtpDocument::GetFocusedShape() const {
  const TdtpPage* page = GetCurrentPage();
  // The stored pointer may belong to a shape on another page. It is then hidden here but kept,
  // which is why DoShapeDestroy looks at the field itself.
  return FFocusedShape && page && FFocusedShape->GetParent() == page ? FFocusedShape : nullptr;
}

void TdtpDocument::SetFocusedShape(TdtpShape* value) {
  if (value == FFocusedShape) return;
  FFocusedShape = value;
  DoFocusShape(value);
}

// ---------------------------------------------------------------------------------------------
// View

TFloatPoint TdtpDocument::DocToScreen(TFloatPoint p) const {
  // The window's corner is subtracted before scaling: at 300 dpi a point 20 mm right of the left
  // edge lands at about 236 pixels. ScreenToDoc is the exact reverse.
  return TFloatPoint{static_cast<float>((static_cast<double>(p.X) - FWindowLeft) * FScreenDpm),
                     static_cast<float>((static_cast<double>(p.Y) - FWindowTop) * FScreenDpm)};
}

TFloatPoint TdtpDocument::ScreenToDoc(TFloatPoint p) const {
  return TFloatPoint{static_cast<float>(p.X / static_cast<double>(FScreenDpm) + FWindowLeft),
                     static_cast<float>(p.Y / static_cast<double>(FScreenDpm) + FWindowTop)};
}


// ---------------------------------------------------------------------------------------------
// Timers

void TdtpDocument::AnimateTimer() {
  // DoAutoPageUpdate processes pending messages, so another tick can arrive while this one is
  // still running.
  if (FAnimating) return;
  FAnimating = true;
  // This copy keeps the flag itself alive after the document is gone, so it can still be tested.
  const std::shared_ptr<bool> alive = FAlive;
  // Resets the flag on every way out, but touches the document only if it still exists.
  struct Reset {
    TdtpDocument* doc;
    const std::shared_ptr<bool>& alive;
    ~Reset() {
      if (*alive) doc->FAnimating = false;
    }
  } reset{this, alive};
  // False means that the document was destroyed in the meantime, so no member may be read from
  // here on.
  if (!DoAutoPageUpdate()) return;
  if (OnAnimate) OnAnimate(this);
  if (!*alive) return;
  // Taken after OnAnimate, so pages that handler changed do not end the loop below.
  const uint64_t version = FPageListVersion;
  TdtpPage* page = GetCurrentPage();
  for (int32_t i = 0; page && i < page->GetShapeCount(); ++i) {
    page->GetShapes(i)->DoAnimate();
    // The alive flag is tested first, because the other two conditions read members.
    if (!*alive || version != FPageListVersion || page != GetCurrentPage()) return;
  }
}

// Renews stale thumbnails once the document has been left alone for the update interval. Returns
// false only when the document was destroyed during the work.
bool TdtpDocument::DoAutoPageUpdate() {
  if (!FAutoPageUpdate || !GetCurrentPage()) return true;
  // While the control is in the middle of an action the waiting time starts over, so thumbnails
  // are not made during it.
  if (FState != vsNone) FModifiedTick = rtl::GetTickCount();
  const uint32_t now = rtl::GetTickCount();
  // The smaller tick is subtracted from the larger, so the unsigned result cannot underflow.
  const uint32_t elapsed = now >= FModifiedTick ? now - FModifiedTick : FModifiedTick - now;
  // A negative interval counts as 0 and never delays the update.
  if (elapsed < static_cast<uint32_t>(std::max(FPageUpdateInterval, 0))) return true;
  // Pending events run after each page, and one of them may open, renew or close the document:
  // the loop ends as soon as the page list or the control itself is gone.
  const std::shared_ptr<bool> alive = FAlive;
  const uint64_t version = FPageListVersion;
  for (size_t i = 0; i < FPages.size(); ++i) {
    TdtpPage* page = FPages[i].get();
    if (!page->GetIsThumbnailModified()) continue;
    page->UpdateThumbnail();
    if (!*alive) return false;
    if (version != FPageListVersion) break;
    ProcessMessages();
    if (!*alive) return false;
    if (version != FPageListVersion) break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Properties

void TdtpDocument::SetModified(bool value) {
  // Renewed even when the flag does not change, so each further edit puts off the automatic
  // thumbnails.
  FModifiedTick = rtl::GetTickCount();
  if (value == FModified) return;
  FModified = value;
  // Only clearing is passed down to the pages; setting the flag leaves their own flags alone.
  if (!value)
    for (const auto& page : FPages) page->SetModified(false);
  FDocumentModifiedWithVersion = GetVersion();
}

void TdtpDocument::documentChanged() {
  SetModified(true);
  DoDocumentChanged();
}

void TdtpDocument::SetDefaultBackgroundTiled(bool v) {
  // As in the setters that follow, an unchanged value returns early, so assigning it again neither
  // marks the document modified nor repaints.
  if (v == FDefaultBackgroundTiled) return;
  FDefaultBackgroundTiled = v;
  documentChanged();
  for (const auto& page : FPages)
    if (page->GetIsDefaultPage()) page->SetIsThumbnailModified(true);
  Invalidate();
}

void TdtpDocument::SetDefaultGridColor(TColor v) {
  if (v == FDefaultGridColor) return;
  FDefaultGridColor = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultGridSize(float v) {
  if (v == FDefaultGridSize) return;
  FDefaultGridSize = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultMarginLeft(float v) {
  if (v == FDefaultMarginLeft) return;
  FDefaultMarginLeft = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultMarginTop(float v) {
  if (v == FDefaultMarginTop) return;
  FDefaultMarginTop = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultMarginRight(float v) {
  if (v == FDefaultMarginRight) return;
  FDefaultMarginRight = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultMarginBottom(float v) {
  if (v == FDefaultMarginBottom) return;
  FDefaultMarginBottom = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultPageColor(TColor v) {
  if (v == FDefaultPageColor) return;
  FDefaultPageColor = v;
  for (const auto& page : FPages)
    if (page->GetIsDefaultPage()) page->SetIsThumbnailModified(true);
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultPageWidth(float v) {
  if (v == FDefaultPageWidth) return;
  FDefaultPageWidth = v;
  // Pages that use the defaults follow the new width; pages with a size of their own keep it. The
  // height works the same way.
  for (const auto& page : FPages)
    if (page->GetIsDefaultPage()) page->SetPageWidth(v);
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetDefaultPageHeight(float v) {
  if (v == FDefaultPageHeight) return;
  FDefaultPageHeight = v;
  for (const auto& page : FPages)
    if (page->GetIsDefaultPage()) page->SetPageHeight(v);
  documentChanged();
  Invalidate();
}

float TdtpDocument::GetPageWidth() const {
  const TdtpPage* page = GetCurrentPage();
  return page ? page->GetDocWidth() : 0;
}

float TdtpDocument::GetPageHeight() const {
  const TdtpPage* page = GetCurrentPage();
  return page ? page->GetDocHeight() : 0;
}

void TdtpDocument::SetPageWidth(float v) {
  // Resizes the current page alone and leaves the default width untouched; without a current page
  // nothing happens.
  if (TdtpPage* page = GetCurrentPage()) page->SetDocWidth(v);
}

void TdtpDocument::SetPageHeight(float v) {
  if (TdtpPage* page = GetCurrentPage()) page->SetDocHeight(v);
}

void TdtpDocument::SetGuideColor(TColor v) {
  if (v == FGuideColor) return;
  FGuideColor = v;
  // Each page gets the colour as well, so all of them are updated and not just the visible one.
  for (const auto& page : FPages) page->SetGuideColor(v);
  Invalidate();
}

void TdtpDocument::SetGuidesToFront(bool v) {
  if (v == FGuidesToFront) return;
  FGuidesToFront = v;
  Invalidate();
}

void TdtpDocument::SetGuidesVisible(bool v) {
  if (v == FGuidesVisible) return;
  FGuidesVisible = v;
  Invalidate();
}

void TdtpDocument::SetHelperMethod(TdtpHelperMethodType v) {
  if (v == FHelperMethod) return;
  FHelperMethod = v;
  Invalidate();
}

void TdtpDocument::SetHitSensitivity(float v) {
  if (v == FHitSensitivity) return;
  FHitSensitivity = v;
  // The points are computed once for each sensitivity, so they have to be rebuilt here.
  BuildSmartHitPoints();
}

void TdtpDocument::SetMode(TdtpViewerModeType v) {
  if (v == FMode) return;
  ClearSelection();
  SetState(vsNone);
  // A read-only document refuses edit mode, but by now the selection and the state have been
  // reset.
  if (v == vmEdit && FReadOnly) return;
  FMode = v;
}

namespace {

// Sets the flag on a shape and on everything nested in it, at any depth.
void passPaintEditBorder(TdtpShape& shape, bool value) {
  shape.SetPaintEditBorder(value);
  for (int32_t i = 0; i < shape.GetShapeCount(); ++i) passPaintEditBorder(*shape.GetShapes(i), value);
}

}  // namespace

void TdtpDocument::SetPaintEditBorder(bool v) {
  if (v == FPaintEditBorder) return;
  FPaintEditBorder = v;
  for (const auto& page : FPages)
    for (int32_t i = 0; i < page->GetShapeCount(); ++i) passPaintEditBorder(*page->GetShapes(i), v);
}

void TdtpDocument::SetQuality(TdtpStretchFilter v) {
  if (v == FQuality) return;
  FQuality = v;
  Invalidate();
}

void TdtpDocument::SetReadOnly(bool v) {
  if (v == FReadOnly) return;
  if (v) {
    ClearSelection();
    SetState(vsNone);
    // Read-only and edit mode exclude each other. Lifting read-only later does not return to edit
    // mode; SetMode has to be called for that.
    if (FMode == vmEdit) FMode = vmBrowse;
  }
  FReadOnly = v;
}

void TdtpDocument::SetRenderAtScreenRes(bool v) {
  if (v == FRenderAtScreenRes) return;
  FRenderAtScreenRes = v;
  // Runs in both directions: switching the option off also leaves the render resolution at the
  // current screen value.
  SetRenderDpm(FScreenDpm);
}

void TdtpDocument::SetRenderDpm(float v) {
  if (v == FRenderDpm) return;
  FRenderDpm = v;
  if (TdtpPage* page = GetCurrentPage()) {
    // The cached drawing was made at the old resolution, so it is dropped before the page is
    // generated again.
    page->CacheDrop();
    page->Regenerate();
  }
}

void TdtpDocument::SetScreenDpm(float v) {
  if (v == FScreenDpm) return;
  FScreenDpm = v;
  // Rendering follows the screen resolution only while that option is on.
  if (FRenderAtScreenRes) SetRenderDpm(v);
  // A change of resolution during printing does not repaint the control.
  if (!GetIsPrinting()) Invalidate();
}

void TdtpDocument::SetShowMargins(bool v) {
  if (v == FShowMargins) return;
  FShowMargins = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetShowPageShadow(bool v) {
  if (v == FShowPageShadow) return;
  FShowPageShadow = v;
  documentChanged();
  Invalidate();
}

void TdtpDocument::SetPageShadowColor(gr32::TColor32 v) {
  if (v == FPageShadowColor) return;
  FPageShadowColor = v;
  documentChanged();
  Invalidate();
  UpdateRulers();
}

void TdtpDocument::SetThumbnailWidth(int32_t v) {
  if (v == FThumbnailWidth) return;
  FThumbnailWidth = v;
  for (const auto& page : FPages) page->SetModified(true);
}

void TdtpDocument::SetThumbnailHeight(int32_t v) {
  if (v == FThumbnailHeight) return;
  FThumbnailHeight = v;
  for (const auto& page : FPages) page->SetModified(true);
}

void TdtpDocument::SetUseClipboard(bool v) {
  if (v == FUseClipboard) return;
  FUseClipboard = v;
  // The internal clipboard serves only while the system one is not used, so its content is dropped
  // when that takes over.
  if (v) FInternalClipboard.clear();
}

void TdtpDocument::SetUseDocumentBoard(bool v) {
  if (v == FUseDocumentBoard) return;
  FUseDocumentBoard = v;
  Invalidate();
}

void TdtpDocument::SetViewStyle(TdtpViewStyleType v) {
  if (v == FViewStyle) return;
  FViewStyle = v;
  AdjustScrollArea();
  UpdateRulers();
  Invalidate();
}

void TdtpDocument::SetZoomPercent(float v) {
  // With automatic width off the call is ignored and the stored percentage stays as it was.
  if (!FAutoWidth) return;
  FZoomPercent = v;
  // The factor applies to the scale in use, whatever percentage it was reached by.
  ZoomBy(v / 100.0f);
}

}  // namespace vistrel
