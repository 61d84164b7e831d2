// The kit's font engine: faces found by family, weight and slant through fontconfig (always with a
// fallback face), read with FreeType. It keeps the rules of the system font calls the kit was
// written against: a negative height is the em, a positive one the cell (win ascent + win descent);
// text extents are win ascent + win descent high; a blank glyph has a 1 x 1 black box.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Types.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::fonts {

VISTREL_DECLARE_ERROR(EFontError, EVistrelError);

enum TFontStyle : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = uint8_t;  // TFontStyle bits

// What fontconfig found for a request. Exact is false when the face is a fallback for a family
// that is not installed (metric-compatible aliases such as Arial -> Liberation Sans count as exact).
struct TFontMatch {
  std::string File;
  int32_t Index = 0;
  std::string Family;
  bool Exact = false;
};

// The best installed face for family, weight (bold or regular) and slant; an empty or unknown
// family gives fontconfig's sans-serif choice. EFontError "No font is installed" when there is none.
TFontMatch MatchFont(const std::string& family, bool bold, bool italic);

// Face-wide metrics in font units (Y up). Win ascent and descent come from the OS/2 table, or from
// the horizontal header when a face has none.
struct TFaceMetrics {
  int32_t UnitsPerEm = 1000;
  int32_t WinAscent = 0;
  int32_t WinDescent = 0;
  int32_t UnderlinePosition = 0;
  int32_t UnderlineThickness = 0;
  int32_t StrikeoutPosition = 0;
  int32_t StrikeoutSize = 0;
  // The OS/2 average width, which a requested character width is measured against (half an em
  // when the face has none).
  int32_t AvgCharWidth = 0;
};

// One piece of a glyph outline in the system's native layout. Line: each point is a line end.
// QSpline: quadratic B-spline, all points but the last are off-curve controls (the on-curve points
// between two controls are implied at their midpoint). CSpline: cubic Beziers, three points each
// (two controls and the end).
enum class TCurveKind : uint8_t { Line = 1, QSpline = 2, CSpline = 3 };

struct TOutlineCurve {
  TCurveKind Kind = TCurveKind::Line;
  std::vector<gr32::TFixedPoint> Points;
};

// One closed figure: a start point and the curves that follow it (not closed explicitly).
struct TOutlineContour {
  gr32::TFixedPoint Start;
  std::vector<TOutlineCurve> Curves;
};

using TGlyphOutline = std::vector<TOutlineContour>;

// Glyph metrics as the system reports them: advance, black box origin (left relative to the pen,
// top above the baseline) and black box size. A glyph without ink has a 1 x 1 box.
struct TGlyphMetrics {
  int32_t IncX = 0;
  int32_t IncY = 0;
  int32_t BlackBoxLeft = 0;
  int32_t BlackBoxTop = 0;
  int32_t BlackBoxWidth = 1;
  int32_t BlackBoxHeight = 1;
};

// An 8-bit coverage image of one glyph; Left is relative to the pen, Top is the first row's height
// above the baseline.
struct TGlyphBitmap {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t AdvanceX = 0;  // hinted, pixels
  std::vector<uint8_t> Coverage;
};

// The bytes the glyph cache holds (at most 32 MB).
size_t GlyphCacheBytes();

// One loaded face, shared by every font made from it. Main thread only.
class TFontFace {
 public:
  ~TFontFace();
  TFontFace(const TFontFace&) = delete;
  TFontFace& operator=(const TFontFace&) = delete;

  // The face found for family and style (bold, italic), opened once and kept for the process.
  // A face that fontconfig names but FreeType cannot read falls back to the sans-serif face.
  // EFontError "Unable to create font with name \"%s\"" when nothing can be opened.
  static std::shared_ptr<TFontFace> Find(const std::string& family, TFontStyles style);
  // A face from a font file. EFontError "Unable to create font with name \"%s\"" with the file name.
  static std::shared_ptr<TFontFace> OpenFile(const std::string& file, int32_t index = 0);

  // The family that was asked for, and what was opened.
  const std::string& GetRequestedFamily() const { return FRequested; }
  const TFontMatch& GetMatch() const { return FMatch; }
  const TFaceMetrics& GetMetrics() const { return FMetrics; }
  // True when this face itself has a glyph for c.
  bool HasGlyph(char32_t c) const;
  // The face c is drawn with: this one when it has the glyph, else the first installed face of
  // the same weight and slant that has it (cached), else this one (its missing-glyph box).
  const TFontFace& FaceFor(char32_t c) const;

  // The glyph functions below draw c from FaceFor(c), each face at its own units per em.
  // Unhinted metrics of c for a font whose em is emSize units, each rounded to the nearest
  // integer (the black box outwards).
  TGlyphMetrics GetGlyphMetrics(char32_t c, double emSize) const;
  // The outline of c, scaled so that emSize units make one em, 16.16, Y up, unhinted. Empty for a
  // glyph without contours.
  TGlyphOutline GetGlyphOutline(char32_t c, double emSize) const;
  // Cell ascent and descent for an em of emSize: win ascent and descent scaled, rounded.
  int32_t CellAscent(double emSize) const;
  int32_t CellDescent(double emSize) const;

  // Hinted advance of c in whole pixels at an em of emPixels pixels.
  int32_t HintedAdvance(char32_t c, double emPixels) const;
  // FreeType's own anti-aliased rendering of c at an em of emPixels pixels, hinted or not.
  TGlyphBitmap RenderGlyph(char32_t c, double emPixels, bool hinted = true) const;
  // The same, from the process's glyph cache (rendered on the first call); never null.
  std::shared_ptr<const TGlyphBitmap> Glyph(char32_t c, double emPixels, bool hinted = true) const;

 private:
  struct Impl;
  TFontFace(std::string requested, TFontMatch match, std::unique_ptr<Impl> impl);
  TGlyphBitmap renderNow(char32_t c, bool hinted) const;
  std::string FRequested;
  TFontMatch FMatch;
  TFaceMetrics FMetrics;
  std::unique_ptr<Impl> FImpl;
};

// A face at one pixel size: the window-system font of a bitmap. Height follows the system rule:
// negative is the em in pixels, positive the cell height (em = h * unitsPerEm / (win ascent + win
// descent)); 0 gives a 16-pixel cell.
class TFont {
 public:
  TFont(const std::string& name, int32_t height, TFontStyles style);

  const std::string& GetName() const { return FName; }
  int32_t GetHeight() const { return FHeight; }
  TFontStyles GetStyle() const { return FStyle; }
  const TFontFace& GetFace() const { return *FFace; }
  double GetEmPixels() const { return FEm; }
  int32_t GetAscent() const { return FAscent; }
  int32_t GetDescent() const { return FDescent; }

  // Hinted advance of one character, pixels.
  int32_t CharWidth(char32_t c) const;
  // Sum of the hinted advances by ascent + descent. An empty text is 0 wide.
  gr32::TPoint TextExtent(const std::u16string& text) const;
  // The extent text has in the font of this face and style whose em is emPixels (a height of
  // -emPixels), measured without making that font.
  gr32::TPoint TextExtentAtEm(const std::u16string& text, int32_t emPixels) const;
  // Draws text with the top-left corner of its cell at (x, y), blending colour by coverage into
  // the bitmap's clip rectangle; underline and strike-out bars follow the style.
  void TextOut(gr32::TBitmap32& bitmap, int32_t x, int32_t y, const std::u16string& text,
               gr32::TColor32 color) const;
  // The same text drawn as coverage only: each pixel's alpha gains the glyphs' cover as a channel
  // of white text on black would, its colour bytes untouched. On a bitmap cleared to a colour with
  // alpha 0 this is that colour's text with its coverage as alpha, in one pass.
  void CoverageOut(gr32::TBitmap32& bitmap, int32_t x, int32_t y, const std::u16string& text) const;

 private:
  // The glyphs of the characters below this are held by the font itself, so that drawing it again
  // asks the shared cache nothing.
  static constexpr char32_t cDirectGlyphs = 0x250;
  const TGlyphBitmap& glyph(char32_t c) const;
  template <class Rows>
  void drawText(gr32::TBitmap32& bitmap, int32_t x, int32_t y, const std::u16string& text,
                const Rows& rows) const;
  std::string FName;
  int32_t FHeight;
  TFontStyles FStyle;
  std::shared_ptr<TFontFace> FFace;
  double FEm = 0;
  int32_t FAscent = 0;
  int32_t FDescent = 0;
  // Fitting a text to a box measures the same characters many times.
  mutable std::unordered_map<char32_t, int32_t> FAdvances;
  mutable std::vector<std::shared_ptr<const TGlyphBitmap>> FGlyphs;
  mutable std::shared_ptr<const TGlyphBitmap> FOther;  // the last glyph beyond cDirectGlyphs
};

}  // namespace vistrel::fonts
