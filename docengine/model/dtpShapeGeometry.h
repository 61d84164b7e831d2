// Distances between whole-pixel points.
#pragma once

#include <cstdint>

#include "platform/gr32/GR32.h"

namespace vistrel {

// Squared distance from P to the segment AB, through the foot point rounded to whole pixels.
float PointSegmentDistance(const gr32::TPoint& P, const gr32::TPoint& A, const gr32::TPoint& B);
// (B.x - A.x)^2 + (B.y - A.y)^2 in 32 bits (wrapping for points more than 46340 apart).
int32_t DistanceSquared(const gr32::TPoint& A, const gr32::TPoint& B);

}  // namespace vistrel
