// The filters that change pixels one by one: noise and bevel lighting.
//
// Every routine works on the bitmap's flat pixel array (width x height TColor32 words 0xAARRGGBB,
// straight alpha, top row first) and raises nothing of its own.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gr32/GR32.h"

namespace vistrel {

// A uniform integer from 0 to range - 1 (range >= 1). An empty function stands for the kit's own
// generator (one per thread, the same sequence in every run).
using TNoiseRandom = std::function<int32_t(int32_t range)>;

// Every pixel with alpha above 0 gets random(range) - range div 2 added to red, green and blue,
// one draw for each channel in that order (AddColorNoise) or one for all three (AddMonoNoise),
// clamped to 0 to 255; alpha kept. Pixels are visited in order, so a repeatable source gives a
// repeatable result. range <= 0 does nothing.
void AddColorNoise(gr32::TBitmap32& bitmap, int32_t range, const TNoiseRandom& random = {});
void AddMonoNoise(gr32::TBitmap32& bitmap, int32_t range, const TNoiseRandom& random = {});

// Bevel lighting from the alpha blurred by round(blur), lit from lightAngle degrees with a slope
// of depth; the lit pixels are then weighted by their alpha, and the result blurred by
// round(finalBlur). blur 0 does nothing.
void BevelBitmap(gr32::TBitmap32& bitmap, double lightAngle, double finalBlur, double depth, double blur);

}  // namespace vistrel
