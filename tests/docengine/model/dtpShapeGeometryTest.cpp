// test-label: transform
#include "docengine/model/dtpShapeGeometry.h"

#include <gtest/gtest.h>

namespace vistrel {
namespace {

using gr32::TPoint;

TEST(PixelUtilities, PointSegmentDistance) {
  struct Case {
    TPoint p, a, b;
    float want;
  };
  const Case cases[] = {
      {{3, 4}, {0, 0}, {0, 0}, 25},    // a point for a segment
      {{5, 3}, {0, 0}, {10, 0}, 9},    // the foot inside
      {{-3, 4}, {0, 0}, {10, 0}, 25},  // before the start
      {{14, 3}, {0, 0}, {10, 0}, 25},  // beyond the end
      {{1, 0}, {0, 0}, {1, 1}, 1},     // foot (0.5, 0.5) rounds to (0, 0), ties to even
      {{3, 0}, {0, 0}, {3, 3}, 5},     // foot (1.5, 1.5) rounds to (2, 2)
      {{1, 0}, {0, 0}, {2, 1}, 0},     // foot (0.8, 0.4) rounds onto P
  };
  for (const Case& c : cases) EXPECT_EQ(PointSegmentDistance(c.p, c.a, c.b), c.want) << c.p.X << "," << c.p.Y;
  EXPECT_EQ(DistanceSquared({1, 2}, {4, 6}), 25);
  EXPECT_EQ(DistanceSquared({0, 0}, {65536, 0}), 0);                     // 2^32 wraps
  EXPECT_EQ(DistanceSquared({-2147483647 - 1, 0}, {2147483647, 0}), 1);  // (2^32 - 1)^2 wraps to 1
}

}  // namespace
}  // namespace vistrel
