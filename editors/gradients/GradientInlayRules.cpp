#include "editors/gradients/GradientInlayRules.h"

#include "docengine/raster/dtpGraphics.h"

namespace vistrel::editors {

void ModifyGradientStops(TdtpGradientEffect& effect, const TRunGradBuilder& run) {
  struct TRebuildPalette {
    TdtpGradientEffect& effect;
    ~TRebuildPalette() {
      effect.SetPaletteMethod(pmCustom);
      effect.SetPaletteMethod(pmColorStops);
    }
  } rebuild{effect};
  TGradBuilderRules builder;
  builder.LoadStops(effect.GetStops(), effect.GetStopsAlpha());
  builder.ReCalcData();
  builder.Reinit();
  if (!run || !run(builder)) return;
  TGradBuilderRules::PartsToStops(builder.ColorParts(), effect.GetStops());
  TGradBuilderRules::PartsToStops(builder.OpacityParts(), effect.GetStopsAlpha());
}

void UseCustomGradient(TdtpGradientEffect& effect, vcl::TColor color1, vcl::TColor color2, const TRunGradBuilder& run) {
  if (effect.GetStops().GetCount() == 0) {
    effect.GetStops().AddStop(ColorToColor32(color1), 0);
    effect.GetStops().AddStop(ColorToColor32(color2), 1);
    ModifyGradientStops(effect, run);
  }
  effect.SetPaletteMethod(pmColorStops);
}

}  // namespace vistrel::editors
