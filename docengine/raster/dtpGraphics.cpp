/*
 * Converts between TBitmap32 and the imaging library's TIEBitmap, and loads, shrinks and saves
 * pictures on top of that. Both picture readers cap the resolution, turn millimetres into a pixel
 * box and let shrunkSize decide whether to resample. The conversions size their target first and
 * then fill it row by row through RunRowWorkers. TPolygon32Ex gathers contours for filling and
 * stroking. The remaining functions are small rectangle, colour and fixed-point helpers, many of
 * which just forward to the GR32 kit.
 */
#include "docengine/raster/dtpGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Polygons.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/imaging/ImageOps.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel {

using namespace gr32;

namespace {

// Nearest integer, ties to even, held inside the 32-bit range; NaN gives 0.
int32_t roundToInt32(double v) {
  if (std::isnan(v)) return 0;
  // In the default rounding mode 2.5 gives 2 and 3.5 gives 4. The limits are tested before the
  // cast because converting an out-of-range double to int32_t is undefined.
  v = std::nearbyint(v);
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return int32_t(v);
}

// Pictures are never given more detail than 300 dots per inch.
int32_t effectiveDpi(int32_t dpi) { return std::min(dpi, 300); }

// Pixels a side of widthMm needs at dpi, rounded with ties to even.
int32_t pixelsFor(float mm, int32_t dpi) { return roundToInt32(double(mm) * dpi / 25.4); }

// The size a picture of w x h pixels is shrunk to for a box of tw x th pixels, or false when it
// is kept: only when both sides exceed the box; the longer side decides and the aspect is kept.
bool shrunkSize(int32_t w, int32_t h, int32_t tw, int32_t th, int32_t& nw, int32_t& nh) {
  // One side that already fits is enough to keep the picture: 3000 x 500 stays as it is for a box
  // of 1000 x 600.
  if (!(tw < w && th < h)) return false;
  if (w > h) {
    nw = tw;
    // The product needs 64 bits: 50000 x 50000 is already past int32_t. The division truncates, so
    // 4000 x 3000 for a box of 1181 x 1181 gives 1181 x 885.
    nh = int32_t(int64_t(h) * tw / w);
  } else {
    nw = int32_t(int64_t(w) * th / h);
    nh = th;
  }
  // A very long, thin picture would round its short side to 0 pixels; keep one.
  nw = std::max(nw, 1);
  nh = std::max(nh, 1);
  return true;
}

// True when some pixel is not fully opaque; each row is read up to its first such pixel.
bool hasTransparency(const imaging::TIEBitmap& bitmap) {
  // A picture without an alpha channel counts as opaque, and its alpha rows are never asked for.
  if (!bitmap.HasAlphaChannel()) return false;
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    const uint8_t* a = bitmap.AlphaScanLine(y);
    for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
      if (a[x] != 255) return true;
  }
  return false;
}

// Calls Changed when it goes out of scope, also when an exception passes.
class ChangedAtEnd {
 public:
  explicit ChangedAtEnd(TBitmap32& b) : FBitmap(b) {}
  ~ChangedAtEnd() { FBitmap.Changed(); }
  // Not copyable, so that one guard sends one notification.
  ChangedAtEnd(const ChangedAtEnd&) = delete;
  ChangedAtEnd& operator=(const ChangedAtEnd&) = delete;

 private:
  TBitmap32& FBitmap;
};

}  // namespace

// --- TPolygon32Ex ---------------------------------------------------------------------------------

TPolygon32Ex::TPolygon32Ex() { fPoints.emplace_back(); }

// At least one contour is kept at all times, because AddPoints appends to fPoints.back(), which is
// undefined on an empty list. Clear keeps the same rule.
void TPolygon32Ex::SetPoints(const TArrayOfArrayOfFixedPoint& points) {
  fPoints = points;
  if (fPoints.empty()) fPoints.emplace_back();
}

void TPolygon32Ex::Clear() {
  fPoints.clear();
  fPoints.emplace_back();
}

// Later AddPoints calls go to the new contour; the earlier ones can then no longer be extended.
void TPolygon32Ex::Newline() { fPoints.emplace_back(); }

// With a count of 0 or less, first is not read. The points must not come from the polygon's own
// last contour, since the insertion may move its storage.
void TPolygon32Ex::AddPoints(const TFixedPoint* first, int32_t count) {
  if (count <= 0) return;
  fPoints.back().insert(fPoints.back().end(), first, first + count);
}

void TPolygon32Ex::Offset(TFixed dx, TFixed dy) {
  for (auto& contour : fPoints)
    for (auto& p : contour) {
      // Wrapping like the 32-bit arithmetic the points are kept in.
      p.X = TFixed(uint32_t(p.X) + uint32_t(dx));
      p.Y = TFixed(uint32_t(p.Y) + uint32_t(dy));
    }
}

// Firsty decides which paint ends up on top: when true the outline is drawn first and the fill
// then covers its inner part, when false the outline lies over the fill.
void TPolygon32Ex::DrawFillandOutline(TBitmap32& Bitmap, TColor32 OutlineColor, TColor32 FillColor,
                                      float OutlineWidth, bool UseOutline, bool Firsty, bool UseFill) const {
  if (UseFill && !Firsty) PolyPolygonXS(Bitmap, fPoints, FillColor, fFillMode);
  // The contours are stroked as closed lines, so the last point is joined to the first without
  // being repeated.
  if (OutlineWidth > 0 && UseOutline)
    PolyPolylineXS(Bitmap, fPoints, OutlineColor, true, OutlineWidth, jsMiter, esButt, 4.0f);
  if (UseFill && Firsty) PolyPolygonXS(Bitmap, fPoints, FillColor, fFillMode);
}

// --- Resampler ------------------------------------------------------------------------------------

void SetBitmapResampler(TBitmap32& bitmap, int32_t quality) {
  // Lower numbers ask for better quality: 0 is Lanczos, 1 linear, 2 draft, and other values change
  // nothing. A resampler that already matches is left in place rather than set again.
  const TResampler& current = bitmap.GetResampler();
  switch (quality) {
    case 0:
      // The kind alone is not enough here: a bitmap with a different kernel is also rkKernel and
      // still has to be switched to Lanczos.
      if (current.Kind != rkKernel || current.Kernel != kkLanczos)
        bitmap.SetResampler({rkKernel, kkLanczos, kmDynamic});
      break;
    case 1:
      if (current.Kind != rkLinear) bitmap.SetResampler({rkLinear});
      break;
    case 2:
      if (current.Kind != rkDraft) bitmap.SetResampler({rkDraft});
      break;
    default:
      break;
  }
}

// --- Conversions ----------------------------------------------------------------------------------

void IEBitmapToBitmap32(imaging::TIEBitmap& source, TBitmap32& target) {
  // This alters the source: a picture without alpha gains a fully opaque channel, so the row loop
  // can read alpha without a special case.
  if (!source.HasAlphaChannel()) source.FillAlphaChannel(255);
  TBitmap32UpdateGuard update(target);
  TBitmap32LockGuard lock(target);
  // The size must be set before the workers start, as they write into the rows allocated here.
  target.SetSize(source.GetWidth(), source.GetHeight());
  const int32_t width = target.GetWidth();
  const imaging::TIEBitmap& src = source;
  RunRowWorkers(0, target.GetHeight(), [&](int32_t y) {
    const uint8_t* bgr = src.ScanLine(y);
    const uint8_t* alpha = src.AlphaScanLine(y);
    TColor32* out = target.GetScanLine(y);
    // The source stores three bytes a pixel, blue first: bytes 10, 20, 30 with alpha 255 become
    // 0xFF1E140A.
    for (int32_t x = 0; x < width; ++x, bgr += 3)
      out[x] = (TColor32(alpha[x]) << 24) | (TColor32(bgr[2]) << 16) | (TColor32(bgr[1]) << 8) | bgr[0];
  });
  target.Changed();
}

void Bitmap32ToIEBitmap(TBitmap32& source, imaging::TIEBitmap& target) {
  TBitmap32UpdateGuard update(source);
  TBitmap32LockGuard lock(source);
  // Every colour and alpha byte is written below, so a target of the right size is reused as it
  // is rather than cleared first.
  const bool sameSize =
      !target.IsEmpty() && target.GetWidth() == source.GetWidth() && target.GetHeight() == source.GetHeight();
  if (!sameSize) target.Allocate(source.GetWidth(), source.GetHeight());
  // This only makes sure that an alpha channel exists; the 0 is overwritten for every pixel below.
  if (!target.HasAlphaChannel()) target.FillAlphaChannel(0);
  const int32_t width = target.GetWidth();
  RunRowWorkers(0, target.GetHeight(), [&](int32_t y) {
    const TColor32* in = source.GetScanLine(y);
    uint8_t* bgr = target.ScanLine(y);
    uint8_t* alpha = target.AlphaScanLine(y);
    for (int32_t x = 0; x < width; ++x, bgr += 3) {
      // The casts keep the low byte of each shift: 0x80FF4020 gives blue 0x20, green 0x40, red
      // 0xFF and alpha 0x80.
      const TColor32 c = in[x];
      bgr[0] = uint8_t(c);
      bgr[1] = uint8_t(c >> 8);
      bgr[2] = uint8_t(c >> 16);
      alpha[x] = uint8_t(c >> 24);
    }
  });
}

// --- Pictures -------------------------------------------------------------------------------------

void LoadPictureToBitmap32(TBitmap32& target, rtl::TStream& source, float widthMm, float heightMm,
                           int32_t dpi, const std::string& extension) {
  TBitmap32UpdateGuard update(target);
  // Declared after the update guard and so destroyed before it: Changed is called while the update
  // is still open.
  ChangedAtEnd changed(target);
  imaging::TIEBitmap picture;
  imaging::TIOParams params;
  const int32_t r = effectiveDpi(dpi);
  params.RenderDpi = r;
  // The target is written only after this succeeds, so a failed load leaves its pixels as they
  // were.
  imaging::LoadImageFromStream(source, picture, params, imaging::FileTypeFromExtension(extension));
  int32_t nw = 0, nh = 0;
  // A width, height or resolution of 0 or less means no box, and the picture keeps its loaded
  // size. For 100 mm at 600 dpi the cap gives 300, hence 1181 pixels.
  if (widthMm > 0 && heightMm > 0 && r > 0 &&
      shrunkSize(picture.GetWidth(), picture.GetHeight(), pixelsFor(widthMm, r), pixelsFor(heightMm, r), nw,
                 nh)) {
    imaging::TIEBitmap small;
    imaging::FastLinearResample(picture, small, nw, nh);
    // Only the small copy is needed from here on, so the large one is dropped before the target
    // gets its own pixels.
    picture.Clear();
    IEBitmapToBitmap32(small, target);
  } else {
    IEBitmapToBitmap32(picture, target);
  }
}

void ShrinkPictureToStream(rtl::TStream& source, rtl::TStream& target, float widthMm, float heightMm,
                           int32_t dpi, const std::string& extension) {
  const int32_t r = effectiveDpi(dpi);
  imaging::TIOParams params;
  params.RenderDpi = r;
  if (r > 0) {
    // The loader is told the box as well, so the picture may come back already reduced; the test
    // below therefore works on the size actually loaded.
    params.TargetWidth = pixelsFor(widthMm, r);
    params.TargetHeight = pixelsFor(heightMm, r);
    params.JpegScale = imaging::TJpegScale::jsAutoCalc;
    params.EnableAdjustOrientation = true;
  }
  imaging::TIEBitmap picture;
  imaging::LoadImageFromStream(source, picture, params, imaging::FileTypeFromExtension(extension));
  // Nothing here sets FileType, so it is read after the load, as the loader left it.
  const imaging::TIOFileType fileType = params.FileType;
  // Points at whichever bitmap is to be saved, which avoids a copy; both live until the function
  // ends.
  const imaging::TIEBitmap* result = &picture;
  imaging::TIEBitmap small;
  int32_t nw = 0, nh = 0;
  if (widthMm > 0 && heightMm > 0 && r > 0 &&
      shrunkSize(picture.GetWidth(), picture.GetHeight(), pixelsFor(widthMm, r), pixelsFor(heightMm, r), nw,
                 nh)) {
    imaging::FastLinearResample(picture, small, nw, nh);
    result = &small;
  }
  // A type we read but cannot write is stored as PNG when the picture has transparency, else as
  // JPEG, rather than failing.
  imaging::TIOFileType saveType = fileType;
  if (!imaging::CanWriteFileType(saveType))
    saveType = hasTransparency(*result) ? imaging::TIOFileType::ioPNG : imaging::TIOFileType::ioJPEG;
  // Fresh parameters keep the load settings, such as the target size and JPEG scale, out of the
  // save.
  imaging::SaveImageToStream(target, *result, saveType, imaging::TIOParams{});
}

void SaveBitmap32PngOrJpeg(TBitmap32& bitmap, rtl::TStream& stream) {
  imaging::TIEBitmap picture;
  Bitmap32ToIEBitmap(bitmap, picture);
  imaging::TIOParams params;
  if (hasTransparency(picture)) {
    // PNG is lossless whatever the settings, so no filter and no compression cost only file size
    // and save time.
    params.PngFilter = imaging::TPngFilter::pfNone;
    params.PngCompression = 0;
    imaging::SaveImageToStream(stream, picture, imaging::TIOFileType::ioPNG, params);
  } else {
    // Top quality with unreduced colour sampling keeps the JPEG loss small; standard Huffman
    // tables spare the encoder an extra pass.
    params.JpegQuality = 100;
    params.JpegSampling = imaging::TJpegSampling::js1x1;
    params.JpegOptimalHuffman = false;
    imaging::SaveImageToStream(stream, picture, imaging::TIOFileType::ioJPEG, params);
  }
}

// --- Small helpers --------------------------------------------------------------------------------

void RectOffset(TRect& r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

void FloatRectOffset(TFloatRect& r, float dx, float dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
}

// Negative amounts shrink the rectangle and may cross its sides: Left 0 and Right 4 with dx = -3
// become 3 and 1.
void FloatRectInflate(TFloatRect& r, float dx, float dy) {
  r.Left -= dx;
  r.Top -= dy;
  r.Right += dx;
  r.Bottom += dy;
}

bool RectIntersect(TRect& out, const TRect& a, const TRect& b) {
  out = TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
              std::min(a.Bottom, b.Bottom)};
  // Rectangles that merely touch count as intersecting: 0 to 10 and 10 to 20 give the zero-width
  // 10 to 10 and true. The result is built before it is assigned, so out may be a or b.
  if (out.Right >= out.Left && out.Bottom >= out.Top) return true;
  out = TRect{};
  return false;
}

bool FloatRectIntersect(TFloatRect& out, const TFloatRect& a, const TFloatRect& b) {
  out = TFloatRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                   std::min(a.Bottom, b.Bottom)};
  if (out.Right >= out.Left && out.Bottom >= out.Top) return true;
  out = TFloatRect{};
  return false;
}

bool RectUnion(TRect& out, const TRect& a, const TRect& b) {
  TRect r = a;
  // An empty b is left out, otherwise an all-zero rectangle would stretch the result to the
  // origin.
  if (b.Left < b.Right && b.Top < b.Bottom) {
    r.Left = std::min(r.Left, b.Left);
    r.Top = std::min(r.Top, b.Top);
    r.Right = std::max(r.Right, b.Right);
    r.Bottom = std::max(r.Bottom, b.Bottom);
  }
  // Unlike the intersections, a result of zero width or height counts as empty here and gives
  // false.
  if (r.Left < r.Right && r.Top < r.Bottom) {
    out = r;
    return true;
  }
  out = TRect{};
  return false;
}

TColor32 ColorToColor32(TColor c) { return Color32(c); }

TColor32 RGBAToColor32(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { return Color32(r, g, b, a); }

TColor Color32ToColor(TColor32 c) { return WinColor(c); }

void Color32ToHSL(TColor32 c, float& H, float& S, float& L) { RGBtoHSL(c, H, S, L); }

TColor32 HSLToColor32(float H, float S, float L) { return HSLtoRGB(H, S, L); }

void SetBitmapDrawMode(TBitmap32& bitmap, TDrawMode mode) { bitmap.SetDrawMode(mode); }

void SetBitmapCombineMode(TBitmap32& bitmap, TCombineMode mode) { bitmap.SetCombineMode(mode); }

void SetRubberbandResizing(gr32::TRubberbandLayer& layer, gr32::TRubberbandLayer::TResizingEvent handler) {
  layer.OnResizing = std::move(handler);
}

void ByteMapFromBitmap(TByteMap& map, const TBitmap32& bitmap, TConversionType kind) {
  map.ReadFrom(bitmap, kind);
}

void ByteMapToBitmap(const TByteMap& map, TBitmap32& bitmap, TConversionType kind) {
  map.WriteTo(bitmap, kind);
}

void BlendPixelLine(const TColor32* source, TColor32* target, int32_t count) {
  BlendLine(source, target, count);
}

void BlendPixelLineEx(const TColor32* source, TColor32* target, int32_t count, uint32_t masterAlpha) {
  BlendLineEx(source, target, count, masterAlpha);
}

TColor32 BlendColor32(TColor32 foreground, TColor32 background) { return BlendReg(foreground, background); }

TColor32 CombineColor32(TColor32 X, TColor32 Y, uint32_t W) { return CombineReg(X, Y, W); }

TPoint MakePoint(int32_t x, int32_t y) { return TPoint{x, y}; }

TFloatPoint MakeFloatPoint(float x, float y) { return TFloatPoint{x, y}; }

TFloatRect MakeFloatRect(float left, float top, float right, float bottom) {
  return TFloatRect{left, top, right, bottom};
}

TPoint RoundFloatPoint(const TFloatPoint& p) { return TPoint{roundToInt32(p.X), roundToInt32(p.Y)}; }

// Fixed-point values carry 16 fraction bits, so 1.5 becomes 98304. Values beyond the range are
// held at its ends: 40000 gives INT32_MAX.
TFixedPoint MakeFixedPoint(float x, float y) {
  return TFixedPoint{roundToInt32(double(x) * 65536.0), roundToInt32(double(y) * 65536.0)};
}

TFixedPoint FloatToFixedPoint(const TFloatPoint& p) { return MakeFixedPoint(p.X, p.Y); }

// A float holds whole numbers exactly only up to 2^24; 16777217 becomes 16777216.
TFloatRect IntRectToFloatRect(const TRect& r) {
  return TFloatRect{float(r.Left), float(r.Top), float(r.Right), float(r.Bottom)};
}

// Counts four-byte words, not bytes, and takes the source first, the reverse of memmove. The areas
// may overlap.
void MoveLongwords(const void* source, void* target, int32_t count) {
  if (count > 0) std::memmove(target, source, size_t(count) * 4);
}

// 1.5 x 2.0 is 98304 x 131072 shr 16 = 196608, which is 3.0. The shift rounds down, and a result
// too large wraps to its low 32 bits: 256.0 x 256.0 gives 0.
TFixed MulFixed(TFixed a, TFixed b) { return TFixed(uint32_t(uint64_t((int64_t(a) * b) >> 16))); }

TFixed DivFixed(TFixed a, TFixed b) {
  if (b == 0) throw EVistrelError("Division by zero");
  // Scaling the dividend first keeps the fraction: 3.0 / 2.0 is 196608 x 65536 / 131072 = 98304,
  // or 1.5. The division truncates toward zero, unlike the shift in MulFixed.
  return TFixed(uint32_t(uint64_t((int64_t(a) * 65536) / b)));
}

// The colour bits stay as they are because straight alpha does not scale them; an alpha of 300
// counts as 255 and -5 as 0.
TColor32 SetColor32Alpha(TColor32 c, int32_t alpha) {
  return (c & 0x00FFFFFF) | (TColor32(std::clamp(alpha, 0, 255)) << 24);
}

uint8_t Color32Alpha(TColor32 c) { return uint8_t(c >> 24); }

}  // namespace vistrel
