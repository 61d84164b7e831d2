// The rules of the effect stack editor (TfrEffect): which of the focused shape's effects the list
// shows and under what names, the available effects, which inlay edits an effect, and adding,
// removing, moving and switching effects, each one undo step. No toolkit.
//
// The list keeps the indexes of the effects it shows, so the hidden effects (picture recipes,
// transparency, a last CMYK proofing) may stand anywhere in the shape's list.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "docengine/model/dtpEffectShape.h"
#include "editors/FrameBinding.h"

namespace vistrel::editors {

// The inlay classes, in the order of the effect-name table.
enum class TInlayKind {
  ikMask, ikBrightContr, ikHslAdjust, ikSepia, ikShadow, ikFrame, ikGradient, ikBase /* AlphaToColor */,
  ikTexture, ikReflect, ikBlur, ikWhite, ikNoise, ikBevel, ikMotionBlur, ikSharpen
};

// The sixteen effect names the list knows, in table order.
const std::vector<std::string>& EffectNameTable();
// What the user sees for an effect name: its display text in the current language, or "effect "
// and the row for a name the table lacks.
std::string EffectLabel(const std::string& effectName, int32_t row);
// The inlay of an effect; TfrInlay (ikBase) for a class without one and for none.
TInlayKind InlayKindOf(const TdtpEffect* effect);

struct TEffectRow {
  int32_t Index = 0;  // in the shape's effect list
  std::string Label;
  bool Checked = false;
};

struct TAvailableEffect {
  std::string Label;
  TdtpEffectClass Class = nullptr;
};

class TEffectStackRules {
 public:
  explicit TEffectStackRules(TFrameBinding& binding);

  // The registry's published effects in registration order.
  static std::vector<TAvailableEffect> AvailableEffects();

  // The first bound shape when it is an effect shape, the rows, the selection from FEffectIndex.
  void Refresh();
  TdtpEffectShape* Shape() const { return FShape; }
  const std::vector<TEffectRow>& Rows() const { return FRows; }
  // The row of FEffectIndex; -1 when no row shows it.
  int32_t SelectedRow() const;
  void SelectRow(int32_t row);
  TdtpEffect* CurrentEffect() const;
  int32_t EffectIndex() const { return FEffectIndex; }

  bool CanRemove() const { return !FRows.empty(); }
  bool CanMove() const { return FRows.size() >= 2; }

  enum class TAdded { Added, NoClass, ShapeFull, PageFull };
  // Adds an enabled effect of the class before a last CMYK effect (else at the end) and selects
  // it. Refused when no class is chosen, or when the shape or its page would pass the bounds a
  // design is read with; AddRefusal tells the user why.
  TAdded Add(TdtpEffectClass effectClass);
  // The message for a refused Add, in the user's language; empty for an added effect.
  static std::string AddRefusal(TAdded result);
  void Remove(int32_t row);
  // Exchanges the row's effect with the one the row above (below) shows; the moved effect stays
  // selected. False at the first (last) row or without a row.
  bool MoveUp(int32_t row);
  bool MoveDown(int32_t row);
  // Every row's effect on or off as its check mark, as one step.
  void SetChecks(const std::vector<bool>& checks);

 private:
  bool move(int32_t row, int32_t to);

  TFrameBinding& FBinding;
  TdtpEffectShape* FShape = nullptr;
  std::vector<TEffectRow> FRows;
  int32_t FEffectIndex = 0;
};

}  // namespace vistrel::editors
