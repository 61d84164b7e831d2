/*
 * Holds the effect an inlay edits and runs the inlay's refresh under a flag that change handlers
 * test, so that loading controls is not mistaken for user edits.
 */
#include "editors/InlayBinding.h"

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpEffectShape.h"
#include "editors/FrameBinding.h"
#include "platform/lang/LangManager.h"

namespace vistrel::editors {

TInlayBinding::TInlayBinding(TRefresh refresh) : FRefresh(std::move(refresh)) {}

TdtpDocument* TInlayBinding::Document() const {
  if (!FEffect || !FEffect->GetParent()) return nullptr;
  return DocumentOf(*FEffect->GetParent());
}

void TInlayBinding::SetEffect(TdtpEffect* effect) {
  if (FUpdating) {
    // Of several requests during one refresh the last wins; the separate flag lets a null effect
    // be pending too.
    FRebindPending = true;
    FPendingEffect = effect;
    return;
  }
  FEffect = effect;
  {
    TFlagHold hold(FUpdating);
    try {
      if (FRefresh) FRefresh();
    } catch (...) {
      FRebindPending = false;
      throw;
    }
  }
  // The hold must be off by now, or the nested call would queue itself again instead of
  // refreshing.
  if (FRebindPending) {
    FRebindPending = false;
    SetEffect(FPendingEffect);
  }
}

std::string IndentedInlayTitle(const std::string& caption) {
  if (caption.rfind("  ", 0) == 0) return caption;
  return "  " + caption;
}

std::string InlayEnabledText(const TdtpEffect* effect) {
  if (!effect) return {};
  return lang::LangConstant(effect->GetEnabled() ? "Enabled" : "Disabled");
}

}  // namespace vistrel::editors
