// test-label: spine
#include "platform/vcl/Canvas.h"

#include <gtest/gtest.h>

#include <vector>

namespace vistrel::vcl {
namespace {

// Draws on small bitmaps through the canvas and compares the result pixel by pixel. A board owns a
// bitmap filled with one value and a canvas bound to it; the bitmap is declared first because the
// canvas takes its address. Bitmap values have alpha in the top byte and then red, green and blue,
// while a TColor has red in its lowest byte, so clRed turns up as 0x00FF0000. Counting compares
// all 32 bits, so an opaque background never passes for a drawn pixel with alpha zero.
struct Board {
  gr32::TBitmap32 bmp;
  TCanvas canvas{&bmp};
  explicit Board(int w = 20, int h = 20, uint32_t fill = 0xFF102030) {
    bmp.SetSize(w, h);
    bmp.Clear(fill);
  }
  // Returns a copy, so a snapshot taken before drawing does not change along with the bitmap.
  std::vector<uint32_t> pixels() const {
    return std::vector<uint32_t>(bmp.GetBits(), bmp.GetBits() + bmp.GetWidth() * bmp.GetHeight());
  }
  int count(uint32_t v) const {
    int n = 0;
    for (uint32_t p : pixels()) n += p == v;
    return n;
  }
};

TEST(Canvas, CopyModeWritesTheColourWithAlphaZero) {
  Board b;
  b.canvas.GetPen().SetColor(clRed);
  b.canvas.MoveTo(2, 5);
  b.canvas.LineTo(8, 5);
  // The last pixel of a line is left out.
  for (int x = 2; x < 8; ++x) EXPECT_EQ(b.bmp.GetPixel(x, 5), 0x00FF0000u) << x;
  EXPECT_EQ(b.bmp.GetPixel(8, 5), 0xFF102030u);
  // The pen rests on the pixel that was left out, so a following LineTo starts there and paints
  // it.
  EXPECT_EQ(b.canvas.GetPenPos(), (TPoint{8, 5}));
  EXPECT_EQ(b.canvas.GetPixel(3, 5), clRed);
}

// Inverting or mixing by xor undoes itself, and the steps cancel in pairs in whatever order they
// fall, so overlapping figures do no harm. One fill or line that wrote its colour outright would
// leave changed pixels after the second pass.
TEST(Canvas, XorAndNotFiguresDrawnTwiceRestoreEveryPixel) {
  const TPenMode modes[] = {pmXor, pmNot, pmNotXor};
  for (TPenMode mode : modes) {
    for (int width : {1, 3, 4}) {
      Board b;
      const auto before = b.pixels();
      b.canvas.GetPen().SetMode(mode);
      b.canvas.GetPen().SetWidth(width);
      b.canvas.GetPen().SetColor(0x00FF00);
      b.canvas.GetBrush().SetColor(0x0000FF);
      const TPoint poly[] = {{2, 2}, {15, 4}, {9, 17}, {3, 12}};
      auto drawAll = [&] {
        // LineTo moves the pen, so each pass has to set the starting point again to cover the same
        // pixels.
        b.canvas.MoveTo(1, 1);
        b.canvas.LineTo(18, 13);
        b.canvas.Polyline(poly, 4);
        b.canvas.Rectangle(4, 4, 14, 12);
        b.canvas.Ellipse(1, 3, 19, 15);
        b.canvas.Polygon(poly, 4);
        b.canvas.DrawFocusRect(TRect{0, 0, 20, 20});
      };
      drawAll();
      // Without this check a canvas that drew nothing would pass the comparison below.
      EXPECT_NE(b.pixels(), before);
      drawAll();
      EXPECT_EQ(b.pixels(), before) << static_cast<int>(mode) << " width " << width;
    }
  }
}

TEST(Canvas, XorPenMixesWithTheTargetAndKeepsAlpha) {
  Board b(4, 1, 0xFFFFFFFF);
  b.canvas.GetPen().SetMode(pmXor);
  b.canvas.GetPen().SetColor(0x00FFFF);  // yellow as a TColor: R=FF G=FF B=00
  b.canvas.MoveTo(0, 0);
  b.canvas.LineTo(4, 0);
  EXPECT_EQ(b.bmp.GetPixel(0, 0), 0xFF0000FFu);  // white xor yellow = blue, alpha kept
  // pmNot inverts all 32 bits, alpha included: 0xFF0000FF becomes 0x00FFFF00. The xor above kept
  // alpha only because the pen's top byte is zero.
  b.canvas.GetPen().SetMode(pmNot);
  b.canvas.MoveTo(0, 0);
  b.canvas.LineTo(1, 0);
  EXPECT_EQ(b.bmp.GetPixel(0, 0), 0x00FFFF00u);
}

TEST(Canvas, RectangleCoversItsPixelsOnce) {
  Board b(12, 12, 0);
  b.canvas.GetPen().SetColor(clWhite);
  b.canvas.GetBrush().SetColor(clRed);
  // Right and bottom are exclusive: columns 2 to 7 and rows 3 to 6 are covered, 24 pixels, of
  // which 16 are outline and 8 inside.
  b.canvas.Rectangle(2, 3, 8, 7);
  EXPECT_EQ(b.count(0x00FFFFFF), 2 * 6 + 2 * 2);  // outline of 6 x 4
  EXPECT_EQ(b.count(0x00FF0000), 4 * 2);          // inside
  EXPECT_EQ(b.bmp.GetPixel(7, 6), 0x00FFFFFFu);
  EXPECT_EQ(b.bmp.GetPixel(8, 7), 0u);
  // A clear brush leaves the inside alone; a clear pen fills one pixel less each way.
  Board c(12, 12, 0);
  c.canvas.GetPen().SetStyle(psClear);
  c.canvas.GetBrush().SetColor(clRed);
  c.canvas.Rectangle(2, 3, 8, 7);
  // With no outline the fill takes columns 2 to 6 and rows 3 to 5.
  EXPECT_EQ(c.count(0x00FF0000), 5 * 3);
}

TEST(Canvas, EllipseStaysInsideItsBoxAndIsSymmetric) {
  Board b(30, 20, 0);
  b.canvas.GetPen().SetColor(clWhite);
  b.canvas.GetBrush().SetStyle(bsClear);
  b.canvas.Ellipse(5, 4, 25, 16);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 30; ++x) {
      const uint32_t p = b.bmp.GetPixel(x, y);
      if (x < 5 || x >= 25 || y < 4 || y >= 16) {
        EXPECT_EQ(p, 0u) << x << "," << y;
      }
      // The box covers columns 5 to 24 and rows 4 to 15, centred in the bitmap, so x mirrors to 29
      // - x and y to 19 - y.
      EXPECT_EQ(p, b.bmp.GetPixel(29 - x, y));
      EXPECT_EQ(p, b.bmp.GetPixel(x, 19 - y));
    }
  EXPECT_EQ(b.bmp.GetPixel(5, 9), 0x00FFFFFFu);  // leftmost point on the middle row
  EXPECT_EQ(b.bmp.GetPixel(15, 9), 0u);          // clear brush: the inside stays
}

TEST(Canvas, PolygonFillsByTheAlternateRule) {
  Board b(10, 10, 0);
  b.canvas.GetPen().SetStyle(psClear);
  b.canvas.GetBrush().SetColor(clWhite);
  const TPoint square[] = {{2, 2}, {8, 2}, {8, 8}, {2, 8}};
  b.canvas.Polygon(square, 4);
  // The edges at 8 are exclusive, so columns and rows 2 to 7 are filled, 6 x 6 pixels.
  EXPECT_EQ(b.count(0x00FFFFFF), 36);
  EXPECT_EQ(b.bmp.GetPixel(2, 2), 0x00FFFFFFu);
  EXPECT_EQ(b.bmp.GetPixel(8, 8), 0u);
}

TEST(Canvas, HatchedBrushDrawsOnlyItsLines) {
  Board b(16, 16, 0xFF102030);
  b.canvas.GetPen().SetStyle(psClear);
  b.canvas.GetBrush().SetColor(clGray);
  b.canvas.GetBrush().SetStyle(bsDiagCross);
  const TPoint square[] = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
  b.canvas.Polygon(square, 4);
  // Two diagonals through every 8 x 8 cell, from the bitmap's origin; the rest stays.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // In row 2 of a cell, for example, columns 2 and 5 carry the hatch.
      const bool line = (x % 8) == (y % 8) || (x % 8) == 7 - (y % 8);
      EXPECT_EQ(b.bmp.GetPixel(x, y), line ? 0x00808080u : 0xFF102030u) << x << "," << y;
    }
}

TEST(Canvas, DottedPenAndClipping) {
  Board b(30, 3, 0);
  b.canvas.GetPen().SetStyle(psDot);
  b.canvas.GetPen().SetColor(clWhite);
  b.canvas.MoveTo(0, 1);
  b.canvas.LineTo(30, 1);
  // Thirty pixels hold five periods of six, each with three drawn, and pixel 3 opens the first
  // gap.
  EXPECT_EQ(b.count(0x00FFFFFF), 15);  // three on, three off
  EXPECT_EQ(b.bmp.GetPixel(3, 1), 0u);

  Board c(10, 10, 0);
  c.canvas.SetClipRect(TRect{0, 0, 5, 5});
  c.canvas.GetBrush().SetColor(clWhite);
  c.canvas.FillRect(TRect{-3, -3, 20, 20});
  EXPECT_EQ(c.count(0x00FFFFFF), 25);
  // Under the old clip the frame would touch only pixels that are already white, and the count
  // would stay at 25.
  c.canvas.ResetClipRect();
  c.canvas.FrameRect(TRect{0, 0, 10, 10});
  // The frame of a 10 x 10 square has 36 pixels; 9 of them, five on top and five at the left
  // sharing a corner, were white already.
  EXPECT_EQ(c.count(0x00FFFFFF), 25 + 36 - 9);
}

}  // namespace
}  // namespace vistrel::vcl
