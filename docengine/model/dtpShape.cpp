/*
 * Keeps the tree of shapes: ownership of children, links to parent and document, change
 * notification, and the marking of stale cached drawings. A parent owns its children; the parent
 * and document pointers are plain back links, so each structural edit records undo first, then
 * updates the list and the links. News travels up: Changed tells the handler and the document, and
 * Invalidate marks the caches of the ancestors. A document link, a cleared modified flag and
 * Regenerate travel down. The class registry stands apart from the tree and maps stored class
 * names to the references that create shapes.
 */
#include "docengine/model/dtpShape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <exception>

#include "docengine/dtpKitStart.h"
#include "platform/rtl/SafeAssert.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "docengine/storage/dtpHeldValues.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/raster/dtpSampler.h"
#include "docengine/raster/dtpStretch.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

// Built at the first call, so a class may register from another unit's static initialisation
// without depending on the order of units.
std::vector<TShapeClassHolder>& registry() {
  static std::vector<TShapeClassHolder> holders;
  return holders;
}

TdtpShapeClass& placeholderClass() {
  static TdtpShapeClass cls = nullptr;
  return cls;
}

}  // namespace

// Compares addresses along the Parent chain, starting with the class itself, so a class inherits
// from itself and a null other gives false.
bool TdtpShapeClassInfo::InheritsFrom(const TdtpShapeClassInfo* other) const {
  for (const TdtpShapeClassInfo* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

void RegisterShapeClass(TdtpShapeClass shapeClass) {
  if (!shapeClass) return;
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());  // the kit's classes come first
  auto& holders = registry();
  // Duplicates are found by reference, not by name: of two classes with the same name both are
  // kept, and ShapeClassByName finds the one registered first.
  for (const auto& h : holders)
    if (h.FClass == shapeClass) return;
  holders.push_back(TShapeClassHolder{shapeClass, shapeClass->ClassName});
}

std::vector<TShapeClassHolder> ShapeClassHolders() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  return registry();
}

TdtpShapeClass ShapeClassByName(std::string_view name) {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  for (const auto& h : registry())
    if (h.FClassName == name) return h.FClass;
  return TdtpShape::StaticClass();
}

void SetPlaceholderClass(TdtpShapeClass shapeClass) { placeholderClass() = shapeClass; }
TdtpShapeClass GetPlaceholderClass() { return placeholderClass(); }

// ---------------------------------------------------------------------------------------------

TdtpShapeClass TdtpShape::StaticClass() {
  // The address of this static is the class's identity, which the registry and InheritsFrom
  // compare, so there must be just one per class.
  static const TdtpShapeClassInfo info{
      "TdtpShape", nullptr, []() -> std::unique_ptr<TdtpShape> { return std::make_unique<TdtpShape>(); }};
  return &info;
}

TdtpShapeClass TdtpShape::ClassType() const { return StaticClass(); }

TdtpShape::TdtpShape() = default;

TdtpShape::~TdtpShape() {
  // Children go first, each before its own children's owner would be gone.
  FShapes.clear();
}

bool TdtpShape::InheritsFrom(std::string_view className) const {
  for (TdtpShapeClass c = ClassType(); c; c = c->Parent)
    if (className == c->ClassName) return true;
  return false;
}

// ---------------------------------------------------------------------------------------------
// Children

TdtpShape* TdtpShape::GetShapes(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(FShapes.size())) return nullptr;
  return FShapes[static_cast<size_t>(index)].get();
}

int32_t TdtpShape::ShapeAdd(std::unique_ptr<TdtpShape> shape) {
  if (!shape) return -1;
  const auto index = static_cast<int32_t>(FShapes.size());
  // The undo of an addition is a deletion at the index the child is about to take, which is the
  // list's size before the push.
  AddUndoInteger(cmdShapeDelete, "", index);
  TdtpShape* child = shape.get();
  FShapes.push_back(std::move(shape));
  child->SetDocument(FDocument);
  // Links the child last, so that its Invalidate climbs from here and marks the cached drawings of
  // this shape and its ancestors stale.
  child->SetParent(this);
  Invalidate();
  Changed();
  return index;
}

void TdtpShape::ShapeInsert(int32_t index, std::unique_ptr<TdtpShape> shape) {
  if (!shape) return;
  // An index equal to the size appends: with three children, 0 to 3 pass and 4 throws. The check
  // precedes the undo record, so a refused insert leaves no trace in the list; the passed shape is
  // freed, as the parameter owns it.
  if (index < 0 || index > static_cast<int32_t>(FShapes.size()))
    throw rtl::EListError(rtl::Format("List index out of bounds (%d)", index));
  AddUndoInteger(cmdShapeDelete, "", index);
  TdtpShape* child = shape.get();
  FShapes.insert(FShapes.begin() + index, std::move(shape));
  child->SetParent(this);
  child->SetDocument(FDocument);
  Invalidate();
  Changed();
}

void TdtpShape::ShapeDelete(int32_t index) {
  TdtpShape* child = GetShapes(index);
  if (!child) return;
  // Recorded while the child still has its place, its document and its archive streams, all of
  // which are taken away below.
  AddUndoShape(cmdShapeInsert, child);
  Invalidate();
  if (FDocument) {
    TsdStorage& archive = FDocument->GetArchive();
    std::vector<std::string> names;
    child->AddArchiveResourceNames(names);
    // A stream goes only when the archive holds it as unique and the document reports no use of
    // it; otherwise it stays for its other users.
    for (const std::string& name : names)
      if (archive.StreamIsUnique(name) && !FDocument->ArchiveStreamInUse(name, child))
        archive.StreamDelete(name);
  }
  // Deselecting, the document's notice and the Deleting hook all come before the links are cut,
  // because SetSelected reaches the document through FDocument and the hooks still see a linked
  // child.
  child->SetSelected(false);
  if (FDocument) FDocument->DoShapeDestroy(child);
  child->Deleting();
  child->SetParent(nullptr);
  child->SetDocument(nullptr);
  // The child may have moved while its hooks ran; delete the entry that holds it.
  const int32_t at = ShapeIndexOf(child);
  // Erasing the entry frees the child and its subtree; the pointer must not be used afterwards.
  if (at >= 0) FShapes.erase(FShapes.begin() + at);
  Changed();
}

int32_t TdtpShape::ShapeRemove(TdtpShape* shape) {
  if (!shape) return -1;
  const int32_t index = ShapeIndexOf(shape);
  // An absent shape gives index -1, which ShapeDelete ignores.
  ShapeDelete(index);
  return index;
}

std::unique_ptr<TdtpShape> TdtpShape::ShapeExtract(TdtpShape* shape) {
  // A shape that is not ours is left entirely alone: no undo record, no detaching of a shape
  // that belongs to another parent.
  const int32_t index = ShapeIndexOf(shape);
  if (!shape || index < 0) return nullptr;
  AddUndoShape(cmdShapeInsert, shape);
  Invalidate();
  // Unlike ShapeDelete, neither the Deleting hook nor DoShapeDestroy runs and the archive streams
  // stay, since the shape lives on with the caller.
  shape->SetSelected(false);
  shape->SetParent(nullptr);
  shape->SetDocument(nullptr);
  // Looked up again because the setters above are virtual and may have changed the list.
  const int32_t at = ShapeIndexOf(shape);
  std::unique_ptr<TdtpShape> taken;
  if (at >= 0) {
    taken = std::move(FShapes[static_cast<size_t>(at)]);
    FShapes.erase(FShapes.begin() + at);
  }
  Changed();
  return taken;
}

void TdtpShape::ShapeExchange(int32_t i, int32_t j) {
  if (i == j || !GetShapes(i) || !GetShapes(j)) return;
  std::swap(FShapes[static_cast<size_t>(i)], FShapes[static_cast<size_t>(j)]);
  FShapes[static_cast<size_t>(i)]->Invalidate();
  FShapes[static_cast<size_t>(j)]->Invalidate();
  Changed();
}

int32_t TdtpShape::ShapeIndexOf(const TdtpShape* shape) const {
  for (size_t i = 0; i < FShapes.size(); ++i)
    if (FShapes[i].get() == shape) return static_cast<int32_t>(i);
  return -1;
}

// Takes auto-created children too, unlike Clear, and each deletion records its own undo.
void TdtpShape::ShapeClear() {
  while (!FShapes.empty()) ShapeDelete(0);
}

void TdtpShape::Clear() {
  // Holds back the notification of each ShapeDelete, so that the handler and the document hear of
  // one change when the guard ends.
  TUpdateGuard update(*this);
  // Runs backwards so that a deletion does not shift the indexes still to come. With five children
  // of which index 2 is auto-created, 4 and 3 go and 0 to 2 stay, whether or not 0 and 1 are
  // auto-created.
  for (int32_t i = GetShapeCount() - 1; i >= 0; --i) {
    TdtpShape* child = GetShapes(i);
    if (!child) continue;
    if (child->GetAutoCreated()) break;
    ShapeDelete(i);
  }
  // Otherwise the next save would write the unread children back into a cleared shape.
  FUnreadShapes.clear();
}

// ---------------------------------------------------------------------------------------------
// Update nesting and notification

void TdtpShape::EndUpdate() {
  VISTREL_SAFE_ASSERT_RECOVER(FUpdateCount > 0) {
    throw EdtpError("EndUpdate called more often than BeginUpdate");
  }
  --FUpdateCount;
  // Only the outermost EndUpdate announces, and only if a change came in between. Three Changed
  // calls inside two nested updates lead to one OnChange.
  if (FUpdateCount == 0 && FMustCallChanged) Changed();
}

void TdtpShape::Changed() {
  // Counted before any early return, so a picture kept by the change count goes stale even while
  // loading or inside an update.
  ++FChangeCount;
  // Loading is not an edit: the shape stays unmodified and nobody is notified.
  if (FDocument && FDocument->GetIsLoading()) return;
  SetModified(true);
  if (FUpdateCount > 0) {
    FMustCallChanged = true;
    return;
  }
  if (OnChange) OnChange(this);
  if (FDocument) FDocument->DoShapeChanged(this);
  FMustCallChanged = false;
}

void TdtpShape::BeginUndo() {
  if (FDocument) FDocument->BeginUndo();
}

void TdtpShape::EndUndo() {
  if (FDocument) FDocument->EndUndo();
}

bool TdtpShape::GetUndoEnabled() const { return FDocument && FDocument->GetUndoEnabled(); }

void TdtpShape::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TdtpShape::Edit() {
  DblClick();
  if (FDocument) FDocument->DoEditClose(false);
}

void TdtpShape::MouseDblClick(bool, bool, bool, bool, int32_t, int32_t) {}
void TdtpShape::MouseDown(bool, bool, bool, bool, int32_t, int32_t) {}
void TdtpShape::MouseMove(bool, bool, bool, bool, int32_t, int32_t) {}
void TdtpShape::MouseUp(bool, bool, bool, bool, int32_t, int32_t) {}

// ---------------------------------------------------------------------------------------------
// State setters and properties

void TdtpShape::SetModified(bool value) {
  // Clearing descends only when this shape's own flag was set; a shape already clear does not pass
  // the call to its children.
  if (value != FModified) {
    FModified = value;
    if (!value)
      for (const auto& child : FShapes) child->SetModified(false);
  }
  // Setting climbs even when this flag was already set, as the parent or the document may have
  // been cleared in the meantime.
  if (value) {
    if (FParent) FParent->SetModified(true);
    if (FDocument) FDocument->SetModified(true);
  }
}

void TdtpShape::SetDocument(IdtpShapeDocument* value) {
  if (value == FDocument) return;
  FDocument = value;
  // A shape that comes (back) into a document is a new identity there.
  if (value) FSessionRef = value->NextSessionRef();
  // Reaches the new document only. ShapeDelete and ShapeExtract therefore invalidate before they
  // detach.
  Invalidate();
  for (const auto& child : FShapes) child->SetDocument(value);
}

void TdtpShape::SetParent(TdtpShape* value) {
  if (value == FParent) return;
  FParent = value;
  Invalidate();
}

void TdtpShape::SetSelected(bool value) {
  // FAllowSelect bars selecting only; deselecting passes at any time.
  if ((value && !FAllowSelect) || value == FSelected) return;
  FSelected = value;
  if (FDocument) FDocument->DoSelectionChanged();
  InvalidateSimple();
}

void TdtpShape::SetName(const std::string& value) {
  if (value == FName) return;
  FName = value;
  Changed();
}

int32_t TdtpShape::GetIndex() const { return FParent ? FParent->ShapeIndexOf(this) : -1; }

void TdtpShape::SetAllowSelect(bool v) {
  if (v == FAllowSelect) return;
  InvalidateSimple();
  FAllowSelect = v;
  InvalidateSimple();
}

void TdtpShape::SetAnchors(TShapeAnchors v) {
  if (v == FAnchors) return;
  FAnchors = v;
  Changed();
}

void TdtpShape::SetFlipped(bool v) {
  if (v == FFlipped) return;
  FFlipped = v;
  // Flipping reverses the sense of rotation, so the box is turned about its centre to the opposite
  // angle: 30 degrees becomes -30, stored as 330.
  DocRotate(-FDocAngle);
  Regenerate();
  Changed();
}

void TdtpShape::SetMirrored(bool v) {
  if (v == FMirrored) return;
  FMirrored = v;
  DocRotate(-FDocAngle);
  Regenerate();
  Changed();
}

void TdtpShape::SetGrouped(bool v) {
  if (v == FGrouped) return;
  FGrouped = v;
  Refresh();
}

std::string TdtpShape::GetHint() const { return FHint.empty() ? GetName() : FHint; }

bool TdtpShape::GetShowHint() const {
  // Without a document there is no view to follow, so the shape's own flag answers.
  if (FParentShowHint && FDocument) return FDocument->GetViewShowHint();
  return FShowHint;
}

void TdtpShape::SetShowHint(bool v) {
  if (v == FShowHint) return;
  FShowHint = v;
  FParentShowHint = false;
}

void TdtpShape::SetTag(int32_t v) {
  if (v == FTag) return;
  FTag = v;
  Changed();
}

void TdtpShape::SetVisible(bool v) {
  if (v == FVisible) return;
  // A hidden shape does not stay selected; showing it again does not restore the selection.
  if (!v) SetSelected(false);
  FVisible = v;
  Invalidate();
  Changed();
}

void TdtpShape::SetPreview(bool v) {
  if (v == FPreview) return;
  FPreview = v;
  // Only leaving preview marks the shape's own cache stale and asks for a repaint.
  if (!v) RegenerateSimple();
}

void TdtpShape::SetMasterAlpha(uint32_t value) {
  if (value == FMasterAlpha) return;
  // The old value must be recorded before it is overwritten; a double holds every 32-bit value
  // exactly.
  AddUndoFloat(cmdSetProp, "MasterAlpha", static_cast<double>(FMasterAlpha));
  FMasterAlpha = value;
  Invalidate();
  Changed();
}

void TdtpShape::SetBHandleEdgeColor(TColor value) {
  if (value != FBHandleEdgeColor) FBHandleEdgeColor = value;
}

bool TdtpShape::GetIsEditing() const {
  return FDocument && FDocument->IsShapeEdited(this);
}

// 300 dots per inch over 25.4 mm per inch gives 11.811 dots per mm.
float TdtpShape::GetScreenDpm() const { return FDocument ? FDocument->GetScreenDpm() : 11.811024f; }

// ---------------------------------------------------------------------------------------------
// Painting state

void TdtpShape::SetCacheDPM(float value) {
  // The same bounds as in StoredCacheDpm, so a value within them is filed as it is instead of as
  // 0.
  CheckHeldFloat(value, "heldCacheResolution", 0, cMaxStoredCacheDpm);
  if (value != FCache.Dpm()) FCache.SetDpm(value);
}

void TdtpShape::DropCacheDIB() {
  FCache.Drop();
}

void TdtpShape::CacheDrop() {
  DropCacheDIB();
  for (const auto& child : FShapes) child->CacheDrop();
}

bool TdtpShape::GetMustCache() const {
  // Rotation, a master alpha other than 255 and effects such as mirroring work on a finished
  // picture of the shape, so any of them forces the cache.
  return FMustCache || FDocAngle != 0 || FMasterAlpha != 255 || GetHasEffects();
}

void TdtpShape::InvalidateSimple() {
  if (FDocument) FDocument->InvalidateShape(this);
}

// The shape's own cache stays valid, which suits a move: only the drawings that contain the shape
// are stale. Use Refresh when its own content has changed.
void TdtpShape::Invalidate() {
  InvalidateSimple();
  if (FParent) FParent->InvalidateCache();
}

void TdtpShape::InvalidateCache() {
  // Starts with this shape and goes up to the root. For a text in a group on a page, all three are
  // marked; Invalidate on the text marks just the group and the page.
  for (TdtpShape* s = this; s; s = s->FParent) {
    ++s->FChangeCount;
    s->UpdateCurbs();
    s->FCache.Invalidate();
  }
}

void TdtpShape::Refresh() {
  InvalidateCache();
  UpdateCurbs();
  Invalidate();
}

void TdtpShape::Regenerate() {
  InvalidateCache();
  // Each child climbs to the root again through its own InvalidateCache, so the change counts of
  // the ancestors grow by more than one per call.
  for (const auto& child : FShapes) child->Regenerate();
  UpdateCurbs();
  Invalidate();
}

void TdtpShape::RegenerateSimple() {
  // Neither climbs to the ancestors nor touches the change count, unlike Regenerate.
  FCache.Invalidate();
  if (FDocument) FDocument->InvalidateShape(this);
}

TPoint TdtpShape::ShapeToPoint(TFloatPoint p) const {
  const TFloatPoint f = FTransform.XFormP(p);
  return TPoint{RoundPixel(f.X), RoundPixel(f.Y)};
}

}  // namespace vistrel
