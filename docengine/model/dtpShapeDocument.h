// What shapes and pages need of the document they belong to. The document control implements
// both; the model sees nothing else of it, so that shapes and pages stay free of the control and
// its view.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "docengine/model/dtpCommand.h"
#include "docengine/resources/dtpResource.h"
#include "platform/gr32/GR32.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

namespace xml {
class TXmlNode;
}
namespace vcl {
class TCanvas;
}

class TdtpShape;
class TdtpPage;
struct TdtpGuide;
class TdtpHandlePainter;
class TdtpFontStore;
class TsdStorage;
struct TDeviceContext;
enum class TdtpHelperMethodType;
enum class TdtpViewStyleType;
enum class TdtpStretchFilter;
enum class TDeviceType;

// The kit's own cursors, installed by the document unit's start-up under these ids.
inline constexpr vcl::TCursor crRotation = -30;
inline constexpr vcl::TCursor crSizeCopy = -31;
inline constexpr vcl::TCursor crDtpCross = -32;
inline constexpr vcl::TCursor crDtpCrossLine = -33;
inline constexpr vcl::TCursor crDtpCrossArrow = -34;
inline constexpr vcl::TCursor crDtpCrossRectangle = -35;
inline constexpr vcl::TCursor crDtpCrossEllipse = -36;
inline constexpr vcl::TCursor crDtpCrossText = -37;
inline constexpr vcl::TCursor crDtpCrossImage = -38;
inline constexpr vcl::TCursor crDtpHorizGuide = -39;
inline constexpr vcl::TCursor crDtpVertGuide = -40;

class IdtpShapeDocument : public IdtpResourceDocument {
 public:
  // --- undo recording -----------------------------------------------------------------------------
  virtual void UndoAdd(std::unique_ptr<TdtpCommand> command) = 0;
  virtual void RedoAdd(std::unique_ptr<TdtpCommand> command) = 0;
  virtual bool GetUndoEnabled() const = 0;
  virtual bool GetIsRedoEnabled() const = 0;
  virtual void BeginUndo() = 0;
  virtual void EndUndo() = 0;
  virtual void DisableUndo() = 0;
  virtual void EnableUndo() = 0;
  virtual void NextUndoNoRepeatedPropertyChange() = 0;
  // Loading and restoring record nothing, neither for undo nor for redo.
  virtual void SuspendRecording() = 0;
  virtual void ResumeRecording() = 0;

  // --- archive ---------------------------------------------------------------------------------------
  virtual TsdStorage& GetArchive() = 0;
  // The document's font cache; nil when the kit registered none.
  virtual TdtpFontStore* GetFontManager() = 0;
  // Whether a shape other than leaving (or inside it) still refers to the archive stream name.
  virtual bool ArchiveStreamInUse(const std::string& name, TdtpShape* leaving) = 0;

  // A shape's identity inside this document, given when it joins, never reused.
  virtual int32_t NextSessionRef() = 0;

  // --- notifications ----------------------------------------------------------------------------------
  virtual bool GetIsLoading() const = 0;
  virtual void SetModified(bool value) = 0;
  virtual void DoShapeChanged(TdtpShape* shape) = 0;
  virtual void DoShapeDestroy(TdtpShape* shape) = 0;
  virtual void DoSelectionChanged() = 0;
  virtual void DoEditClose(bool accept) = 0;
  virtual void DoShapeLoadAdditionalInfo(TdtpShape* shape, xml::TXmlNode* node) = 0;
  virtual void DoShapeSaveAdditionalInfo(TdtpShape* shape, xml::TXmlNode* node) = 0;
  // A child element of parent could not be read; message names it and says why.
  virtual void DoShapeLoadError(TdtpShape* parent, const std::string& message) { (void)parent, (void)message; }
  // An edit of shape was not made: it would have grown the shape to extentMm, beyond what a design
  // file holds.
  virtual void DoShapeEditRefused(TdtpShape* shape, float extentMm) { (void)shape, (void)extentMm; }

  // --- the current page's shapes (grouping works on them) ------------------------------------------
  virtual TdtpPage* GetCurrentPage() const = 0;
  virtual int32_t GetShapeCount() const = 0;
  virtual TdtpShape* GetShapes(int32_t index) const = 0;
  virtual void ShapeInsert(int32_t index, std::unique_ptr<TdtpShape> shape) = 0;
  virtual std::unique_ptr<TdtpShape> ShapeExtract(TdtpShape* shape) = 0;
  // Deletes a top-level shape of the current page (recorded for undo) and frees it; -1 when absent.
  virtual int32_t ShapeRemove(TdtpShape* shape) = 0;
  // Runs action once no mouse or key handler of the edited shape is running, at once when none
  // is: a shape that ends its own editing from its handler removes itself through this, so that
  // nothing touches it after it is freed.
  virtual void RunAfterShapeHandler(std::function<void()> action) = 0;

  // --- view -------------------------------------------------------------------------------------------
  virtual float GetScreenDpm() const = 0;
  virtual gr32::TFloatPoint DocToScreen(gr32::TFloatPoint p) const = 0;
  virtual gr32::TFloatPoint ScreenToDoc(gr32::TFloatPoint p) const = 0;
  virtual void InvalidateShape(TdtpShape* shape) = 0;
  // True while shape is edited in place.
  virtual bool IsShapeEdited(const TdtpShape* shape) const = 0;
  virtual bool GetViewShowHint() const = 0;
  virtual float GetStepAngle() const = 0;
  virtual int32_t GetSmartHitPointCount() const = 0;
  virtual gr32::TPoint GetSmartHitPoints(int32_t index) const = 0;
  virtual void CreateHandlePainter(TdtpShape* shape, std::unique_ptr<TdtpHandlePainter>& painter) = 0;
  virtual vcl::TColor GetHandleColor() const = 0;
  virtual vcl::TColor GetHandleEdgeColor() const = 0;
  // The print preview shows its card-sheet margins and clips shapes to their parents.
  virtual bool GetIsPrintPreview() const = 0;
  virtual void SetScreenCursor(vcl::TCursor cursor) = 0;
  // Dots per mm that shape caches are rendered at.
  virtual float GetRenderDpm() const = 0;

  // --- in-place editing ------------------------------------------------------------------------------
  // The control takes the keyboard focus.
  virtual void SetFocus() = 0;
  // Whether an edited text shows a dotted border.
  virtual bool GetPaintEditBorder() const = 0;
  // A timer that runs through the control's host; the caller owns it and frees it before the
  // document goes.
  virtual std::unique_ptr<vcl::TTimer> CreateTimer() = 0;
  // Repaints a rectangle of the control, client pixels.
  virtual void InvalidateScreenRect(const gr32::TRect& rect) = 0;
  // Asks for shape (a text left empty) to be deleted once the current input has been handled.
  virtual void PostAutoDeleteShape(TdtpShape* shape) = 0;
  // A modal dialog opened from a press took its release: the view ends the press where the
  // pointer is, so no drag starts from a button that is up.
  virtual void ReleasePressAfterModal() = 0;

  // --- filing ------------------------------------------------------------------------------------------
  // The design was written by an older version: the next save rewrites it in the current form.
  virtual void RequestUpgrade() = 0;
  virtual bool GetIsPrinting() const = 0;

 protected:
  ~IdtpShapeDocument() = default;
};

class IdtpPageDocument : public IdtpShapeDocument {
 public:
  // --- the default page -------------------------------------------------------------------------------
  virtual float GetDefaultMarginLeft() const = 0;
  virtual float GetDefaultMarginTop() const = 0;
  virtual float GetDefaultMarginRight() const = 0;
  virtual float GetDefaultMarginBottom() const = 0;
  virtual float GetDefaultGridSize() const = 0;
  virtual vcl::TColor GetDefaultGridColor() const = 0;
  virtual vcl::TColor GetDefaultPageColor() const = 0;
  virtual float GetDefaultPageWidth() const = 0;
  virtual float GetDefaultPageHeight() const = 0;

  // --- pages ----------------------------------------------------------------------------------------------
  virtual int32_t PageIndexOf(const TdtpPage* page) const = 0;
  virtual void LoadPage(int32_t index) = 0;
  virtual void DoPageChanged(TdtpPage* page) = 0;
  // The page leaves the rulers; called by a page that goes while connected.
  virtual void ConnectPageToRulers(TdtpPage* page, bool connect) = 0;

  // --- view and painting -------------------------------------------------------------------------------
  virtual TdtpHelperMethodType GetHelperMethod() const = 0;
  virtual bool GetShowMargins() const = 0;
  virtual TdtpViewStyleType GetViewStyle() const = 0;
  virtual bool GetGuidesVisible() const = 0;
  virtual bool GetGuidesToFront() const = 0;
  virtual vcl::TColor GetGuideColor() const = 0;
  // The control's colour around the page.
  virtual vcl::TColor GetViewColor() const = 0;
  virtual void InvalidateView() = 0;
  virtual void AdjustScrollArea() = 0;
  // Moves a guide of page while it is dragged, with its exclusive-or line on the screen.
  virtual void MoveGuideOnScreen(TdtpPage& page, TdtpGuide& guide, gr32::TFloatPoint start,
                                 gr32::TFloatPoint end) = 0;
  virtual bool GetHasPaintBackground() const = 0;
  virtual bool GetHasPaintForeground() const = 0;
  virtual void DoPaintBackground(vcl::TCanvas& canvas, const TDeviceContext& device, const gr32::TRect& pageRect) = 0;
  virtual void DoPaintForeground(vcl::TCanvas& canvas, const TDeviceContext& device, const gr32::TRect& pageRect) = 0;

  virtual int32_t GetPageCount() const = 0;
  virtual TdtpPage* GetPages(int32_t index) const = 0;

  // --- rendering for thumbnails ----------------------------------------------------------------------
  virtual void BeginPrinting() = 0;
  virtual void EndPrinting() = 0;
  virtual TdtpStretchFilter GetQuality() const = 0;
  virtual void SetDevice(TDeviceType value) = 0;
  virtual int32_t GetThumbnailWidth() const = 0;
  virtual int32_t GetThumbnailHeight() const = 0;

 protected:
  ~IdtpPageDocument() = default;
};

}  // namespace vistrel
