// TdtpShape, the base of every object a document holds (pages, pictures, lines, texts, groups):
// a box placed in its parent (left, top, width, height in mm, rotation in degrees about the
// top-left corner), an owned ordered list of children, links to the parent and the document,
// update nesting with change notification, and the registry that recreates shapes from their
// stored class names.
//
// Coordinate spaces, x to the right and y down: shape space (mm, origin at the box's top-left
// corner), parent space (the parent's shape space), document space (the parent space of the
// page) and screen space (pixels of the document control). A positive angle turns the shape
// counter-clockwise on the screen.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docengine/model/dtpCommand.h"
#include "docengine/model/dtpHandles.h"
#include "docengine/model/dtpShapeCache.h"
#include "docengine/model/dtpShapeDocument.h"
#include "docengine/resources/dtpResource.h"
#include "docengine/raster/dtpTransform.h"
#include "platform/gr32/GR32.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/PairedCall.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Regions.h"

namespace vistrel {

namespace xml {
class TXmlNode;
}
namespace rtl {
class TStream;
}
namespace vcl {
class TCanvas;
}

class TdtpShape;
class TsdStorage;

using gr32::TFloatPoint;
using gr32::TFloatRect;
using gr32::TPoint;
using gr32::TRect;
using vcl::TColor;

// Failures of the document kit's model (paired calls out of order, operations refused).
class EdtpError : public EVistrelError {
 public:
  explicit EdtpError(const std::string& message) : EVistrelError(message) {}
};

// A stored value beyond what any design holds (a page of a kilometre, thousands of effects on one
// shape): the whole design is refused, not just the shape that holds it.
class EdtpDamagedDesign : public EdtpError {
 public:
  explicit EdtpDamagedDesign(const std::string& message) : EdtpError(message) {}
};

// What a stored shape may give, beyond any card yet bounded so that every size derived from it
// stays within the raster layer's integers: places, sizes and points within 100 m, stroke widths
// within 100 mm, font heights within 1 m, spacings and factors within 100 (times the font height
// or line width), curve angles within ten turns.
inline constexpr float cMaxStoredShapeMm = 1.0e5f;
inline constexpr float cMaxStoredStrokeMm = 100.0f;
inline constexpr float cMaxStoredFontHeightMm = 1000.0f;
inline constexpr float cMaxStoredSpacing = 100.0f;
inline constexpr float cMaxStoredCurveAngle = 3600.0f;

// The cache resolution a shape files, in dots per mm: one beyond it is filed and read as none.
inline constexpr float cMaxStoredCacheDpm = 1000;
inline float StoredCacheDpm(float v) { return v >= 0 && v <= cMaxStoredCacheDpm ? v : 0; }

// Whether a place or size lies within what a stored shape may give: the reader refuses what lies
// beyond, so the writer and the edits that would pass it use the same test.
inline bool WithinStoredShapeMm(float v) { return v >= -cMaxStoredShapeMm && v <= cMaxStoredShapeMm; }

// A child element that could not be read, kept as it was stored so that a save writes it back.
struct TdtpUnreadShape {
  int32_t Position = 0;     // its place among the stored children
  std::string Element;      // the stored "Shape" element's text
  std::string Description;  // "Shape \"name\" (class)" for messages
  std::string Reason;       // the reader's error
};

enum class TShapeAnchorKind : uint8_t {
  saDefault,
  saPosXProp,
  saPosYProp,
  saSizeXProp,
  saSizeYProp,
  saLeftLock,
  saTopLock,
  saRightLock,
  saBottomLock
};
using enum TShapeAnchorKind;

// A set of anchor kinds; bit n stands for the kind of ordinal n.
class TShapeAnchors {
 public:
  constexpr TShapeAnchors() = default;
  constexpr TShapeAnchors(std::initializer_list<TShapeAnchorKind> kinds) {
    for (TShapeAnchorKind k : kinds) FBits |= bit(k);
  }
  static constexpr TShapeAnchors FromBits(uint16_t bits) {
    TShapeAnchors a;
    a.FBits = bits & 0x1FF;
    return a;
  }
  constexpr uint16_t Bits() const { return FBits; }
  constexpr bool Contains(TShapeAnchorKind k) const { return (FBits & bit(k)) != 0; }
  constexpr void Include(TShapeAnchorKind k) { FBits |= bit(k); }
  constexpr void Exclude(TShapeAnchorKind k) { FBits &= static_cast<uint16_t>(~bit(k)); }
  constexpr bool Empty() const { return FBits == 0; }
  friend constexpr bool operator==(const TShapeAnchors&, const TShapeAnchors&) = default;

 private:
  static constexpr uint16_t bit(TShapeAnchorKind k) {
    return static_cast<uint16_t>(1u << static_cast<unsigned>(k));
  }
  uint16_t FBits = 0;
};

// Size limits in mm; 0 means no limit.
struct TFloatSizeConstraint {
  float MinHeight = 0;
  float MinWidth = 0;
  float MaxHeight = 0;
  float MaxWidth = 0;
};

// Declared with the shape, used by the document.
enum class TdtpViewStyleType { vsPrintLayout, vsNormal };
using enum TdtpViewStyleType;
enum class TdtpHelperMethodType { hmNone, hmDots, hmGrid, hmPattern };
using enum TdtpHelperMethodType;

// Resampling quality for pictures and screen rendering.
enum class TdtpStretchFilter {
  dtpsfNearest,
  dtpsfDraft,
  dtpsfLinear,
  dtpsfCosine,
  dtpsfSpline,
  dtpsfLanczos,
  dtpsfMitchell
};
using enum TdtpStretchFilter;

// Scratch bitmaps of the print-preview clipping, one per nesting level of shapes drawing into
// them. The one who runs a render (a paint, a print job) owns them, so that a sheet of cells does
// not allocate per shape and nothing stays allocated after the render.
struct TdtpClipScratch {
  std::vector<std::unique_ptr<gr32::TBitmap32>> Bitmaps;
  size_t Depth = 0;
};

// The kind of target a render is for, and the settings passed down every paint.
enum class TDeviceType { dtScreen, dtPrinter, dtTransparent };
using enum TDeviceType;
// The cache bytes one render for print or export has let its shapes keep.
// A cache dropped over the budget is the next one's bitmap, so its memory is not asked for again.
struct TdtpCacheLedger {
  int64_t KeptBytes = 0;
  std::unique_ptr<gr32::TBitmap32> Spare;
};
// Pixels of one target that a later drawing replaces whole, so a paint into it may leave them
// undrawn.
struct TdtpSkipArea {
  const gr32::TBitmap32* Target = nullptr;
  std::vector<gr32::TRect> Rects;
};
struct TDeviceContext {
  // Nil: a render that clips to parents makes scratch bitmaps of its own.
  TdtpClipScratch* ClipScratch = nullptr;
  // Nil outside a print or export render; the outermost such paint opens one.
  TdtpCacheLedger* CacheLedger = nullptr;
  TDeviceType DeviceType = dtScreen;
  gr32::TColor32 Background = 0;
  float ActualDpm = 0;  // dots per mm of the bitmap painted right now
  float CacheDpm = 0;   // dots per mm requested for caches
  TdtpStretchFilter Quality = dtpsfNearest;
  bool DropCacheAfterRender = false;
  bool ForceResolution = false;
  // One print's pass over its regions and bands (NewRenderPass), 0 for none: a cache this pass
  // rendered is at the forced resolution already, so the pass reuses it.
  uint64_t RenderPass = 0;
  // Nil for none; the shapes' cached drawings leave those pixels.
  const TdtpSkipArea* Skip = nullptr;
};
// A pass number no render has had before.
uint64_t NewRenderPass();

// Text conversions of recorded values.
float TextToSingle(const std::string& text);
bool TextToBool(const std::string& text);
bool TextIsTrue(const std::string& text);
uint32_t TextToFontStyles(const std::string& text);
std::string BoolToText(bool value);
std::string FontStylesToText(uint32_t styles);
std::string CalendarOptionsToText(uint32_t options);
// Font style bits (bold 1, italic 2, underline 4, strike-out 8) as filed: the elements Bold,
// Italic, Underline and Strikeout of node. Read from no node, they are none.
void WriteFontStyles(xml::TXmlNode& node, uint32_t styles);
uint32_t ReadFontStyles(const xml::TXmlNode* node);
// A 32-bit little-endian length, then that many bytes. A length below 1 reads as empty; a length
// beyond the stream's end raises EdtpError.
void WriteSizedString(rtl::TStream& s, const std::string& value);
std::string ReadSizedString(rtl::TStream& s);
// The cache factor of a text shape by its font height in points: 6 up to 9 pt, 4 up to 20, 2 up to
// 100, 1 above.
int32_t TextCacheFactor(float fontHeightPt);

// ---------------------------------------------------------------------------------------------
// Class references and the registry

// What a class reference carries: the class name as stored in documents, the parent class and
// the virtual constructor.
struct TdtpShapeClassInfo {
  const char* ClassName;
  const TdtpShapeClassInfo* Parent;
  std::unique_ptr<TdtpShape> (*Create)();
  bool InheritsFrom(const TdtpShapeClassInfo* other) const;
};
using TdtpShapeClass = const TdtpShapeClassInfo*;

// The entry of the registry.
struct TShapeClassHolder {
  TdtpShapeClass FClass;
  std::string FClassName;
};

// Adds a class; one already registered is ignored.
void RegisterShapeClass(TdtpShapeClass shapeClass);
// The registered classes in registration order.
std::vector<TShapeClassHolder> ShapeClassHolders();
// The registered class whose name equals name exactly (case matters); TdtpShape otherwise. Never nil.
TdtpShapeClass ShapeClassByName(std::string_view name);
// The class the base creates for CreatePlaceholder (the placeholder is not registered: stored
// placeholders read back as plain shapes). Nil until the placeholder's unit sets it.
void SetPlaceholderClass(TdtpShapeClass shapeClass);
TdtpShapeClass GetPlaceholderClass();

// In a shape class's body: the class reference and its virtual accessor.
#define VISTREL_SHAPE_CLASS()                     \
 public:                                          \
  static ::vistrel::TdtpShapeClass StaticClass(); \
  ::vistrel::TdtpShapeClass ClassType() const override

// In the class's source file.
#define VISTREL_SHAPE_CLASS_IMPL(Name, ParentName)                                           \
  ::vistrel::TdtpShapeClass Name::StaticClass() {                                            \
    static const ::vistrel::TdtpShapeClassInfo info{                                         \
        #Name, ParentName::StaticClass(),                                                    \
        []() -> std::unique_ptr<::vistrel::TdtpShape> { return std::make_unique<Name>(); }}; \
    return &info;                                                                            \
  }                                                                                          \
  ::vistrel::TdtpShapeClass Name::ClassType() const { return StaticClass(); }

using TdtpShapeEvent = std::function<void(TdtpShape* sender)>;

// A shape's binary string taken apart: the archive streams it carries (name, bytes) and the text
// of its element.
struct TdtpBinaryString {
  std::vector<std::pair<std::string, std::string>> Streams;
  std::string Xml;
};
// Reads the layout strictly: every length is checked against what is left before anything is
// taken; negative lengths and trailing bytes are damage. EdtpError "Damaged shape data".
TdtpBinaryString ParseBinaryString(const std::string& value);
std::string MakeBinaryString(const TdtpBinaryString& parts);
// Whether candidate is shape itself or lies anywhere inside it.
bool IsSameOrInside(const TdtpShape* candidate, const TdtpShape* shape);

// ---------------------------------------------------------------------------------------------

class TdtpShape {
 public:
  TdtpShape();
  // Frees the whole subtree; does not leave the parent and does not notify the document
  // (ShapeDelete of the parent does both).
  virtual ~TdtpShape();
  TdtpShape(const TdtpShape&) = delete;
  TdtpShape& operator=(const TdtpShape&) = delete;

  static TdtpShapeClass StaticClass();
  virtual TdtpShapeClass ClassType() const;
  std::string ClassName() const { return ClassType()->ClassName; }
  // Whether this shape's class is className or descends from it.
  bool InheritsFrom(std::string_view className) const;

  // --- children -------------------------------------------------------------------------------
  virtual int32_t GetShapeCount() const { return static_cast<int32_t>(FShapes.size()); }
  // Nil out of range.
  virtual TdtpShape* GetShapes(int32_t index) const;
  // Appends and takes the child; -1 for nil. The child gets this shape's document, then its parent.
  int32_t ShapeAdd(std::unique_ptr<TdtpShape> shape);
  // Inserts at index 0 ... ShapeCount (rtl::EListError outside); nil does nothing.
  void ShapeInsert(int32_t index, std::unique_ptr<TdtpShape> shape);
  // Deletes and frees the child at index; nothing out of range.
  void ShapeDelete(int32_t index);
  // ShapeDelete of the child's index, answering it (-1 when absent or nil).
  int32_t ShapeRemove(TdtpShape* shape);
  // Detaches the child alive (parent and document nil); nil when it is not a child of this shape,
  // in which case nothing at all happens.
  std::unique_ptr<TdtpShape> ShapeExtract(TdtpShape* shape);
  void ShapeExchange(int32_t i, int32_t j);
  int32_t ShapeIndexOf(const TdtpShape* shape) const;
  // Deletes every child.
  void ShapeClear();
  // Deletes children from the last, stopping at the first auto-created one.
  virtual void Clear();

  // --- update nesting and change notification ------------------------------------------------
  void BeginUpdate() { ++FUpdateCount; }
  // EdtpError "EndUpdate called more often than BeginUpdate" below 0.
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }
  virtual void Changed();
  using TUpdateGuard = rtl::TPairedCall<TdtpShape, &TdtpShape::BeginUpdate, &TdtpShape::EndUpdate>;

  // Undo grouping forwarded to the document (nothing without one).
  void BeginUndo();
  void EndUndo();
  using TUndoGuard = rtl::TPairedCall<TdtpShape, &TdtpShape::BeginUndo, &TdtpShape::EndUndo>;
  bool GetUndoEnabled() const;

  // --- hooks descendants fill --------------------------------------------------------------------
  virtual void Pasted() {}
  virtual void Loaded() {}
  virtual void Deleting() {}
  virtual void DoAnimate() {}
  virtual void DblClick();
  virtual void EditClose(bool accept) { (void)accept; }
  virtual void Edit();
  virtual void KeyDown(vcl::TKey& key, vcl::TShiftState shift) { (void)key, (void)shift; }
  virtual void KeyPress(char16_t& key) { (void)key; }
  virtual void KeyUp(vcl::TKey& key, vcl::TShiftState shift) { (void)key, (void)shift; }
  virtual void MouseDblClick(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y);
  virtual void MouseDown(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y);
  virtual void MouseMove(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y);
  virtual void MouseUp(bool left, bool right, bool shift, bool ctrl, int32_t x, int32_t y);

  // --- filing and undo recording ----------------------------------------------------------------
  // The shape element and its children; a nil node writes nothing.
  virtual void SaveToXml(xml::TXmlNode* node);
  // Empty when every stored place and size lies within cMaxStoredShapeMm, else what does not.
  std::string StoredBoundsFault() const;
  // EdtpError "XML node is not assigned" for nil. Records no undo and announces nothing. A child
  // that fails to read is kept unread (GetUnreadShapes) and reported to the document;
  // EdtpDamagedDesign passes on.
  virtual void LoadFromXml(xml::TXmlNode* node);
  // The children this shape could not read at its last load, in stored order; SaveToXml writes
  // them back at their places.
  const std::vector<TdtpUnreadShape>& GetUnreadShapes() const { return FUnreadShapes; }
  // A new shape of shapeClass read from node.
  static std::unique_ptr<TdtpShape> CreateFromXml(TdtpShapeClass shapeClass, xml::TXmlNode* node);
  // A new shape of this class made from this shape's element, its pictures embedded in it; no
  // parent, no document.
  virtual std::unique_ptr<TdtpShape> CreateCopy();
  // Copies another shape through its binary string, then its event handlers.
  virtual void Assign(TdtpShape* source);
  virtual void AssignEvents(TdtpShape* source);
  // The shape's element with the bytes of the archive streams it needs (see the binary string
  // layout in the source). Setting an empty string does nothing; a damaged one raises EdtpError.
  std::string GetAsBinaryString();
  void SetAsBinaryString(const std::string& value);
  // The archive stream names of this shape's resources and its descendants'.
  virtual void AddArchiveResourceNames(std::vector<std::string>& names);
  // Where the shape's resources keep their bytes; the base has none, answers rsEmbedded and
  // ignores a change. Picture shapes forward both to their picture.
  virtual TdtpResourceStorage GetStorage() { return rsEmbedded; }
  virtual void SetStorage(TdtpResourceStorage value) { (void)value; }
  // Recorders of old values: into the undo list, or the redo list while an undo runs.
  virtual void AddUndoString(TdtpCommandType command, const std::string& prop, const std::string& value);
  virtual void AddUndoFloat(TdtpCommandType command, const std::string& prop, double value);
  virtual void AddUndoInteger(TdtpCommandType command, const std::string& prop, int32_t value);
  virtual void AddUndoBoolean(TdtpCommandType command, const std::string& prop, bool value);
  // Bits 0 to 3: bold, italic, underline, strike-out.
  virtual void AddUndoFontStyle(TdtpCommandType command, const std::string& prop, uint32_t styles);
  // Bits 0 to 9 of the calendar options.
  virtual void AddUndoCalendarOptions(TdtpCommandType command, const std::string& prop, uint32_t options);
  // cmdShapeInsert only: how to put shape (a child of this shape) back.
  virtual void AddUndoShape(TdtpCommandType command, TdtpShape* shape);
  // Performs the command when it names this shape or one of its descendants.
  virtual bool PerformCommand(TdtpCommand* command);
  // Replays a recorded value; names compare without regard to case.
  virtual void SetPropertyByName(const std::string& name, const std::string& value);
  // Undo control forwarded to the document.
  void DisableUndo();
  void EnableUndo();
  void NextUndoNoRepeatedPropertyChange();
  bool GetIsRedoEnabled() const;
  TsdStorage* GetArchive() const;

  // --- state setters ------------------------------------------------------------------------------
  virtual void SetModified(bool value);
  virtual void SetDocument(IdtpShapeDocument* value);
  virtual void SetParent(TdtpShape* value);
  virtual void SetSelected(bool value);
  // The document's choice whether an edited shape shows a dotted border; only texts draw one.
  virtual void SetPaintEditBorder(bool value) { (void)value; }
  virtual void SetName(const std::string& value);
  virtual std::string GetName() const { return FName; }

  // --- properties ---------------------------------------------------------------------------------
  IdtpShapeDocument* GetDocument() const { return FDocument; }
  TdtpShape* GetParent() const { return FParent; }
  bool GetModified() const { return FModified; }
  // Grows with every change of the shape or of what it shows (its own or a child's), so that a
  // picture made of it can be kept while the count stays.
  uint64_t GetChangeCount() const { return FChangeCount; }
  bool GetSelected() const { return FSelected; }
  int32_t GetSessionRef() const { return FSessionRef; }
  void SetSessionRef(int32_t value) { FSessionRef = value; }
  // Position in the parent's child list; -1 without parent.
  int32_t GetIndex() const;

  bool GetAllowDelete() const { return FAllowDelete; }
  void SetAllowDelete(bool v) { FAllowDelete = v; }
  bool GetAllowEdit() const { return FAllowEdit; }
  void SetAllowEdit(bool v) { FAllowEdit = v; }
  bool GetAllowResize() const { return FAllowResize; }
  void SetAllowResize(bool v) { FAllowResize = v; }
  bool GetAllowMove() const { return FAllowMove; }
  void SetAllowMove(bool v) { FAllowMove = v; }
  bool GetAllowRotate() const { return FAllowRotate; }
  void SetAllowRotate(bool v) { FAllowRotate = v; }
  bool GetAllowSelect() const { return FAllowSelect; }
  void SetAllowSelect(bool v);
  bool GetAutoCreated() const { return FAutoCreated; }
  void SetAutoCreated(bool v) { FAutoCreated = v; }
  vcl::TCursor GetInsertCursor() const { return FInsertCursor; }
  void SetInsertCursor(vcl::TCursor v) { FInsertCursor = v; }
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool v) { FParentShowHint = v; }
  // The shape's context menu (not owned), and the one a class offers while the shape is edited in
  // place (none here).
  vcl::TPopupMenu* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(vcl::TPopupMenu* v) { FPopupMenu = v; }
  virtual vcl::TPopupMenu* GetEditPopupMenu() const { return nullptr; }
  TFloatSizeConstraint& GetConstraints() { return FConstraints; }
  const TFloatSizeConstraint& GetConstraints() const { return FConstraints; }
  TShapeAnchors GetAnchors() const { return FAnchors; }
  void SetAnchors(TShapeAnchors v);
  float GetAspectRatio() const { return FAspectRatio; }
  bool GetPreserveAspect() const { return FPreserveAspect; }
  virtual void SetPreserveAspect(bool value);
  bool GetFlipped() const { return FFlipped; }
  void SetFlipped(bool v);
  bool GetMirrored() const { return FMirrored; }
  void SetMirrored(bool v);
  bool GetGrouped() const { return FGrouped; }
  void SetGrouped(bool v);
  // FHint, or the name when it is empty.
  std::string GetHint() const;
  void SetHint(const std::string& v) { FHint = v; }
  bool GetShowHint() const;
  void SetShowHint(bool v);
  int32_t GetTag() const { return FTag; }
  void SetTag(int32_t v);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool v);
  bool GetPreview() const { return FPreview; }
  void SetPreview(bool v);
  uint32_t GetMasterAlpha() const { return FMasterAlpha; }
  virtual void SetMasterAlpha(uint32_t value);
  TColor GetBHandleEdgeColor() const { return FBHandleEdgeColor; }
  virtual void SetBHandleEdgeColor(TColor value);
  bool GetMustCacheFlag() const { return FMustCache; }
  void SetMustCache(bool v) { FMustCache = v; }
  // True while the document edits this shape in place.
  bool GetIsEditing() const;
  // The document's screen pixels per mm, 11.811024 (300 dpi) without a document.
  float GetScreenDpm() const;

  // --- painting state (the render itself belongs to the painting layer) ------------------------------
  float GetCacheDPM() const { return FCache.Dpm(); }
  virtual void SetCacheDPM(float value);
  // Nil while the cache holds only some of its rows (see CacheRowsIndependent).
  gr32::TBitmap32* GetCacheDIB() const { return FCache.Picture(); }
  virtual void DropCacheDIB();
  void CacheDrop();
  virtual bool GetHasEffects() const { return FMirrored || FFlipped; }
  virtual bool GetMustCache() const;
  // Repaint requests.
  void InvalidateSimple();
  void Invalidate();
  void InvalidateCache();
  void Refresh();
  virtual void Regenerate();
  virtual void RegenerateSimple();
  // The paint transform: shape mm to pixels of the bitmap being rendered.
  TdtpTransform& GetTransform() { return FTransform; }
  virtual void SetTransformMatrix(const TdtpMatrix& matrix) { FTransform.SetMatrix(matrix); }
  TFloatPoint ShapeToFloat(TFloatPoint p) const { return FTransform.XFormP(p); }
  TPoint ShapeToPoint(TFloatPoint p) const;
  TdtpHandlePainter* GetHandlePainter() const { return FHandles.get(); }

  // --- painting, cache, exports and hit tests -------------------------------------------------------
  // Draws the shape and its children so that rect (mm; in shape space, or else in the parent's)
  // fills the whole bitmap; through the cache when the shape must be cached.
  virtual void PaintTo(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device,
                       bool rectInShapeSpace);
  void PaintCached(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device,
                   bool rectInShapeSpace, int32_t factor);
  // Own content, children and foreground straight into bitmap for rect in shape space.
  virtual void RenderDIB(gr32::TBitmap32& bitmap, const TFloatRect& rect, const TDeviceContext& device);
  // Hooks of the classes; the own content is drawn through GetTransform().
  virtual void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) { (void)bitmap, (void)device; }
  virtual bool UseCanvasPainting() const { return false; }
  // True when PaintDIB sets every pixel of its bitmap before it draws: the cache is then not
  // cleared for it first.
  virtual bool PaintDIBSetsEveryPixel() const { return false; }
  // True when every row of the cache comes out the same whichever of its rows are drawn (its
  // drawing keeps to the bitmap's row window, its effects to the rows they are asked for, and
  // neither looks at another row): a band of a print then makes only the rows it needs, and gives
  // back those it has passed.
  virtual bool CacheRowsIndependent() const { return false; }
  // Gives back the rows of a cache made a band at a time that lie above the page's y (mm).
  void CacheTrimAbove(float pageY);
  virtual void PaintCanvas(vcl::TCanvas& canvas, const TDeviceContext& device) { (void)canvas, (void)device; }
  virtual void PaintForeground(gr32::TBitmap32& bitmap, const TDeviceContext& device) {
    (void)bitmap, (void)device;
  }
  virtual void PaintScreenOverlay(gr32::TBitmap32& bitmap, const TFloatRect& rect) {
    (void)bitmap, (void)rect;
  }
  // Post-processing of a fresh cache, of its rows asked for (all of them but while a print's bands
  // make it a few rows at a time, see CacheRowsIndependent): the base mirrors and flips.
  virtual void ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext& device, const gr32::TPixelRows& rows);
  // The multiplier of the requested cache resolution for this shape.
  virtual int32_t GetCacheFactor() const;
  // Text shapes give their font height in points here; it picks their cache factor.
  virtual float GetCacheFontHeight() const { return 0; }
  bool CacheValid() const { return FCache.Valid(); }
  bool HasCache() const { return FCache.Has(); }

  // A new bitmap of (width + 2 curb) x (height + 2 curb) pixels showing the shape with curb pixels
  // around it; nil for an empty size or a negative curb.
  std::unique_ptr<gr32::TBitmap32> ExportToBitmap(int32_t width, int32_t height, int32_t curbSize,
                                                  TDeviceType deviceType);
  // The same into dib; nothing happens for an empty size or a negative curb.
  void ExportToBitmapDIB(gr32::TBitmap32* dib, int32_t width, int32_t height, int32_t curbSize,
                         TDeviceType deviceType);
  // The box alone into a width x height dib on white with alpha 0.
  void ExportShapeToBitmap(gr32::TBitmap32* dib, int32_t width, int32_t height, TDeviceType deviceType);

  // Pixels of the bitmap being rendered; valid during a render.
  int32_t ShapeToPointX(float x) const;
  int32_t ShapeToPointY(float y) const;
  int32_t ShapeToPixel(float value) const;
  TRect CanvasRect() const;
  int32_t GetCanvasLeft() const { return ShapeToPointX(0); }
  int32_t GetCanvasTop() const { return ShapeToPointY(0); }
  int32_t GetCanvasRight() const { return ShapeToPointX(FDocWidth); }
  int32_t GetCanvasBottom() const { return ShapeToPointY(FDocHeight); }
  int32_t GetCanvasWidth() const { return GetCanvasRight() - GetCanvasLeft(); }
  int32_t GetCanvasHeight() const { return GetCanvasBottom() - GetCanvasTop(); }
  // The cache pixel of a shape point; (-1, -1) while the cache is not valid.
  TFloatPoint ShapeToCache(TFloatPoint p) const;
  TFloatPoint ScreenToCache(TPoint p) const;

  // Hit tests of the body at a screen pixel of the document control.
  virtual THitTestInfo GetHitTestInfoAt(TPoint pos);
  virtual THitTestInfo GetHitTestInfoDblClickAt(TPoint pos, TdtpShape*& shape);
  bool HitTestCache(TPoint pos);
  // The box without curbs on the screen; polygon shapes give their outline.
  virtual vcl::TRegion HitTestRegion();
  // The curbed box on the screen.
  vcl::TRegion BoundsRegion() const;
  TRect BoundsRect() const;
  bool IntersectWithRect(const TRect& rect) const;
  // Pixels of alpha 0 become opaque in their colour, all others take color.
  static void MakeSilhouette(gr32::TBitmap32& bitmap, gr32::TColor32 color);

  // Selection handles.
  void EnsureHandlePainter();
  virtual void CreateHandles();
  virtual THitTestInfo HitTestHandles(TPoint pos);
  virtual TRect HandlesBoundsRect();
  virtual void PaintSelectionBorder(vcl::TCanvas& canvas);
  virtual void PaintDragBorder(vcl::TCanvas& canvas);
  virtual void PaintInsertBorder(vcl::TCanvas& canvas, const TRect& rect, TColor color);

  // --- geometry ----------------------------------------------------------------------------------
  float GetDocLeft() const { return FDocLeft; }
  float GetDocTop() const { return FDocTop; }
  float GetDocWidth() const { return FDocWidth; }
  float GetDocHeight() const { return FDocHeight; }
  float GetDocAngle() const { return FDocAngle; }
  float GetDocRight() const { return FDocLeft + FDocWidth; }
  float GetDocBottom() const { return FDocTop + FDocHeight; }
  TFloatRect GetDocRect() const { return TFloatRect{FDocLeft, FDocTop, GetDocRight(), GetDocBottom()}; }
  virtual void SetDocLeft(float value);
  virtual void SetDocTop(float value);
  virtual void SetDocWidth(float value);
  virtual void SetDocHeight(float value);
  void SetDocRight(float value) { SetDocWidth(value - FDocLeft); }
  void SetDocBottom(float value) { SetDocHeight(value - FDocTop); }
  void SetDocRect(const TFloatRect& r) { SetDocBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }
  // An integer rectangle: width right - left + 1, height bottom - top + 1.
  void SetDocBoundsAsTRect(float left, float top, float right, float bottom);

  // The one place where the box changes; a move, resize and rotation form one undo step.
  virtual void SetDocBoundsAndAngle(float left, float top, float width, float height, float angle);
  virtual void SetDocBounds(float left, float top, float width, float height);
  // Store with undo records; they neither invalidate nor notify.
  void SetDocLeftTop(float left, float top);
  virtual void SetDocWidthHeight(float width, float height);
  // Stores the angle in [0, 360).
  virtual void SetDocAngle(float value);
  void DocMove(float left, float top) { SetDocBounds(left, top, FDocWidth, FDocHeight); }
  void DocResize(float width, float height) { SetDocBounds(FDocLeft, FDocTop, width, height); }
  // Turns the box about its centre to angle.
  void DocRotate(float angle);
  virtual void Grow(float deltaX, float deltaY);
  // Moves the rotated box so that its bounding rectangle's centre is there.
  virtual void SetDocCenter(float centerX, float centerY);

  // Edges of the rotated box's bounding rectangle in the parent, without curbs.
  float GetLeft() const { return ParentRect(false).Left; }
  float GetTop() const { return ParentRect(false).Top; }
  float GetRight() const { return ParentRect(false).Right; }
  float GetBottom() const { return ParentRect(false).Bottom; }
  void SetLeft(float v);
  void SetTop(float v);
  void SetRight(float v);
  void SetBottom(float v);

  TFloatPoint ShapeToParent(TFloatPoint p) const;
  TFloatPoint ParentToShape(TFloatPoint p) const;
  TFloatPoint ShapeToDoc(TFloatPoint p) const;
  TFloatPoint DocToShape(TFloatPoint p) const;
  // Through the document's view; without a document, document space stands for the screen.
  TFloatPoint ShapeToScreen(TFloatPoint p) const;
  TFloatPoint ScreenToShape(TPoint p) const;
  // A screen displacement as a displacement in shape space.
  TFloatPoint ScreenToShapeMove(TPoint move) const;
  // A document displacement turned back by every angle down to this shape.
  TFloatPoint DocToShapeMove(TFloatPoint move) const;

  // Bounding rectangle in parent space of the box (or the curbed box).
  TFloatRect ParentRect(bool includeCurbs) const;
  TFloatRect CurbedRect() const;
  // Union of the children's parent rectangles (no curbs) in this shape's space; zero without children.
  virtual TFloatRect ChildrenBoundsRect() const;

  // Size and position requests that pass the constraints.
  virtual bool ConstrainSize(float& width, float& height);
  virtual bool ConstrainPosition(float& left, float& top, float& width, float& height);
  virtual void AcceptDocBounds(float left, float top, float width, float height);
  // A rubber band drawn in any direction.
  virtual void AcceptInsertBorder(const TFloatRect& rect);
  virtual void AcceptDragBorder();
  virtual void AdjustToConstraints();
  virtual void FixAspectRatio();

  // Curbs: margins in mm around the box into which the drawing reaches. The Curb getters give the
  // stored curbs; painting and bounds use the effective ones.
  virtual void SetCurbSizes(float left, float top, float right, float bottom);
  virtual void SetCurbSize(float thickness) { SetCurbSizes(thickness, thickness, thickness, thickness); }
  virtual void ValidateCurbSizes(float& left, float& top, float& right, float& bottom);
  void UpdateCurbs();
  float GetCurbLeft() const { return FStoredCurbLeft; }
  float GetCurbTop() const { return FStoredCurbTop; }
  float GetCurbRight() const { return FStoredCurbRight; }
  float GetCurbBottom() const { return FStoredCurbBottom; }
  float GetEffectiveCurbLeft() const { return FCurbLeft; }
  float GetEffectiveCurbTop() const { return FCurbTop; }
  float GetEffectiveCurbRight() const { return FCurbRight; }
  float GetEffectiveCurbBottom() const { return FCurbBottom; }
  float GetCurbedWidth() const { return FCurbLeft + FDocWidth + FCurbRight; }
  float GetCurbedHeight() const { return FCurbTop + FDocHeight + FCurbBottom; }

  // Snapping through the parent chain (the page rounds to its grid).
  virtual TFloatPoint AdjustToGrid(TFloatPoint p);
  // The box becomes the union of the children, which keep their places; the shape is grouped after.
  virtual void FitToChildren();
  virtual void CreatePlaceholder();
  void ShowPlaceholder(bool value);
  // The shift of a pasted copy on the page it was copied from, mm.
  virtual TFloatPoint GetPasteOffset() const { return TFloatPoint{3.0f, 3.0f}; }

  // Turns a mouse drag (delta in document mm since the drag began) on the handle or body named
  // by hitTest into the dragged box (FDrag... fields), the handles' drag positions and the matrix
  // from the current box to the dragged one.
  void ComputeDragTransform(TFloatPoint delta, bool toggleSnap, TdtpMatrix& matrix, THitTestInfo hitTest);
  void SetDragTrans(const TdtpMatrix& matrix) { FDragTrans.SetMatrix(matrix); }
  virtual void DragCustomHandle(float& offsetX, float& offsetY, THitTestInfo hitTest, TFloatPoint move,
                                float& angle, float& scaleY, float& scaleX);
  float GetDragLeft() const { return FDragLeft; }
  float GetDragTop() const { return FDragTop; }
  float GetDragWidth() const { return FDragWidth; }
  float GetDragHeight() const { return FDragHeight; }
  float GetDragAngle() const { return FDragAngle; }
  int32_t GetDragHandle() const { return FDragHandle; }
  void SetDragHandle(int32_t v) { FDragHandle = v; }
  const TdtpTransform& GetDragTrans() const { return FDragTrans; }

  TdtpShapeEvent OnChange;
  TdtpShapeEvent OnDblClick;
  TdtpShapeEvent OnResize;

 protected:
  // The new position and size of a child on one axis when its grouped parent is resized.
  static void AnchorAxis(bool posProp, bool sizeProp, bool nearLock, bool farLock, float oldParent,
                         float newParent, float& pos, float& size);
  void StoreAngle(float value);
  void ReplaceChild(TdtpShape& child, float newWidth, float newHeight);

  TColor FBHandleEdgeColor = 0xFFFFFF;
  bool FAllowEdit = true;
  bool FAllowDelete = true;
  bool FAllowResize = true;
  bool FAllowMove = true;
  bool FAllowRotate = true;
  bool FAllowSelect = true;
  TShapeAnchors FAnchors{saDefault, saLeftLock, saTopLock};
  float FAspectRatio = 0;
  bool FAutoCreated = false;
  TdtpShapeCache FCache;
  float FCurbLeft = 0, FCurbTop = 0, FCurbRight = 0, FCurbBottom = 0;
  TFloatSizeConstraint FConstraints;
  float FDocAngle = 0;
  float FDocAngleCos = 1, FDocAngleSin = 0;
  float FDocHeight = 0;
  IdtpShapeDocument* FDocument = nullptr;
  float FDocWidth = 0;
  float FDragAngle = 0;
  int32_t FDragHandle = 0;
  float FDragHeight = 0, FDragLeft = 0, FDragTop = 0;
  TdtpTransform FDragTrans;
  float FDragWidth = 0;
  bool FFlipped = false;
  bool FGrouped = false;
  std::unique_ptr<TdtpHandlePainter> FHandles;
  std::string FHint;
  vcl::TCursor FInsertCursor = vcl::crCross;
  uint32_t FMasterAlpha = 255;
  bool FMirrored = false;
  bool FModified = false;
  bool FMustCache = false;
  bool FMustCallChanged = false;
  TdtpShape* FParent = nullptr;
  bool FParentShowHint = false;
  vcl::TPopupMenu* FPopupMenu = nullptr;
  bool FPreserveAspect = false;
  bool FSelected = false;
  int32_t FSessionRef = 0;
  std::vector<std::unique_ptr<TdtpShape>> FShapes;
  std::vector<TdtpUnreadShape> FUnreadShapes;
  bool FShowHint = false;
  float FStoredCurbLeft = 0, FStoredCurbTop = 0, FStoredCurbRight = 0, FStoredCurbBottom = 0;
  int32_t FTag = 0;
  TdtpTransform FTransform;
  int32_t FUpdateCount = 0;
  uint64_t FChangeCount = 0;
  bool FVisible = true;
  bool FPreview = false;
  float FDocLeft = 0, FDocTop = 0;
  std::string FName;
};

}  // namespace vistrel
