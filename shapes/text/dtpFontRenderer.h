// Lays a string out with one TdtpFont: extent, caret positions, and glyph contours at a position
// and scale (with Arabic contextual forms, display order, subdivision, underline and strike-out
// bars, and where each glyph landed).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "docengine/raster/dtpGraphics.h"
#include "shapes/text/dtpFontManager.h"
#include "shapes/text/dtpSortedList.h"

namespace vistrel {

// Where one glyph of a converted string landed: its left and right in output units (16.16), and
// its contours in the output polygon (bars included).
class TdtpGlyphPlacement {
 public:
  TFixed GetLeft() const { return FLeft; }
  void SetLeft(TFixed v) { FLeft = v; }
  TFixed GetRight() const { return FRight; }
  void SetRight(TFixed v) { FRight = v; }
  int32_t GetPolygonIndex() const { return FPolygonIndex; }
  void SetPolygonIndex(int32_t v) { FPolygonIndex = v; }
  int32_t GetPolygonCount() const { return FPolygonCount; }
  void SetPolygonCount(int32_t v) { FPolygonCount = v; }

 private:
  TFixed FLeft = 0;
  TFixed FRight = 0;
  int32_t FPolygonIndex = 0;
  int32_t FPolygonCount = 0;
};

class TdtpGlyphPlacementList : public TObjectList<TdtpGlyphPlacement> {
 public:
  TdtpGlyphPlacementList() : TObjectList<TdtpGlyphPlacement>(true) {}
};

class TdtpFontRenderer {
 public:
  explicit TdtpFontRenderer(TdtpFont* AFont);
  virtual ~TdtpFontRenderer() = default;

  TdtpFont* GetFont() const { return FFont; }
  bool GetUseKerning() const { return FUseKerning; }
  void SetUseKerning(bool v) { FUseKerning = v; }
  bool GetCorrectBlackBox() const { return FCorrectBlackBox; }
  void SetCorrectBlackBox(bool v) { FCorrectBlackBox = v; }
  // Extra advance after each character, as a fraction of the font height.
  double GetCharacterSpacing() const { return FCharacterSpacing; }
  void SetCharacterSpacing(double v) { FCharacterSpacing = v; }
  // Em height, mm.
  double GetFontHeight() const { return FFontHeight; }
  void SetFontHeight(double v) { FFontHeight = v; }
  // Longest piece of a subdivided outline, mm; 0 leaves outlines as they are.
  double GetBreakupLength() const { return FBreakupLength; }
  void SetBreakupLength(double v) { FBreakupLength = v; }
  // Not owned; cleared and filled by TextToPolygon when set.
  TdtpGlyphPlacementList* GetGlyphPlacement() const { return FGlyphPlacement; }
  void SetGlyphPlacement(TdtpGlyphPlacementList* v) { FGlyphPlacement = v; }
  double GetWordSpacing() const { return FWordSpacing; }
  void SetWordSpacing(double v) { FWordSpacing = v; }
  // Ascent and line height in mm.
  double GetAscent() const;
  double GetLineHeight() const;

  // Width (mm) of the text's advances, LineHeight high.
  void TextExtent(const std::u16string& AText, double& AWidth, double& AHeight);
  // Writes the X of AText.size() + 1 consecutive points: the caret before every character and
  // after the last, mm. Their Y is left as it was.
  void GetCharacterPositions(const std::u16string& AText, TFloatPoint* FirstPoint);
  // Appends one contour per glyph contour (and bar) to APoly. (X, Y) is the left end of the
  // baseline in output units, and RenderScale the output units per millimetre.
  void TextToPolygon(const std::u16string& AText, TPolygon32Ex& APoly, double X, double Y, double RenderScale);

 private:
  void AddBar(TPolygon32Ex& APoly, const TdtpGlyph& g, TdtpWindingDirectionType winding, double y1, double y2,
              double spacing, double s, double penX, double penY) const;

  TdtpFont* FFont;
  bool FUseKerning = false;
  bool FCorrectBlackBox = false;
  double FCharacterSpacing = 0;
  double FFontHeight = 0;
  double FBreakupLength = 0;
  TdtpGlyphPlacementList* FGlyphPlacement = nullptr;
  double FWordSpacing = 0;
};

}  // namespace vistrel
