/*
 * Shows the first bound shape's effects as rows and turns actions on a row into edits of the
 * shape's effect list. Refresh rebuilds the rows, and each row keeps the real index of its effect,
 * so an edit translates the row to that index first. Add, Remove, move and SetChecks change the
 * shape inside a change guard, let the guard end, and then call Refresh, because the old rows no
 * longer match. The selection is kept as an effect index, not as a row, and is looked up among the
 * rows when asked for.
 */
#include "editors/geometry/EffectStackRules.h"

#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::editors {
namespace {

// The CMYK effect is hidden by position: in a list of Shadow, CMYK, CMYK only the one at index 2
// is hidden, and the one at index 1 gets a row.
bool isHidden(const TdtpEffectShape& shape, int32_t index) {
  const TdtpEffect* e = shape.GetEffects(index);
  const std::string name = e->ClassName();
  if (name == "TdtpImageEnEffect" || name == "TdtpTransparentEffect") return true;
  return index == shape.GetEffectCount() - 1 && name == "TdtpCMYKEffect";
}

}  // namespace

// The position in this table is the key to two others, kDisplay in EffectLabel and the values of
// TInlayKind. Insert or reorder a name only together with both.
const std::vector<std::string>& EffectNameTable() {
  static const std::vector<std::string> names{
      "Mask",  "Brightness/Contrast", "HSL Adjustment", "Sepia", "Shadow", "Frame",   "Gradient",   "AlphaToColor",
      "Texture", "Reflection",        "Blur",           "WhiteBalance", "Noise", "Bevel", "MotionBlur", "Sharpen"};
  return names;
}

std::string EffectLabel(const std::string& effectName, int32_t row) {
  // The display list, in the order of the name table.
  static constexpr const char* kDisplay[] = {
      "freffect.sListBox1.0",  "freffect.sListBox1.1",  "freffect.sListBox1.2",  "freffect.sListBox1.3",
      "freffect.sListBox1.4",  "freffect.sListBox1.5",  "freffect.sListBox1.6",  "freffect.sListBox1.7",
      "freffect.sListBox1.8",  "freffect.sListBox1.9",  "freffect.sListBox1.10", "freffect.sListBox1.11",
      "freffect.sListBox1.12", "freffect.sListBox1.13", "freffect.sListBox1.14", "freffect.sListBox1.15"};
  // The position found picks the display constant: "Sepia" stands at 3 and gives
  // freffect.sListBox1.3. The row matters only for an unknown name, and it counts from zero, so
  // the first row reads "effect 0".
  const auto& names = EffectNameTable();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == effectName) return lang::LangConstant(kDisplay[i]);
  return "effect " + std::to_string(row);
}

TInlayKind InlayKindOf(const TdtpEffect* effect) {
  if (!effect) return TInlayKind::ikBase;
  // The table position is cast straight to the enum: "Blur" stands at 10, which is ikBlur.
  // "AlphaToColor" stands at 7 and so gets ikBase, the same answer as for an unknown name.
  const auto& names = EffectNameTable();
  const std::string name = effect->EffectName();
  for (size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<TInlayKind>(i);
  return TInlayKind::ikBase;
}

TEffectStackRules::TEffectStackRules(TFrameBinding& binding) : FBinding(binding) {}

std::vector<TAvailableEffect> TEffectStackRules::AvailableEffects() {
  std::vector<std::pair<std::string, TdtpEffectClass>> published;
  ListPublishedEffects(published);
  std::vector<TAvailableEffect> list;
  for (size_t i = 0; i < published.size(); ++i)
    list.push_back({EffectLabel(published[i].first, static_cast<int32_t>(i)), published[i].second});
  return list;
}

void TEffectStackRules::Refresh() {
  FShape = dynamic_cast<TdtpEffectShape*>(FBinding.GetShapes(0));
  // The rows are cleared before the shape is tested, so a shape of another class leaves an empty
  // list and no indexes of the shape before it.
  FRows.clear();
  if (!FShape) return;
  for (int32_t k = 0; k < FShape->GetEffectCount(); ++k) {
    if (isHidden(*FShape, k)) continue;
    const TdtpEffect* e = FShape->GetEffects(k);
    // The label gets the visible row, the number of rows so far, while the row stores k. With
    // effect 0 hidden, effect 1 becomes row 0 with Index 1.
    FRows.push_back({k, EffectLabel(e->EffectName(), static_cast<int32_t>(FRows.size())), e->GetEnabled()});
  }
}

int32_t TEffectStackRules::SelectedRow() const {
  for (size_t r = 0; r < FRows.size(); ++r)
    if (FRows[r].Index == FEffectIndex) return static_cast<int32_t>(r);
  return -1;
}

void TEffectStackRules::SelectRow(int32_t row) {
  if (row >= 0 && row < static_cast<int32_t>(FRows.size())) FEffectIndex = FRows[static_cast<size_t>(row)].Index;
}

TdtpEffect* TEffectStackRules::CurrentEffect() const {
  const int32_t row = SelectedRow();
  return FShape && row >= 0 ? FShape->GetEffects(FRows[static_cast<size_t>(row)].Index) : nullptr;
}

TEffectStackRules::TAdded TEffectStackRules::Add(TdtpEffectClass effectClass) {
  if (!effectClass) return TAdded::NoClass;
  if (!FShape) return TAdded::Added;
  TdtpEffectShape& shape = *FShape;
  if (shape.GetEffectCount() >= TdtpEffectShape::MaxStoredEffects) return TAdded::ShapeFull;
  {
    // The room test needs a real effect, so a trial one is made and enabled like the one to be
    // added. It ends with this block, and the shape is still unchanged if the answer is PageFull.
    const std::unique_ptr<TdtpEffect> probe = effectClass->Create();
    probe->SetEnabled(true);
    if (!shape.RoomForEffectFault(*probe).empty()) return TAdded::PageFull;
  }
  TdtpEffect* added = nullptr;
  {
    TFrameBinding::TChangeGuard step(FBinding);
    // For an empty list last is -1, and the null test below then leads to appending. A closing
    // CMYK effect must stay last, since isHidden hides it only there.
    const int32_t last = shape.GetEffectCount() - 1;
    const TdtpEffect* lastEffect = shape.GetEffects(last);
    if (lastEffect && lastEffect->ClassName() == "TdtpCMYKEffect")
      added = shape.EffectInsertClass(last, effectClass, true);
    else
      added = shape.EffectAddClass(effectClass, true);
  }
  // The new effect's place depends on the branch taken, so its index is looked up from the
  // pointer.
  if (added) FEffectIndex = shape.EffectIndexOf(added);
  Refresh();
  return TAdded::Added;
}

std::string TEffectStackRules::AddRefusal(TAdded result) {
  switch (result) {
    case TAdded::NoClass: return lang::LangConstant("efects");
    case TAdded::ShapeFull: return lang::LangFormat("effectsShapeFull", {int64_t(TdtpEffectShape::MaxStoredEffects)});
    case TAdded::PageFull: return lang::LangConstant("effectsPageFull");
    case TAdded::Added: break;
  }
  return {};
}

void TEffectStackRules::Remove(int32_t row) {
  if (!FShape || row < 0 || row >= static_cast<int32_t>(FRows.size())) return;
  {
    TFrameBinding::TChangeGuard step(FBinding);
    FShape->EffectDelete(FRows[static_cast<size_t>(row)].Index);
  }
  // FEffectIndex stays as it was: after the selected effect 1 of 0, 1, 2 is deleted, the former
  // effect 2 stands at 1 and is selected. If no row shows that index any more, SelectedRow gives
  // -1.
  Refresh();
}

bool TEffectStackRules::move(int32_t row, int32_t to) {
  const auto count = static_cast<int32_t>(FRows.size());
  if (!FShape || row < 0 || row >= count || to < 0 || to >= count) return false;
  // Both rows are translated to effect indexes. With rows for effects 0 and 2 and effect 1 hidden,
  // moving row 1 up exchanges 2 with 0 and leaves the hidden effect in place.
  const int32_t from = FRows[static_cast<size_t>(row)].Index, target = FRows[static_cast<size_t>(to)].Index;
  {
    TFrameBinding::TChangeGuard step(FBinding);
    FShape->EffectExchange(from, target);
  }
  FEffectIndex = target;
  Refresh();
  return true;
}

// The edges need no test here: row 0 asks for row -1, which move refuses with false.
bool TEffectStackRules::MoveUp(int32_t row) { return move(row, row - 1); }
bool TEffectStackRules::MoveDown(int32_t row) { return move(row, row + 1); }

void TEffectStackRules::SetChecks(const std::vector<bool>& checks) {
  if (!FShape) return;
  {
    TFrameBinding::TChangeGuard step(FBinding);
    // The shorter of the two lists sets the end, so surplus check marks are ignored and rows
    // without one keep their state.
    for (size_t r = 0; r < checks.size() && r < FRows.size(); ++r)
      if (TdtpEffect* e = FShape->GetEffects(FRows[r].Index)) e->SetEnabled(checks[r]);
  }
  Refresh();
}

}  // namespace vistrel::editors
