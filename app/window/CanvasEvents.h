// The main window's handlers of its page view's events: selection and focus, shape changes with
// the window's own snapping to the grid, finished inserts (proofing, handle-edge colour), nudging
// with the arrow keys (one undo step a held key), dragging a shape to the other page, the bleed
// outline and fold line over the page, the pointer position, progress, and files dropped on the
// window. No toolkit: the window hands its events over and shows what it is told.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/window/MainSeams.h"
#include "docengine/document/dtpDocument.h"

namespace vistrel::app {

class TAppState;

// The progress window (TPostep) as the handlers drive it.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual bool Showing() const = 0;
  // Shown and repainted.
  virtual void Show() = 0;
  virtual void SetLabel(const std::string& text) = 0;
  virtual void SetMaximum(int32_t value) = 0;
  // Lets pending window messages run, so the window repaints.
  virtual void SetPosition(int32_t value) = 0;
  // Waits ms and hides.
  virtual void HideAfter(int32_t ms) = 0;
};

// What the handlers need of the window beyond the seams; any may be left empty.
struct TCanvasHost {
  // Status panel 1, shown at once (pending messages run).
  std::function<void(const std::string& text)> SetStatusText;
  // Status panel 0.
  std::function<void(const std::string& text)> SetPointerText;
  // A picture for a place holder's double click; empty when cancelled.
  std::function<std::string(const std::string& folder)> ChooseSnapPicture;
  // The export dialog's gauge, only while that dialog shows; answers whether it showed.
  std::function<bool(int32_t percent)> ExportGauge;
  // The new-memo style of the text frames.
  std::function<void(TdtpShape& memo)> ApplyNewMemoStyle;
  // A design dropped on the window, opened as a second start hands it over.
  std::function<void(const std::string& fileName)> OpenDesign;
  // The Delete key: the Delete Shape(s) command.
  std::function<void()> DeleteShapes;
  // The caption of the Side menu, for the progress text.
  std::function<std::string()> SideCaption;
  // A warning in the program's own box, after the event that gave it has run.
  std::function<void(const std::string& message)> Warn;
  // The locale's decimal separator for the pointer position.
  char DecimalSeparator = '.';
};

// The bleed outline and the fold line over a page, in screen pixels.
struct TForegroundGeometry {
  bool Bleed = false;
  bool Rounded = false;
  int32_t BleedPen = 0;
  gr32::TRect BleedRect;
  int32_t Corner = 0;  // the corner ellipse's width and height
  bool Fold = false;
  int32_t FoldPen = 0;
  gr32::TPoint FoldFrom, FoldTo;
};
// pageRect: the page on the canvas; pageWidthMm its width in mm.
TForegroundGeometry ForegroundGeometryFor(const gr32::TRect& pageRect, float pageWidthMm, float bleedMm,
                                          bool showBleed, bool rounded, bool tentCard);

// What a drop did.
enum class TDropOutcome { doNothing, doPicture, doMemo, doDesign };

// The most of a dropped text file that is read.
inline constexpr int64_t kDroppedTextLimit = 1024 * 1024;

// The text of a dropped file: at most kDroppedTextLimit bytes, UTF-8, else Windows-1250; cut is
// set when the file was longer. A file that cannot be read or is no text raises EVistrelError.
std::string ReadDroppedText(const std::string& fileName, bool& cut);

// ".WMF" or ".EMF" in any case: a metafile the metafile shape loads.
bool IsMetafileName(const std::string& fileName);
// A crop picture of the whole picture file, loaded for a page of w x h mm at dpi, its size
// pixels / (dpi / 25.4) mm; nil when the file holds no picture. A file that cannot be read
// raises EdtpError.
std::unique_ptr<TdtpShape> LoadCropPicture(const std::string& fileName, float w, float h, float dpi);

class TCanvasEvents {
 public:
  TCanvasEvents(TdtpDocument& doc, TAppState& state, IMainFrames& frames, ILayerRows& layers,
                IContactFrame& contact, IProofingSettings& proofing, IProgressWindow* progress, TCanvasHost host);
  ~TCanvasEvents();
  TCanvasEvents(const TCanvasEvents&) = delete;
  TCanvasEvents& operator=(const TCanvasEvents&) = delete;

  // Binds the document's events to the handlers below (and unbinds them when destroyed).
  void Connect();
  TCanvasHost& Host() { return FHost; }

  void DocumentChanged();
  void DocumentSelectionChanged();
  void DocumentFocusShape(TdtpShape* shape);
  void DocumentShapeChanged(TdtpShape* shape);
  void DocumentShapeEditClosed();
  void DocumentShapeInsertClosed(TdtpShape* shape);
  void DocumentShapeLoadAdditionalInfo(TdtpShape* shape);
  void SnapBitmapDblClick(TdtpShape* shape);

  // --- Nudging ---
  void DocumentKeyDown(vcl::TKey& key, vcl::TShiftState shift);
  void DocumentKeyUp();
  // The window system reports some repeats of a held key as a release and a press at the same
  // time: a release at time t (t > 0) ends the nudge only when no press at t follows before
  // ReleaseWaitOver(t). Time 0 (unknown) ends it at once.
  void ArrowReleasedAt(uint64_t time);
  void ArrowPressedAt(uint64_t time);
  void ReleaseWaitOver(uint64_t time);
  // Ends a running sequence of arrow steps: a key released, a click, the view losing the focus.
  void EndNudge();
  bool Nudging() const { return FNudging; }

  // --- A shape dragged to the other page ---
  void DocumentStartDrag();
  bool Dragging() const { return FDragSource != nullptr; }
  // Whether the drag is accepted; cursor gets 101 (copy) or 102 (move).
  bool DocumentDragOver(bool ctrl, vcl::TCursor& cursor);
  // Copies (ctrl) or moves the dragged selection of its page onto the current page, through the
  // kit's own transfer: the system clipboard is left alone.
  void DocumentDragDrop(bool ctrl);
  void CancelDrag();

  void DocumentPaintForeground(vcl::TCanvas& canvas, const gr32::TRect& pageRect);
  void DocumentMouseMove(int32_t x, int32_t y);
  void DocumentProgress(TdtpProgressType type, int32_t count, int32_t total, float percent);

  // --- Files dropped on the window ---
  // names: the local files; (x, y) the drop point in the page view's client pixels, inView whether
  // it lies inside the view. Only the first name counts.
  TDropOutcome DropFiles(const std::vector<std::string>& names, int32_t x, int32_t y, bool inView);

  // Shown-state inputs of the paint: Show Bleed, rounded corners, tent card.
  std::function<bool()> ShowBleed, RoundedCorners, TentCard;

 private:
  void status(const std::string& text);
  void snapSelection();
  void closeNudge();

  TdtpDocument& FDoc;
  TAppState& FState;
  IMainFrames& FFrames;
  ILayerRows& FLayers;
  IContactFrame& FContact;
  IProofingSettings& FProofing;
  IProgressWindow* FProgress;
  TCanvasHost FHost;
  bool FConnected = false;
  bool FSnapping = false;
  // Our own undo group of a held arrow key: the kit's IsUndoing flag may be cleared under it.
  bool FNudging = false;
  bool FArrowDown = false;
  uint64_t FReleaseTime = 0;  // of a release that may be a repeat; 0 for none
  // The drag state.
  TdtpShape* FDragObject = nullptr;
  int32_t FDragIndex = -1;
  int32_t FDragPage = -1;
  TdtpDocument* FDragSource = nullptr;
};

}  // namespace vistrel::app
