// The kit's thin layer over the raster and picture libraries: the fixed-point poly-polygon, the
// resampler by quality, pictures into and out of 32-bit bitmaps, and small point, rectangle and
// colour helpers. Pixels are TColor32 0xAARRGGBB, straight alpha; TColor is 0x00BBGGRR.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Layers.h"
#include "platform/gr32/GR32Types.h"

namespace vistrel::rtl {
class TStream;
}
namespace vistrel::imaging {
class TIEBitmap;
}

namespace vistrel {

using gr32::TArrayOfArrayOfFixedPoint;
using gr32::TArrayOfFixedPoint;
using gr32::TBitmap32;
using gr32::TByteMap;
using gr32::TColor;
using gr32::TColor32;
using gr32::TConversionType;
using gr32::TFixed;
using gr32::TFixedPoint;
using gr32::TFloatPoint;
using gr32::TFloatRect;
using gr32::TPoint;
using gr32::TPolyFillMode;
using gr32::TRect;

// Contours in 16.16 fixed point (65536 = one pixel). There is always at least one contour, and
// points are added to the last one.
class TPolygon32Ex {
 public:
  TPolygon32Ex();

  // Kept for the owners; drawing does not look at them.
  bool GetClosed() const { return fClosed; }
  void SetClosed(bool v) { fClosed = v; }
  bool GetAntialiased() const { return fAntialiased; }
  void SetAntialiased(bool v) { fAntialiased = v; }

  TPolyFillMode GetFillMode() const { return fFillMode; }
  void SetFillMode(TPolyFillMode mode) { fFillMode = mode; }
  const TArrayOfArrayOfFixedPoint& GetPoints() const { return fPoints; }
  // An empty list becomes one empty contour.
  void SetPoints(const TArrayOfArrayOfFixedPoint& points);

  // Removes every contour and leaves one empty contour.
  void Clear();
  // Starts a new, empty contour.
  void Newline();
  void Add(const TFixedPoint& p) { fPoints.back().push_back(p); }
  // Appends count points from first, in order; count <= 0 adds nothing.
  void AddPoints(const TFixedPoint* first, int32_t count);
  void Offset(TFixed dx, TFixed dy);

  // Fills all contours as one poly-polygon by the fill mode (UseFill) and strokes every contour
  // closed, OutlineWidth pixels wide, mitre joins (limit 4) and butt ends (UseOutline and
  // OutlineWidth > 0); both anti-aliased and blended onto Bitmap. Firsty false: fill, then the
  // outline over it; Firsty true: the outline first, then the fill over it.
  void DrawFillandOutline(TBitmap32& Bitmap, TColor32 OutlineColor, TColor32 FillColor, float OutlineWidth,
                          bool UseOutline, bool Firsty, bool UseFill) const;

 private:
  bool fClosed = true;
  bool fAntialiased = false;
  TPolyFillMode fFillMode = gr32::pfAlternate;
  TArrayOfArrayOfFixedPoint fPoints;
};

// Quality 0: a Lanczos kernel resampler in dynamic kernel mode (printing); 1: linear (screen);
// 2: draft (previews). The bitmap keeps a resampler of the asked kind; other values change nothing.
void SetBitmapResampler(TBitmap32& bitmap, int32_t quality);

// Decodes any picture the picture layer reads into target, shrunk to what a box of widthMm x
// heightMm needs at dpi (a dpi above 300 counts as 300): only when both sides of the picture
// exceed the box in pixels, keeping its aspect ratio; 0 for a size or the dpi keeps the picture's
// size. Pictures without alpha come out opaque. The target's OnChange fires at the end, also after
// a failure. An unreadable picture raises the picture layer's error. extension (".nef"), where the
// picture came from a file, tells the kinds whose content cannot: camera raw files.
void LoadPictureToBitmap32(TBitmap32& target, rtl::TStream& source, float widthMm, float heightMm,
                           int32_t dpi, const std::string& extension = {});
// Decodes the picture file in source and writes it into target again, shrunk as above. It keeps
// its file type where the picture layer can write it; other types become PNG when the picture has
// alpha, else JPEG.
void ShrinkPictureToStream(rtl::TStream& source, rtl::TStream& target, float widthMm, float heightMm,
                           int32_t dpi, const std::string& extension = {});
// Writes bitmap as PNG (filter none, compression 0) when any pixel has alpha below 255, else as
// JPEG (quality 100, no chroma subsampling, standard Huffman tables).
void SaveBitmap32PngOrJpeg(TBitmap32& bitmap, rtl::TStream& stream);

// target takes source's size and every pixel: colour from its 24-bit colour, alpha from its
// alpha plane (a plane full of 255 is added to source first when it has none). Row workers.
void IEBitmapToBitmap32(imaging::TIEBitmap& source, TBitmap32& target);
// target becomes a 24-bit image of source's size with an alpha plane, every pixel copied. Row workers.
void Bitmap32ToIEBitmap(TBitmap32& source, imaging::TIEBitmap& target);

// Small helpers.
void RectOffset(TRect& r, int32_t dx, int32_t dy);
void FloatRectOffset(TFloatRect& r, float dx, float dy);
// Left - dx, Top - dy, Right + dx, Bottom + dy.
void FloatRectInflate(TFloatRect& r, float dx, float dy);
// The common part; touching rectangles count as intersecting. false (and out all zero) when the
// result would have Right < Left or Bottom < Top.
bool RectIntersect(TRect& out, const TRect& a, const TRect& b);
bool FloatRectIntersect(TFloatRect& out, const TFloatRect& a, const TFloatRect& b);
// a grown to include b when b is not empty (Left < Right and Top < Bottom); false (and out all
// zero) when the result is empty.
bool RectUnion(TRect& out, const TRect& a, const TRect& b);
// Opaque, system colours resolved first.
TColor32 ColorToColor32(TColor c);
TColor32 RGBAToColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
TColor Color32ToColor(TColor32 c);
// Hue, saturation and lightness, each 0 to 1.
void Color32ToHSL(TColor32 c, float& H, float& S, float& L);
TColor32 HSLToColor32(float H, float S, float L);
void SetBitmapDrawMode(TBitmap32& bitmap, gr32::TDrawMode mode);
void SetBitmapCombineMode(TBitmap32& bitmap, gr32::TCombineMode mode);
// The handler the band asks while it is dragged (it may change the band's new location).
void SetRubberbandResizing(gr32::TRubberbandLayer& layer, gr32::TRubberbandLayer::TResizingEvent handler);
void ByteMapFromBitmap(TByteMap& map, const TBitmap32& bitmap, TConversionType kind);
void ByteMapToBitmap(const TByteMap& map, TBitmap32& bitmap, TConversionType kind);
// target[i] = source[i] blended over target[i] by its alpha (and the master alpha 0 to 255).
void BlendPixelLine(const TColor32* source, TColor32* target, int32_t count);
void BlendPixelLineEx(const TColor32* source, TColor32* target, int32_t count, uint32_t masterAlpha);
TColor32 BlendColor32(TColor32 foreground, TColor32 background);
// W = 255 gives X, W = 0 gives Y.
TColor32 CombineColor32(TColor32 X, TColor32 Y, uint32_t W);
// Nothing to end on this platform; kept for callers that finish a run of blends with it.
inline void EndMMX() {}
TPoint MakePoint(int32_t x, int32_t y);
TFloatPoint MakeFloatPoint(float x, float y);
TFloatRect MakeFloatRect(float left, float top, float right, float bottom);
// Each coordinate to the nearest integer, ties to even (held inside the 32-bit range; NaN gives 0).
TPoint RoundFloatPoint(const TFloatPoint& p);
// X x 65536 and Y x 65536 rounded, ties to even (held inside the 32-bit range; NaN gives 0).
TFixedPoint MakeFixedPoint(float x, float y);
TFixedPoint FloatToFixedPoint(const TFloatPoint& p);
TFloatRect IntRectToFloatRect(const TRect& r);
void MoveLongwords(const void* source, void* target, int32_t count);
// (a x b) >> 16 in 64 bits, kept to 32 bits.
TFixed MulFixed(TFixed a, TFixed b);
// (a x 65536) / b in 64 bits, truncated toward zero, kept to 32 bits. b = 0 raises EVistrelError
// "Division by zero".
TFixed DivFixed(TFixed a, TFixed b);
// The colour with the alpha, held to 0 to 255.
TColor32 SetColor32Alpha(TColor32 c, int32_t alpha);
uint8_t Color32Alpha(TColor32 c);

}  // namespace vistrel
