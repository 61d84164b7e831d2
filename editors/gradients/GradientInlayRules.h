// The gradient inlay's rules for the gradient builder: the effect's stops handed to a builder
// model and, on OK, its parts back as stops; "Custom" making two stops from the colours when there
// are none. No toolkit: the dialog is a callback that runs the builder and answers OK.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "editors/gradients/GradBuilderRules.h"
#include "shapes/effects/dtpGradientEffects.h"

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::editors {

// Shows the builder modally; true when it closed with OK.
using TRunGradBuilder = std::function<bool(TGradBuilderRules& builder)>;

// "Modify": the stops onto a fresh builder, the builder run, on OK one stop a part; then, also
// when the dialog raised, the palette method through 3 to 2 so the effect rebuilds its palette.
void ModifyGradientStops(TdtpGradientEffect& effect, const TRunGradBuilder& run);
// "Custom": without colour stops, two opaque ones from the colours at 0 and 1 and the builder
// (as Modify); then palette method 2, whatever the builder answered.
void UseCustomGradient(TdtpGradientEffect& effect, vcl::TColor color1, vcl::TColor color2, const TRunGradBuilder& run);

// The effect as the inlay's pictures show it: a copy (through its XML) filling a rectangle without
// outline at 15..115 mm of a scratch 130 x 130 mm page, exported 100 x 100 for the printer. A
// direction or fill method given replaces the copy's. Undo recording of document (when given)
// is off meanwhile and on again whatever fails.
std::unique_ptr<gr32::TBitmap32> RenderGradientSample(TdtpGradientEffect& effect, TdtpDocument* document,
                                                      int32_t direction = -1, int32_t fillMethod = -1);

// The pictures of the direction and fill-method lists, kept by the effect's XML and the item: a
// second paint of an unchanged effect renders nothing.
class TGradientSampleCache {
 public:
  enum TList { lDirection, lFillMethod };
  const gr32::TBitmap32* Sample(TdtpGradientEffect& effect, TdtpDocument* document, TList list, int32_t item);
  int32_t Renders() const { return FRenders; }

 private:
  std::string FEffectXml;
  std::map<std::pair<TList, int32_t>, std::unique_ptr<gr32::TBitmap32>> FSamples;
  int32_t FRenders = 0;
};

// "Save": the thumbnail "<name>.jpg" and the preset, with undo recording of document off for the
// while; a failure (a folder that refuses the file) leaves recording on and reaches the caller.
void SaveGradientPresetWithThumbnail(TdtpGradientEffect& effect, const std::string& fileName, TdtpDocument* document);

}  // namespace vistrel::editors

namespace vistrel::editors {

struct TGradientPreset;

// A preset chosen in the builder's grid: its stops (a named preset's through the palette it
// builds) onto both strips, as the opener loads them; without colour stops the colour ends keep
// their colours. The parts and handles are rebuilt and the builder is ready.
void LoadPresetIntoBuilder(TGradBuilderRules& builder, const TGradientPreset& preset);

}  // namespace vistrel::editors
