// The retouch workshop's selection: an 8-bit mask over the picture (0 outside, 255 inside, values
// between on feathered edges), made by the magic wand, a lasso, a rectangle or a circle. No toolkit.
//
// Our rules:
// - A new selection replaces the old one; an empty result (nothing inside) is no selection.
// - Rectangle, circle and lasso take the pixels whose centres (x + 0.5, y + 0.5) lie inside; the
//   circle is the ellipse inscribed in its rectangle; the lasso is closed and filled even-odd.
// - The magic wand takes the pixels whose red, green, blue and alpha each differ from the clicked
//   pixel's by at most Tolerance x 255 / 100 (0 takes the same colour only, 100 every pixel):
//   contiguous takes those joined to the clicked pixel through edge neighbours, global takes all.
// - Feather(r) softens the mask with two box blurs of radius r over the whole mask (r 0 keeps it).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel::editors {

class TRetouchSelection {
 public:
  int32_t Tolerance = 20;  // 0 to 100
  bool Contiguous = true;
  int32_t Feather = 1;  // 0 to 20, applied by the engine's ApplySelection
  bool AutoApply = false;

  // Sized to the picture, empty.
  void SetSize(int32_t width, int32_t height);
  int32_t Width() const { return FMask.GetWidth(); }
  int32_t Height() const { return FMask.GetHeight(); }

  // Points and rectangles are picture pixels; parts outside the picture are ignored.
  void MagicWand(const gr32::TBitmap32& picture, gr32::TPoint at);
  void Rectangle(const gr32::TRect& r);
  void Circle(const gr32::TRect& bounds);
  void Lasso(const std::vector<gr32::TPoint>& points);
  void Invert();
  void Deselect();
  void FeatherBy(int32_t radius);

  bool HasSelection() const { return FHas; }
  // The smallest rectangle holding every selected pixel (empty without a selection).
  gr32::TRect Bounds() const { return FBounds; }
  // 0 to 255 per pixel, rows of Width() bytes.
  const gr32::TByteMap& Mask() const { return FMask; }
  uint8_t At(int32_t x, int32_t y) const { return FMask.GetValue(x, y); }

 private:
  void updateBounds();

  gr32::TByteMap FMask;
  gr32::TRect FBounds;
  bool FHas = false;
};

}  // namespace vistrel::editors
