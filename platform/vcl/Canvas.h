// A drawing surface over a TBitmap32 with the window system's pen and brush model: solid and
// dashed pens of any width (styles apply to one-pixel pens), sixteen pen modes (exclusive-or and inversion
// among them), solid, clear and hatched brushes, lines, rectangles, polygons, ellipses and focus
// rectangles. A hatched brush draws only its lines, in 8 x 8 pixel cells from the bitmap's origin,
// and leaves the pixels between them alone (the kit draws hatches with a transparent background).
//
// Pixels are 0xAARRGGBB; a pen or brush colour takes part as 0x00RRGGBB, so every pen mode works
// on all 32 bits as the window system does on a 32-bit surface: a copying mode leaves alpha 0,
// exclusive-or keeps the alpha, inversion inverts it. Drawing the same figure twice in pmXor or
// pmNot mode restores every pixel. A figure touches each of its pixels exactly once.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::vcl {

using gr32::TPoint;
using gr32::TRect;

class TCanvas {
 public:
  // The bitmap is borrowed; it must outlive the canvas or be replaced first.
  explicit TCanvas(gr32::TBitmap32* bitmap = nullptr);

  gr32::TBitmap32* GetBitmap() const { return FBitmap; }
  void SetBitmap(gr32::TBitmap32* bitmap) { FBitmap = bitmap; }

  TPen& GetPen() { return FPen; }
  TBrush& GetBrush() { return FBrush; }

  // Drawing is limited to the clip rectangle within the bitmap. Without one set, the whole bitmap.
  TRect GetClipRect() const;
  void SetClipRect(const TRect& rect);
  void ResetClipRect();

  TPoint GetPenPos() const { return FPenPos; }
  void SetPenPos(TPoint p) { FPenPos = p; }
  void MoveTo(int32_t x, int32_t y) { FPenPos = TPoint{x, y}; }
  // A line from the pen position to (x, y) without its last pixel; the pen moves there.
  void LineTo(int32_t x, int32_t y);
  // Connected lines through the points; the pattern of a styled pen runs on across corners.
  void Polyline(const TPoint* points, size_t count);
  // A closed outline through the points, its inside (alternate rule) filled with the brush.
  void Polygon(const TPoint* points, size_t count);
  // The outline of the pixels (x1, y1) to (x2 - 1, y2 - 1) with the pen, the inside with the brush.
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Rectangle(const TRect& r) { Rectangle(r.Left, r.Top, r.Right, r.Bottom); }
  // The ellipse inscribed in the rectangle, outlined with the pen and filled with the brush.
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  void Ellipse(const TRect& r) { Ellipse(r.Left, r.Top, r.Right, r.Bottom); }
  // Fills with the brush colour, copying, whatever the pen mode.
  void FillRect(const TRect& r);
  // A one-pixel border in the brush colour, copying.
  void FrameRect(const TRect& r);
  // A dotted border drawn by inverting every other pixel; drawing it again removes it.
  void DrawFocusRect(const TRect& r);

  // The pixel as a TColor (0x00BBGGRR); -1 outside the bitmap.
  TColor GetPixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, TColor color);

 private:
  // Figures are collected in a coverage mask over their bounding box (0: untouched, 1: brush,
  // 2: pen), then applied once, so that exclusive-or modes never hit a pixel twice.
  void BeginMask(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void MarkPen(int32_t x, int32_t y);
  void MarkBrush(int32_t x, int32_t y);
  void MarkStrokePoint(int32_t x, int32_t y);
  void MarkSegment(TPoint a, TPoint b, bool includeLast);
  void ApplyMask();
  bool PenVisible() const { return FPen.GetStyle() != psClear && FPen.GetMode() != pmNop; }
  bool BrushVisible() const { return FBrush.GetStyle() != bsClear; }
  bool PatternOn();
  void ResetPattern() { FPatternPos = 0; }

  gr32::TBitmap32* FBitmap;
  TPen FPen;
  TBrush FBrush;
  TPoint FPenPos{0, 0};
  TRect FClip{0, 0, 0, 0};
  bool FHasClip = false;

  std::vector<uint8_t> FMask;
  int32_t FMaskLeft = 0, FMaskTop = 0, FMaskWidth = 0, FMaskHeight = 0;
  uint32_t FPatternPos = 0;
};

}  // namespace vistrel::vcl
