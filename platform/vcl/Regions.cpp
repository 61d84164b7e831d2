#include "platform/vcl/Regions.h"

#include <algorithm>
#include <cmath>

namespace vistrel::vcl {

void TRegion::crossings(double y, std::vector<double>& xs) const {
  xs.clear();
  const size_t n = FPoints.size();
  for (size_t i = 0; i < n; ++i) {
    const gr32::TPoint a = FPoints[i];
    const gr32::TPoint b = FPoints[(i + 1) % n];
    // Half-open in y so that a vertex shared by two edges counts once.
    if ((a.Y <= y) == (b.Y <= y)) continue;
    xs.push_back(a.X + (y - a.Y) * (b.X - a.X) / static_cast<double>(b.Y - a.Y));
  }
  std::sort(xs.begin(), xs.end());
}

bool TRegion::Contains(gr32::TPoint p) const {
  if (Empty()) return false;
  std::vector<double> xs;
  crossings(p.Y + 0.5, xs);
  const double cx = p.X + 0.5;
  size_t below = 0;
  while (below < xs.size() && xs[below] <= cx) ++below;
  return (below & 1) != 0;
}

bool TRegion::IntersectsRect(const gr32::TRect& r) const {
  if (Empty() || r.Right <= r.Left || r.Bottom <= r.Top) return false;
  int32_t top = FPoints[0].Y, bottom = FPoints[0].Y;
  for (const gr32::TPoint& p : FPoints) {
    top = std::min(top, p.Y);
    bottom = std::max(bottom, p.Y);
  }
  const int32_t y0 = std::max(top, r.Top), y1 = std::min(bottom, r.Bottom);
  std::vector<double> xs;
  for (int32_t y = y0; y < y1; ++y) {
    crossings(y + 0.5, xs);
    // Each span [xs[k], xs[k+1]) holds the pixels whose centres lie in it.
    for (size_t k = 0; k + 1 < xs.size(); k += 2) {
      const double first = std::ceil(xs[k] - 0.5);  // first pixel whose centre is >= xs[k]
      const double last = std::ceil(xs[k + 1] - 0.5) - 1;
      if (last < first) continue;
      if (first < r.Right && last >= r.Left) return true;
    }
  }
  return false;
}

}  // namespace vistrel::vcl
