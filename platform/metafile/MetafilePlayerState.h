// What the player's files share: the bounds and constants of playback, the parts of the device
// context, and the playback state, whose work MetafilePlayer.cpp (drawing, clips, objects),
// MetafileEmf.cpp, MetafileWmf.cpp, MetafileDib.cpp and MetafileStrokes.cpp share out. Only for them.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/metafile/MetafilePlayer.h"

namespace vistrel::metafile {

using gr32::TArrayOfArrayOfFloatPoint;
using gr32::TArrayOfFloatPoint;
using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TFloatPoint;
using gr32::TFloatRect;
using gr32::TRect;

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

inline int32_t clampInt(double v) {
  if (!(v > -2147483000.0)) return -2147483000;
  if (!(v < 2147483000.0)) return 2147483000;
  return static_cast<int32_t>(v);
}

// A count of curve steps for a length of v pixels: lo to hi, lo for what is not a number.
inline int steps(double v, int lo, int hi) {
  if (!(v > lo)) return lo;
  if (!(v < hi)) return hi;
  return static_cast<int>(v);
}

inline double clampCoord(double v) {
  if (!std::isfinite(v)) return 0;
  return std::clamp(v, -kCoordLimit, kCoordLimit);
}

// COLORREF 0x00BBGGRR as a pixel; the palette forms are resolved before (TPlayerState::colorOf).
inline TColor32 plainColor(uint32_t colorref) {
  return 0xFF000000u | ((colorref & 0xFF) << 16) | (colorref & 0xFF00) | ((colorref >> 16) & 0xFF);
}

// A logical palette: COLORREF entries.
using Palette = std::vector<uint32_t>;

// The stock default palette: the twenty static colours.
inline const Palette& defaultPalette() {
  static const Palette p{0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
                         0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
                         0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  return p;
}

// The entry of a palette index, the first entry for an index past its end.
inline uint32_t paletteEntry(const Palette& palette, uint32_t index) {
  if (palette.empty()) return 0;
  return (index < palette.size() ? palette[index] : palette[0]) & 0xFFFFFF;
}

inline TRect intersect(const TRect& a, const TRect& b) {
  TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
  if (r.Right < r.Left) r.Right = r.Left;
  if (r.Bottom < r.Top) r.Bottom = r.Top;
  return r;
}
inline bool emptyRect(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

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
inline Xform thenApply(const Xform& a, const Xform& b) {
  Xform r;
  r.M11 = a.M11 * b.M11 + a.M12 * b.M21;
  r.M12 = a.M11 * b.M12 + a.M12 * b.M22;
  r.M21 = a.M21 * b.M11 + a.M22 * b.M21;
  r.M22 = a.M21 * b.M12 + a.M22 * b.M22;
  r.Dx = a.Dx * b.M11 + a.Dy * b.M21 + b.Dx;
  r.Dy = a.Dx * b.M12 + a.Dy * b.M22 + b.Dy;
  return r;
}
inline std::optional<Xform> inverse(const Xform& m) {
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

inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Hatch lines of an 8 x 8 cell: HS_HORIZONTAL, HS_VERTICAL, HS_FDIAGONAL, HS_BDIAGONAL, HS_CROSS,
// HS_DIAGCROSS.
inline bool hatchOn(uint32_t hatch, int32_t x, int32_t y) {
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

// A decoded device-independent bitmap, or nothing when its form is one the player does not draw.
// Every size and offset is checked against the record first (a misfit throws through the reader).
// Colour tables of palette indexes (DIB_PAL_COLORS) look into the logical palette given.
std::shared_ptr<TBitmap32> decodeDib(const TRecordReader& rd, uint32_t offBmi, uint32_t cbBmi, uint32_t offBits,
                                     uint32_t cbBits, uint32_t usage, bool keepAlpha, const Palette& logical);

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

}  // namespace vistrel::metafile
