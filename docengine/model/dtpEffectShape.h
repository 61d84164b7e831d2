// Effects and the effect shape: TdtpEffect, the base of every visual effect, the effect class
// registry that recreates effects from their stored class names, and TdtpEffectShape, the base of
// every visible shape, which owns an ordered effect list and runs it over its freshly rendered
// cache bitmap (the pipeline).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "docengine/model/dtpShape.h"
#include "platform/gr32/GR32.h"

namespace vistrel {

namespace xml {
class TXmlNode;
}

class TdtpEffect;
class TdtpEffectShape;

// What an effect class reference carries: the stored class name, the parent class, the virtual
// constructor and, for the few classes that have one, the name shown to the user.
struct TdtpEffectClassInfo {
  const char* ClassName;
  const TdtpEffectClassInfo* Parent;
  std::unique_ptr<TdtpEffect> (*Create)();
  const char* DisplayName;
  bool InheritsFrom(const TdtpEffectClassInfo* other) const;
  // DisplayName, else the class name without "Tdtp" in front and "Effect" behind.
  std::string EffectName() const;
};
using TdtpEffectClass = const TdtpEffectClassInfo*;

struct TEffectClassHolder {
  TdtpEffectClass FClass;
  std::string FClassName;
  bool FIsPublished;
  std::string FEffectType;
  int32_t FKolejka;
};

// Adds a holder; a class already registered is ignored.
void RegisterEffectClass(TdtpEffectClass effectClass, bool published, const std::string& category,
                         int32_t order);
// The registered class of that exact name (case matters); TdtpEffect otherwise. Never nil.
TdtpEffectClass EffectClassByName(std::string_view name);
// The holders in registration order.
std::vector<TEffectClassHolder> EffectClassHolders();
// One line per published class, in registration order: its effect name and the class.
void ListPublishedEffects(std::vector<std::pair<std::string, TdtpEffectClass>>& list);

// The kit's effect classes in the order the kit registers them, with what they register: a unit
// that brings one of them registers it through RegisterKitEffectClass, which takes the rest here.
struct TKitEffectClassEntry {
  const char* ClassName;
  bool Published;
  const char* Category;
  int32_t Order;
};
const std::vector<TKitEffectClassEntry>& KitEffectClassTable();
// RegisterEffectClass with the table's values; a class the table does not know is not registered.
void RegisterKitEffectClass(TdtpEffectClass effectClass);
// The kit start-up's registrations of this unit.
void RegisterEffectShapeUnit();

#define VISTREL_EFFECT_CLASS()                     \
 public:                                           \
  static ::vistrel::TdtpEffectClass StaticClass(); \
  ::vistrel::TdtpEffectClass ClassType() const override

#define VISTREL_EFFECT_CLASS_IMPL_NAMED(Name, ParentName, Display)                            \
  ::vistrel::TdtpEffectClass Name::StaticClass() {                                            \
    static const ::vistrel::TdtpEffectClassInfo info{                                         \
        #Name, ParentName::StaticClass(),                                                     \
        []() -> std::unique_ptr<::vistrel::TdtpEffect> { return std::make_unique<Name>(); }, \
        Display};                                                                             \
    return &info;                                                                             \
  }                                                                                           \
  ::vistrel::TdtpEffectClass Name::ClassType() const { return StaticClass(); }
#define VISTREL_EFFECT_CLASS_IMPL(Name, ParentName) VISTREL_EFFECT_CLASS_IMPL_NAMED(Name, ParentName, nullptr)

// Loading, re-inserting and replaying record nothing of their own, neither for undo nor redo.
class TdtpRecordingPause {
 public:
  explicit TdtpRecordingPause(IdtpShapeDocument* doc) : FDoc(doc) {
    if (FDoc) FDoc->SuspendRecording();
  }
  ~TdtpRecordingPause() {
    if (FDoc) FDoc->ResumeRecording();
  }
  TdtpRecordingPause(const TdtpRecordingPause&) = delete;
  TdtpRecordingPause& operator=(const TdtpRecordingPause&) = delete;

 private:
  IdtpShapeDocument* FDoc;
};

// ---------------------------------------------------------------------------------------------

class TdtpEffect {
 public:
  TdtpEffect();
  virtual ~TdtpEffect();
  TdtpEffect(const TdtpEffect&) = delete;
  TdtpEffect& operator=(const TdtpEffect&) = delete;

  static TdtpEffectClass StaticClass();
  virtual TdtpEffectClass ClassType() const;
  std::string ClassName() const { return ClassType()->ClassName; }
  std::string EffectName() const { return ClassType()->EffectName(); }
  bool InheritsFrom(TdtpEffectClass effectClass) const { return ClassType()->InheritsFrom(effectClass); }

  // Asks the parent shape to repaint its area.
  virtual void Invalidate();
  // Changes the shape's rendered bitmap in place.
  virtual void Apply(gr32::TBitmap32& bitmap, const TDeviceContext& device) { (void)bitmap, (void)device; }
  // The shape's run of the effect: rows (of bitmap) are the rows wanted, every row but while a
  // print's bands make the cache a few rows at a time. Only an effect that keeps to rows is asked
  // for some; the others Apply to the whole bitmap.
  virtual void ApplyToRows(gr32::TBitmap32& bitmap, const TDeviceContext& device, const gr32::TPixelRows& rows);
  // True when ApplyToRows changes only the rows asked for, each from itself alone.
  virtual bool KeepsToRows() const { return false; }
  // Rebuilds what is cached from the properties.
  virtual void Update() {}
  // The work of one Apply in passes over the shape's cache, for the bound of a stored page.
  virtual double GetWorkPasses() const { return 1; }
  virtual void SetParent(TdtpEffectShape* value) { FParent = value; }
  // Enlarges the shape's curbs (mm) by what the effect paints outside the shape.
  virtual void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) {
    (void)left, (void)top, (void)right, (void)bottom;
  }
  // Undo replay: "Source" (integer text) and "Enabled" (true exactly for "True").
  virtual void SetPropertyByName(const std::string& name, const std::string& value);
  virtual void AddArchiveResourceNames(std::vector<std::string>& names) { (void)names; }
  virtual void LoadFromXml(xml::TXmlNode* node);
  virtual void SaveToXml(xml::TXmlNode* node);
  // Curbs, cache and repaint of the parent shape.
  virtual void Refresh();

  // Copies source through its element. EdtpError for nil.
  void Assign(const TdtpEffect* source);
  void NextUndoNoRepeatedPropertyChange();
  // After a property change: Update, Refresh, then the parent's Changed.
  void Changed();
  // Position in the parent's list; -1 without a parent.
  int32_t GetIndex() const;
  // The parent records a cmdEffectSetProp "index.name" with the old value.
  void RecordPropertyChange(const std::string& name, const std::string& oldValue);

  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool value);
  int32_t GetSource() const { return FSource; }
  void SetSource(int32_t value);
  TdtpEffectShape* GetParent() const { return FParent; }
  bool GetPreserve() const { return FPreserve; }
  void SetPreserve(bool value) { FPreserve = value; }
  gr32::TBitmap32* GetResultDIB() const { return FResultDIB.get(); }
  void SetResultDIB(std::unique_ptr<gr32::TBitmap32> value) { FResultDIB = std::move(value); }
  const std::string& GetEffektTyp() const { return FEffektTyp; }
  void SetEffektTyp(const std::string& value) { FEffektTyp = value; }
  int32_t GetKolejny() const { return FKolejny; }
  void SetKolejny(int32_t value) { FKolejny = value; }
  // During Apply: the input named by Source when it is not the running bitmap (the shape's bitmap
  // before the first effect, or the kept result of an earlier effect); nil for the running bitmap
  // and for a Source whose copy does not exist (itself, a later effect, no such effect).
  gr32::TBitmap32* GetSourceDIB() const;

 protected:
  bool FEnabled = true;
  TdtpEffectShape* FParent = nullptr;
  int32_t FSource = -2;
  bool FPreserve = false;
  std::unique_ptr<gr32::TBitmap32> FResultDIB;
  std::string FEffektTyp;
  int32_t FKolejny = 0;
};

// An effect's archive streams and element as one byte string (undo copies of deleted effects).
std::string EffectToBinaryString(TdtpEffect& effect);
// An empty string changes nothing; a damaged one raises EdtpError "Damaged shape data".
void EffectFromBinaryString(TdtpEffect& effect, const std::string& value);

// ---------------------------------------------------------------------------------------------

class TdtpEffectShape : public TdtpShape {
  VISTREL_SHAPE_CLASS();

 public:
  TdtpEffectShape();
  ~TdtpEffectShape() override;

  // Nil out of range.
  TdtpEffect* GetEffects(int32_t index) const;
  int32_t GetEffectCount() const { return static_cast<int32_t>(FEffects.size()); }

  // Appends and takes the effect, recording its deletion for undo; -1 for nil. EdtpError when the
  // shape or its page would pass a bound its reader holds (RoomForEffectFault).
  int32_t EffectAdd(std::unique_ptr<TdtpEffect> effect);
  // A new effect of the class with Enabled set, appended; nil for no class.
  TdtpEffect* EffectAddClass(TdtpEffectClass effectClass, bool enabled);
  // Appends the effect when the bounds leave room for it (for effects the program adds on its
  // own, which a full shape goes without); the effect, or nil when it was freed.
  TdtpEffect* EffectAddIfRoom(std::unique_ptr<TdtpEffect> effect);
  // 0 <= index <= count: inserts, recording the deletion. Any other index frees the effect and
  // answers false. The bounds as EffectAdd.
  bool EffectInsert(int32_t index, std::unique_ptr<TdtpEffect> effect);
  TdtpEffect* EffectInsertClass(int32_t index, TdtpEffectClass effectClass, bool enabled);
  // Records how to put it back (its binary string), then frees it; nothing out of range.
  void EffectDelete(int32_t index);
  int32_t EffectRemove(TdtpEffect* effect);
  // Swaps two effects and records the swap (the undo commands name effects by index).
  void EffectExchange(int32_t index1, int32_t index2);
  int32_t EffectIndexOf(const TdtpEffect* effect) const;
  // The first effect of the class or a descendant.
  TdtpEffect* EffectByClass(TdtpEffectClass effectClass) const;
  bool HasEffect(TdtpEffectClass effectClass) const { return EffectByClass(effectClass) != nullptr; }

  // The shape's bitmap before the first effect; alive only during a pipeline run that needs it.
  gr32::TBitmap32* GetOriginalDIB() const { return FOriginalDIB.get(); }

  bool GetHasEffects() const override;
  // Every effect runs on the running bitmap and keeps to its rows, so none needs a copy of it.
  bool EffectsKeepToRows() const;
  void AddArchiveResourceNames(std::vector<std::string>& names) override;
  void ApplyEffects(gr32::TBitmap32& bitmap, const TDeviceContext& device, const gr32::TPixelRows& rows) override;
  void ValidateCurbSizes(float& left, float& top, float& right, float& bottom) override;
  void Clear() override;
  // The most effects a stored shape, and a stored page with everything on it, may hold: each costs
  // a pass over the shape's cache at every paint. Beyond them the design is refused
  // (EdtpDamagedDesign).
  static constexpr int32_t MaxStoredEffects = 64;
  static constexpr int32_t MaxStoredPageEffects = 1024;
  // Every effect of shape and its descendants.
  static int32_t CountEffects(const TdtpShape& shape);
  // The work the effects of a stored page may ask at each paint, in renders of the whole page: the
  // enabled effects' passes, each over its shape's curbed box. Beyond it the design is refused.
  static constexpr double MaxStoredPageEffectWork = 128;
  // Why one more effect would make the shape or its page one the reader refuses; empty when it
  // would not.
  std::string RoomForEffectFault(const TdtpEffect& effect) const;
  // Why a page of so many effects and so much work (mm^2 of passes) is refused; empty when not.
  static std::string PageEffectsFault(int32_t effects, double work, double pageArea);
  static std::string StoredPageEffectsFault(const TdtpShape& page);
  // The passes of the enabled effects of shape and its descendants, each times its shape's curbed
  // area (mm^2).
  static double EffectWork(const TdtpShape& shape);
  void LoadFromXml(xml::TXmlNode* node) override;
  void SaveToXml(xml::TXmlNode* node) override;
  bool PerformCommand(TdtpCommand* command) override;

  // Into the undo list, or the redo list while an undo runs; nothing without a document.
  void AddEffectCommand(TdtpCommandType command, const std::string& prop, const std::string& value,
                        std::unique_ptr<rtl::TMemoryStream> stream = nullptr);

 private:
  void listChanged();
  void checkRoomFor(const TdtpEffect& effect) const;
  int32_t appendEffect(std::unique_ptr<TdtpEffect> effect);
  bool insertEffect(int32_t index, std::unique_ptr<TdtpEffect> effect);

  std::vector<std::unique_ptr<TdtpEffect>> FEffects;
  std::unique_ptr<gr32::TBitmap32> FOriginalDIB;
};

}  // namespace vistrel
