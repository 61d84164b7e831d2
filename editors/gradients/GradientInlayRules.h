// The gradient inlay's rules for the gradient builder: the effect's stops handed to a builder
// model and, on OK, its parts back as stops; "Custom" making two stops from the colours when there
// are none. No toolkit: the dialog is a callback that runs the builder and answers OK.
#pragma once

#include <functional>

#include "editors/gradients/GradBuilderRules.h"
#include "shapes/effects/dtpGradientEffects.h"

namespace vistrel::editors {

// Shows the builder modally; true when it closed with OK.
using TRunGradBuilder = std::function<bool(TGradBuilderRules& builder)>;

// "Modify": the stops onto a fresh builder, the builder run, on OK one stop a part; then, also
// when the dialog raised, the palette method through 3 to 2 so the effect rebuilds its palette.
void ModifyGradientStops(TdtpGradientEffect& effect, const TRunGradBuilder& run);
// "Custom": without colour stops, two opaque ones from the colours at 0 and 1 and the builder
// (as Modify); then palette method 2, whatever the builder answered.
void UseCustomGradient(TdtpGradientEffect& effect, vcl::TColor color1, vcl::TColor color2, const TRunGradBuilder& run);

}  // namespace vistrel::editors
