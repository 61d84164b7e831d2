// TdtpDocument: the control that holds one open document: its pages, the archive it is filed in,
// the current page and the selection state, the viewer mode and state, the view's scale, the
// paired counters (updates, undo groups, long operations, printing) and the events through which
// the application hears of every change. Dialogs it asks for go through the control's host.
// Its methods, all in document/: dtpDocument.cpp (pages, settings, events),
// dtpDocumentFiling/Selection/Undo.cpp, dtpDocumentView.cpp (painting, zoom, scrolling),
// dtpDocumentMouse.cpp (input), dtpDocumentPrint.cpp (printing; a page prints itself through
// print/dtpPrintDocument.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docengine/model/dtpFontStore.h"
#include "docengine/model/dtpPage.h"
#include "docengine/view/dtpRsRuler.h"
#include "docengine/model/dtpShape.h"
#include "docengine/print/dtpPrintDocument.h"
#include "docengine/view/sdBufferScrollbox.h"
#include "platform/rtl/SafeAssert.h"

namespace vistrel {

namespace rtl {
class TStream;
}
class TsdStorage;
class TdtpBitmapResource;
class TdtpRsRuler;
class TdtpRsRulerCorner;

enum class TdtpViewerModeType { vmBrowse, vmEdit, vmTextSelect, vmZoom, vmSlideshow };
using enum TdtpViewerModeType;
enum class TdtpViewerStateType { vsNone, vsDrag, vsSelect, vsBeforeInsert, vsInsert, vsEdit };
using enum TdtpViewerStateType;
enum class TMultiSelectMethodType { msmCtrl, msmSimple };
using enum TMultiSelectMethodType;
enum class TdtpInsertModeType { imBySingleClick, imByRectangle };
using enum TdtpInsertModeType;
enum class TPrintQualityType { pqLow, pqMedium, pqHigh, pqDevice };
using enum TPrintQualityType;
enum class TdtpDocPerformanceType { dpMemoryOverSpeed, dpSpeedOverMemory };
using enum TdtpDocPerformanceType;
enum class TdtpHZScrollingType { hzsNoScroll, hzsAlways, hzsWhenMouseDown };
using enum TdtpHZScrollingType;
enum class TdtpHandlePainterType { hpStippleHandle, hpW2K3Handle, hpCustomHandle };
using enum TdtpHandlePainterType;


class TdtpDocument;
// The document control a shape belongs to; nil without one.
TdtpDocument* DocumentOf(const TdtpShape& shape);

// The archive streams of page number n (1 for the first page).
std::string PageStreamName(int32_t number);
std::string ThumbStreamName(int32_t number);

// The unit's start-up is InitializeDocumentUnit (docengine/dtpKitStart.h); the finalisation is its
// counterpart for what later start-up work needs.
void FinalizeDocumentUnit();

// The document control; it is the document its pictures read from and write to.
class TdtpDocument : public TsdBufferScrollbox, public IdtpPrintDocument {
 public:
  using TDocumentEvent = std::function<void(TdtpDocument* sender)>;
  using TShapeEvent = std::function<void(TdtpDocument* sender, TdtpShape* shape)>;
  using TPageEvent = std::function<void(TdtpDocument* sender, TdtpPage* page)>;
  // With the "Document" element: a save handler appends to it, a load handler reads it.
  using TdtpFilingEvent = std::function<void(TdtpDocument* sender, xml::TXmlNode* node)>;

  TdtpDocument();
  ~TdtpDocument() override;

  // The kit's version, "2.91".
  static std::string GetVersion() { return "2.91"; }

  // --- paired counters ---------------------------------------------------------------------------
  // An end call without its begin is reported as a broken invariant (platform/rtl/SafeAssert.h);
  // the count still goes below 0, and the ends that raise still raise.
  // While an update is open, shape, selection and focus events wait for the outermost EndUpdate.
  virtual void BeginUpdate();
  // EdtpError "EndUpdate called more often than BeginUpdate" below 0.
  virtual void EndUpdate();
  using TUpdateGuard = rtl::TPairedCall<TdtpDocument, &TdtpDocument::BeginUpdate, &TdtpDocument::EndUpdate>;
  // A long operation (load, save, print): guarded operations refuse to start while one runs.
  void BeginWorking(vcl::TCursor cursor);
  void EndWorking();
  bool IsWorking() const { return FWorkingCount > 0; }
  // EdtpError "Threading error (working already)" while a long operation runs.
  void CheckNotWorking() const;
  class TWorkingGuard {
   public:
    TWorkingGuard(TdtpDocument& doc, vcl::TCursor cursor) : FDoc(doc) { FDoc.BeginWorking(cursor); }
    ~TWorkingGuard() { FDoc.EndWorking(); }
    TWorkingGuard(const TWorkingGuard&) = delete;
    TWorkingGuard& operator=(const TWorkingGuard&) = delete;

   private:
    TdtpDocument& FDoc;
  };
  // Undo groups and suppression. The undo and redo lists themselves belong to the undo layer.
  void BeginUndo() override;
  // EdtpError "EndUndo called more often than BeginUndo" below 0.
  void EndUndo() override;
  using TUndoGuard = rtl::TPairedCall<TdtpDocument, &TdtpDocument::BeginUndo, &TdtpDocument::EndUndo>;
  void DisableUndo() override { ++FUndoDisableCount; }
  void EnableUndo() override;
  using TDisableUndoGuard =
      rtl::TPairedCall<TdtpDocument, &TdtpDocument::DisableUndo, &TdtpDocument::EnableUndo>;
  bool GetUndoEnabled() const override { return FUndoEnabled && FUndoDisableCount <= 0 && FRecordingPauseCount <= 0; }
  // While loading or restoring shapes nothing is recorded, for undo nor for redo.
  void SuspendRecording() override { ++FRecordingPauseCount; }
  void ResumeRecording() override {
    VISTREL_SAFE_ASSERT_RECOVER(FRecordingPauseCount > 0) { return; }
    --FRecordingPauseCount;
  }
  void SetUndoEnabled(bool value);
  // Empties both lists.
  virtual void UndoClear();
  int32_t GetUndoCount() const { return static_cast<int32_t>(FUndos.size()); }
  int32_t GetRedoCount() const { return static_cast<int32_t>(FRedos.size()); }
  // Nil outside the list.
  TdtpCommand* GetUndos(int32_t index) const;
  TdtpCommand* GetRedos(int32_t index) const;
  int64_t GetUndoSize() const { return FUndoSize; }
  // Records into the undo list: steps chain, repeated changes of one property merge, and the list
  // keeps at most 10 MiB of commands.
  void UndoAdd(std::unique_ptr<TdtpCommand> command) override;
  // Records into the redo list while an undo runs; freed otherwise.
  void RedoAdd(std::unique_ptr<TdtpCommand> command) override;
  // Guarded. Undo and redo one step.
  void Undo();
  void Redo();
  // The next change of the same shape and property as the last command is merged into it.
  void NextUndoNoRepeatedPropertyChange() override { FNoRepeatedPropertyChange = true; }
  // True while an undo runs (its setters record redo commands).
  bool GetIsRedoEnabled() const override { return FRedoEnabled && FRecordingPauseCount <= 0; }
  // Whether a shape of the document other than those inside leaving refers to the archive stream
  // (pages not read yet are searched in their stored text).
  bool ArchiveStreamInUse(const std::string& name, TdtpShape* leaving) override;
  // Finds the shape the command names (current page first, then every page) and performs it.
  virtual bool PerformCommand(TdtpCommand* command);
  void BeginPrinting() override { ++FPrintNestCount; }
  // EdtpError "EndPrinting called more often than BeginPrinting" below 0.
  void EndPrinting() override;
  bool GetIsPrinting() const override { return FPrintNestCount > 0; }
  // A print preview clips shapes to their parents (the card cells) and shows the sheet's margins.
  bool GetIsPrintPreview() const override { return FIsPrintPreview; }
  void SetIsPrintPreview(bool value);

  // --- printing through the printer in use -----------------------------------------------------
  // Dots per mm of PrintQuality: 150, 300 or 600 dpi; 0 for pqDevice (the device's own scale).
  float GetPrinterDpm() const;
  // All pages; the pages start ... start + count - 1; one page.
  void Print();
  void Print(int32_t start, int32_t count);
  void Print(int32_t page);
  // One printer page per listed page (indexes outside the document are skipped), each turned a
  // quarter when it fits larger so. EdtpError "Threading error (working already)" while a long
  // operation runs. A printer that cannot start raises its error; a started job is always ended,
  // and dropped when a page fails to render.
  virtual void PrintSelection(const std::vector<int32_t>& pages, int32_t count);

  // --- notifications the shapes and pages send --------------------------------------------------
  void DoProgress(TdtpProgressType type, int32_t count, int32_t total, float percent) override;
  // The total of the last progress report.
  int32_t GetProgressTotal() const override { return FProgressTotal; }
  void DoDocumentChanged();
  void DoShapeChanged(TdtpShape* shape) override;
  void DoSelectionChanged() override;
  void DoFocusShape(TdtpShape* shape);
  void DoPageChanged(TdtpPage* page) override;
  // A shape leaves the document: nothing keeps pointing at it or inside it.
  void DoShapeDestroy(TdtpShape* shape) override;
  void DoShapeEditClosed(TdtpShape* shape);
  void DoShapeInsertClosed(TdtpShape* shape);
  void DoShapeListChanged();
  void DoPaintBackground(vcl::TCanvas& canvas, const TDeviceContext& device, const TRect& pageRect) override;
  void DoPaintForeground(vcl::TCanvas& canvas, const TDeviceContext& device, const TRect& pageRect) override;
  void DoShapeLoadAdditionalInfo(TdtpShape* shape, xml::TXmlNode* node) override;
  void DoShapeSaveAdditionalInfo(TdtpShape* shape, xml::TXmlNode* node) override;
  // Notes the message (GetLoadErrors) and fires OnLoadError.
  void DoShapeLoadError(TdtpShape* parent, const std::string& message) override;
  void DoShapeEditRefused(TdtpShape* shape, float extentMm) override;
  // What could not be read of the pages read since the last open, one message each; those parts
  // are kept unread and saved back as they were stored.
  const std::vector<std::string>& GetLoadErrors() const { return FLoadErrors; }
  // In-place editing ends: the state leaves vsEdit, OnShapeEditClosed fires and the shape closes
  // its editor (accepting its changes or not). Shapes call it when their editor closes.
  void DoEditClose(bool accept) override;
  // Repaints the screen area of a shape and its handles (only once the control is placed).
  void InvalidateShape(TdtpShape* shape) override;

  // Session references: 1, 2, 3 ... for the control's whole life, never reused.
  int32_t NextSessionRef() override { return ++FRefCounter; }
  void RequestUpgrade() override { FUpgradeFromPreviousVersion = true; }
  bool GetUpgradeFromPreviousVersion() const { return FUpgradeFromPreviousVersion; }
  void CreateHandlePainter(TdtpShape* shape, std::unique_ptr<TdtpHandlePainter>& painter) override;
  // Asks where a missing file went: the handler, or the user through the host.
  void LocateFilename(TdtpDocument* sender, std::string& name);
  void DrawQualityIndicator(TdtpDocument* sender, vcl::TCanvas& canvas, TRect& rect, int32_t quality,
                            bool& drawn);
  // The later top-level shape of the current page of that name (exact case); -1 / nil for none.
  int32_t IndexShapeByName(const std::string& name) const;
  TdtpShape* ShapeByName(const std::string& name) const;
  // Sets the system cursor under the rules of the control's own cursor and of long operations.
  void SetWindowsCursor(vcl::TCursor cursor);

  // --- smart hit points ---------------------------------------------------------------------------
  int32_t GetSmartHitPointCount() const override { return static_cast<int32_t>(FSmartHitPoints.size()); }
  // (0, 0) outside the list.
  TPoint GetSmartHitPoints(int32_t index) const override;

  // --- lifecycle -----------------------------------------------------------------------------------
  virtual void SetDefaults();
  virtual void ClearPage();
  virtual void ClearDoc();
  virtual void Clear();
  // Guarded: a fresh document of one default page, not modified.
  void New();
  void SetParent(vcl::TControl* value) override;

  // --- filing (the archive layer reads and writes the streams) ----------------------------------
  // Guarded. EdtpError "Cannot find file \"%s\"" when there is no such file.
  virtual void LoadFromFile(const std::string& fileName);
  virtual void LoadFromStream(rtl::TStream& stream);
  // The same, the archive taking over the stream's bytes instead of copying them.
  void LoadFromMemoryStream(rtl::TMemoryStream&& stream);
  // The same from the archive's bytes as fill writes them (TsdStorage::LoadCopyFromWriter).
  void LoadFromWriter(int64_t expected, const std::function<void(rtl::TStream&)>& fill);
  virtual void SaveToFile(const std::string& fileName);
  virtual void SaveToStream(rtl::TStream& stream);
  // Reads "Index.xml" and creates the pages unread; the first page is read as it becomes current.
  virtual void LoadArchive();
  // Writes the index and every page that changed (or has no stream yet) into the archive.
  virtual void SaveArchive();
  void WriteIndex();
  // The "Document" element; nothing for nil.
  virtual void ReadDocumentXml(xml::TXmlNode* node);
  virtual void WriteDocumentXml(xml::TXmlNode* node);
  // Reads one page's content from its stream; a missing stream leaves the page empty.
  void LoadPage(int32_t index) override;
  bool GetIsLoading() const override { return FIsLoading; }
  TsdStorage& GetArchive() override { return *FArchive; }
  TsdStorage* GetResourceArchive() override { return FArchive.get(); }
  TdtpFontStore* GetFontManager() override { return FFontManager.get(); }

  // --- pages -----------------------------------------------------------------------------------------
  int32_t GetPageCount() const override { return static_cast<int32_t>(FPages.size()); }
  TdtpPage* GetPages(int32_t index) const override;
  int32_t PageIndexOf(const TdtpPage* page) const override;
  // Appends the page (a new one of the default page size for nil); answers its index.
  int32_t PageAdd(std::unique_ptr<TdtpPage> page);
  // EdtpError "Cannot insert a page at that position" outside 0 ... PageCount; a new page for nil.
  void PageInsert(int32_t index, std::unique_ptr<TdtpPage> page);
  // Inserts a copy of the page at oldIndex after newIndex's page (PageCopy (k, k) puts it right after).
  void PageCopy(int32_t oldIndex, int32_t newIndex);
  void PageDelete(int32_t index);
  // Takes the page out alive; nil out of range.
  std::unique_ptr<TdtpPage> PageExtract(int32_t index);
  void PageMove(int32_t oldIndex, int32_t newIndex);
  // The most pages PageCount takes.
  static constexpr int32_t MaxPageCount = 25;
  // The most pages a document holds, far above any card yet bounding what a damaged archive makes
  // the reader build: an archive naming more is refused, and PageAdd, PageInsert and PageCopy
  // refuse to pass it (EdtpError), so that every document written opens again.
  static constexpr int32_t MaxStoredPageCount = 1000;
  void CheckRoomForPage() const;
  // EdtpError "Invalid page count" outside 0 ... MaxPageCount.
  void SetPageCount(int32_t value);
  int32_t GetCurrentPageIndex() const { return FCurrentPageIndex; }
  void SetCurrentPageIndex(int32_t value);
  TdtpPage* GetCurrentPage() const override { return GetPages(FCurrentPageIndex); }
  void SetCurrentPage(TdtpPage* page) { SetCurrentPageIndex(PageIndexOf(page)); }

  // --- shapes of the current page ---------------------------------------------------------------
  int32_t GetShapeCount() const override;
  TdtpShape* GetShapes(int32_t index) const override;
  // Top-level shapes of all pages.
  int32_t GetAllShapeCount() const;
  // Over every page's own top-level shapes: how many are nested pages, and the top-level count
  // plus the nested pages' own counts.
  int32_t GetShapeCountPages() const;
  int32_t GetShapeCountAll() const;
  // Within an update, every top-level shape of the current page is deselected.
  void ClearSelection();
  int32_t GetSelectionCount() const;
  virtual bool HasSelection() const { return GetSelectionCount() > 0; }
  // The stored shape while it is a top-level shape of the current page, else nil.
  TdtpShape* GetFocusedShape() const;
  void SetFocusedShape(TdtpShape* value);
  TdtpShape* GetEditedShape() const { return FEditedShape; }
  void SetEditedShape(TdtpShape* value) { FEditedShape = value; }
  TdtpShape* GetDraggedShape() const { return FDraggedShape; }
  void SetDraggedShape(TdtpShape* value) { FDraggedShape = value; }

  // --- selection, clipboard and arrangement ------------------------------------------------------
  // The index-th selected top-level shape in stacking order (0 or less: the first); nil past the end.
  TdtpShape* GetSelection(int32_t index) const;
  // Toggles the shape's selection; a shape that became selected is focused. Nothing for nil.
  void AddToSelection(TdtpShape* shape);
  // Guarded. Deletes every selected shape that allows deletion.
  void DeleteSelectedShapes();
  // The shape-list operations of the current page; each fires OnShapeListChanged, with or without
  // a page. Without a page: ShapeAdd and ShapeRemove answer -1, ShapeExtract nil. An extracted
  // shape is no longer the focused, edited, dragged or hint shape.
  int32_t ShapeAdd(std::unique_ptr<TdtpShape> shape);
  void ShapeInsert(int32_t index, std::unique_ptr<TdtpShape> shape) override;
  void ShapeDelete(int32_t index);
  std::unique_ptr<TdtpShape> ShapeExtract(TdtpShape* shape) override;
  int32_t ShapeRemove(TdtpShape* shape) override;
  void RunAfterShapeHandler(std::function<void()> action) override;
  void ShapeExchange(int32_t i, int32_t j);
  // Guarded; each one undo step. The "Selection" text through the system clipboard, or the
  // internal one. Pasting onto the page copied from shifts the copies by their paste offset.
  virtual void Copy();
  virtual void Cut();
  virtual void Paste();
  // System clipboard: its text begins with "<?xml". Internal: the text is not empty.
  virtual bool HasClipboardData();
  // The "Selection" text of the selection; empty when nothing is selected.
  virtual std::string SelectionToXmlString();
  // Adds the shapes of a "Selection" text to the current page, selected; answers how many. Text
  // that is no "Selection" answers 0. The text is outside input: every shape is checked before
  // anything is added, and a damaged one raises EdtpError "Damaged shape data" with nothing added
  // and no archive stream changed. Incoming picture streams never replace a stream of the
  // document: a name taken by different bytes, or reserved by the archive, is renamed.
  virtual int32_t SelectionFromXmlString(const std::string& text);
  // Guarded; each one undo step.
  void AlignLeft();
  void AlignCenter();
  void AlignRight();
  void AlignTop();
  void AlignMiddle();
  void AlignBottom();
  void AlignVerticalPageCenter();
  void AlignHorizontalPageCenter();
  // Guarded; each one undo step that restores the previous order.
  void MoveBack();
  void MoveFront();
  void MoveToBackground();
  void MoveToForeground();
  // Guarded; each one undo step. The group takes the selection's place and the focus; ungrouping
  // puts the children back, selected, where the group was.
  void Group();
  void Ungroup();
  // --- end of selection, clipboard and arrangement -----------------------------------------------

  // --- mouse, keyboard and insertion ---------------------------------------------------------------
  TdtpViewerStateType GetState() const { return FState; }
  // Leaving a state cancels what it was doing: a drag ends without applying its outlines, a rubber
  // band without selecting, a pending insertion is cancelled.
  void SetState(TdtpViewerStateType value);
  // The message a text shape posts when it was deselected while empty; WParam is its session reference.
  static constexpr uint32_t cAutoDeleteShapeMessage = vcl::WM_USER + 56;

  // The buttons and keys of one mouse event and its client position (pixels).
  struct TMouseInput {
    bool Left = false, Middle = false, Right = false, Shift = false, Ctrl = false, Alt = false;
    int32_t X = 0, Y = 0;
  };
  virtual TMouseInput DecodeMouseMessage(vcl::TShiftState shift, int32_t x, int32_t y) const;
  // Host input. A left press carrying ssDouble is the second press of a double click.
  void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int32_t x, int32_t y) override;
  void MouseMove(vcl::TShiftState shift, int32_t x, int32_t y) override;
  void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int32_t x, int32_t y) override;
  void KeyDown(vcl::TKey& key, vcl::TShiftState shift) override;
  void KeyPress(char16_t& key) override;
  void KeyUp(vcl::TKey& key, vcl::TShiftState shift) override;

  // The control takes the shape; it waits for the next click (placed there at its own size) or for
  // a rectangle dragged out. EdtpError "Threading error (working already)" while a long operation
  // runs (the shape is then freed).
  void InsertShapeByClick(std::unique_ptr<TdtpShape> shape);
  void InsertShapeByDrag(std::unique_ptr<TdtpShape> shape);
  // Ends an insertion: accepted, the shape joins the current page selected; otherwise it is freed
  // and OnShapeInsertClosed fires with nil.
  void DoInsertClose(bool accept);
  // The shape waiting to be inserted; nil when none.
  TdtpShape* GetInsertShape() const { return FInsertShape; }
  TdtpInsertModeType GetInsertMode() const { return FInsertMode; }
  // Starts in-place editing of the shape (nothing for nil).
  void StartEdit(TdtpShape* shape);
  // Ends a drag; accepted, every selected shape takes its dragged box.
  void DoDragClose(bool accept);

  // What lies under a client point (pixels) among the current page's top-level shapes, the
  // handles of selected shapes first; htNone and nil while ReadOnly.
  void GetHitTestInfoAt(TPoint pos, THitTestInfo& hit, TdtpShape*& shape);
  // The same for a double click; the shape may be a child inside a group.
  void GetHitTestInfoDblClickAt(TPoint pos, THitTestInfo& hit, TdtpShape*& shape);
  // The same over every shape, selectable or not.
  void GetHitTestInfoAtNew(TPoint pos, THitTestInfo& hit, TdtpShape*& shape);
  // The cursor of a handle, turned by the shape's angle; the control's Cursor for other codes.
  vcl::TCursor CursorForHitInfo(const TdtpShape* shape, THitTestInfo hit) const;
  THitTestInfo GetHitInfo() const { return FHitInfo; }
  vcl::TCursor GetDragCursor() const { return FDragCursor; }
  // The application's own drag cursors; the next press on a shape chooses again.
  void SetDragCursor(vcl::TCursor v) { FDragCursor = v; }

  // A shape's hint shown at a client point after delay ms, hidden after HintHidePause.
  virtual void StartShapeHint(TPoint pos, TdtpShape* shape, int32_t delay);
  virtual void HideShapeHint();
  TdtpShape* GetHintShape() const { return FHintShape; }

  // Posts the removal of an empty text shape, to happen after its deselection has finished. Only a
  // shape of this document is posted; when the message arrives the shape is looked up by its
  // session reference, so one freed meanwhile is simply not found.
  void PostAutoDeleteShape(TdtpShape* shape) override;
  void ReleasePressAfterModal() override;

  // Starts the platform's drag and drop of the selection (a shape dragged out of the control);
  // the application completes it. Fires OnStartDrag.
  virtual void BeginDrag(bool immediate);
  TDocumentEvent OnStartDrag;
  // --- end of mouse, keyboard and insertion ------------------------------------------------------

  // --- view ----------------------------------------------------------------------------------------
  // Document mm <-> screen pixels of the control.
  TFloatPoint DocToScreen(TFloatPoint p) const override;
  TFloatPoint ScreenToDoc(TFloatPoint p) const override;
  // The integer screen rectangle from origin to origin + delta (document mm); not normalised.
  TRect DocRectToScreen(TFloatPoint origin, TFloatPoint delta) const;
  // The scroll area for the current page at the current scale, the page placed in it; the
  // current page's resize handler.
  void AdjustScrollArea() override;
  // Units, offsets and scale of the attached rulers.
  virtual void UpdateRulers();
  // ZoomPercent 100, then the page width into the client width.
  virtual void ZoomWidth();
  // --- page view: painting, zoom and scrolling ------------------------------------------------------
  // Ten per cent steps, refused at or beyond 400 % and 25 %; one step may pass the bound.
  void ZoomIn();
  void ZoomOut();
  // Scales the view by factor around its centre (a view at the scroll origin stays there).
  void ZoomBy(float factor);
  // The whole page into the client area; the page width into the client width. A client too
  // small for the margins, or a page without size, keeps the scale.
  void ZoomPage();
  void FitPageWidth();
  // The visible part of the current page through the paint buffer; the control's colour without
  // a page.
  virtual void PaintPage(vcl::TCanvas& canvas);
  // The selection borders of the selected top-level shapes, and of the edited one.
  void PaintSelectionBorders(vcl::TCanvas& canvas);
  // Repaints the screen box around rect (shape mm) of the shape (only once the control is placed).
  void InvalidateShapeRect(TdtpShape* shape, const TFloatRect& rect);
  // One step of hot-zone scrolling (the timer and the mouse-move handler run it).
  void HotzoneStep();
  // True from the first hot-zone step that scrolls until one finds the pointer outside the zones.
  bool GetHotzoneActive() const { return FHotzoneActive; }
  // The rulers the view keeps up to date; not owned, nil when none is attached.
  TdtpRsRuler* GetRulerTop() const { return FRulerTop; }
  void SetRulerTop(TdtpRsRuler* value);
  TdtpRsRuler* GetRulerLeft() const { return FRulerLeft; }
  void SetRulerLeft(TdtpRsRuler* value);
  TdtpRsRulerCorner* GetRulerCorner() const { return FRulerCorner; }
  void SetRulerCorner(TdtpRsRulerCorner* value);
  TRulerUnit GetRulerUnits() const { return FRulerUnits; }
  void SetRulerUnits(TRulerUnit value);
  // Keeps WindowLeft and WindowTop on the scroll position and the rulers with them.
  void DoUpdateScrollPosition() override;
  // A smooth scroll of 5 x the wheel scroll lines, accelerating or slowing down; Shift scrolls
  // across.
  bool DoMouseWheel(vcl::TShiftState shift, int32_t wheelDelta, TPoint mousePos) override;
  // --- end of page view ----------------------------------------------------------------------------

  // --- properties ------------------------------------------------------------------------------------
  bool GetModified() const { return FModified; }
  // Every call refreshes the modification tick.
  void SetModified(bool value) override;
  uint32_t GetModifiedTick() const { return FModifiedTick; }

  bool GetAllowKeyInput() const { return FAllowKeyInput; }
  void SetAllowKeyInput(bool v) { FAllowKeyInput = v; }
  bool GetArchiveDirect() const { return FArchiveDirect; }
  void SetArchiveDirect(bool v) { FArchiveDirect = v; }
  bool GetAutoPageUpdate() const { return FAutoPageUpdate; }
  void SetAutoPageUpdate(bool v) { FAutoPageUpdate = v; }
  bool GetAutoWidth() const { return FAutoWidth; }
  void SetAutoWidth(bool v) { FAutoWidth = v; }
  bool GetAutoDeleteShape() const { return FAutoDeleteShape; }
  void SetAutoDeleteShape(bool v) { FAutoDeleteShape = v; }
  // The background picture of the pages that use the document's defaults.
  TdtpBitmapResource* GetDefaultBackgroundImage() const { return FDefaultBackgroundImage.get(); }
  bool GetDefaultBackgroundTiled() const { return FDefaultBackgroundTiled; }
  void SetDefaultBackgroundTiled(bool v);
  TColor GetDefaultGridColor() const override { return FDefaultGridColor; }
  void SetDefaultGridColor(TColor v);
  float GetDefaultGridSize() const override { return FDefaultGridSize; }
  void SetDefaultGridSize(float v);
  float GetDefaultMarginLeft() const override { return FDefaultMarginLeft; }
  float GetDefaultMarginTop() const override { return FDefaultMarginTop; }
  float GetDefaultMarginRight() const override { return FDefaultMarginRight; }
  float GetDefaultMarginBottom() const override { return FDefaultMarginBottom; }
  void SetDefaultMarginLeft(float v);
  void SetDefaultMarginTop(float v);
  void SetDefaultMarginRight(float v);
  void SetDefaultMarginBottom(float v);
  TColor GetDefaultPageColor() const override { return FDefaultPageColor; }
  void SetDefaultPageColor(TColor v);
  float GetDefaultPageWidth() const override { return FDefaultPageWidth; }
  float GetDefaultPageHeight() const override { return FDefaultPageHeight; }
  void SetDefaultPageWidth(float v);
  void SetDefaultPageHeight(float v);
  TDeviceType GetDevice() const { return FDevice; }
  void SetDevice(TDeviceType v) override { FDevice = v; }
  // Of the current page; 0, and nothing written, without one.
  float GetPageWidth() const;
  float GetPageHeight() const;
  void SetPageWidth(float v);
  void SetPageHeight(float v);
  int32_t GetPageUpdateInterval() const { return FPageUpdateInterval; }
  void SetPageUpdateInterval(int32_t v) { FPageUpdateInterval = v; }
  TPrintQualityType GetPrintQuality() const { return FPrintQuality; }
  void SetPrintQuality(TPrintQualityType v) { FPrintQuality = v; }
  bool GetFontEmbedding() const { return FFontEmbedding; }
  void SetFontEmbedding(bool v) { FFontEmbedding = v; }
  TColor GetGuideColor() const override { return FGuideColor; }
  void SetGuideColor(TColor v);
  bool GetGuidesToFront() const override { return FGuidesToFront; }
  void SetGuidesToFront(bool v);
  bool GetGuidesVisible() const override { return FGuidesVisible; }
  void SetGuidesVisible(bool v);
  TColor GetHandleColor() const override { return FHandleColor; }
  void SetHandleColor(TColor v) { FHandleColor = v; }
  TColor GetHandleEdgeColor() const override { return FHandleEdgeColor; }
  void SetHandleEdgeColor(TColor v) { FHandleEdgeColor = v; }
  TdtpHandlePainterType GetHandlePainter() const { return FHandlePainter; }
  void SetHandlePainter(TdtpHandlePainterType v) { FHandlePainter = v; }
  TdtpHelperMethodType GetHelperMethod() const override { return FHelperMethod; }
  void SetHelperMethod(TdtpHelperMethodType v);
  int32_t GetHintHidePause() const { return FHintHidePause; }
  void SetHintHidePause(int32_t v) { FHintHidePause = v; }
  int32_t GetHintPause() const { return FHintPause; }
  void SetHintPause(int32_t v) { FHintPause = v; }
  int32_t GetHintShortPause() const { return FHintShortPause; }
  void SetHintShortPause(int32_t v) { FHintShortPause = v; }
  float GetHitSensitivity() const { return FHitSensitivity; }
  void SetHitSensitivity(float v);
  TdtpHZScrollingType GetHotzoneScrolling() const { return FHotzoneScrolling; }
  void SetHotzoneScrolling(TdtpHZScrollingType v);
  bool GetIsUndoing() const { return FIsUndoing; }
  void SetIsUndoing(bool v) { FIsUndoing = v; }
  bool GetIsRegenerate() const { return FIsRegenerate; }
  void SetIsRegenerate(bool v) { FIsRegenerate = v; }
  TdtpViewerModeType GetMode() const { return FMode; }
  void SetMode(TdtpViewerModeType v);
  TMultiSelectMethodType GetMultiSelectMethod() const { return FMultiSelectMethod; }
  void SetMultiSelectMethod(TMultiSelectMethodType v) { FMultiSelectMethod = v; }
  bool GetOptimizedPrinting() const { return FOptimizedPrinting; }
  void SetOptimizedPrinting(bool v) { FOptimizedPrinting = v; }
  bool GetPaintEditBorder() const override { return FPaintEditBorder; }
  // Passed on to every shape of the loaded pages.
  void SetPaintEditBorder(bool v);
  TdtpDocPerformanceType GetPerformance() const { return FPerformance; }
  void SetPerformance(TdtpDocPerformanceType v) { FPerformance = v; }
  TdtpStretchFilter GetQuality() const override { return FQuality; }
  void SetQuality(TdtpStretchFilter v);
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  bool GetRenderAtScreenRes() const { return FRenderAtScreenRes; }
  void SetRenderAtScreenRes(bool v);
  float GetRenderDPI() const { return FRenderDpm * 25.4f; }
  void SetRenderDPI(float v) { SetRenderDpm(v / 25.4f); }
  // Dots per mm of the shape caches.
  float GetRenderDpm() const override { return FRenderDpm; }
  void SetRenderDpm(float v);
  // Screen pixels per mm.
  float GetScreenDpm() const override { return FScreenDpm; }
  void SetScreenDpm(float v);
  bool GetShowMargins() const override { return FShowMargins; }
  void SetShowMargins(bool v);
  bool GetShowPageShadow() const { return FShowPageShadow; }
  void SetShowPageShadow(bool v);
  gr32::TColor32 GetPageShadowColor() const { return FPageShadowColor; }
  void SetPageShadowColor(gr32::TColor32 v);
  bool GetSnapToGrid() const { return FSnapToGrid; }
  void SetSnapToGrid(bool v) { FSnapToGrid = v; }
  bool GetSnapToGuides() const { return FSnapToGuides; }
  void SetSnapToGuides(bool v) { FSnapToGuides = v; }
  // Degrees per step of a handle rotation; 0 means 5 when snapping is toggled on.
  float GetStepAngle() const override { return FStepAngle; }
  void SetStepAngle(float v) { FStepAngle = v; }
  bool GetStoreThumbnails() const { return FStoreThumbnails; }
  void SetStoreThumbnails(bool v) { FStoreThumbnails = v; }
  bool GetStoreCache() const { return FStoreCache; }
  void SetStoreCache(bool v) { FStoreCache = v; }
  int32_t GetThumbnailWidth() const override { return FThumbnailWidth; }
  void SetThumbnailWidth(int32_t v);
  int32_t GetThumbnailHeight() const override { return FThumbnailHeight; }
  void SetThumbnailHeight(int32_t v);
  bool GetUseClipboard() const { return FUseClipboard; }
  void SetUseClipboard(bool v);
  const std::string& GetInternalClipboard() const { return FInternalClipboard; }
  bool GetUseDocumentBoard() const { return FUseDocumentBoard; }
  void SetUseDocumentBoard(bool v);
  // Document coordinate (mm) at the client origin.
  float GetWindowLeft() const { return FWindowLeft; }
  void SetWindowLeft(float v) { FWindowLeft = v; }
  float GetWindowTop() const { return FWindowTop; }
  void SetWindowTop(float v) { FWindowTop = v; }
  TdtpViewStyleType GetViewStyle() const override { return FViewStyle; }
  void SetViewStyle(TdtpViewStyleType v);
  float GetZoomPercent() const { return FZoomPercent; }
  void SetZoomPercent(float v);
  const std::string& GetDocumentCreatedWithVersion() const { return FDocumentCreatedWithVersion; }
  const std::string& GetDocumentModifiedWithVersion() const { return FDocumentModifiedWithVersion; }

  // --- events ----------------------------------------------------------------------------------------
  TDocumentEvent OnAnimate;
  std::function<void(TdtpDocument* sender, TdtpShape* shape, std::unique_ptr<TdtpHandlePainter>& painter)>
      OnCreateHandlePainter;
  TDocumentEvent OnDocumentChanged;
  std::function<void(TdtpDocument* sender, vcl::TCanvas& canvas, TRect& rect, int32_t quality, bool& drawn)>
      OnDrawQualityIndicator;
  TShapeEvent OnFocusShape;
  std::function<void(TdtpDocument* sender, TdtpShape* shape, const std::string& error)> OnLoadError;
  // An edit too large for a design file was not made (the extent it would have given, in mm).
  std::function<void(TdtpDocument* sender, TdtpShape* shape, float extentMm)> OnEditRefused;
  std::function<void(TdtpDocument* sender, std::string& name)> OnLocateFilename;
  TPageEvent OnPageChanged;
  std::function<void(TdtpDocument* sender, vcl::TCanvas& canvas, const TDeviceContext& device,
                     const TRect& pageRect)>
      OnPaintBackground;
  std::function<void(TdtpDocument* sender, vcl::TCanvas& canvas, const TDeviceContext& device,
                     const TRect& pageRect)>
      OnPaintForeground;
  std::function<void(TdtpDocument* sender, TdtpProgressType type, int32_t count, int32_t total,
                     float percent)>
      OnProgress;
  TDocumentEvent OnSelectionChanged;
  TShapeEvent OnShapeChanged;
  TShapeEvent OnShapeDestroy;
  TShapeEvent OnShapeEditStart;
  TShapeEvent OnShapeEditClosed;
  TShapeEvent OnShapeInsertStart;
  TShapeEvent OnShapeInsertClosed;
  TDocumentEvent OnShapeListChanged;
  std::function<void(TdtpDocument* sender, TdtpShape* shape, xml::TXmlNode* node)> OnShapeLoadAdditionalInfo;
  std::function<void(TdtpDocument* sender, TdtpShape* shape, xml::TXmlNode* node)> OnShapeSaveAdditionalInfo;
  TdtpFilingEvent OnLoadAdditionalInfo;
  TdtpFilingEvent OnSaveAdditionalInfo;

  // One tick of the 50 ms animate timer (hosts and tests may call it).
  void AnimateTimer();
  // The background thumbnail refresh; answers false when the control was destroyed meanwhile.
  bool DoAutoPageUpdate();

 protected:
  // --- page view (protected) --------------------------------------------------------------------------
  // Nothing while the document loads or prints.
  void Paint() override;
  // A new width refits a view at 100 %.
  void Resize() override;
  // Thumbnails show this colour around their page: every page's is out of date.
  void ColorChanged() override;
  // The clock of hot-zone scrolling, in ms.
  virtual uint32_t HotzoneTick() const;
  void HotzoneTimerTick();

  void attachRuler(TdtpRsRuler*& slot, TdtpRsRuler* value);
  // Guides pulled out of a ruler onto page, and the mouse over the rulers.
  void pageRulerEvent(TdtpPage* page, TdtpRsRuler* sender, vcl::TMessage& msg);

 public:
  // --- what shapes and pages see of the control ---------------------------------------------------
  bool IsShapeEdited(const TdtpShape* shape) const override;
  bool GetViewShowHint() const override { return GetShowHint(); }
  vcl::TColor GetViewColor() const override { return GetColor(); }
  void InvalidateView() override { Invalidate(); }
  void SetScreenCursor(vcl::TCursor cursor) override { TsdBufferScrollbox::SetScreenCursor(cursor); }
  void SetFocus() override { TsdBufferScrollbox::SetFocus(); }
  std::unique_ptr<vcl::TTimer> CreateTimer() override { return std::make_unique<vcl::TTimer>(*this); }
  void InvalidateScreenRect(const TRect& rect) override { InvalidateRect(rect, false); }
  void ConnectPageToRulers(TdtpPage* page, bool connect) override;
  void MoveGuideOnScreen(TdtpPage& page, TdtpGuide& guide, TFloatPoint start, TFloatPoint end) override;
  bool GetHasPaintBackground() const override { return static_cast<bool>(OnPaintBackground); }
  bool GetHasPaintForeground() const override { return static_cast<bool>(OnPaintForeground); }

 protected:
  TdtpRsRuler* FRulerTop = nullptr;
  TdtpRsRuler* FRulerLeft = nullptr;
  TdtpRsRulerCorner* FRulerCorner = nullptr;
  TRulerUnit FRulerUnits = TRulerUnit::ruMilli;
  int32_t FPrevWidth = 0;
  bool FIsAdjusting = false;
  // While the mouse handling shows the drag outlines of the selected shapes: hot-zone scrolling
  // takes them off before it scrolls and puts them back after.
  bool FDragBordersDrawn = false;
  std::unique_ptr<vcl::TTimer> FHotzoneTimer;
  uint32_t FHotzoneLastTick = 0;
  uint32_t FHotzoneDuration = 0;
  bool FHotzoneActive = false;
  TPoint FHotzoneOldPos{0, 0};
  // --- end of page view (protected) -----------------------------------------------------------------

  // --- mouse, keyboard and insertion (protected) --------------------------------------------------
  void WndProc(vcl::TMessage& msg) override;
  void WMAutoDeleteShape(vcl::TMessage& msg);
  // A document point (mm) snapped to the current page's grid when snap is set; at a mouse-down
  // over a shape the grabbed corner or edge, not the pointer, is what lands on the grid.
  TFloatPoint SnapDocPoint(TFloatPoint p, bool snap) const;
  void StartDrag(TFloatPoint previousDelta);
  // Draws (or, called again with the same delta, erases) the drag outlines in exclusive-or mode.
  void PaintDragBorders(TFloatPoint delta);
  void AcceptDragBorders();
  void DrawSelectRect(TFloatPoint delta);
  void EndSelect(bool accept);
  void SelectByRect();
  void StartInsert(std::unique_ptr<TdtpShape> shape, TdtpInsertModeType mode);
  void DrawInsertRect(TFloatPoint delta);
  void ApplyInsertRect();
  void ShowShapeHint();
  void leftButtonDown(const TMouseInput& in, vcl::TShiftState reported);
  void leftButtonUp(const TMouseInput& in, vcl::TShiftState reported);
  void leftDoubleClick(const TMouseInput& in);
  void hover(const TMouseInput& in);
  void openDragUndo();
  void closeDragUndo();
  void cancelInsertByKey();
  bool selectionHasImmovable() const;
  // The page point (mm from the current page's origin) of a client pixel.
  TFloatPoint clientToPage(int32_t x, int32_t y) const;

  THitTestInfo FHitInfo = htNone;
  // Where the drag counts from (mm); the delta is the pointer minus it.
  TFloatPoint FDragPosDoc;
  TFloatPoint FDragDeltaDoc;
  // The origin of the mouse-down; a Shift drag keeps to one axis of the whole movement from here.
  TFloatPoint FDragStartDoc;
  bool FSnapAnchorPending = false;
  // FDragBordersDrawn sits with the page view, which takes the outlines off while it scrolls.
  bool FAltKeyDown = false;
  bool FAltState = false;
  bool FWasDoubleClicking = false;
  bool FDragDropStarted = false;
  vcl::TCursor FDragCursor = vcl::crDefault;
  std::unique_ptr<TdtpShape> FInsertShapeHolder;
  TPoint FHintPos{0, 0};
  std::unique_ptr<vcl::TTimer> FHintTimer;
  bool FHintShown = false;
  // --- end of mouse, keyboard and insertion (protected) --------------------------------------------

  // --- selection (protected) ---------------------------------------------------------------------------
  // Forgets shape (or anything inside it) as focused, edited, dragged and hint shape.
  void forgetShape(TdtpShape* shape);
  // An exchange of two top-level shapes of the current page, recorded for undo.
  void recordedExchange(int32_t i, int32_t j);
  // --- end of selection (protected) ----------------------------------------------------------------
  // Every change of the page list bumps this, so loops that let events run can tell.
  void PageListChanged() { ++FPageListVersion; }
  // Every stream the archive layer writes goes through here.
  virtual void WriteArchiveStream(const std::string& name, rtl::TStream& stream);
  // Renumbers the page and thumbnail streams of page number from to number to.
  void renamePageStreams(int32_t from, int32_t to);
  void deletePageStreams(int32_t number);
  // Takes the page at index out of the list, adjusting the archive and the current page.
  std::unique_ptr<TdtpPage> takePage(int32_t index, bool destroy);
  // Removes the undo and redo records of the shapes with these session references (a page that
  // leaves the document and everything on it); a step that loses only some records keeps the rest.
  void dropCommandsOf(const std::vector<int32_t>& refs);
  void BuildSmartHitPoints();
  void documentChanged();
  void clearTail();
  void BackgroundImageChanged();

  std::unique_ptr<TsdStorage> FArchive;
  // Before the pages, so the shapes using its fonts go first.
  std::unique_ptr<TdtpFontStore> FFontManager;
  // After the archive, so it goes first.
  std::unique_ptr<TdtpBitmapResource> FDefaultBackgroundImage;
  std::vector<std::unique_ptr<TdtpPage>> FPages;
  std::vector<std::unique_ptr<TdtpCommand>> FUndos;
  std::vector<std::unique_ptr<TdtpCommand>> FRedos;
  int64_t FUndoSize = 0;
  bool FRedoEnabled = false;
  bool FIsRedoing = false;
  bool FNoRepeatedPropertyChange = false;
  int32_t FRecordingPauseCount = 0;
  std::unique_ptr<vcl::TTimer> FAnimateTimer;

  int32_t FCurrentPageIndex = -1;
  TdtpShape* FFocusedShape = nullptr;
  TdtpShape* FEditedShape = nullptr;
  // Handlers of the edited shape running now, and what waits for them to return.
  int32_t FShapeHandlerDepth = 0;
  std::vector<std::function<void()>> FAfterShapeHandler;
  // Calls a mouse or key handler of the edited shape, then what it left to run after it.
  template <class Call>
  void callEditedShape(Call&& call);
  TdtpShape* FDraggedShape = nullptr;
  TdtpShape* FInsertShape = nullptr;
  TdtpShape* FHintShape = nullptr;
  TdtpPage* FClipboardPage = nullptr;
  std::string FInternalClipboard;
  TdtpViewerStateType FState = vsNone;
  TdtpInsertModeType FInsertMode = imBySingleClick;
  std::vector<TPoint> FSmartHitPoints;
  int32_t FUpdateNestCount = 0;
  int32_t FUndoNestCount = 0;
  int32_t FUndoDisableCount = 0;
  int32_t FPrintNestCount = 0;
  int32_t FWorkingCount = 0;
  int32_t FRefCounter = 0;
  uint32_t FModifiedTick = 0;
  bool FMustCallShapeChanged = false;
  bool FMustCallSelectionChanged = false;
  bool FMustCallFocusShape = false;
  bool FUndoNestAdditions = false;
  bool FIsLoading = false;
  std::vector<std::string> FLoadErrors;
  bool FAnimating = false;
  bool FConnectingPageToRulers = false;
  bool FIsPrintPreview = false;
  // The page whose guides the rulers pull out now.
  TdtpPage* FRulerPage = nullptr;
  bool FUpgradeFromPreviousVersion = false;
  std::string FDocumentCreatedWithVersion;
  std::string FDocumentModifiedWithVersion;
  int32_t FProgressCount = 0;
  int32_t FProgressTotal = 0;
  uint64_t FPageListVersion = 0;
  // Shared with loops that let events run: false once the control is gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);

  bool FModified = false;
  bool FAllowKeyInput = true;
  bool FArchiveDirect = false;
  bool FAutoPageUpdate = false;
  bool FAutoWidth = true;
  bool FAutoDeleteShape = true;
  bool FDefaultBackgroundTiled = false;
  TColor FDefaultGridColor = 0xFFFFC0;
  float FDefaultGridSize = 5;
  float FDefaultMarginLeft = 10, FDefaultMarginTop = 10, FDefaultMarginRight = 10, FDefaultMarginBottom = 10;
  TColor FDefaultPageColor = 0xFFFFFF;
  float FDefaultPageWidth = 210, FDefaultPageHeight = 297;
  TDeviceType FDevice = dtScreen;
  int32_t FPageUpdateInterval = 2000;
  TPrintQualityType FPrintQuality = pqLow;
  bool FFontEmbedding = false;
  TColor FGuideColor = 255;
  bool FGuidesToFront = false;
  bool FGuidesVisible = true;
  TColor FHandleColor = 0xFFFFFF;
  TColor FHandleEdgeColor = 0;
  TdtpHandlePainterType FHandlePainter = hpW2K3Handle;
  TdtpHelperMethodType FHelperMethod = hmNone;
  int32_t FHintHidePause = 2500, FHintPause = 500, FHintShortPause = 50;
  float FHitSensitivity = 1.0f;
  TdtpHZScrollingType FHotzoneScrolling = hzsNoScroll;
  bool FIsUndoing = false, FIsRegenerate = false;
  TdtpViewerModeType FMode = vmEdit;
  TMultiSelectMethodType FMultiSelectMethod = msmSimple;
  bool FOptimizedPrinting = false;
  bool FPaintEditBorder = true;
  TdtpDocPerformanceType FPerformance = dpMemoryOverSpeed;
  TdtpStretchFilter FQuality = dtpsfLinear;
  bool FReadOnly = false;
  bool FRenderAtScreenRes = false;
  float FRenderDpm = static_cast<float>(300.0 / 25.4);
  float FScreenDpm = static_cast<float>(300.0 / 25.4);
  bool FShowMargins = true, FShowPageShadow = true;
  gr32::TColor32 FPageShadowColor = 0xFF000000;
  bool FSnapToGrid = false, FSnapToGuides = false;
  float FStepAngle = 0;
  bool FStoreThumbnails = false, FStoreCache = false;
  int32_t FThumbnailWidth = 80, FThumbnailHeight = 60;
  bool FUndoEnabled = true;
  bool FUseClipboard = true;
  bool FUseDocumentBoard = false;
  float FWindowLeft = 0, FWindowTop = 0;
  TdtpViewStyleType FViewStyle = vsPrintLayout;
  float FZoomPercent = 100;
};

}  // namespace vistrel
