/*
 * Keeps the register of effect classes and runs the ordered list of effects a shape owns. Loading
 * and undo look a class up by name and create the effect through it; once in the list, the effect
 * points back to its shape and sends it redraws and undo records. Adding, deleting and swapping
 * record their inverse before the list changes, and PerformCommand replays records through the
 * same methods, so an undo writes its own redo. Drawing passes one bitmap through the enabled
 * effects in list order.
 */
#include "docengine/model/dtpEffectShape.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "docengine/dtpKitStart.h"
#include "platform/rtl/SafeAssert.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/dtpXmlBitmaps.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/NativeXml.h"

namespace vistrel {

// ---------------------------------------------------------------------------------------------
// Class registry

namespace {

// Lock guards Holders; each function that touches the list takes it for the whole of its access.
struct TEffectRegistry {
  std::mutex Lock;
  std::vector<TEffectClassHolder> Holders;
};

// Built on the first call, which the language makes thread-safe, so registration does not depend
// on the order in which other statics are set up. It hands out the registry unlocked; the caller
// takes Lock.
TEffectRegistry& registry() {
  static TEffectRegistry r;
  return r;
}

// Copies by length, not up to a terminator, so zero bytes inside binary picture data survive.
std::string streamText(rtl::TMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

}  // namespace

// Walks from this class up through Parent by address, so a class counts as its own descendant. A
// null argument gives false, because the walk stops before it would compare a null.
bool TdtpEffectClassInfo::InheritsFrom(const TdtpEffectClassInfo* other) const {
  for (const TdtpEffectClassInfo* c = this; c; c = c->Parent)
    if (c == other) return true;
  return false;
}

// Without a display name the name is cut out of the class name: 4 characters go from the front and
// 6 from the end. "TdtpSepiaEffect" has 15, so substr(4, 5) leaves "Sepia"; "TdtpEffect" has
// exactly 10 and gives an empty name.
std::string TdtpEffectClassInfo::EffectName() const {
  if (DisplayName) return DisplayName;
  const std::string name = ClassName;
  if (name.size() <= 10) return std::string();
  return name.substr(4, name.size() - 10);
}

// The first registration of a class wins. A repeat is dropped whole, so it cannot change the
// published flag, category or order already held, and a null class is ignored.
void RegisterEffectClass(TdtpEffectClass effectClass, bool published, const std::string& category,
                         int32_t order) {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  if (!effectClass) return;
  TEffectRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  for (const TEffectClassHolder& h : r.Holders)
    if (h.FClass == effectClass) return;
  r.Holders.push_back(TEffectClassHolder{effectClass, effectClass->ClassName, published, category, order});
}

// Matches the exact spelling, case included. A name that is not registered yields the plain
// TdtpEffect class and never null, which is why LoadFromXml and PerformCommand call Create on the
// result without a check.
TdtpEffectClass EffectClassByName(std::string_view name) {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TEffectRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  for (const TEffectClassHolder& h : r.Holders)
    if (h.FClassName == name) return h.FClass;
  return TdtpEffect::StaticClass();
}

// Returns a copy, so the caller can go through it after the lock is released while other threads
// register classes.
std::vector<TEffectClassHolder> EffectClassHolders() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TEffectRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  return r.Holders;
}

// Replaces what the list held. Entries come in order of registration; the Order field is carried
// in the holders but does not sort them here.
void ListPublishedEffects(std::vector<std::pair<std::string, TdtpEffectClass>>& list) {
  list.clear();
  for (const TEffectClassHolder& h : EffectClassHolders())
    if (h.FIsPublished) list.emplace_back(h.FClass->EffectName(), h.FClass);
}

const std::vector<TKitEffectClassEntry>& KitEffectClassTable() {
  static const std::vector<TKitEffectClassEntry> table{
      {"TdtpMaskEffect", false, "Dekor", 3},       {"TdtpBrightContrEffect", true, "Kolor", 1},
      {"TdtpHSLAdjustEffect", true, "Kolor", 2},   {"TdtpSepiaEffect", true, "Kolor", 3},
      {"TdtpCMYKEffect", false, "", 0},            {"TdtpShadowEffect", true, "Dekor", 5},
      {"TdtpEffect", false, "", 0},                {"TdtpFrameEffect", true, "Dekor", 1},
      {"TdtpGradientEffect", true, "Dekor", 2},    {"TdtpAlphaToColorEffect", false, "", 0},
      {"TdtpTextureEffect", true, "Dekor", 4},     {"TdtpImageEnEffect", false, "", 0},
      {"TdtpTransparentEffect", false, "", 0},     {"TdtpReflectionEffect", true, "Dekor", 6},
      {"TdtpBlurEffect", true, "Efekt", 9},        {"TdtpWhiteBalanceEffect", true, "Efekt", 10},
      {"TdtpNoiseEffect", true, "Efekt", 11},      {"TdtpBevelEffect", true, "Efekt", 12},
      {"TdtpMotionBlurEffect", true, "Efekt", 13}, {"TdtpSharpenEffect", true, "Efekt", 14}};
  return table;
}

// Takes the published flag, category and order from the kit table, matched by class name. A class
// the table does not name is not registered, and EffectClassByName then answers its name with
// TdtpEffect.
void RegisterKitEffectClass(TdtpEffectClass effectClass) {
  if (!effectClass) return;
  for (const TKitEffectClassEntry& e : KitEffectClassTable())
    if (std::string_view(e.ClassName) == effectClass->ClassName) {
      RegisterEffectClass(effectClass, e.Published, e.Category, e.Order);
      return;
    }
}

void RegisterEffectShapeUnit() {
  RegisterKitEffectClass(TdtpEffect::StaticClass());
  RegisterShapeClass(TdtpEffectShape::StaticClass());
  RegisterShapeClass(TdtpGroupShape::StaticClass());
}

// ---------------------------------------------------------------------------------------------
// TdtpEffect

TdtpEffectClass TdtpEffect::StaticClass() {
  // A single static instance, since classes are compared by its address. Both pointers are null:
  // this is the root where InheritsFrom ends its walk, and it has no display name.
  static const TdtpEffectClassInfo info{
      "TdtpEffect", nullptr, []() -> std::unique_ptr<TdtpEffect> { return std::make_unique<TdtpEffect>(); },
      nullptr};
  return &info;
}

TdtpEffectClass TdtpEffect::ClassType() const { return StaticClass(); }

TdtpEffect::TdtpEffect() = default;
TdtpEffect::~TdtpEffect() = default;

// The fallback for an effect that cannot limit itself to some rows: Apply works on the whole
// bitmap, so the rows asked for must cover it and no row window may be set.
void TdtpEffect::ApplyToRows(gr32::TBitmap32& bitmap, const TDeviceContext& device, const gr32::TPixelRows& rows) {
  // Neither asked for some rows nor handed a bitmap whose drawing keeps to rows it does not know
  // of: it would read rows never drawn and leave some it should make.
  VISTREL_SAFE_ASSERT_RECOVER(rows.Covers(bitmap) && !bitmap.HasRowWindow()) {
    // Opens the window to all rows until Apply has returned; the scope object has to outlive that
    // call.
    const gr32::TRowWindowScope whole(bitmap, gr32::TPixelRows::All(bitmap));
    Apply(bitmap, device);
    return;
  }
  Apply(bitmap, device);
}

// Like the other calls passed on to the shape, this does nothing without a parent, so an effect
// can be set up before it joins a list.
void TdtpEffect::Invalidate() {
  if (FParent) FParent->Invalidate();
}

void TdtpEffect::Refresh() {
  if (FParent) FParent->Refresh();
}

// Used to replay cmdEffectSetProp. It goes through the setters, so the replay records the inverse
// change in turn. A Source that is not a number falls back to the current one, which SetSource
// then treats as no change; unknown names are ignored.
void TdtpEffect::SetPropertyByName(const std::string& name, const std::string& value) {
  if (rtl::SameText(name, "Source"))
    SetSource(rtl::StrToIntDef(value, FSource));
  else if (rtl::SameText(name, "Enabled"))
    SetEnabled(TextIsTrue(value));
}

// Writes the fields directly, past the setters, so these two assignments neither record undo nor
// redraw; callers follow with Update where they need it. A missing Enabled reads as false and a
// missing Source as -2, which selects no kept bitmap. A null node throws here, while SaveToXml
// ignores one.
void TdtpEffect::LoadFromXml(xml::TXmlNode* node) {
  if (!node) throw EdtpError("XML node is not assigned");
  FEnabled = node->ReadBool("Enabled", false);
  FSource = node->ReadInteger("Source", -2);
}

void TdtpEffect::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  node->WriteString("ClassName", ClassName());
  node->WriteBool("Enabled", FEnabled);
  node->WriteInteger("Source", FSource);
}

// Copies by way of a temporary XML document, so only what SaveToXml writes is carried over; the
// parent stays as it was. Assigning an effect to itself is a no-op.
void TdtpEffect::Assign(const TdtpEffect* source) {
  if (!source) throw EdtpError("Cannot assign a nil to a " + ClassName());
  if (source == this) return;
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("effect");
  // The cast is needed because SaveToXml is not const.
  const_cast<TdtpEffect*>(source)->SaveToXml(doc->GetRoot());
  LoadFromXml(doc->GetRoot());
}

void TdtpEffect::NextUndoNoRepeatedPropertyChange() {
  if (FParent) FParent->NextUndoNoRepeatedPropertyChange();
}

// Update comes first, so that the redraw and the shape's own notice see the effect's state already
// brought up to date.
void TdtpEffect::Changed() {
  Update();
  Refresh();
  if (FParent) FParent->Changed();
}

int32_t TdtpEffect::GetIndex() const { return FParent ? FParent->EffectIndexOf(this) : -1; }

// Stores the old value under "index.name", for example "2.Enabled" with the former state, which
// PerformCommand splits at the dot. The index is the position at the time of recording, so records
// must be replayed newest first to reach the same effect.
void TdtpEffect::RecordPropertyChange(const std::string& name, const std::string& oldValue) {
  if (!FParent) return;
  FParent->AddEffectCommand(cmdEffectSetProp, rtl::Format("%d.%s", GetIndex(), name.c_str()), oldValue);
}

// The old value is recorded before the field changes; afterwards it would be lost. Setting an
// equal value leaves no record.
void TdtpEffect::SetEnabled(bool value) {
  if (value == FEnabled) return;
  RecordPropertyChange("Enabled", BoolToText(FEnabled));
  FEnabled = value;
  Refresh();
  Changed();
}

void TdtpEffect::SetSource(int32_t value) {
  if (value == FSource) return;
  RecordPropertyChange("Source", rtl::IntToStr(FSource));
  FSource = value;
  Changed();
}

// Source -1 means the bitmap as it was before the first effect, 0 and up the result of the effect
// at that index, and other values give null. Both kinds of copy live only while ApplyEffects runs,
// and an effect that has not run yet in that pass has no result, so callers must expect null.
gr32::TBitmap32* TdtpEffect::GetSourceDIB() const {
  if (!FParent) return nullptr;
  if (FSource == -1) return FParent->GetOriginalDIB();
  if (FSource >= 0) {
    const TdtpEffect* from = FParent->GetEffects(FSource);
    return from ? from->GetResultDIB() : nullptr;
  }
  return nullptr;
}

// Packs the effect's XML together with the archive streams it names, so the effect can be rebuilt
// after those streams are gone. Without a parent there is no archive to read, and the result holds
// the XML alone.
std::string EffectToBinaryString(TdtpEffect& effect) {
  TResourceLockGuard resources;
  // The element first: writing it stores pending picture bytes and names their streams.
  std::unique_ptr<xml::TNativeXml> doc = NewXmlDocument("effect");
  effect.SaveToXml(doc->GetRoot());
  TdtpBinaryString parts;
  TsdStorage* archive = effect.GetParent() ? effect.GetParent()->GetArchive() : nullptr;
  if (archive) {
    std::vector<std::string> names;
    effect.AddArchiveResourceNames(names);
    for (const std::string& name : names) {
      rtl::TMemoryStream body;
      if (archive->StreamExists(name)) archive->StreamRead(name, body);
      // A missing or empty stream keeps its name with empty data; EffectFromBinaryString skips
      // such entries, so they never overwrite a stream in the archive.
      parts.Streams.emplace_back(name, body.GetSize() > 0 ? streamText(body) : std::string());
    }
  }
  parts.Xml = doc->SaveToString();
  return MakeBinaryString(parts);
}

// An empty value leaves the effect as it was created. The effect should already be in its shape's
// list, since the streams go to the archive reached through the parent.
void EffectFromBinaryString(TdtpEffect& effect, const std::string& value) {
  if (value.empty()) return;
  const TdtpBinaryString parts = ParseBinaryString(value);
  TResourceLockGuard resources;
  TsdStorage* archive = effect.GetParent() ? effect.GetParent()->GetArchive() : nullptr;
  // The streams go back before the XML is loaded, so the names in it already lead to data in the
  // archive.
  for (const auto& [name, data] : parts.Streams)
    if (archive && !data.empty() && !name.empty()) {
      rtl::TBorrowedMemoryStream body(data.data(), static_cast<int64_t>(data.size()));
      archive->StreamWrite(name, body);
    }
  xml::TNativeXml doc;
  doc.LoadFromString(parts.Xml);
  effect.LoadFromXml(doc.GetRoot());
}

// ---------------------------------------------------------------------------------------------
// TdtpEffectShape

VISTREL_SHAPE_CLASS_IMPL(TdtpEffectShape, TdtpShape)

TdtpEffectShape::TdtpEffectShape() = default;

// The effects are destroyed after this body, when the shape is already partly gone. Clearing the
// parent turns any call they would pass on into a no-op.
TdtpEffectShape::~TdtpEffectShape() {
  for (auto& e : FEffects) e->SetParent(nullptr);
}

TdtpEffect* TdtpEffectShape::GetEffects(int32_t index) const {
  if (index < 0 || index >= GetEffectCount()) return nullptr;
  return FEffects[static_cast<size_t>(index)].get();
}

// Ends each change of the list; the methods that change it call Invalidate before the change and
// this after it.
void TdtpEffectShape::listChanged() {
  Refresh();
  Changed();
}

// Must run before the change, as the record describes how to go back. With undo enabled the record
// goes to the undo list; otherwise, if redo is enabled, to the redo list. With neither, or without
// a document, the record and its stream are dropped.
void TdtpEffectShape::AddEffectCommand(TdtpCommandType command, const std::string& prop,
                                       const std::string& value, std::unique_ptr<rtl::TMemoryStream> stream) {
  IdtpShapeDocument* doc = GetDocument();
  if (!doc) return;
  const bool toUndo = doc->GetUndoEnabled();
  if (!toUndo && !doc->GetIsRedoEnabled()) return;
  auto c = std::make_unique<TdtpCommand>(command, GetSessionRef(), prop, value, std::move(stream));
  if (toUndo)
    doc->UndoAdd(std::move(c));
  else
    doc->RedoAdd(std::move(c));
}

// Returns an empty text if the effect fits, else the reason. A shape that is not under a page is
// held to the per-shape count only, as there is no page to measure against.
std::string TdtpEffectShape::RoomForEffectFault(const TdtpEffect& effect) const {
  if (GetEffectCount() >= MaxStoredEffects) return rtl::Format("a shape may have at most %d effects", MaxStoredEffects);
  const TdtpShape* top = this;
  while (top->GetParent()) top = top->GetParent();
  const auto* page = dynamic_cast<const TdtpPage*>(top);
  if (!page) return {};
  const TFloatRect box = CurbedRect();
  // The work is passes times the area of the shape's box: 2 passes on 100 by 50 add 10000. A
  // disabled effect adds none, and fabs keeps a box with swapped sides from counting as negative.
  const double added =
      effect.GetEnabled() ? effect.GetWorkPasses() * std::fabs(double(box.Right - box.Left) * double(box.Bottom - box.Top)) : 0;
  return PageEffectsFault(CountEffects(*page) + 1, EffectWork(*page) + added,
                          double(page->GetDocWidth()) * page->GetDocHeight());
}

// Both limits are inclusive: a page exactly at the maximum passes. Work is measured in renders of
// the page, so 60000 on a page of 200 by 100 is 3. A page area of zero skips the work test and
// with it the division.
std::string TdtpEffectShape::PageEffectsFault(int32_t effects, double work, double pageArea) {
  if (effects > MaxStoredPageEffects)
    return rtl::Format("a page holds %d effects, a page may have at most %d", effects, MaxStoredPageEffects);
  if (pageArea > 0 && work / pageArea > MaxStoredPageEffectWork)
    return rtl::Format("the effects of a page ask the work of %.0f renders of it, a page may ask at most %.0f",
                       work / pageArea, MaxStoredPageEffectWork);
  return {};
}

std::string TdtpEffectShape::StoredPageEffectsFault(const TdtpShape& page) {
  return PageEffectsFault(CountEffects(page), EffectWork(page), double(page.GetDocWidth()) * page.GetDocHeight());
}

void TdtpEffectShape::checkRoomFor(const TdtpEffect& effect) const {
  if (const std::string fault = RoomForEffectFault(effect); !fault.empty())
    throw EdtpError("The effect cannot be added: " + fault);
}

// Returns the new index, or -1 for a null effect. If there is no room it throws before the list is
// touched, and the effect is destroyed with the argument.
int32_t TdtpEffectShape::EffectAdd(std::unique_ptr<TdtpEffect> effect) {
  if (!effect) return -1;
  checkRoomFor(*effect);
  return appendEffect(std::move(effect));
}

// Does not check the limits; callers do so, or have counted beforehand. The index is taken before
// the push, so with 3 effects in the list the undo record says to delete index 3, where the new
// one will stand.
int32_t TdtpEffectShape::appendEffect(std::unique_ptr<TdtpEffect> effect) {
  Invalidate();
  const int32_t index = GetEffectCount();
  AddEffectCommand(cmdEffectDelete, "", rtl::IntToStr(index));
  effect->SetParent(this);
  FEffects.push_back(std::move(effect));
  listChanged();
  return index;
}

// The variant that does not throw for lack of room: it returns null and the effect is destroyed.
// The returned pointer stays owned by the list.
TdtpEffect* TdtpEffectShape::EffectAddIfRoom(std::unique_ptr<TdtpEffect> effect) {
  if (!effect || !RoomForEffectFault(*effect).empty()) return nullptr;
  TdtpEffect* added = effect.get();
  appendEffect(std::move(effect));
  return added;
}

TdtpEffect* TdtpEffectShape::EffectAddClass(TdtpEffectClass effectClass, bool enabled) {
  if (!effectClass) return nullptr;
  std::unique_ptr<TdtpEffect> e = effectClass->Create();
  // Set while the effect has no parent, so no property change is recorded; undoing the addition
  // takes a single record.
  e->SetEnabled(enabled);
  TdtpEffect* made = e.get();
  EffectAdd(std::move(e));
  return made;
}

// An index equal to the count is allowed and appends. A bad index or null effect returns false,
// but lack of room throws.
bool TdtpEffectShape::EffectInsert(int32_t index, std::unique_ptr<TdtpEffect> effect) {
  if (!effect || index < 0 || index > GetEffectCount()) return false;
  checkRoomFor(*effect);
  return insertEffect(index, std::move(effect));
}

// Checks neither the index nor the limits: the caller must ensure an index from 0 to the count, or
// the iterator leaves the vector.
bool TdtpEffectShape::insertEffect(int32_t index, std::unique_ptr<TdtpEffect> effect) {
  Invalidate();
  AddEffectCommand(cmdEffectDelete, "", rtl::IntToStr(index));
  effect->SetParent(this);
  FEffects.insert(FEffects.begin() + index, std::move(effect));
  listChanged();
  return true;
}

TdtpEffect* TdtpEffectShape::EffectInsertClass(int32_t index, TdtpEffectClass effectClass, bool enabled) {
  if (!effectClass) return nullptr;
  std::unique_ptr<TdtpEffect> e = effectClass->Create();
  e->SetEnabled(enabled);
  TdtpEffect* made = e.get();
  return EffectInsert(index, std::move(e)) ? made : nullptr;
}

// While recording, the effect is packed before it is erased, for nothing could be read from it
// later. The record keeps the index in Prop and the class name in Value, whereas cmdEffectDelete
// keeps its index in Value.
void TdtpEffectShape::EffectDelete(int32_t index) {
  TdtpEffect* effect = GetEffects(index);
  if (!effect) return;
  Invalidate();
  IdtpShapeDocument* doc = GetDocument();
  std::vector<std::string> temporary;
  if (doc && (doc->GetUndoEnabled() || doc->GetIsRedoEnabled())) {
    auto stream = std::make_unique<rtl::TMemoryStream>();
    WriteSizedString(*stream, EffectToBinaryString(*effect));
    AddEffectCommand(cmdEffectInsert, rtl::IntToStr(index), effect->ClassName(), std::move(stream));
    // Temporary streams travel with the undo copy; the undo writes them back.
    TsdStorage& archive = doc->GetArchive();
    std::vector<std::string> names;
    effect->AddArchiveResourceNames(names);
    for (const std::string& name : names)
      if (archive.StreamIsUnique(name)) temporary.push_back(name);
  }
  // Erased before the streams are looked at, so this shape no longer lists the deleted effect's
  // names when the document is asked whether a stream is still in use. A stream shared with
  // another user stays.
  FEffects.erase(FEffects.begin() + index);
  if (doc) {
    TsdStorage& archive = doc->GetArchive();
    for (const std::string& name : temporary)
      if (archive.StreamExists(name) && !doc->ArchiveStreamInUse(name, nullptr)) archive.StreamDelete(name);
  }
  listChanged();
}

int32_t TdtpEffectShape::EffectRemove(TdtpEffect* effect) {
  const int32_t index = EffectIndexOf(effect);
  if (index >= 0) EffectDelete(index);
  return index;
}

void TdtpEffectShape::EffectExchange(int32_t index1, int32_t index2) {
  if (index1 == index2 || !GetEffects(index1) || !GetEffects(index2)) return;
  Invalidate();
  // Its own inverse: the same swap goes onto the other list.
  AddEffectCommand(cmdEffectExchange, "", rtl::Format("%d,%d", index1, index2));
  std::swap(FEffects[static_cast<size_t>(index1)], FEffects[static_cast<size_t>(index2)]);
  listChanged();
}

int32_t TdtpEffectShape::EffectIndexOf(const TdtpEffect* effect) const {
  if (!effect) return -1;
  for (size_t i = 0; i < FEffects.size(); ++i)
    if (FEffects[i].get() == effect) return static_cast<int32_t>(i);
  return -1;
}

// Returns the first match in list order; an effect of a derived class matches too.
TdtpEffect* TdtpEffectShape::EffectByClass(TdtpEffectClass effectClass) const {
  for (const auto& e : FEffects)
    if (e->InheritsFrom(effectClass)) return e.get();
  return nullptr;
}

bool TdtpEffectShape::GetHasEffects() const {
  if (TdtpShape::GetHasEffects()) return true;
  return std::any_of(FEffects.begin(), FEffects.end(), [](const auto& e) { return e->GetEnabled(); });
}

// Disabled effects must have Source -2 as well, because ApplyEffects makes its copies by Source
// without looking at Enabled, and those copies take the whole bitmap. An empty list gives true.
bool TdtpEffectShape::EffectsKeepToRows() const {
  return std::all_of(FEffects.begin(), FEffects.end(), [](const auto& e) {
    return e->GetSource() == -2 && (!e->GetEnabled() || e->KeepsToRows());
  });
}

void TdtpEffectShape::AddArchiveResourceNames(std::vector<std::string>& names) {
  TdtpShape::AddArchiveResourceNames(names);
  for (const auto& e : FEffects) e->AddArchiveResourceNames(names);
}

// With three effects where the last has Source 0, the first loop marks effect 0, its result is
// copied once it has run, and effect 2 reads that copy although effect 1 has changed the bitmap
// since.
void TdtpEffectShape::ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext& device,
                                   const gr32::TPixelRows& rows) {
  // Copies are kept only where a later effect takes them as its input.
  struct TRunEnd {
    TdtpEffectShape& Shape;
    // A destructor, so the marks and copies are released even when an effect throws; left behind,
    // they would reach the next run.
    ~TRunEnd() {
      for (auto& e : Shape.FEffects) {
        e->SetPreserve(false);
        e->SetResultDIB(nullptr);
      }
      Shape.FOriginalDIB.reset();
    }
  } runEnd{*this};
  for (auto& e : FEffects) {
    const int32_t source = e->GetSource();
    if (source == -1 && !FOriginalDIB) {
      FOriginalDIB = std::make_unique<gr32::TBitmap32>();
      // Has to happen before any effect runs, and once is enough for all effects that ask for it.
      FOriginalDIB->Assign(bitmap);
    } else if (source >= 0) {
      if (TdtpEffect* kept = GetEffects(source)) kept->SetPreserve(true);
    }
  }
  for (auto& e : FEffects) {
    if (e->GetEnabled()) e->ApplyToRows(bitmap, device, rows);
    // Outside the test for Enabled: a disabled effect that others use as source passes on the
    // bitmap as it reached it.
    if (e->GetPreserve()) {
      auto copy = std::make_unique<gr32::TBitmap32>();
      copy->Assign(bitmap);
      e->SetResultDIB(std::move(copy));
    }
  }
  TdtpShape::ApplyEffects(bitmap, device, rows);
}

// The four sides go through the effects in list order and then to the base class, disabled effects
// included.
void TdtpEffectShape::ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
  for (auto& e : FEffects) e->ValidateCurbSizes(left, top, right, bottom);
  TdtpShape::ValidateCurbSizes(left, top, right, bottom);
}

// Empties the list directly, without EffectDelete, so no undo records are made for the effects.
void TdtpEffectShape::Clear() {
  for (auto& e : FEffects) e->SetParent(nullptr);
  FEffects.clear();
  TdtpShape::Clear();
}

void TdtpEffectShape::SaveToXml(xml::TXmlNode* node) {
  if (!node) return;
  TdtpShape::SaveToXml(node);
  for (size_t i = 0; i < FEffects.size(); ++i) {
    xml::TXmlNode* child = node->NodeNew("Effect");
    // Counts from 1, unlike the indexes in the code. LoadFromXml does not read it; the order of
    // the elements decides.
    child->WriteAttributeInteger("Index", static_cast<int32_t>(i + 1));
    FEffects[i]->SaveToXml(child);
  }
}

// Counts disabled effects too, and goes down through all children, including those of shapes that
// hold no effects themselves.
int32_t TdtpEffectShape::CountEffects(const TdtpShape& shape) {
  const auto* own = dynamic_cast<const TdtpEffectShape*>(&shape);
  int32_t count = own ? own->GetEffectCount() : 0;
  for (int32_t i = 0; i < shape.GetShapeCount(); ++i) count += CountEffects(*shape.GetShapes(i));
  return count;
}

// Sums passes times box area over the shape and its children, each with its own box. Enabled
// effects of 1 and 3 passes on 100 by 50 make 20000.
double TdtpEffectShape::EffectWork(const TdtpShape& shape) {
  double work = 0;
  if (const auto* own = dynamic_cast<const TdtpEffectShape*>(&shape)) {
    double passes = 0;
    for (const auto& e : own->FEffects)
      if (e->GetEnabled()) passes += e->GetWorkPasses();
    const TFloatRect box = shape.CurbedRect();
    work = passes * std::fabs(double(box.Right - box.Left) * double(box.Bottom - box.Top));
  }
  for (int32_t i = 0; i < shape.GetShapeCount(); ++i) work += EffectWork(*shape.GetShapes(i));
  return work;
}

void TdtpEffectShape::LoadFromXml(xml::TXmlNode* node) {
  if (node) {
    int32_t stored = 0;
    // Counted before anything is loaded, so a damaged design is refused before a single effect is
    // created.
    for (int32_t n = 0; n < node->NodeCount(); ++n) stored += node->Nodes(n)->GetName() == "Effect";
    if (stored > MaxStoredEffects)
      throw EdtpDamagedDesign(rtl::Format("Damaged design: a shape holds %d effects, a shape may have at most %d",
                                          stored, MaxStoredEffects));
  }
  TdtpShape::LoadFromXml(node);
  // Lasts to the end of the function, so it covers both the appending and the loading of each
  // effect.
  TdtpRecordingPause pause(GetDocument());
  for (int32_t n = 0; n < node->NodeCount(); ++n) {
    xml::TXmlNode* element = node->Nodes(n);
    if (element->GetName() != "Effect") continue;
    std::unique_ptr<TdtpEffect> e = EffectClassByName(element->ReadString("ClassName"))->Create();
    TdtpEffect* effect = e.get();
    // Counted against the bound above; the page's bounds are held once the page is read.
    appendEffect(std::move(e));
    // Loaded after it joined the list, so the effect can already reach its shape and the archive
    // while it reads.
    effect->LoadFromXml(element);
    effect->Update();
  }
}

// A record for another shape goes to the base class, as do commands not handled here. Malformed
// records for this shape are ignored yet still return true, which reports them as dealt with.
bool TdtpEffectShape::PerformCommand(TdtpCommand* command) {
  if (!command) return false;
  if (command->GetRef() != GetSessionRef()) return TdtpShape::PerformCommand(command);
  switch (command->GetCommand()) {
    case cmdEffectDelete:
      EffectDelete(rtl::StrToIntDef(command->GetValue(), -1));
      return true;
    case cmdEffectInsert: {
      // A record that names no place in the list is ignored, before anything is made.
      const int32_t index = rtl::StrToIntDef(command->GetProp(), -1);
      if (index < 0 || index > GetEffectCount()) return true;
      // Stays empty if the record has no stream; EffectFromBinaryString then does nothing and the
      // effect keeps its defaults.
      std::string text;
      if (rtl::TMemoryStream* s = command->GetStream()) {
        s->SetPosition(0);
        text = ReadSizedString(*s);
      }
      std::unique_ptr<TdtpEffect> e = EffectClassByName(command->GetValue())->Create();
      TdtpEffect* effect = e.get();
      // Puts back what the list held before, so the bounds held then hold again.
      if (!insertEffect(index, std::move(e))) return true;
      {
        // insertEffect has already recorded the inverse, a delete, before this pause begins. The
        // pause covers only the filling in of the effect, which belongs to the same step.
        TdtpRecordingPause pause(GetDocument());
        EffectFromBinaryString(*effect, text);
        effect->Update();
      }
      Refresh();
      return true;
    }
    case cmdEffectSetProp: {
      const std::string& prop = command->GetProp();
      const size_t dot = prop.find('.');
      if (dot == std::string::npos) return true;
      // "2.Enabled" gives index 2 and name "Enabled". An index that is no number becomes -1, for
      // which GetEffects returns null.
      if (TdtpEffect* e = GetEffects(rtl::StrToIntDef(prop.substr(0, dot), -1)))
        e->SetPropertyByName(prop.substr(dot + 1), command->GetValue());
      return true;
    }
    // Value "0,2" swaps effects 0 and 2; a part that is no number becomes -1, which EffectExchange
    // ignores.
    case cmdEffectExchange: {
      const std::string& v = command->GetValue();
      const size_t comma = v.find(',');
      if (comma != std::string::npos)
        EffectExchange(rtl::StrToIntDef(v.substr(0, comma), -1), rtl::StrToIntDef(v.substr(comma + 1), -1));
      return true;
    }
    default:
      return TdtpShape::PerformCommand(command);
  }
}

}  // namespace vistrel
