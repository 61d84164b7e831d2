// test-label: graphics
#include "platform/gr32/GR32Polygons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "platform/gr32/GR32Blend.h"

namespace vistrel::gr32 {
namespace {

// Corners run in the same direction for each rectangle with l < r and t < b. The two-contour test
// relies on this: its outer and inner rectangles turn the same way, so their windings add up
// instead of cancelling.
TArrayOfFloatPoint rectangle(float l, float t, float r, float b) { return {{l, t}, {r, t}, {r, b}, {l, b}}; }

// Pentagram through five points of a circle, each joined to the second next: its centre pentagon
// is wound twice.
TArrayOfFloatPoint pentagram(float cx, float cy, float radius) {
  TArrayOfFloatPoint pts;
  for (int i = 0; i < 5; ++i) {
    // Starts at the top, since y grows downwards, and steps 4π/5, or 144 degrees, which is two
    // fifths of a turn. For centre (50, 50) and radius 45 the first point is (50, 5).
    const double a = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    pts.push_back({float(cx + radius * std::cos(a)), float(cy + radius * std::sin(a))});
  }
  return pts;
}

TEST(Polygons, FillCoversWholePixelsExactly) {
  TBitmap32 b(30, 30);
  b.Clear(clWhite32);
  // The right and bottom edges are exclusive: 10 to 20 covers pixels 10 to 19 fully, and pixel 20
  // not at all.
  PolygonFS(b, rectangle(10, 10, 20, 20), clRed32);
  EXPECT_EQ(b.GetPixel(10, 10), clRed32);
  EXPECT_EQ(b.GetPixel(19, 19), clRed32);
  EXPECT_EQ(b.GetPixel(9, 15), clWhite32);
  EXPECT_EQ(b.GetPixel(20, 15), clWhite32);
  EXPECT_EQ(b.GetPixel(15, 20), clWhite32);
  // Half a pixel of coverage is half the colour's weight.
  PolygonFS(b, rectangle(0, 0, 0.5f, 1), clBlack32);
  EXPECT_EQ(b.GetPixel(0, 0), BlendRegEx(clBlack32, clWhite32, 128));
}

TEST(Polygons, HalfTransparentFillBlendsHalf) {
  TBitmap32 b(8, 8);
  b.Clear(0xFF0000FF);
  PolygonFS(b, rectangle(0, 0, 8, 8), 0x80FF0000);
  EXPECT_EQ(b.GetPixel(3, 3), 0xFF7F007Fu);
  // The first fill lands on empty pixels and should leave the colour itself, so the second one
  // merges 0x80FF0000 over an equal pixel.
  TBitmap32 t(8, 8);
  t.Clear(0);
  t.SetCombineMode(cmMerge);
  PolygonFS(t, rectangle(0, 0, 8, 8), 0x80FF0000);
  PolygonFS(t, rectangle(0, 0, 8, 8), 0x80FF0000);
  EXPECT_EQ(t.GetPixel(3, 3), MergeReg(0x80FF0000, 0x80FF0000));
}

TEST(Polygons, WindingAndAlternateOnSelfOverlappingStar) {
  for (const auto mode : {pfAlternate, pfWinding}) {
    TBitmap32 b(100, 100);
    b.Clear(clWhite32);
    PolygonFS(b, pentagram(50, 50, 45), clBlack32, mode);
    // The centre has winding number 2: even, so outside for pfAlternate, but not zero, so inside
    // for pfWinding.
    EXPECT_EQ(b.GetPixel(50, 50), mode == pfWinding ? clBlack32 : clWhite32);
    EXPECT_EQ(b.GetPixel(50, 12), clBlack32) << "a tip is filled under both rules";
    EXPECT_EQ(b.GetPixel(2, 2), clWhite32);
  }
  // Two contours: a hole in alternate, filled twice in winding when they turn the same way.
  for (const auto mode : {pfAlternate, pfWinding}) {
    TBitmap32 b(40, 40);
    b.Clear(clWhite32);
    PolyPolygonFS(b, {rectangle(0, 0, 40, 40), rectangle(10, 10, 30, 30)}, clBlack32, mode);
    // (20, 20) lies in both rectangles and (5, 5) only in the outer one, so only the first depends
    // on the mode.
    EXPECT_EQ(b.GetPixel(20, 20), mode == pfWinding ? clBlack32 : clWhite32);
    EXPECT_EQ(b.GetPixel(5, 5), clBlack32);
  }
}

TEST(Polygons, StrokeHasButtEndsAndMitreJoins) {
  TBitmap32 b(40, 40);
  b.Clear(clWhite32);
  // At y = 10.5 a pen of width 1 spans exactly 10 to 11, so row 10 is fully covered and its
  // neighbours not at all. That allows comparing with pure black and white.
  PolylineFS(b, {{10, 10.5f}, {20, 10.5f}}, clBlack32, false, 1);
  EXPECT_EQ(b.GetPixel(10, 10), clBlack32);
  EXPECT_EQ(b.GetPixel(19, 10), clBlack32);
  EXPECT_EQ(b.GetPixel(9, 10), clWhite32) << "butt end, no cap";
  EXPECT_EQ(b.GetPixel(20, 10), clWhite32);
  EXPECT_EQ(b.GetPixel(15, 9), clWhite32);

  b.Clear(clWhite32);
  // A width of 4 reaches 2 to either side of the outline: the edge at 10 covers 8 to 12 and the
  // edge at 30 covers 28 to 32. Pixels 8 and 31 are therefore black, and 7 is white.
  PolylineFS(b, rectangle(10, 10, 30, 30), clBlack32, true, 4);
  EXPECT_EQ(b.GetPixel(8, 8), clBlack32) << "square mitre corner";
  EXPECT_EQ(b.GetPixel(31, 31), clBlack32);
  EXPECT_EQ(b.GetPixel(20, 20), clWhite32);
  EXPECT_EQ(b.GetPixel(7, 20), clWhite32);
  EXPECT_EQ(b.GetPixel(8, 20), clBlack32);

  // A spike much sharper than the mitre limit allows is bevelled: its mitre would reach far out.
  b.Clear(clWhite32);
  // The arms are 30 long and each rises only 1, so a full mitre with half width 1 would reach
  // about 30 pixels past the tip at x = 35. A white pixel at x = 36 shows that it was cut off.
  PolylineFS(b, {{5, 20}, {35, 21}, {5, 22}}, clBlack32, false, 2);
  EXPECT_EQ(b.GetPixel(36, 21), clWhite32);
  EXPECT_EQ(b.GetPixel(30, 21), clBlack32);
}

TEST(Polygons, OverlappingStrokePaintsOnce) {
  TBitmap32 b(20, 20);
  b.Clear(clWhite32);
  // Both segments cross the pixel (10, 10); a half-transparent pen must blend it only once.
  PolyPolylineFS(b, {{{0, 10.5f}, {20, 10.5f}}, {{10.5f, 0}, {10.5f, 20}}}, 0x80000000, false, 1);
  // Blending each segment separately would darken the crossing twice. It must equal (3, 10), which
  // only the horizontal segment covers.
  EXPECT_EQ(b.GetPixel(10, 10), BlendReg(0x80000000, clWhite32));
  EXPECT_EQ(b.GetPixel(3, 10), BlendReg(0x80000000, clWhite32));
}

TEST(Polygons, ClippedAndSafeWithHostilePoints) {
  TBitmap32 b(20, 20);
  b.Clear(clWhite32);
  b.SetClipRect({5, 5, 15, 15});
  PolygonFS(b, rectangle(-1e9f, -1e9f, 1e9f, 1e9f), clBlack32);
  // The clip rectangle excludes its right and bottom edges, so 14 is the last pixel painted and 15
  // keeps the background.
  EXPECT_EQ(b.GetPixel(5, 5), clBlack32);
  EXPECT_EQ(b.GetPixel(14, 14), clBlack32);
  EXPECT_EQ(b.GetPixel(4, 10), clWhite32);
  EXPECT_EQ(b.GetPixel(15, 10), clWhite32);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // What these points draw is left open; the calls only have to return. NaN fails each ordered
  // comparison, so a range check written as two comparisons does not catch it by itself.
  PolygonFS(b, {{nan, 0}, {inf, 3}, {0, -inf}}, clRed32);
  PolylineFS(b, {{nan, 0}, {1e30f, 3}, {0, 1e30f}}, clRed32, true, 1e20f);
  // A default-constructed bitmap has no pixels, so both calls must return without addressing one.
  TBitmap32 empty;
  PolygonFS(empty, rectangle(0, 0, 5, 5), clRed32);
  PolylineFS(empty, rectangle(0, 0, 5, 5), clRed32, true, 2);
}

}  // namespace
}  // namespace vistrel::gr32
