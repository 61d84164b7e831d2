#include "docengine/document/dtpDocument.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/model/dtpCommand.h"
#include "docengine/print/dtpPrint.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/model/dtpW2K3Handles.h"
#include "docengine/storage/sdStorage.h"
#include "platform/print/Printers.h"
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

const bool unitStarted = (InitializeDocumentUnit(), true);

int32_t roundToInt(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

// The file-name part of a name that may come from another system, with either separator.
std::string fileNamePart(const std::string& name) {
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
  std::atexit(FinalizeDocumentUnit);
}

void FinalizeDocumentUnit() { StopResourceThread(); }

// ---------------------------------------------------------------------------------------------
// Creation and destruction

TdtpDocument::TdtpDocument()
    : FArchive(std::make_unique<TsdStorage>()),
      FDefaultBackgroundImage(std::make_unique<TdtpBitmapResource>()) {
  (void)unitStarted;
  FDefaultBackgroundImage->SetDocument(this);
  FDefaultBackgroundImage->OnObjectChanged = [this](TdtpResource&) { BackgroundImageChanged(); };
  FAnimateTimer = std::make_unique<vcl::TTimer>(*this);
  FAnimateTimer->SetInterval(50);
  FAnimateTimer->OnTimer = [this](vcl::TTimer*) { AnimateTimer(); };
  SetDefaults();
  FDocumentCreatedWithVersion = GetVersion();
  FDocumentModifiedWithVersion = GetVersion();
  {
    TDisableUndoGuard noUndo(*this);
    PageAdd(nullptr);
  }
  SetModified(false);
}

TdtpDocument::~TdtpDocument() {
  *FAlive = false;
  FAnimateTimer.reset();
  // Pages go before the control; nothing is announced on the way out.
  FFocusedShape = FEditedShape = FDraggedShape = FHintShape = nullptr;
  FPages.clear();
  FDefaultBackgroundImage->OnObjectChanged = nullptr;
}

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
  BuildSmartHitPoints();
}

// ---------------------------------------------------------------------------------------------
// Paired counters

void TdtpDocument::BeginUpdate() { ++FUpdateNestCount; }

void TdtpDocument::EndUpdate() {
  --FUpdateNestCount;
  if (FUpdateNestCount == 0) {
    if (FMustCallShapeChanged) DoShapeChanged(nullptr);
    if (FMustCallSelectionChanged) DoSelectionChanged();
    if (FMustCallFocusShape) DoFocusShape(GetFocusedShape());
  }
  if (FUpdateNestCount < 0) throw EdtpError("EndUpdate called more often than BeginUpdate");
}

void TdtpDocument::BeginWorking(vcl::TCursor cursor) {
  SetWindowsCursor(cursor);
  ++FWorkingCount;
}

void TdtpDocument::EndWorking() {
  --FWorkingCount;
  if (FWorkingCount == 0) SetWindowsCursor(GetCursor());
}

void TdtpDocument::CheckNotWorking() const {
  if (IsWorking()) throw EdtpError(cThreadingError);
}

void TdtpDocument::SetWindowsCursor(vcl::TCursor cursor) {
  const vcl::TCursor own = GetCursor();
  // The application's own drag cursors stay whatever the control does.
  if (own >= 1001 && own <= 1005) return;
  if (FWorkingCount == 0 || own == vcl::crDefault || (own == vcl::crAppStart && cursor == vcl::crHourGlass))
    SetScreenCursor(cursor);
}

void TdtpDocument::BeginUndo() {
  ++FUndoNestCount;
  BeginUpdate();
}

void TdtpDocument::EndUndo() {
  --FUndoNestCount;
  if (FUndoNestCount == 0) FUndoNestAdditions = false;
  if (FUndoNestCount < 0) throw EdtpError("EndUndo called more often than BeginUndo");
  EndUpdate();
}

void TdtpDocument::SetUndoEnabled(bool value) {
  FUndoEnabled = value;
  if (!value) UndoClear();
}

// ---------------------------------------------------------------------------------------------
// Undo and redo

TdtpCommand* TdtpDocument::GetUndos(int32_t index) const {
  if (index < 0 || index >= GetUndoCount()) return nullptr;
  return FUndos[static_cast<size_t>(index)].get();
}

TdtpCommand* TdtpDocument::GetRedos(int32_t index) const {
  if (index < 0 || index >= GetRedoCount()) return nullptr;
  return FRedos[static_cast<size_t>(index)].get();
}

void TdtpDocument::UndoClear() {
  FUndos.clear();
  FRedos.clear();
  FUndoSize = 0;
}

void TdtpDocument::UndoAdd(std::unique_ptr<TdtpCommand> command) {
  if (!GetUndoEnabled() || !command) return;
  if (FUndoNestCount > 0) {
    if (FUndoNestAdditions) command->SetIncludePrev(true);
    FUndoNestAdditions = true;
  }
  const TdtpCommand* last = FRedos.empty() && !FUndos.empty() ? FUndos.back().get() : nullptr;
  if (last && command->GetCommand() == cmdSetProp && last->GetCommand() == cmdSetProp &&
      command->GetRef() == last->GetRef() && command->GetProp() == last->GetProp() &&
      (command->GetValue() == last->GetValue() || FNoRepeatedPropertyChange))
    return;
  FNoRepeatedPropertyChange = false;
  if (!FIsRedoing) FRedos.clear();
  FUndoSize += command->GetSize();
  FUndos.push_back(std::move(command));
  constexpr int64_t cUndoLimit = 10485760;
  size_t drop = 0;
  while (FUndoSize > cUndoLimit && drop < FUndos.size()) FUndoSize -= FUndos[drop++]->GetSize();
  if (drop > 0) FUndos.erase(FUndos.begin(), FUndos.begin() + static_cast<std::ptrdiff_t>(drop));
}

void TdtpDocument::RedoAdd(std::unique_ptr<TdtpCommand> command) {
  if (!GetIsRedoEnabled() || !command) return;
  if (FUndoNestCount > 0) {
    if (FUndoNestAdditions) command->SetIncludePrev(true);
    FUndoNestAdditions = true;
  }
  FRedos.push_back(std::move(command));
}

namespace {

// Takes the commands of the last step out of list one by one and performs each; a command is
// gone from its list before it runs, so the commands it records land in the other list safely.
void replayStep(TdtpDocument& doc, std::vector<std::unique_ptr<TdtpCommand>>& list) {
  while (!list.empty()) {
    std::unique_ptr<TdtpCommand> command = std::move(list.back());
    list.pop_back();
    doc.PerformCommand(command.get());
    if (!command->GetIncludePrev()) break;
  }
}

}  // namespace

void TdtpDocument::Undo() {
  CheckNotWorking();
  if (!GetUndoEnabled()) return;
  TDisableUndoGuard noUndo(*this);
  struct RedoOn {
    bool& flag;
    explicit RedoOn(bool& f) : flag(f) { flag = true; }
    ~RedoOn() { flag = false; }
  } redoOn(FRedoEnabled);
  TUndoGuard step(*this);
  FIsUndoing = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{FIsUndoing};
  replayStep(*this, FUndos);
  FUndoSize = 0;
  for (const auto& c : FUndos) FUndoSize += c->GetSize();
}

void TdtpDocument::Redo() {
  CheckNotWorking();
  if (!GetUndoEnabled()) return;
  struct Redoing {
    bool& flag;
    explicit Redoing(bool& f) : flag(f) { flag = true; }
    ~Redoing() { flag = false; }
  } redoing(FIsRedoing);
  TUndoGuard step(*this);
  replayStep(*this, FRedos);
}

bool TdtpDocument::ArchiveStreamInUse(const std::string& name, TdtpShape* leaving) {
  auto occurrences = [&name](TdtpShape* shape) {
    std::vector<std::string> names;
    shape->AddArchiveResourceNames(names);
    return std::count_if(names.begin(), names.end(),
                         [&name](const std::string& n) { return rtl::SameText(n, name); });
  };
  const auto own = leaving ? occurrences(leaving) : 0;
  std::ptrdiff_t all = 0;
  for (size_t i = 0; i < FPages.size(); ++i) {
    TdtpPage* page = FPages[i].get();
    if (page->GetIsLoaded()) {
      all += occurrences(page);
      continue;
    }
    const std::string stream = rtl::Format("Page%.4d.xml", static_cast<int32_t>(i + 1));
    if (!FArchive->StreamExists(stream)) continue;
    rtl::TMemoryStream text;
    FArchive->StreamRead(stream, text);
    const auto& bytes = text.Bytes();
    if (std::search(bytes.begin(), bytes.end(), name.begin(), name.end()) != bytes.end()) return true;
  }
  return all > own;
}

bool TdtpDocument::PerformCommand(TdtpCommand* command) {
  if (!command || command->GetRef() == 0) return false;
  if (TdtpPage* page = GetCurrentPage())
    for (int32_t i = 0; i < page->GetShapeCount(); ++i)
      if (page->GetShapes(i)->PerformCommand(command)) return true;
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i]->PerformCommand(command)) return true;
  MessageDlg("Unable to execute Undo", vcl::TMsgDlgType::mtError, vcl::mbOK);
  return false;
}

void TdtpDocument::EndPrinting() {
  --FPrintNestCount;
  if (FPrintNestCount < 0) throw EdtpError("EndPrinting called more often than BeginPrinting");
}

// ---------------------------------------------------------------------------------------------
// Notifications

void TdtpDocument::DoProgress(TdtpProgressType type, int32_t count, int32_t total, float percent) {
  FProgressCount = count;
  FProgressTotal = total;
  if (OnProgress) OnProgress(this, type, count, total, percent);
}

void TdtpDocument::DoDocumentChanged() {
  if (OnDocumentChanged) OnDocumentChanged(this);
}

void TdtpDocument::DoShapeChanged(TdtpShape* shape) {
  SetModified(true);
  if (FUpdateNestCount > 0) {
    FMustCallShapeChanged = true;
    return;
  }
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
    FMustCallFocusShape = true;
    return;
  }
  FMustCallFocusShape = false;
  if (OnFocusShape) OnFocusShape(this, shape);
}

void TdtpDocument::DoPageChanged(TdtpPage* page) {
  if (OnPageChanged) OnPageChanged(this, page);
}

void TdtpDocument::DoShapeDestroy(TdtpShape* shape) {
  // Compare the stored pointers, not what the readers answer: the focused shape may sit on another
  // page, and a shape inside the one that goes is freed with it.
  if (IsSameOrInside(FFocusedShape, shape)) SetFocusedShape(nullptr);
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

void TdtpDocument::CreateHandlePainter(TdtpShape* shape, std::unique_ptr<TdtpHandlePainter>& painter) {
  switch (FHandlePainter) {
    case hpStippleHandle:
      painter = std::make_unique<TdtpHandlePainter>();
      break;
    case hpW2K3Handle:
      painter = std::make_unique<TdtpW2K3HandlePainter>();
      break;
    case hpCustomHandle:
      if (OnCreateHandlePainter) OnCreateHandlePainter(this, shape, painter);
      break;
  }
}

void TdtpDocument::LocateFilename(TdtpDocument* sender, std::string& name) {
  if (OnLocateFilename) {
    OnLocateFilename(sender, name);
    return;
  }
  const std::string text = rtl::Format(
      "The original file %s could not be located on disk. Do you want to try and find it yourself?",
      fileNamePart(name).c_str());
  if (MessageDlg(text, vcl::TMsgDlgType::mtWarning, vcl::mbYes | vcl::mbNo) != vcl::mrYes) return;
  std::string chosen = name;
  if (OpenPictureDialog(PictureOpenFilter(), chosen)) name = chosen;
}

void TdtpDocument::DrawQualityIndicator(TdtpDocument* sender, vcl::TCanvas& canvas, TRect& rect,
                                        int32_t quality, bool& drawn) {
  if (OnDrawQualityIndicator) OnDrawQualityIndicator(sender, canvas, rect, quality, drawn);
}

int32_t TdtpDocument::IndexShapeByName(const std::string& name) const {
  TdtpShape* s = ShapeByName(name);
  return s ? s->GetIndex() : -1;
}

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
  int32_t n = roundToInt(FHitSensitivity * 4.0);
  if (n < 2) n = 2;
  const int32_t e = roundToInt(0.71 * n);
  FSmartHitPoints.clear();
  FSmartHitPoints.reserve(static_cast<size_t>(4 * n + 5));
  FSmartHitPoints.push_back({0, 0});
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
  if (index < 0 || index >= GetSmartHitPointCount()) return TPoint{0, 0};
  return FSmartHitPoints[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------------------------
// Lifecycle

void TdtpDocument::clearTail() {
  FClipboardPage = nullptr;
  UndoClear();
  FArchive->Clear();
  FDefaultBackgroundImage->Clear();
  FDocumentModifiedWithVersion = GetVersion();
}

void TdtpDocument::BackgroundImageChanged() {
  DoDocumentChanged();
  for (const auto& page : FPages)
    if (page->GetIsDefaultPage()) page->SetIsThumbnailModified(true);
  Invalidate();
}

void TdtpDocument::ClearPage() {
  for (const auto& page : FPages) page->ShapeClear();
  clearTail();
}

void TdtpDocument::ClearDoc() {
  for (size_t i = 0; i < FPages.size(); ++i) {
    FPages[i]->ShapeClear();
    DoShapeDestroy(FPages[i].get());
  }
  FPages.clear();
  PageListChanged();
  FCurrentPageIndex = -1;
  clearTail();
}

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
  CheckNotWorking();
  Clear();
  {
    TDisableUndoGuard noUndo(*this);
    PageAdd(nullptr);
    ZoomWidth();
  }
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
// Filing

void TdtpDocument::LoadFromFile(const std::string& fileName) {
  CheckNotWorking();
  if (!rtl::FileExists(fileName)) throw EdtpError(rtl::Format("Cannot find file \"%s\"", fileName.c_str()));
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  Clear();
  if (FArchiveDirect)
    FArchive->WorkOnFile(fileName);
  else
    FArchive->LoadFromFile(fileName);
  LoadArchive();
}

void TdtpDocument::LoadFromStream(rtl::TStream& stream) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  Clear();
  FArchive->LoadCopyFromStream(stream);
  LoadArchive();
}

void TdtpDocument::SaveToFile(const std::string& fileName) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  SaveArchive();
  FArchive->SaveToFile(fileName);
}

void TdtpDocument::SaveToStream(rtl::TStream& stream) {
  CheckNotWorking();
  TWorkingGuard working(*this, vcl::crHourGlass);
  TResourceLockGuard resources;
  SaveArchive();
  FArchive->SaveToStream(stream);
}

void TdtpDocument::WriteArchiveStream(const std::string& name, rtl::TStream& stream) {
  FArchive->StreamWrite(name, stream);
}

namespace {

constexpr double cDefaultDpm = 11.811023622047244;

std::string pageStreamName(int32_t number) { return rtl::Format("Page%.4d.xml", number); }
std::string thumbStreamName(int32_t number) { return rtl::Format("Thumb%.4d.bmp", number); }

// A nested load leaves the flag as the outer one set it.
class TLoadingFlag {
 public:
  explicit TLoadingFlag(bool& flag) : FFlag(flag), FOld(flag) { FFlag = true; }
  ~TLoadingFlag() { FFlag = FOld; }
  TLoadingFlag(const TLoadingFlag&) = delete;
  TLoadingFlag& operator=(const TLoadingFlag&) = delete;

 private:
  bool& FFlag;
  bool FOld;
};

class TRecordingOff {
 public:
  explicit TRecordingOff(TdtpDocument& doc) : FDoc(doc) { FDoc.SuspendRecording(); }
  ~TRecordingOff() { FDoc.ResumeRecording(); }
  TRecordingOff(const TRecordingOff&) = delete;
  TRecordingOff& operator=(const TRecordingOff&) = delete;

 private:
  TdtpDocument& FDoc;
};

}  // namespace

void TdtpDocument::ReadDocumentXml(xml::TXmlNode* node) {
  if (!node) return;
  FHandleColor = node->ReadColor("HandleColor", 0);
  FHandleEdgeColor = node->ReadColor("HandleEdgeColor", 0);
  FHotzoneScrolling =
      static_cast<TdtpHZScrollingType>(std::clamp(node->ReadInteger("HotzoneScrolling", 0), 0, 2));
  FQuality = static_cast<TdtpStretchFilter>(std::clamp(node->ReadInteger("StretchFilter", 0), 0, 6));
  FReadOnly = node->ReadBool("ReadOnly", false);
  FRenderDpm = static_cast<float>(node->ReadFloat("RenderDpm", cDefaultDpm));
  FScreenDpm = static_cast<float>(node->ReadFloat("ScreenDpm", cDefaultDpm));
  FStoreThumbnails = node->ReadBool("StoreThumbnails", false);
  FStoreCache = node->ReadBool("StoreCache", false);
  FShowMargins = node->ReadBool("ShowMargins", false);
  FSnapToGrid = node->ReadBool("SnapToGrid", false);
  FStepAngle = static_cast<float>(node->ReadFloat("StepAngle", 0));
  FViewStyle = static_cast<TdtpViewStyleType>(std::clamp(node->ReadInteger("ViewStyle", 0), 0, 1));
  FDefaultPageWidth = static_cast<float>(node->ReadFloat("DefaultPageWidth", 210));
  FDefaultPageHeight = static_cast<float>(node->ReadFloat("DefaultPageHeight", 297));
  FDefaultMarginLeft = static_cast<float>(node->ReadFloat("DefaultMarginLeft", 10));
  FDefaultMarginTop = static_cast<float>(node->ReadFloat("DefaultMarginTop", 10));
  FDefaultMarginRight = static_cast<float>(node->ReadFloat("DefaultMarginRight", 10));
  FDefaultMarginBottom = static_cast<float>(node->ReadFloat("DefaultMarginBottom", 10));
  FDefaultGridSize = static_cast<float>(node->ReadFloat("DefaultGridSize", 5));
  FDefaultGridColor = node->ReadColor("DefaultGridColor", 0xFFFFC0);
  FDefaultPageColor = node->ReadColor("DefaultPageColor", 0xFFFFFF);
  if (xml::TXmlNode* image = node->NodeByName("DefaultBgrImage")) {
    // Reading the index fires no events: the picture's change handler waits until it is read.
    struct THandlerPause {
      TdtpBitmapResource& resource;
      decltype(resource.OnObjectChanged) saved;
      explicit THandlerPause(TdtpBitmapResource& r) : resource(r), saved(std::move(r.OnObjectChanged)) {
        r.OnObjectChanged = nullptr;
      }
      ~THandlerPause() { resource.OnObjectChanged = std::move(saved); }
    } pause(*FDefaultBackgroundImage);
    if (image->NodeByName("SourceSize")) {
      // The older form: a packed bitmap rather than a picture resource.
      std::unique_ptr<gr32::TBitmap32> bitmap;
      ReadBitmap32FromXml(node, "DefaultBgrImage", bitmap);
      if (bitmap) FDefaultBackgroundImage->SetBitmap(bitmap.get());
    } else {
      FDefaultBackgroundImage->LoadFromXML(*image);
    }
  }
  FDefaultBackgroundTiled = node->ReadBool("DefaultBgrTiled", false);
  FThumbnailWidth = node->ReadInteger("ThumbnailWidth", 80);
  FThumbnailHeight = node->ReadInteger("ThumbnailHeight", 60);
  FFontEmbedding = node->ReadBool("FontEmbedding", false);
  FDocumentCreatedWithVersion = node->ReadString("CreatedWithVersion", GetVersion());
  FDocumentModifiedWithVersion = node->ReadString("ModifiedWithVersion", GetVersion());
  FGuideColor = node->ReadColor("GuideColor", 255);
  FGuidesToFront = node->ReadBool("GuidesToFront", false);
  FGuidesVisible = node->ReadBool("GuidesVisible", true);
  FSnapToGuides = node->ReadBool("SnapToGuides", false);
  FShowPageShadow = node->ReadBool("ShowPageShadow", true);
  FPageShadowColor =
      static_cast<gr32::TColor32>(node->ReadInteger("PageShadowColor", static_cast<int32_t>(0xFF000000)));
  FUseDocumentBoard = node->ReadBool("UseDocumentBoard", false);
  if (OnLoadAdditionalInfo) OnLoadAdditionalInfo(this, node);
  Invalidate();
}

void TdtpDocument::WriteDocumentXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteHex("HandleColor", static_cast<int32_t>(FHandleColor), 8);
  node->WriteHex("HandleEdgeColor", static_cast<int32_t>(FHandleEdgeColor), 8);
  node->WriteInteger("HotzoneScrolling", static_cast<int32_t>(FHotzoneScrolling));
  node->WriteInteger("StretchFilter", static_cast<int32_t>(FQuality));
  node->WriteBool("ReadOnly", FReadOnly);
  node->WriteFloat("RenderDpm", FRenderDpm, cDefaultDpm);
  node->WriteFloat("ScreenDpm", FScreenDpm, cDefaultDpm);
  node->WriteBool("StoreThumbnails", FStoreThumbnails);
  node->WriteBool("StoreCache", FStoreCache);
  node->WriteBool("ShowMargins", FShowMargins);
  node->WriteBool("SnapToGrid", FSnapToGrid);
  node->WriteFloat("StepAngle", FStepAngle);
  node->WriteInteger("ViewStyle", static_cast<int32_t>(FViewStyle));
  node->WriteFloat("DefaultPageWidth", FDefaultPageWidth, 210);
  node->WriteFloat("DefaultPageHeight", FDefaultPageHeight, 297);
  node->WriteFloat("DefaultMarginLeft", FDefaultMarginLeft, 10);
  node->WriteFloat("DefaultMarginTop", FDefaultMarginTop, 10);
  node->WriteFloat("DefaultMarginRight", FDefaultMarginRight, 10);
  node->WriteFloat("DefaultMarginBottom", FDefaultMarginBottom, 10);
  node->WriteFloat("DefaultGridSize", FDefaultGridSize, 5);
  node->WriteColor("DefaultGridColor", FDefaultGridColor, 0xFFFFC0);
  node->WriteColor("DefaultPageColor", FDefaultPageColor, 0xFFFFFF);
  if (!FDefaultBackgroundImage->IsEmpty())
    FDefaultBackgroundImage->SaveToXml(*node->NodeNew("DefaultBgrImage"));
  node->WriteBool("DefaultBgrTiled", FDefaultBackgroundTiled);
  node->WriteInteger("ThumbnailWidth", FThumbnailWidth, 80);
  node->WriteInteger("ThumbnailHeight", FThumbnailHeight, 60);
  node->WriteBool("FontEmbedding", FFontEmbedding);
  node->WriteString("CreatedWithVersion", FDocumentCreatedWithVersion);
  node->WriteString("ModifiedWithVersion", FDocumentModifiedWithVersion);
  node->WriteColor("GuideColor", FGuideColor, 255);
  node->WriteBool("GuidesToFront", FGuidesToFront);
  node->WriteBool("GuidesVisible", FGuidesVisible, true);
  node->WriteBool("SnapToGuides", FSnapToGuides);
  node->WriteBool("ShowPageShadow", FShowPageShadow, true);
  // An ARGB value: the colour writer would take it for a system colour.
  node->WriteHex("PageShadowColor", static_cast<int32_t>(FPageShadowColor), 8);
  node->WriteBool("UseDocumentBoard", FUseDocumentBoard);
  if (OnSaveAdditionalInfo) OnSaveAdditionalInfo(this, node);
}

void TdtpDocument::LoadArchive() {
  // Pictures of the pages must not be dropped or stored while the archive is read.
  TResourceLockGuard resources;
  TLoadingFlag loading(FIsLoading);
  TRecordingOff noRecording(*this);
  rtl::TMemoryStream index;
  FArchive->StreamRead("Index.xml", index);
  if (index.GetSize() == 0) throw EdtpError("No index found in archive");
  {
    xml::TNativeXml doc;
    doc.LoadFromStream(index);
    ReadDocumentXml(doc.GetRoot());
  }
  int32_t count = 0;
  for (int32_t i = 0; i < FArchive->GetStreamCount(); ++i) {
    const std::string name = FArchive->GetStreamNames(i);
    if (name.size() < 8 || name.compare(0, 4, "Page") != 0) continue;
    const std::string digits = name.substr(4, 4);
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) count = std::max(count, std::stoi(digits));
  }
  // Fonts.dat belongs to the font manager, which reads it once it exists.
  for (int32_t i = 0; i < count; ++i) {
    DoProgress(ptLoad, i + 1, count, static_cast<float>(i) / static_cast<float>(count));
    auto page = std::make_unique<TdtpPage>();
    page->SetIsLoaded(false);
    if (FStoreThumbnails) {
      try {
        const std::string name = thumbStreamName(i + 1);
        if (FArchive->StreamExists(name)) {
          rtl::TMemoryStream bmp;
          FArchive->StreamRead(name, bmp);
          if (bmp.GetSize() > 0) {
            auto thumb = std::make_unique<vcl::TBitmap>();
            thumb->LoadFromStream(bmp);
            page->SetThumbnail(thumb.get());
          }
        }
      } catch (const EVistrelError&) {
        // A damaged thumbnail only costs the thumbnail.
      }
    }
    PageAdd(std::move(page));
  }
  SetCurrentPageIndex(0);
  SetModified(false);
  DoProgress(ptLoad, count, count, 1.0f);
  Invalidate();
}

void TdtpDocument::LoadPage(int32_t index) {
  TdtpPage* page = GetPages(index);
  if (!page || !FArchive) return;
  TResourceLockGuard resources;
  TLoadingFlag loading(FIsLoading);
  TRecordingOff noRecording(*this);
  page->SetIsLoaded(true);
  struct CursorBack {
    TdtpDocument& doc;
    ~CursorBack() { doc.SetWindowsCursor(doc.GetCursor()); }
  } cursorBack{*this};
  SetWindowsCursor(vcl::crAppStart);
  const std::string name = pageStreamName(index + 1);
  // A page whose stream is missing (a gap in the numbering) opens empty.
  if (!FArchive->StreamExists(name)) return;
  rtl::TMemoryStream body;
  FArchive->StreamRead(name, body);
  if (body.GetSize() == 0) return;
  xml::TNativeXml doc;
  doc.LoadFromStream(body);
  page->LoadFromXml(doc.GetRoot());
  page->Regenerate();
}

void TdtpDocument::WriteIndex() {
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Document");
  WriteDocumentXml(doc->GetRoot());
  rtl::TMemoryStream out;
  doc->SaveToStream(out);
  WriteArchiveStream("Index.xml", out);
  if (FFontEmbedding) {
    // Until the font manager exists the document embeds an empty font list: "FNT", version 256,
    // no fonts.
    static constexpr uint8_t cEmptyFontList[] = {'F', 'N', 'T', 0x00, 0x01, 0, 0, 0, 0};
    rtl::TMemoryStream fonts;
    fonts.WriteBuffer(cEmptyFontList, sizeof cEmptyFontList);
    WriteArchiveStream("Fonts.dat", fonts);
  }
}

void TdtpDocument::SaveArchive() {
  if (!FArchive) throw EdtpError("Archive does not exist");
  TResourceLockGuard resources;
  WriteIndex();
  const auto count = static_cast<int32_t>(FPages.size());
  for (int32_t i = 0; i < count; ++i) {
    TdtpPage* page = FPages[static_cast<size_t>(i)].get();
    const int32_t n = i + 1;
    const std::string name = pageStreamName(n);
    if (page->GetModified() || !FArchive->StreamExists(name) || FUpgradeFromPreviousVersion) {
      // A page flagged without having been read would otherwise be written empty.
      page->LoadPageAsNeeded();
      std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("Page");
      doc->GetRoot()->WriteAttributeInteger("Index", n);
      page->SaveToXml(doc->GetRoot());
      DoProgress(ptSave, n, count, (static_cast<float>(i) + 0.2f) / static_cast<float>(count));
      rtl::TMemoryStream out;
      doc->SaveToStream(out);
      DoProgress(ptSave, n, count, (static_cast<float>(i) + 0.6f) / static_cast<float>(count));
      WriteArchiveStream(name, out);
      DoProgress(ptSave, n, count, (static_cast<float>(i) + 0.7f) / static_cast<float>(count));
      if (FStoreThumbnails) {
        if (vcl::TBitmap* thumb = page->GetThumbnail(); thumb && !thumb->IsEmpty()) {
          rtl::TMemoryStream bmp;
          thumb->SaveToStream(bmp);
          WriteArchiveStream(thumbStreamName(n), bmp);
        } else {
          FArchive->StreamDelete(thumbStreamName(n));
        }
      }
    }
    // Pictures of the pages written so far may be released during a long save.
    TrimResources();
  }
  DoProgress(ptSave, count, count, 1.0f);
}

// ---------------------------------------------------------------------------------------------
// Pages

TdtpPage* TdtpDocument::GetPages(int32_t index) const {
  if (index < 0 || index >= GetPageCount()) return nullptr;
  return FPages[static_cast<size_t>(index)].get();
}

int32_t TdtpDocument::PageIndexOf(const TdtpPage* page) const {
  for (size_t i = 0; i < FPages.size(); ++i)
    if (FPages[i].get() == page) return static_cast<int32_t>(i);
  return -1;
}

int32_t TdtpDocument::PageAdd(std::unique_ptr<TdtpPage> page) {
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
  if (!GetCurrentPage()) SetCurrentPageIndex(index);
  DoShapeChanged(p);
  DoPageChanged(p);
  return index;
}

void TdtpDocument::renamePageStreams(int32_t from, int32_t to) {
  const std::pair<std::string, std::string> names[] = {{pageStreamName(from), pageStreamName(to)},
                                                       {thumbStreamName(from), thumbStreamName(to)}};
  for (const auto& [oldName, newName] : names) {
    if (!FArchive->StreamExists(oldName)) continue;
    // A leftover of the target name would end up as a second stream of the same name.
    FArchive->StreamDelete(newName);
    FArchive->StreamRename(oldName, newName);
  }
}

void TdtpDocument::deletePageStreams(int32_t number) {
  FArchive->StreamDelete(pageStreamName(number));
  FArchive->StreamDelete(thumbStreamName(number));
}

void TdtpDocument::PageInsert(int32_t index, std::unique_ptr<TdtpPage> page) {
  if (!page) page = std::make_unique<TdtpPage>();
  const auto count = static_cast<int32_t>(FPages.size());
  if (index < 0 || index > count) throw EdtpError("Cannot insert a page at that position");
  {
    // The cache thread must never see a half-renumbered archive.
    TResourceLockGuard resources;
    for (int32_t n = count; n >= index + 1; --n) renamePageStreams(n, n + 1);
  }
  SetCurrentPageIndex(-1);
  TdtpPage* p = page.get();
  FPages.insert(FPages.begin() + index, std::move(page));
  PageListChanged();
  p->SetDocument(this);
  SetCurrentPageIndex(index);
  for (size_t i = static_cast<size_t>(index); i < FPages.size(); ++i) DoPageChanged(FPages[i].get());
}

void TdtpDocument::PageCopy(int32_t oldIndex, int32_t newIndex) {
  TdtpPage* page = GetPages(oldIndex);
  if (!page) return;
  // A page not read yet would be copied without its shapes.
  page->LoadPageAsNeeded();
  std::unique_ptr<TdtpShape> made = page->CreateCopy();
  std::unique_ptr<TdtpPage> copy(dynamic_cast<TdtpPage*>(made.get()));
  if (!copy) return;
  made.release();
  if (newIndex < 0) newIndex = 0;
  if (newIndex >= oldIndex) ++newIndex;
  newIndex = std::min(newIndex, GetPageCount());
  PageInsert(newIndex, std::move(copy));
}

std::unique_ptr<TdtpPage> TdtpDocument::takePage(int32_t index, bool destroy) {
  TdtpPage* page = GetPages(index);
  if (!page) return nullptr;
  const auto count = static_cast<int32_t>(FPages.size());
  {
    TResourceLockGuard resources;
    // Its streams go now: an extracted page must have read them first.
    if (!destroy) page->LoadPageAsNeeded();
    deletePageStreams(index + 1);
    for (int32_t n = index + 1; n <= count - 1; ++n) renamePageStreams(n + 1, n);
  }
  const int32_t current = FCurrentPageIndex;
  if (index == current) {
    // The page that goes is left completely; the switch below enters the next one in full.
    page->ConnectPageToRulers(false);
    page->OnResize = nullptr;
    FCurrentPageIndex = -1;
  }
  if (destroy) {
    page->ShapeClear();
    DoShapeDestroy(page);
  }
  std::unique_ptr<TdtpPage> taken = std::move(FPages[static_cast<size_t>(index)]);
  FPages.erase(FPages.begin() + index);
  PageListChanged();
  SetModified(true);
  if (!destroy && static_cast<size_t>(index) == FPages.size()) DoPageChanged(nullptr);
  for (size_t i = static_cast<size_t>(index); i < FPages.size(); ++i) DoPageChanged(FPages[i].get());
  const auto left = static_cast<int32_t>(FPages.size());
  if (index < current) {
    // The current page object stays current; only its position moved.
    FCurrentPageIndex = current - 1;
    SetCurrentPageIndex(current - 1);
  } else if (index == current) {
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
  std::unique_ptr<TdtpPage> page = PageExtract(oldIndex);
  if (!page) return;
  PageInsert(std::clamp(newIndex, 0, GetPageCount()), std::move(page));
}

void TdtpDocument::SetPageCount(int32_t value) {
  if (value < 0 || value > 25) throw EdtpError("Invalid page count");
  while (GetPageCount() < value) PageAdd(nullptr);
  while (GetPageCount() > value) PageDelete(GetPageCount() - 1);
}

void TdtpDocument::SetCurrentPageIndex(int32_t value) {
  if (TdtpPage* target = GetPages(value); target && !target->GetIsLoaded()) LoadPage(value);
  DoPageChanged(GetCurrentPage());
  if (value == FCurrentPageIndex) return;
  FConnectingPageToRulers = true;
  if (TdtpPage* old = GetCurrentPage()) {
    old->ConnectPageToRulers(false);
    if (FPerformance == dpMemoryOverSpeed) old->CacheDrop();
    old->OnResize = nullptr;
  }
  FCurrentPageIndex = value;
  if (TdtpPage* now = GetCurrentPage()) {
    now->ConnectPageToRulers(true);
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
      if (s->InheritsFrom("TdtpPage")) n += s->GetShapeCount();
    }
  }
  return n;
}

void TdtpDocument::ClearSelection() {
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
  if (FAnimating) return;
  FAnimating = true;
  const std::shared_ptr<bool> alive = FAlive;
  struct Reset {
    TdtpDocument* doc;
    const std::shared_ptr<bool>& alive;
    ~Reset() {
      if (*alive) doc->FAnimating = false;
    }
  } reset{this, alive};
  if (!DoAutoPageUpdate()) return;
  if (OnAnimate) OnAnimate(this);
  if (!*alive) return;
  const uint64_t version = FPageListVersion;
  TdtpPage* page = GetCurrentPage();
  for (int32_t i = 0; page && i < page->GetShapeCount(); ++i) {
    page->GetShapes(i)->DoAnimate();
    if (!*alive || version != FPageListVersion || page != GetCurrentPage()) return;
  }
}

bool TdtpDocument::DoAutoPageUpdate() {
  if (!FAutoPageUpdate || !GetCurrentPage()) return true;
  if (FState != vsNone) FModifiedTick = rtl::GetTickCount();
  const uint32_t now = rtl::GetTickCount();
  const uint32_t elapsed = now >= FModifiedTick ? now - FModifiedTick : FModifiedTick - now;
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
  FModifiedTick = rtl::GetTickCount();
  if (value == FModified) return;
  FModified = value;
  if (!value)
    for (const auto& page : FPages) page->SetModified(false);
  FDocumentModifiedWithVersion = GetVersion();
}

void TdtpDocument::documentChanged() {
  SetModified(true);
  DoDocumentChanged();
}

void TdtpDocument::SetDefaultBackgroundTiled(bool v) {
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
  if (TdtpPage* page = GetCurrentPage()) page->SetDocWidth(v);
}

void TdtpDocument::SetPageHeight(float v) {
  if (TdtpPage* page = GetCurrentPage()) page->SetDocHeight(v);
}

void TdtpDocument::SetGuideColor(TColor v) {
  if (v == FGuideColor) return;
  FGuideColor = v;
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
  BuildSmartHitPoints();
}

void TdtpDocument::SetMode(TdtpViewerModeType v) {
  if (v == FMode) return;
  ClearSelection();
  SetState(vsNone);
  if (v == vmEdit && FReadOnly) return;
  FMode = v;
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
    if (FMode == vmEdit) FMode = vmBrowse;
  }
  FReadOnly = v;
}

void TdtpDocument::SetRenderAtScreenRes(bool v) {
  if (v == FRenderAtScreenRes) return;
  FRenderAtScreenRes = v;
  SetRenderDpm(FScreenDpm);
}

void TdtpDocument::SetRenderDpm(float v) {
  if (v == FRenderDpm) return;
  FRenderDpm = v;
  if (TdtpPage* page = GetCurrentPage()) {
    page->CacheDrop();
    page->Regenerate();
  }
}

void TdtpDocument::SetScreenDpm(float v) {
  if (v == FScreenDpm) return;
  FScreenDpm = v;
  if (FRenderAtScreenRes) SetRenderDpm(v);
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
  if (!FAutoWidth) return;
  FZoomPercent = v;
  // The factor applies to the scale in use, whatever percentage it was reached by.
  ZoomBy(v / 100.0f);
}

// --- printing through the printer in use -----------------------------------------------------------

float TdtpDocument::GetPrinterDpm() const {
  switch (FPrintQuality) {
    case pqLow: return 5.905512f;
    case pqMedium: return 11.811024f;
    case pqHigh: return 23.622047f;
    case pqDevice: return 0.0f;
  }
  return 5.905512f;
}

void TdtpDocument::Print() { Print(0, GetPageCount()); }

void TdtpDocument::Print(int32_t start, int32_t count) {
  std::vector<int32_t> pages;
  for (int32_t i = 0; i < count; ++i) pages.push_back(start + i);
  PrintSelection(pages, count);
}

void TdtpDocument::Print(int32_t page) { Print(page, 1); }

void TdtpDocument::PrintSelection(const std::vector<int32_t>& pages, int32_t count) {
  if (IsWorking()) throw EdtpError(cThreadingError);
  count = std::clamp<int32_t>(count, 0, static_cast<int32_t>(pages.size()));
  print::TPrinter& printer = print::Printer();
  DoProgress(ptPrint, 0, count, 0.0f);
  struct TFinalProgress {
    TdtpDocument& Doc;
    int32_t Count;
    ~TFinalProgress() { Doc.DoProgress(ptPrint, Count, Count, 100.0f); }
  } finalProgress{*this, count};
  print::TPrintJobGuard job(printer);
  TdtpPrinterSurface surface(printer);
  if (!printer.GetAborted()) {
    const print::TPrinterMetrics m = printer.GetMetrics();
    const TRect r{-m.PhysicalOffsetX, -m.PhysicalOffsetY, m.PhysicalWidth - m.PhysicalOffsetX,
                  m.PhysicalHeight - m.PhysicalOffsetY};
    for (int32_t i = 0; i < count; ++i) {
      DoProgress(ptPrint, i + 1, count, float(i) / float(count));
      TdtpPage* page = GetPages(pages[size_t(i)]);
      if (!page) continue;
      const double w = page->GetDocWidth(), h = page->GetDocHeight();
      const double g = std::min(m.PhysicalWidth / w, m.PhysicalHeight / h);
      const double d = std::min(m.PhysicalHeight / w, m.PhysicalWidth / h);
      page->Print(surface, r, GetPrinterDpm(), d > g ? 1 : 0, false, false);
      if (i < count - 1) {
        if (printer.GetAborted()) break;
        printer.NewPage();
        DoProgress(ptPrint, i + 1, count, float(i + 1) / float(count));
      }
    }
  }
  job.End();
}

}  // namespace vistrel
