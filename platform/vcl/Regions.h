// A polygon region of screen pixels as the window system builds one: a pixel belongs to it when
// its centre lies inside the polygon by the alternate (even-odd) rule, so a rectangle (0, 0) -
// (10, 10) holds the pixels 0 to 9 each way.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gr32/GR32Types.h"

namespace vistrel::vcl {

class TRegion {
 public:
  TRegion() = default;
  explicit TRegion(std::vector<gr32::TPoint> points) : FPoints(std::move(points)) {}

  const std::vector<gr32::TPoint>& GetPoints() const { return FPoints; }
  bool Empty() const { return FPoints.size() < 3; }
  // Whether the pixel p belongs to the region.
  bool Contains(gr32::TPoint p) const;
  // Whether any pixel of r (Right and Bottom exclusive) belongs to the region.
  bool IntersectsRect(const gr32::TRect& r) const;

 private:
  // The x positions where the row at height y crosses the outline, sorted.
  void crossings(double y, std::vector<double>& xs) const;

  std::vector<gr32::TPoint> FPoints;
};

}  // namespace vistrel::vcl
