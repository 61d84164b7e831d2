#include "platform/metafile/MetafilePlayer.h"

#include <uemf.h>
#include <uwmf.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>

#include "platform/gr32/GR32Blend.h"
#include "platform/gr32/GR32Polygons.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PngCodec.h"
#include "platform/metafile/MetafileText.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::metafile {

using gr32::TArrayOfArrayOfFloatPoint;
using gr32::TArrayOfFloatPoint;
using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TFloatPoint;
using gr32::TFloatRect;
using gr32::TRect;

namespace {

// Bounds of the player's own bookkeeping, whatever the file asks for.
constexpr size_t kMaxSavedStates = 4096;
constexpr size_t kMaxObjects = 65536;
constexpr int64_t kMaxClipMaskBytes = int64_t(256) << 20;
// Pixels the clip operations of one playback may walk: a fixed part and so many times the target.
// Past it further clip records are skipped, so that a file of endless clips ends in good time.
constexpr int64_t kMaxClipWorkBase = int64_t(1) << 28;
constexpr int64_t kClipWorkPerPixel = 32;
constexpr int64_t kMaxDibPixels = int64_t(1) << 26;
constexpr size_t kMaxDashPieces = 20000;
constexpr size_t kMaxPathPoints = size_t(1) << 22;
// Far-away points are pulled in to this many pixels, so that curve subdivision and bounding boxes
// stay small numbers; the clipping of the rasteriser takes care of the rest.
constexpr double kCoordLimit = 1 << 22;

// Stock objects and the constants of the device context.
constexpr uint32_t kStockFlag = 0x80000000u;
constexpr uint32_t PS_STYLE_MASK = 0x0F, PS_ENDCAP_MASK = 0x0F00, PS_JOIN_MASK = 0xF000, PS_GEOMETRIC = 0x00010000;
constexpr uint32_t PS_SOLID = 0, PS_DASH = 1, PS_DOT = 2, PS_DASHDOT = 3, PS_DASHDOTDOT = 4, PS_NULL = 5,
                   PS_USERSTYLE = 7, PS_ALTERNATE = 8;
constexpr uint32_t PS_ENDCAP_SQUARE = 0x100, PS_ENDCAP_FLAT = 0x200, PS_JOIN_BEVEL = 0x1000, PS_JOIN_MITER = 0x2000;
constexpr uint32_t BS_SOLID = 0, BS_NULL = 1, BS_HATCHED = 2, BS_PATTERN = 3, BS_DIBPATTERN = 5,
                   BS_DIBPATTERNPT = 6;
constexpr int32_t R2_BLACK = 1, R2_NOT = 6, R2_XORPEN = 7, R2_MASKPEN = 9, R2_NOP = 11, R2_MERGEPEN = 15,
                  R2_WHITE = 16;
constexpr uint32_t TA_UPDATECP = 1;
constexpr uint32_t kEtoGlyphIndex = 0x10, kEtoPdy = 0x2000;
constexpr uint32_t SRCCOPY = 0x00CC0020, PATCOPY = 0x00F00021, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062,
                   DSTINVERT = 0x00550009;

int32_t clampInt(double v) {
  if (!(v > -2147483000.0)) return -2147483000;
  if (!(v < 2147483000.0)) return 2147483000;
  return static_cast<int32_t>(v);
}

// A count of curve steps for a length of v pixels: lo to hi, lo for what is not a number.
int steps(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (!(v < hi)) return hi;
  return static_cast<int>(v);
}

double clampCoord(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// COLORREF 0x00BBGGRR as a pixel; the palette forms are resolved before (TPlayerState::colorOf).
TColor32 plainColor(uint32_t colorref) {
  return 0xFF000000u | ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

// A logical palette: COLORREF entries.
using Palette = std::vector<uint32_t>;

// The stock default palette: the twenty static colours.
const Palette& defaultPalette() {
  static const Palette p{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                         0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                         0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  return p;
}

// The entry of a palette index, the first entry for an index past its end.
uint32_t paletteEntry(const Palette& palette, uint32_t index) {
  if (palette.empty()) return 0;
  return (index < palette.size() ? palette[index] : palette[0]) & 0xFFFFFF;
}

TRect intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}
bool emptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// Row-vector affine form, as the metafile's XFORM: x' = x m11 + y m21 + dx, y' = x m12 + y m22 + dy.
struct Xform {
  double M11 = 1, M12 = 0, M21 = 0, M22 = 1, Dx = 0, Dy = 0;
  TFloatPoint Apply(double x, double y) const {
    return TFloatPoint{static_cast<float>(clampCoord(x * M11 + y * M21 + Dx)),
                       static_cast<float>(clampCoord(x * M12 + y * M22 + Dy))};
  }
  double Det() const { return M11 * M22 - M12 * M21; }
  bool Finite() const {
    return std::isfinite(M11) && std::isfinite(M12) && std::isfinite(M21) && std::isfinite(M22) &&
           std::isfinite(Dx) && std::isfinite(Dy);
  }
};
// a, then b.
Xform thenApply(const Xform& a, const Xform& b) {
  Xform r;
  r.M11 = a.M11 * b.M11 + a.M12 * b.M21;
  r.M12 = a.M11 * b.M12 + a.M12 * b.M22;
  r.M21 = a.M21 * b.M11 + a.M22 * b.M21;
  r.M22 = a.M21 * b.M12 + a.M22 * b.M22;
  r.Dx = a.Dx * b.M11 + a.Dy * b.M21 + b.Dx;
  r.Dy = a.Dx * b.M12 + a.Dy * b.M22 + b.Dy;
  return r;
}
std::optional<Xform> inverse(const Xform& m) {
  const double d = m.Det();
  if (!(std::fabs(d) > 1e-12) || !std::isfinite(d)) return std::nullopt;
  Xform r;
  r.M11 = m.M22 / d;
  r.M12 = -m.M12 / d;
  r.M21 = -m.M21 / d;
  r.M22 = m.M11 / d;
  r.Dx = -(m.Dx * r.M11 + m.Dy * r.M21);
  r.Dy = -(m.Dx * r.M12 + m.Dy * r.M22);
  return r;
}

// The area drawing may touch: a box in target pixels and, once a clip is more than a rectangle, a
// coverage mask laid over the whole target (255 inside). Drawing never looks at the mask outside
// the box, so what it holds there is of no account. Saved states share masks; a mask held by one
// state only is changed in place.
struct Clip {
  TRect Box{0, 0, 0, 0};
  std::shared_ptr<std::vector<uint8_t>> Mask;
};

struct DcState {
  TGdiPen Pen;
  TGdiBrush Brush;
  TGdiFont Font;
  std::shared_ptr<Palette> SelectedPalette;  // none: the default palette
  int32_t MapMode = 1;
  double WinOrgX = 0, WinOrgY = 0, WinExtX = 1, WinExtY = 1;
  double VpOrgX = 0, VpOrgY = 0, VpExtX = 1, VpExtY = 1;
  Xform World;
  uint32_t TextColor = 0, BkColor = 0xFFFFFF;
  int32_t BkMode = 2;    // OPAQUE
  int32_t PolyFill = 1;  // ALTERNATE
  uint32_t TextAlign = 0;
  int32_t Rop2 = 13;     // R2_COPYPEN
  int32_t ArcDir = 1;    // AD_COUNTERCLOCKWISE
  float MiterLimit = 10;
  double CurX = 0, CurY = 0;
  Clip ClipArea;
};

struct GdiObject {
  enum Kind { None, Pen, Brush, Font, PaletteObject, Other } Type = None;
  TGdiPen PenValue;
  TGdiBrush BrushValue;
  TGdiFont FontValue;
  std::shared_ptr<Palette> PaletteValue;  // shared with the states that select it, so changes show
};

struct Figure {
  TArrayOfFloatPoint Points;
  bool Closed = false;
};

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Hatch lines of an 8 x 8 cell: HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS,
// HS_DIAGCROSS.
bool hatchOn(uint32_t hatch, int32_t x, int32_t y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
    case 0: return y == 7;
    case 1: return x == 7;
    case 2: return x == y;
    case 3: return x == 7 - y;
    case 4: return y == 7 || x == 7;
    case 5: return x == y || x == 7 - y;
    default: return false;
  }
}

// A picture held whole in the bits (BI_JPEG, BI_PNG), or nothing when its codec refuses it.
std::shared_ptr<TBitmap32> decodeEmbedded(const uint8_t* data, size_t size, bool png) {
  imaging::TIEBitmap picture;
  imaging::TIOParams params;
  try {
    (png ? imaging::PngCodec() : imaging::JpegCodec()).Load(data, size, picture, params);
  } catch (const EVistrelError&) {
    return nullptr;
  }
  if (picture.IsEmpty() || int64_t(picture.GetWidth()) * picture.GetHeight() > kMaxDibPixels) return nullptr;
  auto bitmap = std::make_shared<TBitmap32>(picture.GetWidth(), picture.GetHeight());
  const uint8_t* alpha = picture.AlphaChannel();
  for (int32_t y = 0; y < picture.GetHeight(); ++y) {
    const uint8_t* src = picture.ScanLine(y);
    TColor32* dst = bitmap->GetScanLine(y);
    for (int32_t x = 0; x < picture.GetWidth(); ++x) {
      const uint32_t a = alpha ? alpha[size_t(y) * picture.GetWidth() + x] : 255;
      dst[x] = (a << 24) | (uint32_t(src[3 * x + 2]) << 16) | (uint32_t(src[3 * x + 1]) << 8) | src[3 * x];
    }
  }
  return bitmap;
}

// Run-length coded indexes (BI_RLE8, BI_RLE4), bottom-up; pixels the codes pass over stay
// transparent, as they leave the target alone.
std::shared_ptr<TBitmap32> decodeRle(const uint8_t* s, size_t n, int32_t width, int32_t height, bool rle8,
                                     const std::vector<TColor32>& palette) {
  auto bitmap = std::make_shared<TBitmap32>(width, height);
  bitmap->Clear(0);
  int64_t x = 0, y = 0;
  auto put = [&](uint32_t index) {
    if (x >= 0 && x < width && y >= 0 && y < height)
      bitmap->GetScanLine(static_cast<int32_t>(height - 1 - y))[x] =
          index < palette.size() ? palette[index] : 0xFF000000u;
    ++x;
  };
  size_t p = 0;
  while (p + 1 < n && y < height) {
    const uint8_t count = s[p], code = s[p + 1];
    p += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i) put(rle8 ? code : (i % 2 == 0 ? code >> 4 : code & 15));
    } else if (code == 0) {
      x = 0;
      ++y;
    } else if (code == 1) {
      break;
    } else if (code == 2) {
      if (p + 1 >= n) break;
      x += s[p];
      y += s[p + 1];
      p += 2;
    } else {
      const size_t bytes = rle8 ? code : (code + 1u) / 2;
      if (p + bytes > n) break;
      for (uint32_t i = 0; i < code; ++i) put(rle8 ? s[p + i] : (i % 2 == 0 ? s[p + i / 2] >> 4 : s[p + i / 2] & 15));
      p += (bytes + 1) & ~size_t(1);
    }
  }
  return bitmap;
}

// A decoded device-independent bitmap, or nothing when its form is one the player does not draw.
// Every size and offset is checked against the record first (a misfit throws through the reader).
// Colour tables of palette indexes (DIB_PAL_COLORS) look into the logical palette given.
std::shared_ptr<TBitmap32> decodeDib(const TRecordReader& rd, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                                     uint32_t cbBits, uint32_t usage, bool keepAlpha, const Palette& logical) {
  if (cbBmi < 12) return nullptr;
  rd.Need(offBmi, cbBmi);
  rd.Need(offBits, cbBits);
  const uint8_t* bmi = rd.Ptr(offBmi, cbBmi);
  const uint32_t headerSize = le32(bmi);
  int64_t width, height;
  uint32_t bpp, compression = 0, colorsUsed = 0, paletteEntrySize = 4;
  if (headerSize == 12) {
    width = le16(bmi + 4);
    height = static_cast<int16_t>(le16(bmi + 6));
    bpp = le16(bmi + 10);
    paletteEntrySize = 3;
  } else if (headerSize >= 40 && headerSize <= cbBmi) {
    width = static_cast<int32_t>(le32(bmi + 4));
    height = static_cast<int32_t>(le32(bmi + 8));
    bpp = le16(bmi + 14);
    compression = le32(bmi + 16);
    colorsUsed = le32(bmi + 32);
  } else {
    return nullptr;
  }
  if (headerSize > cbBmi) return nullptr;
  constexpr uint32_t BI_RLE8 = 1, BI_RLE4 = 2, BI_BITFIELDS = 3, BI_JPEG = 4, BI_PNG = 5;
  // A picture held whole in the bits says its own size and depth.
  if (compression == BI_JPEG || compression == BI_PNG)
    return decodeEmbedded(rd.Ptr(offBits, cbBits), cbBits, compression == BI_PNG);
  const bool topDown = height < 0;
  height = std::llabs(height);
  if (width <= 0 || height <= 0 || width * height > kMaxDibPixels) return nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return nullptr;
  const bool rle = (compression == BI_RLE8 && bpp == 8) || (compression == BI_RLE4 && bpp == 4);
  if (compression != 0 && compression != BI_BITFIELDS && !rle) return nullptr;
  if (rle && topDown) return nullptr;
  const uint64_t stride = ((uint64_t(width) * bpp + 31) / 32) * 4;
  if (!rle && stride * uint64_t(height) > cbBits) rd.Fail();

  std::vector<TColor32> palette;
  if (bpp <= 8) {
    if (usage == 1) paletteEntrySize = 2;  // DIB_PAL_COLORS: indexes into the logical palette
    uint64_t count = colorsUsed ? colorsUsed : (1u << bpp);
    count = std::min<uint64_t>(count, 256);
    if (uint64_t(headerSize) + count * paletteEntrySize > cbBmi) rd.Fail();
    palette.resize(static_cast<size_t>(count), 0xFF000000u);
    for (size_t i = 0; i < palette.size(); ++i) {
      const uint8_t* e = bmi + headerSize + i * paletteEntrySize;
      if (usage == 1)
        palette[i] = plainColor(paletteEntry(logical, le16(e)));
      else if (usage == 0)
        palette[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
    }
  }
  if (rle) return decodeRle(rd.Ptr(offBits, cbBits), cbBits, static_cast<int32_t>(width), static_cast<int32_t>(height),
                            compression == BI_RLE8, palette);
  uint32_t masks[4] = {0, 0, 0, 0};
  if (compression == 3) {
    if (bpp != 16 && bpp != 32) return nullptr;
    // The three masks follow the short header, and sit at the same place inside the longer ones.
    const uint64_t at = 40;
    if (at + 12 > cbBmi) rd.Fail();
    for (int i = 0; i < 3; ++i) masks[i] = le32(bmi + at + 4 * i);
    if (headerSize >= 56) masks[3] = le32(bmi + 52);
  } else if (bpp == 16) {
    masks[0] = 0x7C00;
    masks[1] = 0x03E0;
    masks[2] = 0x001F;
  } else if (bpp == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
    masks[3] = keepAlpha ? 0xFF000000u : 0;
  }
  // A channel scaled from its mask's width to 0..255.
  auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const uint64_t bits = mask >> shift;
    const uint64_t x = (v & mask) >> shift;
    return static_cast<uint32_t>((x * 255 + bits / 2) / bits);
  };

  auto bitmap = std::make_shared<TBitmap32>(static_cast<int32_t>(width), static_cast<int32_t>(height));
  const uint8_t* bits = rd.Ptr(offBits, cbBits);
  for (int64_t row = 0; row < height; ++row) {
    const uint8_t* src = bits + stride * static_cast<uint64_t>(row);
    TColor32* dst = bitmap->GetScanLine(static_cast<int32_t>(topDown ? row : height - 1 - row));
    for (int64_t x = 0; x < width; ++x) {
      TColor32 c = 0xFF000000u;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const uint64_t bit = uint64_t(x) * bpp;
          const uint32_t v = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
          c = v < palette.size() ? palette[v] : 0xFF000000u;
          break;
        }
        case 16:
        case 32: {
          const uint32_t v = bpp == 16 ? le16(src + x * 2) : le32(src + x * 4);
          const uint32_t a = masks[3] ? channel(v, masks[3]) : 255;
          c = (a << 24) | (channel(v, masks[0]) << 16) | (channel(v, masks[1]) << 8) | channel(v, masks[2]);
          break;
        }
        case 24: {
          const uint8_t* p = src + x * 3;
          c = 0xFF000000u | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
          break;
        }
      }
      dst[x] = c;
    }
  }
  return bitmap;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The playback state: the device context, the objects, the path, and the drawing onto the target.

class TPlayerState {
 public:
  TPlayerState(const TMetafile& metafile, TBitmap32& target, const TFloatRect& dest);

  void Play(const TMetafileRecord& record);
  TGdiPen SelectPen(const TGdiPen& pen) { return std::exchange(FDc.Pen, pen); }
  TGdiBrush SelectBrush(const TGdiBrush& brush) { return std::exchange(FDc.Brush, brush); }
  bool Skipped() const { return FSkipped; }

 private:
  // --- colours ---
  const Palette& logicalPalette() const { return FDc.SelectedPalette ? *FDc.SelectedPalette : defaultPalette(); }
  // A COLORREF with its palette forms resolved: PALETTEINDEX (0x01 in the top byte) through the
  // selected palette, PALETTERGB (0x02) by its colour.
  TColor32 colorOf(uint32_t colorref) const {
    if ((colorref >> 24) == 1) return plainColor(paletteEntry(logicalPalette(), colorref & 0xFFFF));
    return plainColor(colorref);
  }

  // --- mapping ---
  void updateTransform();
  TFloatPoint map(double x, double y) {
    if (FDirty) updateTransform();
    return FToTarget.Apply(x, y);
  }
  double scale() {
    if (FDirty) updateTransform();
    return std::sqrt(std::fabs(FToTarget.Det()));
  }

  // --- drawing ---
  void drawFigures(const std::vector<Figure>& figures, bool fill, bool stroke);
  void drawPolyline(const TArrayOfFloatPoint& points, bool closed, bool fill, bool stroke);
  void fill(const TArrayOfArrayOfFloatPoint& polys, const TGdiBrush& brush, bool winding);
  void stroke(const TArrayOfArrayOfFloatPoint& polys, bool closed);
  // shade, when given, gives the colour of each target pixel in place of brush and color.
  void paintCoverage(const TRect& box, const TBitmap32& coverage, const TGdiBrush* brush, TColor32 color,
                     const std::function<TColor32(int32_t, int32_t)>* shade = nullptr);
  void drawBitmap(const TBitmap32& source, double sx, double sy, double sw, double sh, double dx, double dy,
                  double dw, double dh, uint32_t alpha, uint32_t transparent, bool useTransparent);
  void patBlt(double x, double y, double w, double h, uint32_t rop);
  TRect boxOf(const TArrayOfArrayOfFloatPoint& polys, double grow) const;
  bool renderCoverage(const TArrayOfArrayOfFloatPoint& polys, bool winding, const TRect& box);

  // --- figures in logical units ---
  TArrayOfFloatPoint ellipsePoints(double l, double t, double r, double b);
  TArrayOfFloatPoint arcPoints(double l, double t, double r, double b, double xs, double ys, double xe, double ye,
                               int kind, bool fromCurrent);  // kind 0 arc, 1 chord, 2 pie
  TArrayOfFloatPoint roundRectPoints(double l, double t, double r, double b, double w, double h);
  TArrayOfFloatPoint rectPoints(double l, double t, double r, double b);
  void bezierTo(TArrayOfFloatPoint& out, double x0, double y0, const double* pts);

  // --- path ---
  void pathMoveTo(TFloatPoint p);
  void pathLineTo(TFloatPoint p);
  Figure& currentFigure();
  void addFigure(const TArrayOfFloatPoint& points, bool closed);

  // --- clip ---
  Clip baseClip() const;
  void clipToPolys(const TArrayOfArrayOfFloatPoint& polys, bool winding, int mode);
  void clipRect(double l, double t, double r, double b, bool exclude);
  std::shared_ptr<std::vector<uint8_t>> newMask();
  void fillMask(std::vector<uint8_t>& mask, const TRect& box, uint8_t value);
  bool chargeClipWork(int64_t pixels);

  // --- objects and states ---
  void storeObject(uint32_t index, GdiObject object);
  void selectObject(uint32_t index);
  void deleteObject(uint32_t index);
  void selectPalette(uint32_t index);
  void setPaletteEntries(uint32_t index, const TRecordReader& rd, uint32_t at, uint32_t first, uint32_t count,
                         bool create);
  void saveDc();
  void restoreDc(int32_t relative);
  void setMapMode(int32_t mode);
  void setWindowExt(double x, double y);
  void setViewportExt(double x, double y);
  void drawText(const std::u16string& text, double x, double y, uint32_t options, const TRect* rect,
                const std::vector<float>& advances);

  // --- records ---
  void playEmf(const TRecordReader& rd);
  void playWmf(const TRecordReader& rd);
  void emfPoly(const TRecordReader& rd, uint32_t type, bool small);
  void emfPolyPoly(const TRecordReader& rd, bool polygon, bool small);
  void emfPolyDraw(const TRecordReader& rd, bool small);
  void emfBlit(const TRecordReader& rd, uint32_t type);
  void emfRegion(const TRecordReader& rd, uint32_t type);
  void emfGradient(const TRecordReader& rd);
  void frameRegion(const TArrayOfArrayOfFloatPoint& polys, const TGdiBrush& brush, double w, double h);
  void emfText(const TRecordReader& rd, bool wide);
  std::vector<TRect> regionRects(const TRecordReader& rd, uint32_t offset, uint32_t size);
  void wmfBlit(const TRecordReader& rd, uint32_t type);
  std::shared_ptr<TBitmap32> wmfDib(const TRecordReader& rd, uint32_t at, uint32_t usage);
  void wmfText(const TRecordReader& rd, bool ext);
  uint32_t wmfFreeSlot();
  void skip() { FSkipped = true; }

  TBitmap32& FTarget;
  TFloatRect FDest;
  bool FEmf;
  Xform FDeviceToTarget;
  double FDevicePxPerMmX = 96 / 25.4, FDevicePxPerMmY = 96 / 25.4;
  DcState FDc;
  std::vector<DcState> FSaved;
  std::vector<GdiObject> FObjects;
  bool FDirty = true;
  Xform FToTarget;
  bool FInPath = false;
  std::vector<Figure> FPath;
  bool FHasCurrentFigure = false;
  TBitmap32 FCoverage;
  std::shared_ptr<int64_t> FMaskCounter;
  int64_t FClipWork = 0;
  int64_t FShadeWork = 0;
  bool FSkipped = false;
};

TPlayerState::TPlayerState(const TMetafile& metafile, TBitmap32& target, const TFloatRect& dest)
    : FTarget(target), FDest(dest), FEmf(metafile.GetKind() == mkEmf) {
  FMaskCounter = std::make_shared<int64_t>(0);
  FCoverage.SetCombineMode(gr32::cmMerge);
  const double dw = double(dest.Right) - dest.Left, dh = double(dest.Bottom) - dest.Top;
  if (FEmf) {
    const gr32::TPoint px = metafile.GetDevicePixels(), mm = metafile.GetDeviceMillimeters(),
                       um = metafile.GetDeviceMicrometers();
    if (px.X > 0 && px.Y > 0 && um.X > 0 && um.Y > 0) {
      FDevicePxPerMmX = double(px.X) * 1000 / um.X;
      FDevicePxPerMmY = double(px.Y) * 1000 / um.Y;
    } else if (px.X > 0 && px.Y > 0 && mm.X > 0 && mm.Y > 0) {
      FDevicePxPerMmX = double(px.X) / mm.X;
      FDevicePxPerMmY = double(px.Y) / mm.Y;
    }
    // The frame (0.01 mm) in reference device pixels lands on dest; without a usable frame, the
    // bounds (device pixels, inclusive) do.
    const TRect f = metafile.GetFrame();
    double fl = f.Left * FDevicePxPerMmX / 100, ft = f.Top * FDevicePxPerMmY / 100;
    double fw = (double(f.Right) - f.Left) * FDevicePxPerMmX / 100,
           fh = (double(f.Bottom) - f.Top) * FDevicePxPerMmY / 100;
    if (!(fw > 0 && fh > 0)) {
      const TRect b = metafile.GetBounds();
      fl = b.Left;
      ft = b.Top;
      fw = double(b.Right) - b.Left + 1;
      fh = double(b.Bottom) - b.Top + 1;
    }
    if (!(fw > 0 && fh > 0)) fw = fh = 1;
    FDeviceToTarget.M11 = dw / fw;
    FDeviceToTarget.M22 = dh / fh;
    FDeviceToTarget.Dx = dest.Left - fl * FDeviceToTarget.M11;
    FDeviceToTarget.Dy = dest.Top - ft * FDeviceToTarget.M22;
  } else {
    // A WMF plays onto a device of 96 pixels per inch as large as its picture (the placeable box
    // at its units per inch, or the window extent taken as pixels), which lands on dest. The box is
    // the window and the device the viewport, as a player sets them up; the records may change
    // both, and the mapping mode: the fixed modes measure on that device.
    FDc.MapMode = 8;
    const TRect box = metafile.GetPlaceableBox();
    double devW, devH;
    if (metafile.IsPlaceable() && box.Right != box.Left && box.Bottom != box.Top) {
      FDc.WinOrgX = box.Left;
      FDc.WinOrgY = box.Top;
      FDc.WinExtX = double(box.Right) - box.Left;
      FDc.WinExtY = double(box.Bottom) - box.Top;
      const double inch = metafile.GetUnitsPerInch() > 0 ? metafile.GetUnitsPerInch() : 1440.0;
      devW = std::fabs(FDc.WinExtX) * 96 / inch;
      devH = std::fabs(FDc.WinExtY) * 96 / inch;
    } else {
      FDc.WinExtX = std::max(metafile.GetWidth(), 1);
      FDc.WinExtY = std::max(metafile.GetHeight(), 1);
      devW = FDc.WinExtX;
      devH = FDc.WinExtY;
    }
    if (!(devW > 0 && devH > 0 && std::isfinite(devW) && std::isfinite(devH))) devW = devH = 1;
    FDc.VpExtX = devW;
    FDc.VpExtY = devH;
    FDeviceToTarget.M11 = dw / devW;
    FDeviceToTarget.M22 = dh / devH;
    FDeviceToTarget.Dx = dest.Left;
    FDeviceToTarget.Dy = dest.Top;
  }
  FDc.ClipArea = baseClip();
  FObjects.resize(std::min<size_t>(std::max<uint32_t>(metafile.GetHandleCount(), 1), kMaxObjects));
}

Clip TPlayerState::baseClip() const {
  const TRect d{static_cast<int32_t>(std::floor(std::max<double>(FDest.Left, -kCoordLimit))),
                static_cast<int32_t>(std::floor(std::max<double>(FDest.Top, -kCoordLimit))),
                static_cast<int32_t>(std::ceil(std::min<double>(FDest.Right, kCoordLimit))),
                static_cast<int32_t>(std::ceil(std::min<double>(FDest.Bottom, kCoordLimit)))};
  Clip c;
  c.Box = intersect(d, FTarget.GetClipRect());
  return c;
}

void TPlayerState::updateTransform() {
  FDirty = false;
  Xform page;
  const DcState& s = FDc;
  double sx = 1, sy = 1;
  const int32_t mode = s.MapMode;
  if (mode >= 2 && mode <= 6) {
    // Units per millimetre of the fixed modes: 0.1 mm, 0.01 mm, 0.01 inch, 0.001 inch, twips.
    static constexpr double perMm[7] = {0, 0, 10, 100, 100 / 25.4, 1000 / 25.4, 1440 / 25.4};
    sx = FDevicePxPerMmX / perMm[mode];
    sy = -FDevicePxPerMmY / perMm[mode];
  } else if (mode == 7 || mode == 8) {
    sx = s.VpExtX / s.WinExtX;
    sy = s.VpExtY / s.WinExtY;
    if (mode == 7) {
      const double m = std::min(std::fabs(sx), std::fabs(sy));
      sx = std::copysign(m, sx);
      sy = std::copysign(m, sy);
    }
  }
  if (!std::isfinite(sx) || !std::isfinite(sy)) sx = sy = 1;
  page.M11 = sx;
  page.M22 = sy;
  page.Dx = s.VpOrgX - s.WinOrgX * sx;
  page.Dy = s.VpOrgY - s.WinOrgY * sy;
  FToTarget = thenApply(thenApply(s.World, page), FDeviceToTarget);
  if (!FToTarget.Finite()) FToTarget = FDeviceToTarget;
}

// --- drawing -------------------------------------------------------------------------------------

TRect TPlayerState::boxOf(const TArrayOfArrayOfFloatPoint& polys, double grow) const {
  double l = 1e300, t = 1e300, r = -1e300, b = -1e300;
  for (const auto& poly : polys)
    for (const TFloatPoint& p : poly) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) continue;
      l = std::min<double>(l, p.X);
      r = std::max<double>(r, p.X);
      t = std::min<double>(t, p.Y);
      b = std::max<double>(b, p.Y);
    }
  if (l > r) return TRect{0, 0, 0, 0};
  const TRect box{clampInt(std::floor(l - grow)), clampInt(std::floor(t - grow)), clampInt(std::ceil(r + grow)),
                  clampInt(std::ceil(b + grow))};
  return intersect(box, FDc.ClipArea.Box);
}

bool TPlayerState::renderCoverage(const TArrayOfArrayOfFloatPoint& polys, bool winding, const TRect& box) {
  if (emptyRect(box)) return false;
  FCoverage.SetSize(box.Right - box.Left, box.Bottom - box.Top);
  FCoverage.Clear(0);
  TArrayOfArrayOfFloatPoint shifted = polys;
  for (auto& poly : shifted)
    for (TFloatPoint& p : poly) {
      p.X -= static_cast<float>(box.Left);
      p.Y -= static_cast<float>(box.Top);
    }
  gr32::PolyPolygonFS(FCoverage, shifted, 0xFFFFFFFF, winding ? gr32::pfWinding : gr32::pfAlternate);
  return true;
}

// Puts colour (or the brush's pattern) through the coverage in FCoverage onto the target at box,
// weighted by the clip mask and combined by the raster operation.
void TPlayerState::paintCoverage(const TRect& box, const TBitmap32& coverage, const TGdiBrush* brush,
                                 TColor32 color, const std::function<TColor32(int32_t, int32_t)>* shade) {
  const int32_t rop = FDc.Rop2;
  if (rop == R2_NOP) return;
  const std::vector<uint8_t>* mask = FDc.ClipArea.Mask.get();
  const int32_t tw = FTarget.GetWidth();
  const gr32::TCombineMode mode = FTarget.GetCombineMode();
  const TColor32 bk = colorOf(FDc.BkColor);
  const bool opaqueBk = FDc.BkMode == 2;
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const TColor32* cov = coverage.GetScanLine(y - box.Top);
    TColor32* row = FTarget.GetScanLine(y);
    for (int32_t x = box.Left; x < box.Right; ++x) {
      uint32_t c = cov[x - box.Left] >> 24;
      if (mask && c) c = (c * (*mask)[size_t(y) * tw + x] + 127) / 255;
      if (c == 0) continue;
      TColor32 f = color;
      if (shade) {
        f = (*shade)(x, y);
      } else if (brush) {
        if (brush->Style == BS_HATCHED) {
          if (hatchOn(brush->Hatch, x, y))
            f = colorOf(brush->Color);
          else if (opaqueBk)
            f = bk;
          else
            continue;
        } else if (brush->Pattern && !brush->Pattern->Empty()) {
          const TBitmap32& p = *brush->Pattern;
          const int32_t px = ((x % p.GetWidth()) + p.GetWidth()) % p.GetWidth();
          const int32_t py = ((y % p.GetHeight()) + p.GetHeight()) % p.GetHeight();
          f = p.GetPixel(px, py);
        } else {
          f = colorOf(brush->Color);
        }
      }
      TColor32& d = row[x];
      switch (rop) {
        case R2_BLACK: f = 0xFF000000u; break;
        case R2_WHITE: f = 0xFFFFFFFFu; break;
        case R2_NOT: f = (d ^ 0x00FFFFFFu) | 0xFF000000u; break;
        case R2_XORPEN: f = ((d ^ f) & 0x00FFFFFFu) | 0xFF000000u; break;
        case R2_MASKPEN: f = ((d & f) & 0x00FFFFFFu) | 0xFF000000u; break;
        case R2_MERGEPEN: f = ((d | f) & 0x00FFFFFFu) | 0xFF000000u; break;
        default: break;
      }
      d = gr32::CombineModeRegEx(mode, f, d, c);
    }
  }
  FTarget.Changed();
}

void TPlayerState::fill(const TArrayOfArrayOfFloatPoint& polys, const TGdiBrush& brush, bool winding) {
  if (brush.Style == BS_NULL) return;
  if ((brush.Style == BS_PATTERN || brush.Style == BS_DIBPATTERN || brush.Style == BS_DIBPATTERNPT) &&
      !brush.Pattern)
    return;
  const TRect box = boxOf(polys, 1);
  if (emptyRect(box)) return;
  const bool plain = brush.Style == BS_SOLID && !FDc.ClipArea.Mask && FDc.Rop2 == 13;
  if (plain) {
    const TRect old = FTarget.GetClipRect();
    FTarget.SetClipRect(box);
    gr32::PolyPolygonFS(FTarget, polys, colorOf(brush.Color), winding ? gr32::pfWinding : gr32::pfAlternate);
    FTarget.SetClipRect(old);
    return;
  }
  if (renderCoverage(polys, winding, box)) paintCoverage(box, FCoverage, &brush, 0);
}

void TPlayerState::stroke(const TArrayOfArrayOfFloatPoint& polys, bool closed) {
  const TGdiPen& pen = FDc.Pen;
  uint32_t style = pen.Style & PS_STYLE_MASK;
  if (style == PS_NULL) return;
  // Cosmetic pens (width 0, or extended without PS_GEOMETRIC) are one pixel whatever the mapping.
  const bool cosmetic = pen.Extended ? !(pen.Style & PS_GEOMETRIC) : pen.Width <= 0;
  double width = cosmetic ? 1.0 : pen.Width * scale();
  if (!std::isfinite(width) || width < 0) width = 1;
  // A pen of CreatePen draws its dash styles only while it is one device unit wide or less;
  // wider, it is solid.
  if (!pen.Extended && !cosmetic && style >= PS_DASH && style <= PS_DASHDOTDOT) {
    const double device = pen.Width * scale() / std::sqrt(std::fabs(FDeviceToTarget.Det()));
    if (device > 1.0 + 1e-9) style = PS_SOLID;
  }
  // Thinner than a pixel: a pixel wide with as much ink as the pen has.
  uint32_t ink = 255;
  if (width < 1) {
    ink = static_cast<uint32_t>(std::clamp(std::nearbyint(width * 255), 1.0, 255.0));
    width = 1;
  }
  // A pen wider than the clip box's diagonal twice over covers it anyway; wider ones would only
  // make the round joins and caps cost more.
  const TRect& clipBox = FDc.ClipArea.Box;
  width = std::min(width, 2 * std::hypot(double(clipBox.Right) - clipBox.Left, double(clipBox.Bottom) - clipBox.Top) + 2);
  gr32::TJoinStyle join = gr32::jsRound;
  gr32::TEndStyle end = gr32::esRound;
  if (cosmetic) {
    end = gr32::esButt;
    join = gr32::jsMiter;
  } else if (pen.Extended) {
    const uint32_t j = pen.Style & PS_JOIN_MASK, e = pen.Style & PS_ENDCAP_MASK;
    join = j == PS_JOIN_BEVEL ? gr32::jsBevel : j == PS_JOIN_MITER ? gr32::jsMiter : gr32::jsRound;
    end = e == PS_ENDCAP_SQUARE ? gr32::esSquare : e == PS_ENDCAP_FLAT ? gr32::esButt : gr32::esRound;
  }

  // Dashes split the lines into pieces, each with the pen's caps; past a bound the rest is drawn
  // solid. Cosmetic patterns count pixels, geometric ones the pen's width.
  std::vector<double> dashes;
  const bool geometricPattern = !cosmetic && pen.Extended;
  const double u = width;
  switch (style) {
    case PS_DASH: dashes = geometricPattern ? std::vector<double>{3 * u, u} : std::vector<double>{18, 6}; break;
    case PS_DOT: dashes = geometricPattern ? std::vector<double>{u, u} : std::vector<double>{3, 3}; break;
    case PS_DASHDOT:
      dashes = geometricPattern ? std::vector<double>{3 * u, u, u, u} : std::vector<double>{9, 6, 3, 6};
      break;
    case PS_DASHDOTDOT:
      dashes = geometricPattern ? std::vector<double>{3 * u, u, u, u, u, u} : std::vector<double>{9, 3, 3, 3, 3, 3};
      break;
    case PS_ALTERNATE:
      if (cosmetic) dashes = {1, 1};
      break;
    case PS_USERSTYLE:
      // Geometric lengths are logical units, cosmetic ones pixels.
      for (float d : pen.Dashes) dashes.push_back(std::max(0.0, double(d) * (cosmetic ? 1.0 : scale())));
      break;
    default: break;
  }
  double period = 0;
  for (double d : dashes) period += d;
  TArrayOfArrayOfFloatPoint pieces;
  const TArrayOfArrayOfFloatPoint* lines = &polys;
  bool piecesClosed = closed;
  if (!dashes.empty() && period > 0.5 && std::isfinite(period)) {
    piecesClosed = false;
    // Only the part of a segment near the clip box is cut into dashes; the rest only moves the
    // pattern on, so a far-reaching line costs no more than a short one.
    const TRect& cb = FDc.ClipArea.Box;
    const double grow = width + 2;
    const double bx0 = cb.Left - grow, by0 = cb.Top - grow, bx1 = cb.Right + grow, by1 = cb.Bottom + grow;
    size_t produced = 0;
    for (const auto& poly : polys) {
      if (poly.size() < 2) continue;
      size_t di = 0;
      double left = dashes[0];
      bool on = true;
      auto advance = [&](double d) {
        d = std::fmod(d, period);
        while (d > 0) {
          if (d < left) {
            left -= d;
            return;
          }
          d -= left;
          on = !on;
          di = (di + 1) % dashes.size();
          left = dashes[di];
        }
      };
      TArrayOfFloatPoint current{poly[0]};
      auto endPiece = [&](TFloatPoint restart) {
        if (on && current.size() > 1) pieces.push_back(std::move(current));
        current = TArrayOfFloatPoint{restart};
      };
      const size_t n = poly.size() + (closed ? 1 : 0);
      for (size_t i = 1; i < n; ++i) {
        const TFloatPoint p0 = poly[i - 1], p1 = poly[i % poly.size()];
        const double dx = double(p1.X) - p0.X, dy = double(p1.Y) - p0.Y;
        const double full = std::hypot(dx, dy);
        // The segment's stretch [t0, t1] inside the grown clip box (Liang-Barsky).
        double t0 = 0, t1 = 1;
        auto clipT = [&](double q, double r) {
          if (q == 0) return r >= 0;
          const double t = r / q;
          if (q < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
          } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
          }
          return true;
        };
        const bool visible = clipT(-dx, p0.X - bx0) && clipT(dx, bx1 - p0.X) && clipT(-dy, p0.Y - by0) &&
                             clipT(dy, by1 - p0.Y) && t0 < t1;
        if (!visible || produced >= kMaxDashPieces) {
          if (produced >= kMaxDashPieces && visible) {
            current.push_back(p1);  // past the bound the rest is drawn solid
            continue;
          }
          endPiece(p1);
          advance(full);
          continue;
        }
        auto at = [&](double t) {
          return TFloatPoint{static_cast<float>(p0.X + dx * t), static_cast<float>(p0.Y + dy * t)};
        };
        TFloatPoint a = p0;
        if (t0 > 0) {
          endPiece(at(t0));
          advance(t0 * full);
          a = at(t0);
        }
        const TFloatPoint b = at(t1);
        double len = (t1 - t0) * full;
        while (len > left && produced < kMaxDashPieces) {
          const double t = left / len;
          const TFloatPoint m{static_cast<float>(a.X + (b.X - a.X) * t), static_cast<float>(a.Y + (b.Y - a.Y) * t)};
          if (on) {
            current.push_back(m);
            pieces.push_back(std::move(current));
            ++produced;
          }
          current = TArrayOfFloatPoint{m};
          on = !on;
          len -= left;
          a = m;
          di = (di + 1) % dashes.size();
          left = dashes[di];
        }
        if (produced >= kMaxDashPieces) on = true;
        left -= std::min(len, left);
        current.push_back(b);
        if (t1 < 1) {
          endPiece(p1);
          advance((1 - t1) * full);
        }
      }
      if (on && current.size() > 1) pieces.push_back(std::move(current));
    }
    lines = &pieces;
  }
  const TRect box = boxOf(*lines, width * std::max(1.0f, FDc.MiterLimit) / 2 + 2);
  if (emptyRect(box)) return;
  const TColor32 color = (colorOf(pen.Color) & 0x00FFFFFFu) | (ink << 24);
  const float w = static_cast<float>(width);
  const float miter = std::clamp(FDc.MiterLimit, 1.0f, 100.0f);
  if (!FDc.ClipArea.Mask && FDc.Rop2 == 13) {
    const TRect old = FTarget.GetClipRect();
    FTarget.SetClipRect(box);
    gr32::PolyPolylineFS(FTarget, *lines, color, piecesClosed, w, join, end, miter);
    FTarget.SetClipRect(old);
    return;
  }
  FCoverage.SetSize(box.Right - box.Left, box.Bottom - box.Top);
  FCoverage.Clear(0);
  TArrayOfArrayOfFloatPoint shifted = *lines;
  for (auto& poly : shifted)
    for (TFloatPoint& p : poly) {
      p.X -= static_cast<float>(box.Left);
      p.Y -= static_cast<float>(box.Top);
    }
  gr32::PolyPolylineFS(FCoverage, shifted, (ink << 24) | 0x00FFFFFFu, piecesClosed, w, join, end, miter);
  paintCoverage(box, FCoverage, nullptr, color | 0xFF000000u);
}

void TPlayerState::drawPolyline(const TArrayOfFloatPoint& points, bool closed, bool doFill, bool doStroke) {
  if (points.empty()) return;
  if (FInPath) {
    addFigure(points, closed);
    return;
  }
  const TArrayOfArrayOfFloatPoint polys{points};
  if (doFill && closed) fill(polys, FDc.Brush, FDc.PolyFill == 2);
  if (doStroke) stroke(polys, closed);
}

void TPlayerState::drawFigures(const std::vector<Figure>& figures, bool doFill, bool doStroke) {
  TArrayOfArrayOfFloatPoint all, open, closedOnes;
  for (const Figure& f : figures) {
    if (f.Points.empty()) continue;
    all.push_back(f.Points);
    (f.Closed ? closedOnes : open).push_back(f.Points);
  }
  if (doFill && !all.empty()) fill(all, FDc.Brush, FDc.PolyFill == 2);
  if (doStroke) {
    if (!closedOnes.empty()) stroke(closedOnes, true);
    if (!open.empty()) stroke(open, false);
  }
}

// Source rectangle (sx, sy, sw, sh) of source in its pixels, top-down, to the logical rectangle
// (dx, dy, dw, dh); every target pixel inside takes the source pixel under its centre.
void TPlayerState::drawBitmap(const TBitmap32& source, double sx, double sy, double sw, double sh, double dx,
                              double dy, double dw, double dh, uint32_t alpha, uint32_t transparent,
                              bool useTransparent) {
  if (!(std::fabs(sw) > 0 && std::fabs(sh) > 0 && std::fabs(dw) > 0 && std::fabs(dh) > 0)) return;
  // Source pixels to target pixels: source (sx, sy) at logical (dx, dy), scaled by dw / sw.
  Xform s;
  s.M11 = dw / sw;
  s.M22 = dh / sh;
  s.Dx = dx - sx * s.M11;
  s.Dy = dy - sy * s.M22;
  if (FDirty) updateTransform();
  const Xform toTarget = thenApply(s, FToTarget);
  const auto inv = inverse(toTarget);
  if (!inv) return;
  const TArrayOfArrayOfFloatPoint corners{{toTarget.Apply(sx, sy), toTarget.Apply(sx + sw, sy),
                                           toTarget.Apply(sx + sw, sy + sh), toTarget.Apply(sx, sy + sh)}};
  const TRect box = boxOf(corners, 0);
  if (emptyRect(box)) return;
  const double x0 = std::min(sx, sx + sw), x1 = std::max(sx, sx + sw);
  const double y0 = std::min(sy, sy + sh), y1 = std::max(sy, sy + sh);
  const std::vector<uint8_t>* mask = FDc.ClipArea.Mask.get();
  const int32_t tw = FTarget.GetWidth(), bw = source.GetWidth(), bh = source.GetHeight();
  const gr32::TCombineMode mode = FTarget.GetCombineMode();
  const TColor32 transparentColor = colorOf(transparent) & 0x00FFFFFF;
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    TColor32* row = FTarget.GetScanLine(y);
    for (int32_t x = box.Left; x < box.Right; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      const double u = cx * inv->M11 + cy * inv->M21 + inv->Dx;
      const double v = cx * inv->M12 + cy * inv->M22 + inv->Dy;
      if (!(u >= x0 && u < x1 && v >= y0 && v < y1)) continue;
      if (!(u >= 0 && v >= 0 && u < bw && v < bh)) continue;
      const int32_t px = static_cast<int32_t>(u), py = static_cast<int32_t>(v);
      const TColor32 f = source.GetPixel(px, py);
      if (useTransparent && (f & 0x00FFFFFF) == transparentColor) continue;
      uint32_t c = alpha;
      if (mask) c = (c * (*mask)[size_t(y) * tw + x] + 127) / 255;
      if (c == 0) continue;
      row[x] = gr32::CombineModeRegEx(mode, f, row[x], c);
    }
  }
  FTarget.Changed();
}

void TPlayerState::patBlt(double x, double y, double w, double h, uint32_t rop) {
  const TArrayOfArrayOfFloatPoint polys{rectPoints(x, y, x + w, y + h)};
  const int32_t savedRop = FDc.Rop2;
  if (rop == BLACKNESS || rop == WHITENESS) {
    TGdiBrush b;
    b.Color = rop == BLACKNESS ? 0 : 0xFFFFFF;
    fill(polys, b, false);
  } else if (rop == DSTINVERT) {
    FDc.Rop2 = R2_NOT;
    fill(polys, TGdiBrush{}, false);
  } else {
    fill(polys, FDc.Brush, false);
  }
  FDc.Rop2 = savedRop;
}

// --- figures ---------------------------------------------------------------------------------------

TArrayOfFloatPoint TPlayerState::rectPoints(double l, double t, double r, double b) {
  return TArrayOfFloatPoint{map(l, t), map(r, t), map(r, b), map(l, b)};
}

TArrayOfFloatPoint TPlayerState::ellipsePoints(double l, double t, double r, double b) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  const double px = (std::fabs(rx) + std::fabs(ry)) * scale();
  const int n = steps(px * 0.75, 16, 2048);
  TArrayOfFloatPoint pts;
  pts.reserve(n);
  for (int i = 0; i < n; ++i) {
    const double a = 2 * std::numbers::pi * i / n;
    pts.push_back(map(cx + rx * std::cos(a), cy + ry * std::sin(a)));
  }
  return pts;
}

TArrayOfFloatPoint TPlayerState::arcPoints(double l, double t, double r, double b, double xs, double ys, double xe,
                                           double ye, int kind, bool fromCurrent) {
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = std::fabs(r - l) / 2, ry = std::fabs(b - t) / 2;
  TArrayOfFloatPoint pts;
  if (!(rx > 0 && ry > 0)) return pts;
  // Angles on the ellipse's own circle, counter-clockwise on the page meaning decreasing y.
  double a0 = std::atan2(-(ys - cy) / ry, (xs - cx) / rx);
  double a1 = std::atan2(-(ye - cy) / ry, (xe - cx) / rx);
  const bool ccw = FDc.ArcDir == 1;
  double sweep = ccw ? a1 - a0 : a0 - a1;
  while (sweep <= 1e-12) sweep += 2 * std::numbers::pi;
  const double px = (rx + ry) * scale() * sweep / 2;
  const int n = steps(px * 0.75, 4, 2048);
  if (fromCurrent) pts.push_back(map(FDc.CurX, FDc.CurY));
  if (kind == 2) pts.push_back(map(cx, cy));
  double ex = cx, ey = cy;
  for (int i = 0; i <= n; ++i) {
    const double a = a0 + (ccw ? 1 : -1) * sweep * i / n;
    ex = cx + rx * std::cos(a);
    ey = cy - ry * std::sin(a);
    pts.push_back(map(ex, ey));
  }
  if (fromCurrent) {
    FDc.CurX = ex;
    FDc.CurY = ey;
  }
  return pts;
}

TArrayOfFloatPoint TPlayerState::roundRectPoints(double l, double t, double r, double b, double w, double h) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  const double rx = std::min(std::fabs(w) / 2, (r - l) / 2), ry = std::min(std::fabs(h) / 2, (b - t) / 2);
  if (!(rx > 0 && ry > 0)) return rectPoints(l, t, r, b);
  const double px = (rx + ry) * scale();
  const int n = steps(px * 0.4, 4, 512);
  TArrayOfFloatPoint pts;
  const double cxs[4] = {r - rx, l + rx, l + rx, r - rx}, cys[4] = {t + ry, t + ry, b - ry, b - ry};
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i <= n; ++i) {
      const double a = (q + double(i) / n) * std::numbers::pi / 2;
      pts.push_back(map(cxs[q] + rx * std::cos(a), cys[q] - ry * std::sin(a)));
    }
  return pts;
}

// A cubic from (x0, y0) through the three points pts[0..5], in logical units, appended without its
// start.
void TPlayerState::bezierTo(TArrayOfFloatPoint& out, double x0, double y0, const double* p) {
  const TFloatPoint a = map(x0, y0), b = map(p[0], p[1]), c = map(p[2], p[3]), d = map(p[4], p[5]);
  const double len = std::hypot(b.X - a.X, b.Y - a.Y) + std::hypot(c.X - b.X, c.Y - b.Y) +
                     std::hypot(d.X - c.X, d.Y - c.Y);
  const int n = steps(len / 3, 2, 256);
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, s = 1 - t;
    const double k0 = s * s * s, k1 = 3 * s * s * t, k2 = 3 * s * t * t, k3 = t * t * t;
    out.push_back(TFloatPoint{static_cast<float>(k0 * a.X + k1 * b.X + k2 * c.X + k3 * d.X),
                              static_cast<float>(k0 * a.Y + k1 * b.Y + k2 * c.Y + k3 * d.Y)});
  }
}

// --- path ------------------------------------------------------------------------------------------

Figure& TPlayerState::currentFigure() {
  if (!FHasCurrentFigure || FPath.empty() || FPath.back().Closed) {
    Figure f;
    if (!FPath.empty() && FPath.back().Closed && !FPath.back().Points.empty() && FHasCurrentFigure)
      f.Points.push_back(FPath.back().Points.front());
    else
      f.Points.push_back(map(FDc.CurX, FDc.CurY));
    FPath.push_back(std::move(f));
    FHasCurrentFigure = true;
  }
  return FPath.back();
}

void TPlayerState::pathMoveTo(TFloatPoint p) {
  Figure f;
  f.Points.push_back(p);
  FPath.push_back(std::move(f));
  FHasCurrentFigure = true;
}

void TPlayerState::pathLineTo(TFloatPoint p) { currentFigure().Points.push_back(p); }

void TPlayerState::addFigure(const TArrayOfFloatPoint& points, bool closed) {
  size_t total = 0;
  for (const Figure& f : FPath) total += f.Points.size();
  if (total + points.size() > kMaxPathPoints) return;
  Figure f;
  f.Points = points;
  f.Closed = closed;
  FPath.push_back(std::move(f));
  FHasCurrentFigure = !closed;
}

// --- clip ------------------------------------------------------------------------------------------

std::shared_ptr<std::vector<uint8_t>> TPlayerState::newMask() {
  const int64_t bytes = int64_t(FTarget.GetWidth()) * FTarget.GetHeight();
  if (*FMaskCounter + bytes > kMaxClipMaskBytes) return nullptr;
  *FMaskCounter += bytes;
  std::weak_ptr<int64_t> counter = FMaskCounter;
  return std::shared_ptr<std::vector<uint8_t>>(new std::vector<uint8_t>(static_cast<size_t>(bytes), 0),
                                               [counter, bytes](std::vector<uint8_t>* v) {
                                                 if (auto c = counter.lock()) *c -= bytes;
                                                 delete v;
                                               });
}

bool TPlayerState::chargeClipWork(int64_t pixels) {
  const int64_t budget = kMaxClipWorkBase + kClipWorkPerPixel * int64_t(FTarget.GetWidth()) * FTarget.GetHeight();
  if (FClipWork + pixels > budget) return false;
  FClipWork += pixels;
  return true;
}

void TPlayerState::fillMask(std::vector<uint8_t>& mask, const TRect& box, uint8_t value) {
  const size_t tw = static_cast<size_t>(FTarget.GetWidth());
  for (int32_t y = box.Top; y < box.Bottom; ++y) {
    const size_t row = size_t(y) * tw;
    std::fill(mask.begin() + static_cast<ptrdiff_t>(row + size_t(box.Left)),
              mask.begin() + static_cast<ptrdiff_t>(row + size_t(box.Right)), value);
  }
}

// Modes: RGN_AND 1, RGN_OR 2, RGN_XOR 3, RGN_DIFF 4, RGN_COPY 5. Only the pixels where the new
// clip can differ from the old are walked, and a mask that no saved state shares is changed where
// it lies.
void TPlayerState::clipToPolys(const TArrayOfArrayOfFloatPoint& polys, bool winding, int mode) {
  if (mode < 1 || mode > 5) return skip();
  Clip current = std::move(FDc.ClipArea);
  FDc.ClipArea = baseClip();
  const TRect baseBox = FDc.ClipArea.Box;
  const TRect polyBox = boxOf(polys, 1);
  const TRect cb = current.Box;
  TRect walk;
  if (mode == 1 || mode == 4) {
    walk = intersect(cb, polyBox);
  } else if (mode == 5) {
    walk = polyBox;
  } else {
    walk = emptyRect(polyBox) ? cb
           : emptyRect(cb)    ? polyBox
                              : intersect(TRect{std::min(cb.Left, polyBox.Left), std::min(cb.Top, polyBox.Top),
                                                std::max(cb.Right, polyBox.Right), std::max(cb.Bottom, polyBox.Bottom)},
                                          baseBox);
  }
  if (emptyRect(walk)) {
    // Nothing left for an intersection or a copy; nothing changed for the others.
    if (mode == 1 || mode == 5)
      FDc.ClipArea.Box = TRect{baseBox.Left, baseBox.Top, baseBox.Left, baseBox.Top};
    else
      FDc.ClipArea = std::move(current);
    return;
  }
  const int64_t targetPixels = int64_t(FTarget.GetWidth()) * FTarget.GetHeight();
  // Outside the walked box an intersection is cut away and a difference keeps the old mask, so
  // only these two may work on the old mask in place.
  const bool inPlace = current.Mask && current.Mask.use_count() == 1 && (mode == 1 || mode == 4);
  int64_t work = int64_t(walk.Right - walk.Left) * (walk.Bottom - walk.Top) +
                 int64_t(polyBox.Right - polyBox.Left) * (polyBox.Bottom - polyBox.Top);
  if (!inPlace) work += mode == 4 ? targetPixels : targetPixels / 8;  // a copy, or a cleared mask
  if (!chargeClipWork(work)) {
    FDc.ClipArea = std::move(current);
    return skip();
  }
  std::shared_ptr<std::vector<uint8_t>> mask = inPlace ? current.Mask : newMask();
  if (!mask) {
    FDc.ClipArea = std::move(current);
    return skip();
  }
  if (mode == 4 && !inPlace) {
    if (current.Mask)
      *mask = *current.Mask;
    else
      fillMask(*mask, cb, 255);
  }
  const int32_t tw = FTarget.GetWidth();
  const std::vector<uint8_t>* old = current.Mask.get();
  auto inside = [&](int32_t x, int32_t y) -> uint32_t {
    if (x < cb.Left || x >= cb.Right || y < cb.Top || y >= cb.Bottom) return 0;
    return old ? (*old)[size_t(y) * tw + x] : 255;
  };
  const bool haveCoverage = renderCoverage(polys, winding, polyBox);
  std::vector<uint8_t>& m = *mask;
  TRect used{walk.Right, walk.Bottom, walk.Left, walk.Top};
  for (int32_t y = walk.Top; y < walk.Bottom; ++y)
    for (int32_t x = walk.Left; x < walk.Right; ++x) {
      uint32_t cov = 0;
      if (haveCoverage && x >= polyBox.Left && x < polyBox.Right && y >= polyBox.Top && y < polyBox.Bottom)
        cov = FCoverage.GetPixel(x - polyBox.Left, y - polyBox.Top) >> 24;
      const uint32_t cur = inside(x, y);
      uint32_t v = 0;
      switch (mode) {
        case 1: v = (cur * cov + 127) / 255; break;
        case 2: v = std::max(cur, cov); break;
        case 3: v = cur > cov ? cur - cov : cov - cur; break;
        case 4: v = (cur * (255 - cov) + 127) / 255; break;
        case 5: v = cov; break;
      }
      m[size_t(y) * tw + x] = static_cast<uint8_t>(v);
      if (v) {
        used.Left = std::min(used.Left, x);
        used.Top = std::min(used.Top, y);
        used.Right = std::max(used.Right, x + 1);
        used.Bottom = std::max(used.Bottom, y + 1);
      }
    }
  Clip result;
  if (mode == 4)
    result.Box = cb;
  else
    result.Box = emptyRect(used) ? TRect{walk.Left, walk.Top, walk.Left, walk.Top} : used;
  current = Clip{};
  result.Mask = std::move(mask);
  FDc.ClipArea = std::move(result);
}

// On an unturned mapping a rectangle stays a rectangle: an intersection only narrows the box, and
// an excluded rectangle moves an edge of the box or clears its own pixels in the mask, never
// walking the rest.
void TPlayerState::clipRect(double l, double t, double r, double b, bool exclude) {
  if (FDirty) updateTransform();
  const bool axisAligned = FToTarget.M12 == 0 && FToTarget.M21 == 0;
  if (!axisAligned) return clipToPolys(TArrayOfArrayOfFloatPoint{rectPoints(l, t, r, b)}, false, exclude ? 4 : 1);
  const TFloatPoint a = map(l, t), c = map(r, b);
  const TRect rect{clampInt(std::nearbyint(std::min(a.X, c.X))), clampInt(std::nearbyint(std::min(a.Y, c.Y))),
                   clampInt(std::nearbyint(std::max(a.X, c.X))), clampInt(std::nearbyint(std::max(a.Y, c.Y)))};
  Clip& clip = FDc.ClipArea;
  TRect& box = clip.Box;
  if (!exclude) {
    box = intersect(box, rect);
    return;
  }
  const TRect cut = intersect(rect, box);
  if (emptyRect(cut)) return;
  if (cut.Left <= box.Left && cut.Right >= box.Right) {
    if (cut.Top <= box.Top) return void(box.Top = cut.Bottom);
    if (cut.Bottom >= box.Bottom) return void(box.Bottom = cut.Top);
  }
  if (cut.Top <= box.Top && cut.Bottom >= box.Bottom) {
    if (cut.Left <= box.Left) return void(box.Left = cut.Right);
    if (cut.Right >= box.Right) return void(box.Right = cut.Left);
  }
  // A hole: the mask takes it, in place when no saved state shares the mask.
  if (!clip.Mask || clip.Mask.use_count() > 1) {
    const int64_t work = clip.Mask ? int64_t(FTarget.GetWidth()) * FTarget.GetHeight()
                                   : int64_t(box.Right - box.Left) * (box.Bottom - box.Top);
    if (!chargeClipWork(work)) return skip();
    auto mask = newMask();
    if (!mask) return skip();
    if (clip.Mask)
      *mask = *clip.Mask;
    else
      fillMask(*mask, box, 255);
    clip.Mask = std::move(mask);
  }
  if (!chargeClipWork(int64_t(cut.Right - cut.Left) * (cut.Bottom - cut.Top))) return skip();
  fillMask(*clip.Mask, cut, 0);
}

// --- objects and states ------------------------------------------------------------------------------

void TPlayerState::storeObject(uint32_t index, GdiObject object) {
  if (index >= kMaxObjects) return skip();
  if (index >= FObjects.size()) FObjects.resize(index + 1);
  FObjects[index] = std::move(object);
}

void TPlayerState::selectObject(uint32_t index) {
  if (FEmf && (index & kStockFlag)) {
    const uint32_t stock = index & ~kStockFlag;
    TGdiBrush b;
    TGdiPen p;
    switch (stock) {
      case 0: b.Color = 0xFFFFFF; FDc.Brush = b; break;
      case 1: b.Color = 0xC0C0C0; FDc.Brush = b; break;
      case 2: b.Color = 0x808080; FDc.Brush = b; break;
      case 3: b.Color = 0x404040; FDc.Brush = b; break;
      case 4: b.Color = 0; FDc.Brush = b; break;
      case 5: b.Style = BS_NULL; FDc.Brush = b; break;
      case 6: p.Color = 0xFFFFFF; FDc.Pen = p; break;
      case 7: FDc.Pen = p; break;
      case 8: p.Style = PS_NULL; FDc.Pen = p; break;
      case 10: case 11: case 12: case 13: case 14: case 16: case 17: FDc.Font = TGdiFont{}; break;
      default: break;
    }
    return;
  }
  if (index >= FObjects.size()) return skip();
  const GdiObject& o = FObjects[index];
  switch (o.Type) {
    case GdiObject::Pen: FDc.Pen = o.PenValue; break;
    case GdiObject::Brush: FDc.Brush = o.BrushValue; break;
    case GdiObject::Font: FDc.Font = o.FontValue; break;
    default: break;
  }
}

void TPlayerState::selectPalette(uint32_t index) {
  if (FEmf && index == (kStockFlag | 15)) {  // DEFAULT_PALETTE
    FDc.SelectedPalette.reset();
    return;
  }
  if (index >= FObjects.size() || FObjects[index].Type != GdiObject::PaletteObject) return skip();
  FDc.SelectedPalette = FObjects[index].PaletteValue;
}

// count entries of 4 bytes (red, green, blue, flags) from at, into the palette from first on.
void TPlayerState::setPaletteEntries(uint32_t index, const TRecordReader& rd, uint32_t at, uint32_t first,
                                     uint32_t count, bool create) {
  constexpr uint32_t kMaxEntries = 1024;
  count = std::min(count, kMaxEntries);
  first = std::min(first, kMaxEntries);
  rd.Need(at, uint64_t(count) * 4);
  std::shared_ptr<Palette> palette;
  if (create) {
    palette = std::make_shared<Palette>();
  } else {
    if (index >= FObjects.size() || FObjects[index].Type != GdiObject::PaletteObject) return skip();
    palette = FObjects[index].PaletteValue;
  }
  if (palette->size() < first + count) palette->resize(first + count, 0);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t e = rd.U32(at + 4 * i);  // R, G, B, flags: as a COLORREF once the flags go
    (*palette)[first + i] = e & 0xFFFFFF;
  }
  if (create) {
    GdiObject o;
    o.Type = GdiObject::PaletteObject;
    o.PaletteValue = std::move(palette);
    storeObject(index, std::move(o));
  }
}

void TPlayerState::deleteObject(uint32_t index) {
  if (index < FObjects.size()) FObjects[index] = GdiObject{};
}

uint32_t TPlayerState::wmfFreeSlot() {
  for (size_t i = 0; i < FObjects.size(); ++i)
    if (FObjects[i].Type == GdiObject::None) return static_cast<uint32_t>(i);
  return static_cast<uint32_t>(FObjects.size());
}

void TPlayerState::saveDc() {
  if (FSaved.size() >= kMaxSavedStates) return skip();
  FSaved.push_back(FDc);
}

void TPlayerState::restoreDc(int32_t relative) {
  // Negative: so many levels back; positive: that saved level (1 is the first).
  size_t keep;
  if (relative < 0) {
    const uint64_t back = uint64_t(-int64_t(relative));
    if (back > FSaved.size()) return skip();
    keep = FSaved.size() - static_cast<size_t>(back);
  } else if (relative > 0 && size_t(relative) <= FSaved.size()) {
    keep = size_t(relative) - 1;
  } else {
    return skip();
  }
  FDc = std::move(FSaved[keep]);
  FSaved.resize(keep);
  FDirty = true;
}

void TPlayerState::setMapMode(int32_t mode) {
  if (mode < 1 || mode > 8) return skip();
  FDc.MapMode = mode;
  FDirty = true;
}

void TPlayerState::setWindowExt(double x, double y) {
  if (x == 0 || y == 0) return skip();
  FDc.WinExtX = x;
  FDc.WinExtY = y;
  FDirty = true;
}

void TPlayerState::setViewportExt(double x, double y) {
  if (x == 0 || y == 0) return skip();
  FDc.VpExtX = x;
  FDc.VpExtY = y;
  FDirty = true;
}

void TPlayerState::drawText(const std::u16string& text, double x, double y, uint32_t options, const TRect* rect,
                            const std::vector<float>& advances) {
  if (rect && (options & 2)) {  // ETO_OPAQUE: the rectangle in the background colour
    TGdiBrush b;
    b.Color = FDc.BkColor;
    fill(TArrayOfArrayOfFloatPoint{rectPoints(rect->Left, rect->Top, rect->Right, rect->Bottom)}, b, false);
  }
  if (text.empty()) return;
  const Clip savedClip = FDc.ClipArea;
  if (rect && (options & 4)) clipRect(rect->Left, rect->Top, rect->Right, rect->Bottom, false);  // ETO_CLIPPED
  if (FDirty) updateTransform();
  TTextRequest request;
  request.Text = text;
  const TFloatPoint p = map(x, y);
  request.X = p.X;
  request.Y = p.Y;
  // Heights in logical units: negative the em, positive the cell, 0 a 16-unit cell.
  const double sy = std::hypot(FToTarget.M21, FToTarget.M22), sx = std::hypot(FToTarget.M11, FToTarget.M12);
  const int32_t h = FDc.Font.Height;
  request.EmPixels = static_cast<float>(std::min((h == 0 ? 16.0 : std::fabs(double(h))) * sy, 1e9));
  request.CellHeight = h >= 0;
  // The escapement turns counter-clockwise as seen on the device, whatever the mapping.
  request.Angle = static_cast<float>(FDc.Font.Escapement / 10.0);
  request.Align = FDc.TextAlign;
  request.Font = &FDc.Font;
  request.WidthPixels = static_cast<float>(std::min(std::fabs(double(FDc.Font.Width)) * sx, 1e9));
  request.GlyphIndexes = (options & kEtoGlyphIndex) != 0;
  for (float a : advances) request.Advances.push_back(static_cast<float>(clampCoord(a * sx)));
  const TTextOutline outline = TextOutline(request);
  if (outline.Glyphs.empty() && outline.Cell.empty()) {
    FDc.ClipArea = savedClip;
    return skip();
  }
  if (FDc.BkMode == 2 && !outline.Cell.empty()) {  // OPAQUE: the cells in the background colour
    TGdiBrush b;
    b.Color = FDc.BkColor;
    fill(TArrayOfArrayOfFloatPoint{outline.Cell}, b, false);
  }
  TGdiBrush ink;
  ink.Color = FDc.TextColor;
  fill(outline.Glyphs, ink, true);
  if (!outline.Bars.empty()) fill(outline.Bars, ink, true);
  FDc.ClipArea = savedClip;
}

// --- playing ---------------------------------------------------------------------------------------

void TPlayerState::Play(const TMetafileRecord& record) {
  FSkipped = false;
  TRecordReader rd(record);
  if (FEmf)
    playEmf(rd);
  else
    playWmf(rd);
}

void TPlayerState::emfPoly(const TRecordReader& rd, uint32_t type, bool small) {
  const uint32_t count = rd.U32(24);
  const uint32_t size = small ? 4 : 8;
  rd.Need(28, uint64_t(count) * size);
  auto pt = [&](uint32_t i, double& x, double& y) {
    if (small) {
      x = rd.I16(28 + i * 4);
      y = rd.I16(30 + i * 4);
    } else {
      x = rd.I32(28 + i * 8);
      y = rd.I32(32 + i * 8);
    }
  };
  TArrayOfFloatPoint pts;
  const uint32_t base = small ? type - (U_EMR_POLYBEZIER16 - U_EMR_POLYBEZIER) : type;
  double x, y;
  switch (base) {
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
      pts.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        pt(i, x, y);
        pts.push_back(map(x, y));
      }
      drawPolyline(pts, base == U_EMR_POLYGON, true, true);
      break;
    case U_EMR_POLYLINETO:
      if (!FInPath) pts.push_back(map(FDc.CurX, FDc.CurY));
      for (uint32_t i = 0; i < count; ++i) {
        pt(i, x, y);
        if (FInPath)
          pathLineTo(map(x, y));
        else
          pts.push_back(map(x, y));
        FDc.CurX = x;
        FDc.CurY = y;
      }
      if (!FInPath) drawPolyline(pts, false, false, true);
      break;
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYBEZIERTO: {
      const bool to = base == U_EMR_POLYBEZIERTO;
      uint32_t i = 0;
      double cx = FDc.CurX, cy = FDc.CurY;
      if (!to) {
        if (count == 0) break;
        pt(0, cx, cy);
        i = 1;
      }
      if (FInPath) {
        if (!to) pathMoveTo(map(cx, cy));
        else currentFigure();
      }
      pts.push_back(map(cx, cy));
      for (; i + 3 <= count; i += 3) {
        double p[6];
        pt(i, p[0], p[1]);
        pt(i + 1, p[2], p[3]);
        pt(i + 2, p[4], p[5]);
        bezierTo(pts, cx, cy, p);
        cx = p[4];
        cy = p[5];
      }
      if (FInPath) {
        Figure& f = FPath.back();
        f.Points.insert(f.Points.end(), pts.begin() + 1, pts.end());
      } else {
        stroke(TArrayOfArrayOfFloatPoint{pts}, false);
      }
      if (to) {
        FDc.CurX = cx;
        FDc.CurY = cy;
      }
      break;
    }
    default: skip();
  }
}

void TPlayerState::emfPolyPoly(const TRecordReader& rd, bool polygon, bool small) {
  const uint32_t nPolys = rd.U32(24), total = rd.U32(28);
  rd.Need(32, uint64_t(nPolys) * 4);
  const uint64_t pointsAt = 32 + uint64_t(nPolys) * 4;
  rd.Need(pointsAt, uint64_t(total) * (small ? 4 : 8));
  TArrayOfArrayOfFloatPoint polys;
  uint64_t used = 0;
  for (uint32_t k = 0; k < nPolys; ++k) {
    const uint32_t n = rd.U32(32 + k * 4);
    if (used + n > total) rd.Fail();
    TArrayOfFloatPoint poly;
    poly.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
      const uint64_t at = pointsAt + (used + i) * (small ? 4 : 8);
      if (small)
        poly.push_back(map(rd.I16(static_cast<uint32_t>(at)), rd.I16(static_cast<uint32_t>(at + 2))));
      else
        poly.push_back(map(rd.I32(static_cast<uint32_t>(at)), rd.I32(static_cast<uint32_t>(at + 4))));
    }
    used += n;
    polys.push_back(std::move(poly));
  }
  if (FInPath) {
    for (const auto& p : polys) addFigure(p, polygon);
    return;
  }
  if (polygon) fill(polys, FDc.Brush, FDc.PolyFill == 2);
  stroke(polys, polygon);
}

void TPlayerState::emfPolyDraw(const TRecordReader& rd, bool small) {
  const uint32_t count = rd.U32(24);
  const uint32_t size = small ? 4 : 8;
  rd.Need(28, uint64_t(count) * (size + 1));
  const uint8_t* types = rd.Ptr(static_cast<uint32_t>(28 + uint64_t(count) * size), count);
  std::vector<Figure> figures;
  const bool inPath = FInPath;
  std::vector<Figure> savedPath;
  if (!inPath) {
    savedPath.swap(FPath);
    FInPath = true;
    FHasCurrentFigure = false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    auto at = [&](uint32_t k, double& x, double& y) {
      if (small) {
        x = rd.I16(28 + k * 4);
        y = rd.I16(30 + k * 4);
      } else {
        x = rd.I32(28 + k * 8);
        y = rd.I32(32 + k * 8);
      }
    };
    double x, y;
    at(i, x, y);
    const uint8_t t = types[i] & ~1u;
    if (t == 6) {  // PT_MOVETO
      pathMoveTo(map(x, y));
    } else if (t == 2) {  // PT_LINETO
      pathLineTo(map(x, y));
    } else if (t == 4 && i + 2 < count) {  // PT_BEZIERTO
      double p[6];
      at(i, p[0], p[1]);
      at(i + 1, p[2], p[3]);
      at(i + 2, p[4], p[5]);
      Figure& f = currentFigure();
      bezierTo(f.Points, FDc.CurX, FDc.CurY, p);
      x = p[4];
      y = p[5];
      i += 2;
    }
    FDc.CurX = x;
    FDc.CurY = y;
    if ((types[i] & 1) && !FPath.empty()) {
      FPath.back().Closed = true;
    }
  }
  if (!inPath) {
    FInPath = false;
    std::swap(figures, FPath);
    FPath.swap(savedPath);
    drawFigures(figures, false, true);
  }
}

std::vector<TRect> TPlayerState::regionRects(const TRecordReader& rd, uint32_t offset, uint32_t size) {
  rd.Need(offset, size);
  if (size < 32) return {};
  const uint32_t count = rd.U32(offset + 8);
  if (uint64_t(count) * 16 > size - 32) rd.Fail();
  std::vector<TRect> rects;
  rects.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t at = offset + 32 + i * 16;
    rects.push_back(TRect{rd.I32(at), rd.I32(at + 4), rd.I32(at + 8), rd.I32(at + 12)});
  }
  return rects;
}

void TPlayerState::emfRegion(const TRecordReader& rd, uint32_t type) {
  // Region rectangles are in device units.
  auto polysOf = [&](const std::vector<TRect>& rects) {
    TArrayOfArrayOfFloatPoint polys;
    for (const TRect& r : rects)
      polys.push_back({FDeviceToTarget.Apply(r.Left, r.Top), FDeviceToTarget.Apply(r.Right, r.Top),
                       FDeviceToTarget.Apply(r.Right, r.Bottom), FDeviceToTarget.Apply(r.Left, r.Bottom)});
    return polys;
  };
  switch (type) {
    case U_EMR_EXTSELECTCLIPRGN: {
      const uint32_t cb = rd.U32(8), mode = rd.U32(12);
      if (cb == 0) {
        if (mode == 5) FDc.ClipArea = baseClip();
        return;
      }
      const auto rects = regionRects(rd, 16, cb);
      clipToPolys(polysOf(rects), true, mode > 5 ? 0 : static_cast<int>(mode));
      return;
    }
    case U_EMR_INVERTRGN: {
      const auto rects = regionRects(rd, 28, rd.U32(24));
      const int32_t savedRop = FDc.Rop2;
      FDc.Rop2 = R2_NOT;
      fill(polysOf(rects), TGdiBrush{}, true);
      FDc.Rop2 = savedRop;
      return;
    }
    case U_EMR_FRAMERGN: {
      const auto rects = regionRects(rd, 40, rd.U32(24));
      const TGdiBrush old = FDc.Brush;
      selectObject(rd.U32(28));
      const TGdiBrush brush = FDc.Brush;
      FDc.Brush = old;
      if (FDirty) updateTransform();
      // The stroke is in logical units, across and down.
      const double w = std::fabs(double(rd.I32(32))) * std::hypot(FToTarget.M11, FToTarget.M12);
      const double h = std::fabs(double(rd.I32(36))) * std::hypot(FToTarget.M21, FToTarget.M22);
      return frameRegion(polysOf(rects), brush, w, h);
    }
    case U_EMR_FILLRGN:
    case U_EMR_PAINTRGN: {
      const bool withBrush = type == U_EMR_FILLRGN;
      const uint32_t cb = rd.U32(24);
      const auto rects = regionRects(rd, withBrush ? 32 : 28, cb);
      TGdiBrush brush = FDc.Brush;
      if (withBrush) {
        const uint32_t ih = rd.U32(28);
        const TGdiBrush old = FDc.Brush;
        selectObject(ih);
        brush = FDc.Brush;
        FDc.Brush = old;
      }
      fill(polysOf(rects), brush, true);
      return;
    }
    default: skip();
  }
}

// The region's border, w pixels wide at the sides and h high at the top and bottom, inside it: the
// region less the region shrunk by those amounts.
void TPlayerState::frameRegion(const TArrayOfArrayOfFloatPoint& polys, const TGdiBrush& brush, double w, double h) {
  const TRect box = boxOf(polys, 1);
  if (emptyRect(box) || !renderCoverage(polys, true, box)) return;
  const int32_t bw = box.Right - box.Left, bh = box.Bottom - box.Top;
  const int32_t rx = static_cast<int32_t>(std::clamp(std::nearbyint(w), 1.0, double(bw)));
  const int32_t ry = static_cast<int32_t>(std::clamp(std::nearbyint(h), 1.0, double(bh)));
  // inside[y][x]: the pixel is in the region; a pixel stays in the shrunk region when the rx
  // pixels on either side and the ry above and below are inside too. Counts along rows, then
  // along columns, keep it one pass each.
  std::vector<uint8_t> in(size_t(bw) * bh), across(size_t(bw) * bh);
  for (int32_t y = 0; y < bh; ++y)
    for (int32_t x = 0; x < bw; ++x) in[size_t(y) * bw + x] = (FCoverage.GetPixel(x, y) >> 24) > 127;
  auto shrink = [](const uint8_t* src, uint8_t* dst, int32_t n, ptrdiff_t step, int32_t r) {
    // dst[i]: src[i - r .. i + r] all in, outside counting as out
    int32_t run = 0;
    std::vector<int32_t> runs(static_cast<size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) runs[size_t(i)] = run = src[i * step] ? run + 1 : 0;
    int32_t back = 0;
    for (int32_t i = n - 1; i >= 0; --i) {
      back = src[i * step] ? back + 1 : 0;
      dst[i * step] = src[i * step] && runs[size_t(i)] > r && back > r;
    }
  };
  for (int32_t y = 0; y < bh; ++y) shrink(&in[size_t(y) * bw], &across[size_t(y) * bw], bw, 1, rx);
  std::vector<uint8_t> shrunk(size_t(bw) * bh);
  for (int32_t x = 0; x < bw; ++x) shrink(&across[size_t(x)], &shrunk[size_t(x)], bh, bw, ry);
  for (int32_t y = 0; y < bh; ++y) {
    TColor32* row = FCoverage.GetScanLine(y);
    for (int32_t x = 0; x < bw; ++x) {
      const size_t i = size_t(y) * bw + x;
      row[x] = in[i] && !shrunk[i] ? 0xFFFFFFFFu : 0;
    }
  }
  paintCoverage(box, FCoverage, &brush, 0);
}

// GRADIENTFILL: rectangles shaded across or down from one corner's colour to the other's, or
// triangles shaded between their three corners' colours.
void TPlayerState::emfGradient(const TRecordReader& rd) {
  const uint32_t nVer = rd.U32(24), nObj = rd.U32(28), mode = rd.U32(32);
  if (mode > 2) return skip();
  const uint64_t objSize = mode == 2 ? 12 : 8;
  rd.Need(36, uint64_t(nVer) * 16);
  rd.Need(36 + uint64_t(nVer) * 16, uint64_t(nObj) * objSize);
  if (FDirty) updateTransform();
  struct Vertex {
    TFloatPoint At;  // target pixels
    double L[2];     // logical units
    double C[3];     // red, green, blue, 0 to 255
  };
  auto vertex = [&](uint32_t i, Vertex& v) {
    if (i >= nVer) return false;
    const uint32_t at = 36 + i * 16;
    v.L[0] = rd.I32(at);
    v.L[1] = rd.I32(at + 4);
    v.At = map(v.L[0], v.L[1]);
    for (int k = 0; k < 3; ++k) v.C[k] = (rd.U16(at + 8 + 2 * k) >> 8);
    return true;
  };
  auto pixel = [](const double* c) {
    auto ch = [](double v) { return static_cast<uint32_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); };
    return 0xFF000000u | (ch(c[0]) << 16) | (ch(c[1]) << 8) | ch(c[2]);
  };
  const auto inv = inverse(FToTarget);
  if (!inv) return skip();
  const uint32_t base = static_cast<uint32_t>(36 + uint64_t(nVer) * 16);
  for (uint32_t k = 0; k < nObj; ++k) {
    const uint32_t at = static_cast<uint32_t>(base + k * objSize);
    std::function<TColor32(int32_t, int32_t)> shade;
    TArrayOfFloatPoint shape;
    if (mode == 2) {
      Vertex a, b, c;
      if (!vertex(rd.U32(at), a) || !vertex(rd.U32(at + 4), b) || !vertex(rd.U32(at + 8), c)) return skip();
      const double d = (double(b.At.Y) - c.At.Y) * (double(a.At.X) - c.At.X) +
                       (double(c.At.X) - b.At.X) * (double(a.At.Y) - c.At.Y);
      if (!(std::fabs(d) > 1e-9)) continue;
      shape = {a.At, b.At, c.At};
      shade = [a, b, c, d, pixel](int32_t x, int32_t y) {
        const double px = x + 0.5, py = y + 0.5;
        const double wa = ((double(b.At.Y) - c.At.Y) * (px - c.At.X) + (double(c.At.X) - b.At.X) * (py - c.At.Y)) / d;
        const double wb = ((double(c.At.Y) - a.At.Y) * (px - c.At.X) + (double(a.At.X) - c.At.X) * (py - c.At.Y)) / d;
        const double wc = 1 - wa - wb;
        double m[3];
        for (int i = 0; i < 3; ++i) m[i] = wa * a.C[i] + wb * b.C[i] + wc * c.C[i];
        return pixel(m);
      };
    } else {
      Vertex a, b;
      if (!vertex(rd.U32(at), a) || !vertex(rd.U32(at + 4), b)) return skip();
      shape = rectPoints(a.L[0], a.L[1], b.L[0], b.L[1]);
      const int axis = mode == 0 ? 0 : 1;
      const double from = a.L[axis], span = b.L[axis] - a.L[axis];
      const Xform back = *inv;
      shade = [a, b, axis, from, span, back, pixel](int32_t x, int32_t y) {
        const double px = x + 0.5, py = y + 0.5;
        const double l = axis == 0 ? px * back.M11 + py * back.M21 + back.Dx : px * back.M12 + py * back.M22 + back.Dy;
        const double t = span != 0 ? std::clamp((l - from) / span, 0.0, 1.0) : 0.0;
        double m[3];
        for (int i = 0; i < 3; ++i) m[i] = a.C[i] + (b.C[i] - a.C[i]) * t;
        return pixel(m);
      };
    }
    const TArrayOfArrayOfFloatPoint polys{shape};
    if (FInPath) continue;
    const TRect box = boxOf(polys, 1);
    if (emptyRect(box)) continue;
    // Each shaded pixel costs a call: files of endless gradients stop at the work budget.
    const int64_t area = int64_t(box.Right - box.Left) * (box.Bottom - box.Top);
    if (FShadeWork + area > kMaxClipWorkBase + kClipWorkPerPixel * int64_t(FTarget.GetWidth()) * FTarget.GetHeight())
      return skip();
    FShadeWork += area;
    if (renderCoverage(polys, false, box)) paintCoverage(box, FCoverage, nullptr, 0, &shade);
  }
}

void TPlayerState::emfBlit(const TRecordReader& rd, uint32_t type) {
  double dx, dy, dw, dh, sx, sy, sw, sh;
  uint32_t offBmi, cbBmi, offBits, cbBits, usage, rop = SRCCOPY, alpha = 255, transparent = 0;
  bool keepAlpha = false, useTransparent = false, bottomUpOrigin = false;
  switch (type) {
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      dx = rd.I32(offsetof(U_EMRBITBLT, Dest));
      dy = rd.I32(offsetof(U_EMRBITBLT, Dest) + 4);
      dw = rd.I32(offsetof(U_EMRBITBLT, cDest));
      dh = rd.I32(offsetof(U_EMRBITBLT, cDest) + 4);
      sx = rd.I32(offsetof(U_EMRBITBLT, Src));
      sy = rd.I32(offsetof(U_EMRBITBLT, Src) + 4);
      usage = rd.U32(offsetof(U_EMRBITBLT, iUsageSrc));
      offBmi = rd.U32(offsetof(U_EMRBITBLT, offBmiSrc));
      cbBmi = rd.U32(offsetof(U_EMRBITBLT, cbBmiSrc));
      offBits = rd.U32(offsetof(U_EMRBITBLT, offBitsSrc));
      cbBits = rd.U32(offsetof(U_EMRBITBLT, cbBitsSrc));
      if (type == U_EMR_BITBLT) {
        sw = dw;
        sh = dh;
      } else {
        sw = rd.I32(offsetof(U_EMRSTRETCHBLT, cSrc));
        sh = rd.I32(offsetof(U_EMRSTRETCHBLT, cSrc) + 4);
      }
      if (type == U_EMR_ALPHABLEND) {
        const uint32_t blend = rd.U32(offsetof(U_EMRALPHABLEND, Blend));
        alpha = (blend >> 16) & 0xFF;
        keepAlpha = ((blend >> 24) & 0xFF) != 0;  // AC_SRC_ALPHA
      } else if (type == U_EMR_TRANSPARENTBLT) {
        transparent = rd.U32(offsetof(U_EMRTRANSPARENTBLT, TColor));
        useTransparent = true;
      } else {
        rop = rd.U32(offsetof(U_EMRBITBLT, dwRop));
      }
      break;
    case U_EMR_STRETCHDIBITS:
      dx = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Dest));
      dy = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Dest) + 4);
      sx = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Src));
      sy = rd.I32(offsetof(U_EMRSTRETCHDIBITS, Src) + 4);
      sw = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cSrc));
      sh = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cSrc) + 4);
      offBmi = rd.U32(offsetof(U_EMRSTRETCHDIBITS, offBmiSrc));
      cbBmi = rd.U32(offsetof(U_EMRSTRETCHDIBITS, cbBmiSrc));
      offBits = rd.U32(offsetof(U_EMRSTRETCHDIBITS, offBitsSrc));
      cbBits = rd.U32(offsetof(U_EMRSTRETCHDIBITS, cbBitsSrc));
      usage = rd.U32(offsetof(U_EMRSTRETCHDIBITS, iUsageSrc));
      rop = rd.U32(offsetof(U_EMRSTRETCHDIBITS, dwRop));
      dw = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cDest));
      dh = rd.I32(offsetof(U_EMRSTRETCHDIBITS, cDest) + 4);
      bottomUpOrigin = true;
      break;
    case U_EMR_SETDIBITSTODEVICE:
      dx = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Dest));
      dy = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Dest) + 4);
      sx = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Src));
      sy = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, Src) + 4);
      sw = dw = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, cSrc));
      sh = dh = rd.I32(offsetof(U_EMRSETDIBITSTODEVICE, cSrc) + 4);
      offBmi = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, offBmiSrc));
      cbBmi = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, cbBmiSrc));
      offBits = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, offBitsSrc));
      cbBits = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, cbBitsSrc));
      usage = rd.U32(offsetof(U_EMRSETDIBITSTODEVICE, iUsageSrc));
      bottomUpOrigin = true;
      break;
    default: return skip();
  }
  if (cbBmi == 0 || rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) {
    patBlt(dx, dy, dw, dh, rop);
    return;
  }
  const auto bitmap = decodeDib(rd, offBmi, cbBmi, offBits, cbBits, usage, keepAlpha, logicalPalette());
  if (!bitmap) return skip();
  if (keepAlpha) {
    // AlphaBlend's source alpha comes premultiplied; our pixels carry it straight.
    for (int32_t y = 0; y < bitmap->GetHeight(); ++y) {
      TColor32* row = bitmap->GetScanLine(y);
      for (int32_t x = 0; x < bitmap->GetWidth(); ++x) {
        const uint32_t c = row[x], a = c >> 24;
        if (a == 0 || a == 255) continue;
        auto un = [a](uint32_t v) { return std::min<uint32_t>(255, (v * 255 + a / 2) / a); };
        row[x] = (a << 24) | (un((c >> 16) & 0xFF) << 16) | (un((c >> 8) & 0xFF) << 8) | un(c & 0xFF);
      }
    }
  }
  // The source origin of the DIB forms counts from the bitmap's bottom line.
  if (bottomUpOrigin) sy = bitmap->GetHeight() - sy - sh;
  drawBitmap(*bitmap, sx, sy, sw, sh, dx, dy, dw, dh, alpha, transparent, useTransparent);
}

void TPlayerState::emfText(const TRecordReader& rd, bool wide) {
  const uint32_t at = offsetof(U_EMREXTTEXTOUTW, emrtext);
  const double x = rd.I32(at), y = rd.I32(at + 4);
  const uint32_t chars = rd.U32(at + 8), offString = rd.U32(at + 12), options = rd.U32(at + 16);
  const bool hasRect = !(options & U_ETO_NO_RECT);
  TRect rect{0, 0, 0, 0};
  uint32_t offDxAt = at + 20;
  if (hasRect) {
    rect = TRect{rd.I32(at + 20), rd.I32(at + 24), rd.I32(at + 28), rd.I32(at + 32)};
    offDxAt = at + 36;
  }
  const uint32_t offDx = rd.U32(offDxAt);
  rd.Need(offString, uint64_t(chars) * (wide ? 2 : 1));
  std::u16string text;
  text.reserve(chars);
  for (uint32_t i = 0; i < chars; ++i)
    text.push_back(wide ? static_cast<char16_t>(rd.U16(offString + i * 2)) : static_cast<char16_t>(rd.U8(offString + i)));
  std::vector<float> advances;
  // With ETO_PDY each character has a vertical offset after its advance; the offsets are not drawn.
  const uint32_t perChar = (options & kEtoPdy) ? 8 : 4;
  if (offDx != 0 && rd.Fits(offDx, uint64_t(chars) * perChar)) {
    advances.reserve(chars);
    for (uint32_t i = 0; i < chars; ++i) advances.push_back(static_cast<float>(rd.I32(offDx + i * perChar)));
  }
  double px = x, py = y;
  if (FDc.TextAlign & TA_UPDATECP) {
    px = FDc.CurX;
    py = FDc.CurY;
  }
  drawText(text, px, py, options, hasRect && rect.Right > rect.Left ? &rect : nullptr, advances);
}

void TPlayerState::playEmf(const TRecordReader& rd) {
  const uint32_t type = rd.GetRecord().Type;
  switch (type) {
    case U_EMR_HEADER:
    case U_EMR_EOF:
    case U_EMR_COMMENT:
      return;
    case U_EMR_POLYBEZIER:
    case U_EMR_POLYGON:
    case U_EMR_POLYLINE:
    case U_EMR_POLYBEZIERTO:
    case U_EMR_POLYLINETO:
      return emfPoly(rd, type, false);
    case U_EMR_POLYBEZIER16:
    case U_EMR_POLYGON16:
    case U_EMR_POLYLINE16:
    case U_EMR_POLYBEZIERTO16:
    case U_EMR_POLYLINETO16:
      return emfPoly(rd, type, true);
    case U_EMR_POLYPOLYLINE: return emfPolyPoly(rd, false, false);
    case U_EMR_POLYPOLYGON: return emfPolyPoly(rd, true, false);
    case U_EMR_POLYPOLYLINE16: return emfPolyPoly(rd, false, true);
    case U_EMR_POLYPOLYGON16: return emfPolyPoly(rd, true, true);
    case U_EMR_POLYDRAW: return emfPolyDraw(rd, false);
    case U_EMR_POLYDRAW16: return emfPolyDraw(rd, true);
    case U_EMR_SETWINDOWEXTEX: return setWindowExt(rd.I32(8), rd.I32(12));
    case U_EMR_SETWINDOWORGEX:
      FDc.WinOrgX = rd.I32(8);
      FDc.WinOrgY = rd.I32(12);
      FDirty = true;
      return;
    case U_EMR_SETVIEWPORTEXTEX: return setViewportExt(rd.I32(8), rd.I32(12));
    case U_EMR_SETVIEWPORTORGEX:
      FDc.VpOrgX = rd.I32(8);
      FDc.VpOrgY = rd.I32(12);
      FDirty = true;
      return;
    case U_EMR_SCALEVIEWPORTEXTEX:
    case U_EMR_SCALEWINDOWEXTEX: {
      const double xn = rd.I32(8), xd = rd.I32(12), yn = rd.I32(16), yd = rd.I32(20);
      if (xd == 0 || yd == 0) return skip();
      if (type == U_EMR_SCALEVIEWPORTEXTEX)
        return setViewportExt(FDc.VpExtX * xn / xd, FDc.VpExtY * yn / yd);
      return setWindowExt(FDc.WinExtX * xn / xd, FDc.WinExtY * yn / yd);
    }
    case U_EMR_SETMAPMODE: return setMapMode(rd.I32(8));
    case U_EMR_SETBKMODE: FDc.BkMode = rd.I32(8); return;
    case U_EMR_SETPOLYFILLMODE: FDc.PolyFill = rd.I32(8); return;
    case U_EMR_SETROP2: FDc.Rop2 = rd.I32(8); return;
    case U_EMR_SETTEXTALIGN: FDc.TextAlign = rd.U32(8); return;
    case U_EMR_SETTEXTCOLOR: FDc.TextColor = rd.U32(8); return;
    case U_EMR_SETBKCOLOR: FDc.BkColor = rd.U32(8); return;
    case U_EMR_SETARCDIRECTION: FDc.ArcDir = rd.I32(8); return;
    case U_EMR_SETMITERLIMIT: FDc.MiterLimit = static_cast<float>(std::clamp<uint32_t>(rd.U32(8), 1, 100)); return;
    case U_EMR_MOVETOEX:
      FDc.CurX = rd.I32(8);
      FDc.CurY = rd.I32(12);
      if (FInPath) pathMoveTo(map(FDc.CurX, FDc.CurY));
      return;
    case U_EMR_LINETO: {
      const double x = rd.I32(8), y = rd.I32(12);
      if (FInPath)
        pathLineTo(map(x, y));
      else
        drawPolyline({map(FDc.CurX, FDc.CurY), map(x, y)}, false, false, true);
      FDc.CurX = x;
      FDc.CurY = y;
      return;
    }
    case U_EMR_SETPIXELV: {
      const double x = rd.I32(8), y = rd.I32(12);
      const TFloatPoint p = map(x, y);
      TGdiBrush b;
      b.Color = rd.U32(16);
      const float px = std::floor(p.X), py = std::floor(p.Y);
      fill({{{px, py}, {px + 1, py}, {px + 1, py + 1}, {px, py + 1}}}, b, false);
      return;
    }
    case U_EMR_SAVEDC: return saveDc();
    case U_EMR_RESTOREDC: return restoreDc(rd.I32(8));
    case U_EMR_SETWORLDTRANSFORM:
    case U_EMR_MODIFYWORLDTRANSFORM: {
      Xform x{rd.F32(8), rd.F32(12), rd.F32(16), rd.F32(20), rd.F32(24), rd.F32(28)};
      if (!x.Finite()) return skip();
      if (type == U_EMR_SETWORLDTRANSFORM) {
        FDc.World = x;
      } else {
        switch (rd.U32(offsetof(U_EMRMODIFYWORLDTRANSFORM, iMode))) {
          case 1: FDc.World = Xform{}; break;
          case 2: FDc.World = thenApply(x, FDc.World); break;
          case 3: FDc.World = thenApply(FDc.World, x); break;
          case 4: FDc.World = x; break;
          default: return skip();
        }
      }
      FDirty = true;
      return;
    }
    case U_EMR_SELECTOBJECT: return selectObject(rd.U32(8));
    case U_EMR_DELETEOBJECT: return deleteObject(rd.U32(8));
    case U_EMR_CREATEPEN: {
      GdiObject o;
      o.Type = GdiObject::Pen;
      o.PenValue.Style = rd.U32(12);
      o.PenValue.Width = static_cast<float>(rd.I32(16));
      o.PenValue.Color = rd.U32(24);
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_EXTCREATEPEN: {
      const uint32_t elp = offsetof(U_EMREXTCREATEPEN, elp);
      GdiObject o;
      o.Type = GdiObject::Pen;
      o.PenValue.Style = rd.U32(elp);
      o.PenValue.Extended = true;
      o.PenValue.Width = static_cast<float>(std::min<uint32_t>(rd.U32(elp + 4), 1u << 24));
      if (!(o.PenValue.Style & PS_GEOMETRIC)) o.PenValue.Width = 0;
      if (rd.U32(elp + 8) == BS_NULL) o.PenValue.Style = (o.PenValue.Style & ~PS_STYLE_MASK) | PS_NULL;
      o.PenValue.Color = rd.U32(elp + 12);
      const uint32_t entries = rd.U32(elp + 20);
      if ((o.PenValue.Style & PS_STYLE_MASK) == PS_USERSTYLE) {
        rd.Need(elp + 24, uint64_t(entries) * 4);
        for (uint32_t i = 0; i < entries && i < 64; ++i) o.PenValue.Dashes.push_back(static_cast<float>(rd.U32(elp + 24 + i * 4)));
      }
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_CREATEBRUSHINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      o.BrushValue.Style = rd.U32(12);
      o.BrushValue.Color = rd.U32(16);
      o.BrushValue.Hatch = rd.U32(20);
      if (o.BrushValue.Style != BS_SOLID && o.BrushValue.Style != BS_NULL && o.BrushValue.Style != BS_HATCHED)
        o.BrushValue.Style = BS_SOLID;
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_CREATEDIBPATTERNBRUSHPT:
    case U_EMR_CREATEMONOBRUSH: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      const uint32_t usage = rd.U32(12);
      auto bitmap =
          decodeDib(rd, rd.U32(16), rd.U32(20), rd.U32(24), rd.U32(28), usage == 2 ? 0 : usage, false, logicalPalette());
      if (type == U_EMR_CREATEMONOBRUSH && bitmap) {
        // A monochrome pattern paints its set bits in the text colour and the rest in the background.
        for (int32_t y = 0; y < bitmap->GetHeight(); ++y)
          for (int32_t x = 0; x < bitmap->GetWidth(); ++x)
            bitmap->SetPixel(x, y, (bitmap->GetPixel(x, y) & 0xFFFFFF) ? colorOf(FDc.BkColor) : colorOf(FDc.TextColor));
      }
      o.BrushValue.Style = bitmap ? BS_DIBPATTERNPT : BS_SOLID;
      o.BrushValue.Color = 0;
      o.BrushValue.Pattern = std::move(bitmap);
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_EXTCREATEFONTINDIRECTW: {
      const uint32_t lf = offsetof(U_EMREXTCREATEFONTINDIRECTW, elfw);
      GdiObject o;
      o.Type = GdiObject::Font;
      TGdiFont& f = o.FontValue;
      f.Height = rd.I32(lf);
      f.Width = rd.I32(lf + 4);
      f.Escapement = rd.I32(lf + 8);
      f.Weight = rd.I32(lf + 16);
      f.Italic = rd.U8(lf + 20) != 0;
      f.Underline = rd.U8(lf + 21) != 0;
      f.StrikeOut = rd.U8(lf + 22) != 0;
      for (uint32_t i = 0; i < U_LF_FACESIZE; ++i) {
        const char16_t c = static_cast<char16_t>(rd.U16(lf + 28 + i * 2));
        if (c == 0) break;
        f.FaceName.push_back(c);
      }
      return storeObject(rd.U32(8), std::move(o));
    }
    case U_EMR_RECTANGLE:
    case U_EMR_ELLIPSE:
    case U_EMR_ROUNDRECT: {
      const double l = rd.I32(8), t = rd.I32(12), r = rd.I32(16), b = rd.I32(20);
      TArrayOfFloatPoint pts = type == U_EMR_RECTANGLE ? rectPoints(l, t, r, b)
                               : type == U_EMR_ELLIPSE ? ellipsePoints(l, t, r, b)
                                                       : roundRectPoints(l, t, r, b, rd.I32(24), rd.I32(28));
      return drawPolyline(pts, true, true, true);
    }
    case U_EMR_ARC:
    case U_EMR_CHORD:
    case U_EMR_PIE:
    case U_EMR_ARCTO: {
      const double l = rd.I32(8), t = rd.I32(12), r = rd.I32(16), b = rd.I32(20);
      const int kind = type == U_EMR_CHORD ? 1 : type == U_EMR_PIE ? 2 : 0;
      const bool to = type == U_EMR_ARCTO;
      TArrayOfFloatPoint pts = arcPoints(l, t, r, b, rd.I32(24), rd.I32(28), rd.I32(32), rd.I32(36), kind, to);
      if (to && FInPath) {
        Figure& f = currentFigure();
        f.Points.insert(f.Points.end(), pts.begin() + (pts.empty() ? 0 : 1), pts.end());
        return;
      }
      return drawPolyline(pts, kind != 0, kind != 0, true);
    }
    case U_EMR_ANGLEARC: {
      const double cx = rd.I32(8), cy = rd.I32(12), radius = rd.U32(16);
      const double start = rd.F32(20), sweep = rd.F32(24);
      if (!std::isfinite(start) || !std::isfinite(sweep)) return skip();
      const double a0 = start * std::numbers::pi / 180, sw = std::clamp(sweep, -3600.0, 3600.0) * std::numbers::pi / 180;
      const double px = radius * scale() * std::fabs(sw);
      const int n = steps(px * 0.5, 4, 4096);
      TArrayOfFloatPoint pts{map(FDc.CurX, FDc.CurY)};
      double ex = cx, ey = cy;
      for (int i = 0; i <= n; ++i) {
        const double a = a0 + sw * i / n;
        ex = cx + radius * std::cos(a);
        ey = cy - radius * std::sin(a);
        pts.push_back(map(ex, ey));
      }
      FDc.CurX = ex;
      FDc.CurY = ey;
      if (FInPath) {
        Figure& f = currentFigure();
        f.Points.insert(f.Points.end(), pts.begin() + 1, pts.end());
        return;
      }
      return drawPolyline(pts, false, false, true);
    }
    case U_EMR_BEGINPATH:
      FInPath = true;
      FPath.clear();
      FHasCurrentFigure = false;
      return;
    case U_EMR_ENDPATH: FInPath = false; return;
    case U_EMR_ABORTPATH:
      FInPath = false;
      FPath.clear();
      return;
    case U_EMR_CLOSEFIGURE:
      if (!FPath.empty()) {
        FPath.back().Closed = true;
        FHasCurrentFigure = true;
      }
      return;
    case U_EMR_FLATTENPATH:
    case U_EMR_WIDENPATH:
      return;  // the path is flat already; widening leaves it as it is
    case U_EMR_FILLPATH:
    case U_EMR_STROKEPATH:
    case U_EMR_STROKEANDFILLPATH: {
      if (FInPath) return skip();
      std::vector<Figure> figures;
      figures.swap(FPath);
      drawFigures(figures, type != U_EMR_STROKEPATH, type != U_EMR_FILLPATH);
      return;
    }
    case U_EMR_SELECTCLIPPATH: {
      if (FInPath) return skip();
      TArrayOfArrayOfFloatPoint polys;
      for (const Figure& f : FPath) polys.push_back(f.Points);
      FPath.clear();
      return clipToPolys(polys, FDc.PolyFill == 2, rd.I32(8));
    }
    case U_EMR_EXCLUDECLIPRECT:
    case U_EMR_INTERSECTCLIPRECT:
      return clipRect(rd.I32(8), rd.I32(12), rd.I32(16), rd.I32(20), type == U_EMR_EXCLUDECLIPRECT);
    case U_EMR_EXTSELECTCLIPRGN:
    case U_EMR_FILLRGN:
    case U_EMR_PAINTRGN:
    case U_EMR_FRAMERGN:
    case U_EMR_INVERTRGN:
      return emfRegion(rd, type);
    case U_EMR_GRADIENTFILL: return emfGradient(rd);
    case U_EMR_BITBLT:
    case U_EMR_STRETCHBLT:
    case U_EMR_STRETCHDIBITS:
    case U_EMR_SETDIBITSTODEVICE:
    case U_EMR_ALPHABLEND:
    case U_EMR_TRANSPARENTBLT:
      return emfBlit(rd, type);
    case U_EMR_EXTTEXTOUTW: return emfText(rd, true);
    case U_EMR_EXTTEXTOUTA: return emfText(rd, false);
    // LOGPALETTE: version, count, then the entries.
    case U_EMR_CREATEPALETTE: return setPaletteEntries(rd.U32(8), rd, 16, 0, rd.U16(14), true);
    case U_EMR_SETPALETTEENTRIES: return setPaletteEntries(rd.U32(8), rd, 20, rd.U32(12), rd.U32(16), false);
    case U_EMR_RESIZEPALETTE: {
      const uint32_t index = rd.U32(8);
      if (index >= FObjects.size() || FObjects[index].Type != GdiObject::PaletteObject) return skip();
      FObjects[index].PaletteValue->resize(std::min<uint32_t>(rd.U32(12), 1024), 0);
      return;
    }
    case U_EMR_SELECTPALETTE: return selectPalette(rd.U32(8));
    case U_EMR_SETBRUSHORGEX:
    case U_EMR_SETMAPPERFLAGS:
    case U_EMR_SETSTRETCHBLTMODE:
    case U_EMR_SETICMMODE:
    case U_EMR_SETLAYOUT:
    case U_EMR_REALIZEPALETTE:
    case U_EMR_SETMETARGN:
      return;  // nothing to draw with: the target has no stretching modes, no layout
    default: return skip();
  }
}

// --- WMF records: parameters are 16-bit words after the 6-byte record header, mostly in reverse ---

// A WMF bitmap runs from at to the record's end: the header, the palette its header implies, then
// the bits.
std::shared_ptr<TBitmap32> TPlayerState::wmfDib(const TRecordReader& rd, uint32_t at, uint32_t usage) {
  const uint32_t headerSize = rd.U32(at);
  const uint32_t bmiSize = rd.Size() - at;
  uint32_t paletteBytes = 0;
  if (headerSize >= 40) {
    const uint32_t bpp = rd.U16(at + 14), used = rd.U32(at + 32), compression = rd.U32(at + 16);
    if (bpp <= 8) paletteBytes = (used ? std::min<uint32_t>(used, 256) : (1u << bpp)) * (usage == 1 ? 2 : 4);
    if (compression == 3 && headerSize == 40) paletteBytes = 12;
  } else if (headerSize == 12) {
    const uint32_t bpp = rd.U16(at + 10);
    if (bpp <= 8) paletteBytes = (1u << bpp) * 3;
  } else {
    return nullptr;
  }
  const uint64_t infoSize = uint64_t(headerSize) + paletteBytes;
  if (infoSize > bmiSize) rd.Fail();
  return decodeDib(rd, at, static_cast<uint32_t>(infoSize), static_cast<uint32_t>(at + infoSize),
                   static_cast<uint32_t>(bmiSize - infoSize), usage, false, logicalPalette());
}

void TPlayerState::wmfBlit(const TRecordReader& rd, uint32_t fn) {
  auto w = [&](uint32_t i) { return static_cast<double>(rd.I16(6 + 2 * i)); };
  const uint32_t rop = rd.U32(6);
  double dx, dy, dw, dh, sx, sy, sw, sh;
  uint32_t bitmapAt;
  uint32_t usage = 0;
  switch (fn & 0xFF) {
    case U_WMR_DIBBITBLT:
      // Without a bitmap the record has one word more before its destination and works as PATBLT.
      if (rd.Size() == 6 + 2 * 9) return patBlt(w(8), w(7), w(6), w(5), rop);
      sy = w(2), sx = w(3), dh = sh = w(4), dw = sw = w(5), dy = w(6), dx = w(7);
      bitmapAt = 6 + 2 * 8;
      break;
    case U_WMR_DIBSTRETCHBLT:
      if (rd.Size() == 6 + 2 * 11) return patBlt(w(10), w(9), w(8), w(7), rop);
      sh = w(2), sw = w(3), sy = w(4), sx = w(5), dh = w(6), dw = w(7), dy = w(8), dx = w(9);
      bitmapAt = 6 + 2 * 10;
      break;
    case U_WMR_STRETCHDIB:
      usage = rd.U16(10);
      sh = w(3), sw = w(4), sy = w(5), sx = w(6), dh = w(7), dw = w(8), dy = w(9), dx = w(10);
      bitmapAt = 6 + 2 * 11;
      break;
    default: return skip();
  }
  if (rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS || rop == DSTINVERT) return patBlt(dx, dy, dw, dh, rop);
  if (rd.Size() < bitmapAt + 4) rd.Fail();
  const auto bitmap = wmfDib(rd, bitmapAt, usage);
  if (!bitmap) return skip();
  sy = bitmap->GetHeight() - sy - sh;
  drawBitmap(*bitmap, sx, sy, sw, sh, dx, dy, dw, dh, 255, 0, false);
}

void TPlayerState::wmfText(const TRecordReader& rd, bool ext) {
  std::u16string text;
  double x, y;
  uint32_t options = 0;
  TRect rect{0, 0, 0, 0};
  std::vector<float> advances;
  if (!ext) {
    const uint32_t count = rd.U16(6);
    const uint32_t padded = (count + 1) & ~1u;
    rd.Need(8, padded + 4);
    for (uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(rd.U8(8 + i)));
    y = rd.I16(8 + padded);
    x = rd.I16(10 + padded);
  } else {
    y = rd.I16(6);
    x = rd.I16(8);
    const uint32_t count = rd.U16(10);
    options = rd.U16(12);
    uint32_t at = 14;
    if (options & 6) {
      rect = TRect{rd.I16(14), rd.I16(16), rd.I16(18), rd.I16(20)};
      at = 22;
    }
    rd.Need(at, count);
    for (uint32_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(rd.U8(at + i)));
    const uint32_t dxAt = at + ((count + 1) & ~1u);
    if (rd.Fits(dxAt, uint64_t(count) * 2))
      for (uint32_t i = 0; i < count; ++i) advances.push_back(rd.I16(dxAt + 2 * i));
  }
  if (FDc.TextAlign & TA_UPDATECP) {
    x = FDc.CurX;
    y = FDc.CurY;
  }
  drawText(text, x, y, options, (options & 6) ? &rect : nullptr, advances);
}

void TPlayerState::playWmf(const TRecordReader& rd) {
  const uint32_t fn = rd.GetRecord().Type;
  auto w = [&](uint32_t i) { return static_cast<double>(rd.I16(6 + 2 * i)); };
  switch (fn & 0xFF) {
    case U_WMR_EOF: return;
    case U_WMR_SETWINDOWORG:
      FDc.WinOrgY = w(0);
      FDc.WinOrgX = w(1);
      FDirty = true;
      return;
    case U_WMR_SETWINDOWEXT: return setWindowExt(w(1), w(0));
    case U_WMR_SETVIEWPORTORG:
      FDc.VpOrgY = w(0);
      FDc.VpOrgX = w(1);
      FDirty = true;
      return;
    case U_WMR_SETVIEWPORTEXT: return setViewportExt(w(1), w(0));
    case U_WMR_OFFSETWINDOWORG:
      FDc.WinOrgY += w(0);
      FDc.WinOrgX += w(1);
      FDirty = true;
      return;
    case U_WMR_OFFSETVIEWPORTORG:
      FDc.VpOrgY += w(0);
      FDc.VpOrgX += w(1);
      FDirty = true;
      return;
    case U_WMR_SCALEWINDOWEXT:
    case U_WMR_SCALEVIEWPORTEXT: {
      const double yd = w(0), yn = w(1), xd = w(2), xn = w(3);
      if (xd == 0 || yd == 0) return skip();
      if ((fn & 0xFF) == U_WMR_SCALEWINDOWEXT) return setWindowExt(FDc.WinExtX * xn / xd, FDc.WinExtY * yn / yd);
      return setViewportExt(FDc.VpExtX * xn / xd, FDc.VpExtY * yn / yd);
    }
    case U_WMR_SETMAPMODE: return setMapMode(rd.I16(6));
    case U_WMR_SETBKCOLOR: FDc.BkColor = rd.U32(6); return;
    case U_WMR_SETTEXTCOLOR: FDc.TextColor = rd.U32(6); return;
    case U_WMR_SETBKMODE: FDc.BkMode = rd.U16(6); return;
    case U_WMR_SETROP2: FDc.Rop2 = rd.U16(6); return;
    case U_WMR_SETPOLYFILLMODE: FDc.PolyFill = rd.U16(6); return;
    case U_WMR_SETTEXTALIGN: FDc.TextAlign = rd.U16(6); return;
    case U_WMR_MOVETO:
      FDc.CurY = w(0);
      FDc.CurX = w(1);
      return;
    case U_WMR_LINETO: {
      const double y = w(0), x = w(1);
      drawPolyline({map(FDc.CurX, FDc.CurY), map(x, y)}, false, false, true);
      FDc.CurX = x;
      FDc.CurY = y;
      return;
    }
    case U_WMR_POLYGON:
    case U_WMR_POLYLINE: {
      const uint32_t n = rd.U16(6);
      rd.Need(8, uint64_t(n) * 4);
      TArrayOfFloatPoint pts;
      pts.reserve(n);
      for (uint32_t i = 0; i < n; ++i) pts.push_back(map(rd.I16(8 + 4 * i), rd.I16(10 + 4 * i)));
      return drawPolyline(pts, (fn & 0xFF) == U_WMR_POLYGON, true, true);
    }
    case U_WMR_POLYPOLYGON: {
      const uint32_t n = rd.U16(6);
      rd.Need(8, uint64_t(n) * 2);
      uint64_t at = 8 + uint64_t(n) * 2;
      TArrayOfArrayOfFloatPoint polys;
      // A part of no points is a lone move whose point the writer stored all the same, sizing the
      // record by the counts (Inkscape writes its paths so, and reads them back so): the point is
      // passed over, and the parts after it end where the record ends.
      bool shifted = false;
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t c = rd.U16(8 + 2 * k);
        if (c == 0) {
          shifted = true;
          at += 4;
          continue;
        }
        if (shifted) c = static_cast<uint32_t>(std::min<uint64_t>(c, at < rd.Size() ? (rd.Size() - at) / 4 : 0));
        rd.Need(at, uint64_t(c) * 4);
        TArrayOfFloatPoint poly;
        poly.reserve(c);
        for (uint32_t i = 0; i < c; ++i)
          poly.push_back(map(rd.I16(static_cast<uint32_t>(at + 4 * i)), rd.I16(static_cast<uint32_t>(at + 4 * i + 2))));
        at += uint64_t(c) * 4;
        polys.push_back(std::move(poly));
      }
      fill(polys, FDc.Brush, FDc.PolyFill == 2);
      stroke(polys, true);
      return;
    }
    case U_WMR_RECTANGLE:
    case U_WMR_ELLIPSE: {
      const double b = w(0), r = w(1), t = w(2), l = w(3);
      return drawPolyline((fn & 0xFF) == U_WMR_RECTANGLE ? rectPoints(l, t, r, b) : ellipsePoints(l, t, r, b), true,
                          true, true);
    }
    case U_WMR_ROUNDRECT: {
      const double h = w(0), wd = w(1), b = w(2), r = w(3), t = w(4), l = w(5);
      return drawPolyline(roundRectPoints(l, t, r, b, wd, h), true, true, true);
    }
    case U_WMR_ARC:
    case U_WMR_PIE:
    case U_WMR_CHORD: {
      const double ye = w(0), xe = w(1), ys = w(2), xs = w(3), b = w(4), r = w(5), t = w(6), l = w(7);
      const int kind = (fn & 0xFF) == U_WMR_CHORD ? 1 : (fn & 0xFF) == U_WMR_PIE ? 2 : 0;
      return drawPolyline(arcPoints(l, t, r, b, xs, ys, xe, ye, kind, false), kind != 0, kind != 0, true);
    }
    case U_WMR_SETPIXEL: {
      const double y = w(2), x = w(3);
      const TFloatPoint p = map(x, y);
      TGdiBrush b;
      b.Color = rd.U32(6);
      const float px = std::floor(p.X), py = std::floor(p.Y);
      fill({{{px, py}, {px + 1, py}, {px + 1, py + 1}, {px, py + 1}}}, b, false);
      return;
    }
    case U_WMR_PATBLT: {
      const uint32_t rop = rd.U32(6);
      return patBlt(w(5), w(4), w(3), w(2), rop);
    }
    case U_WMR_EXCLUDECLIPRECT:
    case U_WMR_INTERSECTCLIPRECT:
      return clipRect(w(3), w(2), w(1), w(0), (fn & 0xFF) == U_WMR_EXCLUDECLIPRECT);
    case U_WMR_SAVEDC: return saveDc();
    case U_WMR_RESTOREDC: return restoreDc(static_cast<int32_t>(w(0)));
    case U_WMR_SELECTOBJECT: return selectObject(rd.U16(6));
    case U_WMR_DELETEOBJECT: return deleteObject(rd.U16(6));
    case U_WMR_CREATEPENINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Pen;
      o.PenValue.Style = rd.U16(6);
      o.PenValue.Width = rd.I16(8);
      o.PenValue.Color = rd.U32(12);
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_CREATEBRUSHINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      o.BrushValue.Style = rd.U16(6);
      o.BrushValue.Color = rd.U32(8);
      o.BrushValue.Hatch = rd.U16(12);
      if (o.BrushValue.Style != BS_SOLID && o.BrushValue.Style != BS_NULL && o.BrushValue.Style != BS_HATCHED)
        o.BrushValue.Style = BS_SOLID;
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_DIBCREATEPATTERNBRUSH: {
      GdiObject o;
      o.Type = GdiObject::Brush;
      const uint32_t usage = rd.U16(8);
      std::shared_ptr<TBitmap32> bitmap = wmfDib(rd, 10, usage);
      o.BrushValue.Style = bitmap ? BS_DIBPATTERNPT : BS_SOLID;
      o.BrushValue.Color = 0;
      o.BrushValue.Pattern = std::move(bitmap);
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_CREATEFONTINDIRECT: {
      GdiObject o;
      o.Type = GdiObject::Font;
      TGdiFont& f = o.FontValue;
      f.Height = rd.I16(6);
      f.Width = rd.I16(8);
      f.Escapement = rd.I16(10);
      f.Weight = rd.I16(14);
      f.Italic = rd.U8(16) != 0;
      f.Underline = rd.U8(17) != 0;
      f.StrikeOut = rd.U8(18) != 0;
      for (uint32_t i = 24; i < rd.Size() && i < 24 + 32; ++i) {
        const uint8_t c = rd.U8(i);
        if (c == 0) break;
        f.FaceName.push_back(c);
      }
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    // Palette object: start, count, then the entries.
    case U_WMR_CREATEPALETTE: return setPaletteEntries(wmfFreeSlot(), rd, 10, 0, rd.U16(8), true);
    case U_WMR_SETPALENTRIES: {
      if (FDc.SelectedPalette == nullptr) return skip();
      // The record changes the palette selected now.
      for (size_t i = 0; i < FObjects.size(); ++i)
        if (FObjects[i].PaletteValue == FDc.SelectedPalette)
          return setPaletteEntries(static_cast<uint32_t>(i), rd, 10, rd.U16(6), rd.U16(8), false);
      return skip();
    }
    case U_WMR_SELECTPALETTE: return selectPalette(rd.U16(6));
    case U_WMR_CREATEPATTERNBRUSH:
    case U_WMR_CREATEREGION: {
      // Held so that the numbering of later objects stays right; drawn with as nothing.
      GdiObject o;
      o.Type = GdiObject::Other;
      return storeObject(wmfFreeSlot(), std::move(o));
    }
    case U_WMR_TEXTOUT: return wmfText(rd, false);
    case U_WMR_EXTTEXTOUT: return wmfText(rd, true);
    case U_WMR_DIBBITBLT:
    case U_WMR_DIBSTRETCHBLT:
    case U_WMR_STRETCHDIB:
      return wmfBlit(rd, fn);
    case U_WMR_SETSTRETCHBLTMODE:
    case U_WMR_SETMAPPERFLAGS:
    case U_WMR_REALIZEPALETTE:
    case U_WMR_ESCAPE:
      return;
    default: return skip();
  }
}

// ---------------------------------------------------------------------------------------------

TGdiPen GdiPenOf(const vcl::TPen& pen) {
  TGdiPen p;
  static constexpr uint32_t styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_SOLID,
                                        PS_SOLID, PS_DOT};
  const int32_t s = pen.GetStyle();
  p.Style = (s >= 0 && s < 9 ? styles[s] : PS_SOLID) | PS_GEOMETRIC;
  p.Width = static_cast<float>(std::max(pen.GetWidth(), 0));
  p.Color = static_cast<uint32_t>(vcl::ColorToRGB(pen.GetColor())) & 0xFFFFFF;
  if (pen.GetMode() == vcl::pmNop) p.Style = PS_NULL;
  return p;
}

TGdiBrush GdiBrushOf(const vcl::TBrush& brush, const vcl::TBitmap* pattern) {
  TGdiBrush b;
  b.Color = static_cast<uint32_t>(vcl::ColorToRGB(brush.GetColor())) & 0xFFFFFF;
  if (pattern && !pattern->IsEmpty()) {
    auto bitmap = std::make_shared<TBitmap32>(pattern->GetWidth(), pattern->GetHeight());
    for (int32_t y = 0; y < pattern->GetHeight(); ++y)
      for (int32_t x = 0; x < pattern->GetWidth(); ++x) bitmap->SetPixel(x, y, pattern->GetPixel32(x, y) | 0xFF000000u);
    b.Style = BS_PATTERN;
    b.Pattern = std::move(bitmap);
    return b;
  }
  switch (brush.GetStyle()) {
    case vcl::bsSolid: b.Style = BS_SOLID; break;
    case vcl::bsClear: b.Style = BS_NULL; break;
    default:
      b.Style = BS_HATCHED;
      b.Hatch = static_cast<uint32_t>(brush.GetStyle() - vcl::bsHorizontal);
      break;
  }
  return b;
}

TMetafilePlayer::TMetafilePlayer(const TMetafile& metafile, TBitmap32& target, const TFloatRect& dest)
    : FMetafile(metafile), FTarget(target), FState(std::make_unique<TPlayerState>(metafile, target, dest)) {}

TMetafilePlayer::~TMetafilePlayer() = default;

void TMetafilePlayer::Play(const TRecordHandler& handler) {
  if (FMetafile.Empty() || FTarget.Empty()) return;
  gr32::TBitmap32UpdateGuard update(FTarget);
  TMetafileRecords records(FMetafile);
  TMetafileRecord record;
  while (records.Next(record)) {
    if (handler) {
      if (!handler(*this, record)) break;
    } else {
      PlayRecord(record);
    }
  }
}

void TMetafilePlayer::PlayRecord(const TMetafileRecord& record) {
  FState->Play(record);
  if (FState->Skipped())
    ++FSkipped;
  else
    ++FPlayed;
}

TGdiPen TMetafilePlayer::SelectPen(const TGdiPen& pen) { return FState->SelectPen(pen); }
TGdiBrush TMetafilePlayer::SelectBrush(const TGdiBrush& brush) { return FState->SelectBrush(brush); }

void PlayMetafile(const TMetafile& metafile, TBitmap32& target, const TFloatRect& dest) {
  TMetafilePlayer player(metafile, target, dest);
  player.Play();
}

}  // namespace vistrel::metafile
