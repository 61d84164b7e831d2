/*
 * Keeps pixel coordinates and bitmap sizes computed in floating point within fixed bounds.
 */
#include "docengine/raster/dtpRenderLimits.h"

#include <algorithm>
#include <cmath>

namespace vistrel {

int32_t RoundPixel(double v) {
  constexpr double cLimit = 1 << 30;
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -cLimit, cLimit)));
}

double RenderFitScale(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return 0;
  width = std::max(width, 1.0);
  height = std::max(height, 1.0);
  double s = std::min(1.0, cMaxRenderSide / std::max(width, height));
  const double pixels = width * height * s * s;
  // Pixels shrink with the square of the scale, hence the root: 32768 x 32768 is 16 times the
  // bound, so s drops to 0.25.
  if (pixels > static_cast<double>(cMaxRenderPixels)) s *= std::sqrt(static_cast<double>(cMaxRenderPixels) / pixels);
  // Rounding up each side must not step over the bound again.
  return s < 1 ? s * 0.999 : s;
}

}  // namespace vistrel
