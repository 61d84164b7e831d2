// What page and sheet printing share: the surfaces a print draws on (a printer page or a canvas's
// bitmap) and the placement of a rendered bitmap for a rotated, mirrored or flipped print.
#pragma once

#include <cstdint>

#include "platform/gr32/GR32Types.h"

namespace vistrel::gr32 {
class TBitmap32;
}
namespace vistrel::vcl {
class TCanvas;
}
namespace vistrel::print {
class TPrinter;
}

namespace vistrel {

// Where the rendered bitmaps of a print go, in device pixels.
class TdtpPrintSurface {
 public:
  virtual ~TdtpPrintSurface() = default;
  // Stretches the whole bitmap onto dest (right and bottom exclusive).
  virtual void StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) = 0;
  // A bitmap of dest's size whose pixels a drawing onto dest pixel for pixel would replace, so the
  // print may draw into it directly instead of into a bitmap of its own copied there; nil when
  // there is none.
  virtual gr32::TBitmap32* DirectTarget(const gr32::TRect& dest) {
    (void)dest;
    return nullptr;
  }
};

// The current page of a printer's running job.
class TdtpPrinterSurface : public TdtpPrintSurface {
 public:
  explicit TdtpPrinterSurface(print::TPrinter& printer) : FPrinter(printer) {}
  void StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) override;

 private:
  print::TPrinter& FPrinter;
};

// The bitmap of a canvas, clipped to the canvas's clip rectangle; a canvas without a bitmap takes
// nothing.
class TdtpCanvasSurface : public TdtpPrintSurface {
 public:
  explicit TdtpCanvasSurface(vcl::TCanvas& canvas) : FCanvas(canvas) {}
  void StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) override;

 private:
  vcl::TCanvas& FCanvas;
};

// Rotation: 0 none, 1 a quarter turn counter-clockwise, 2 a half turn, 3 a quarter turn clockwise.
// Turns, mirrors (left to right) and flips (upside down) a rendered bitmap in place of itself.
void TransformPrintBitmap(gr32::TBitmap32& bitmap, int32_t rotation, bool mirrored, bool flipped);
// The device rectangle of a bitmap whose destination on the unturned page is d, inside the target
// rectangle r (r as the page sees it: width and height exchanged for quarter turns).
gr32::TRect PlacePrintRect(const gr32::TRect& r, const gr32::TRect& d, int32_t rotation, bool mirrored,
                           bool flipped);

}  // namespace vistrel
