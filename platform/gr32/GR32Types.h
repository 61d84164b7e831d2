// Value types of the raster layer: integer, float and 16.16 fixed-point points and rectangles.
#pragma once

#include <cstdint>
#include <vector>

namespace vistrel::gr32 {

// 16.16 signed fixed point: 65536 is one pixel.
using TFixed = int32_t;
inline constexpr TFixed FixedOne = 65536;

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TFloatPoint {
  float X = 0;
  float Y = 0;
  friend bool operator==(const TFloatPoint&, const TFloatPoint&) = default;
};

struct TFixedPoint {
  TFixed X = 0;
  TFixed Y = 0;
  friend bool operator==(const TFixedPoint&, const TFixedPoint&) = default;
};

// Right and Bottom are exclusive: the rectangle (0, 0, 2, 1) holds the pixels (0, 0) and (1, 0).
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  // True when the rectangle holds no pixel (Right <= Left or Bottom <= Top).
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

struct TFloatRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  friend bool operator==(const TFloatRect&, const TFloatRect&) = default;
};

using TArrayOfFixedPoint = std::vector<TFixedPoint>;
using TArrayOfArrayOfFixedPoint = std::vector<TArrayOfFixedPoint>;
using TArrayOfFloatPoint = std::vector<TFloatPoint>;
using TArrayOfArrayOfFloatPoint = std::vector<TArrayOfFloatPoint>;

inline TRect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return TRect{left, top, right, bottom};
}

inline TFloatPoint FixedPointToFloatPoint(const TFixedPoint& p) {
  return TFloatPoint{static_cast<float>(p.X / 65536.0), static_cast<float>(p.Y / 65536.0)};
}

}  // namespace vistrel::gr32
