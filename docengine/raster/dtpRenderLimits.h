// The bounds every bitmap a shape, an effect or a page render sizes is held to, and the pixel
// rounding that never leaves the integers.
#pragma once

#include <cstdint>

namespace vistrel {

// The most pixels one render bitmap (a shape's cache, an effect's work map, a page render) holds:
// 2^26, 256 MB of 32-bit pixels; and its longest side.
inline constexpr int64_t cMaxRenderPixels = int64_t{1} << 26;
inline constexpr int32_t cMaxRenderSide = 32768;

// The cache bytes the shapes of one print or export render keep beyond that render; the caches of
// shapes painted after this much are dropped as soon as they are drawn, so a sheet of many texts at
// a high resolution costs one cache at a time instead of them all.
inline constexpr int64_t cMaxKeptCacheBytes = int64_t{256} << 20;

// The finest resolution (dots per mm; 1800 dpi) a cache of a print or export render is drawn at
// unless the target itself is finer: the cache factors sharpen small text at screen resolutions,
// and beyond this a print gains nothing visible from them but their memory.
inline constexpr float cMaxPrintCacheDpm = 1800 / 25.4f;

// v rounded to the nearest integer (ties to even), held to +-2^30 so that sums of two stay
// integers; 0 for NaN.
int32_t RoundPixel(double v);

// The scale (0 < s <= 1) a bitmap of width x height pixels takes to fit cMaxRenderSide and
// cMaxRenderPixels; 1 when it fits already, 0 when a side is not a finite number.
double RenderFitScale(double width, double height);

}  // namespace vistrel
