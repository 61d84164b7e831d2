// TrueType glyph outlines and embedded fonts: the glyph, the font at an em of 1000 units with its
// sorted glyph cache, and the document's font manager, which counts the shapes using each font and
// files the whole cache as the FNT stream ("Fonts.dat" in the archive).
//
// Font units: 1000 make one em. Outlines are 16.16 fixed-point font units with Y pointing down
// (baseline at 0, ascenders negative).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "docengine/model/dtpFontStore.h"
#include "docengine/raster/dtpGraphics.h"
#include "platform/fonts/Fonts.h"
#include "shapes/text/dtpSortedList.h"

namespace vistrel::rtl {
class TStream;
}

namespace vistrel {

class IdtpShapeDocument;
class TdtpFont;
class TdtpFontManager;

using fonts::TFontStyles;

// The face handle of a font: the loaded face, nil until created.
using HFONT = std::shared_ptr<fonts::TFontFace>;

VISTREL_DECLARE_ERROR(EdtpFontError, EVistrelError);

enum class TdtpWindingDirectionType { wdNotSet, wdClockwise, wdCounterClockwise };

// Flattened contours of an outline are split until their control polygon is this short: 20 font
// units in 16.16.
inline constexpr TFixed cOutlineFlatness = 0x140000;

// One character of one font.
class TdtpGlyph {
 public:
  explicit TdtpGlyph(TdtpFont* AParent);
  virtual ~TdtpGlyph() = default;

  char16_t GetChar() const { return FChar; }
  void SetChar(char16_t v) { FChar = v; }
  int32_t GetIncX() const { return FIncX; }
  void SetIncX(int32_t v) { FIncX = v; }
  int32_t GetIncY() const { return FIncY; }
  void SetIncY(int32_t v) { FIncY = v; }
  int32_t GetBlackboxLeft() const { return FBlackBoxLeft; }
  void SetBlackboxLeft(int32_t v) { FBlackBoxLeft = v; }
  int32_t GetBlackboxTop() const { return FBlackBoxTop; }
  void SetBlackboxTop(int32_t v) { FBlackBoxTop = v; }
  int32_t GetBlackboxWidth() const { return FBlackBoxWidth; }
  void SetBlackboxWidth(int32_t v) { FBlackBoxWidth = v; }
  int32_t GetBlackboxHeight() const { return FBlackBoxHeight; }
  void SetBlackboxHeight(int32_t v) { FBlackBoxHeight = v; }
  TdtpFont* GetParent() const { return FParent; }
  // Nil for a character without outline.
  TPolygon32Ex* GetPolygon() const { return FPolygon.get(); }
  void SetPolygon(std::unique_ptr<TPolygon32Ex> polygon) { FPolygon = std::move(polygon); }

  // The sign of the outline's summed area: positive is clockwise (in Y-down coordinates).
  TdtpWindingDirectionType DetectWindingDirection() const;

 private:
  char16_t FChar = 0;
  int32_t FIncX = 0;
  int32_t FIncY = 0;
  int32_t FBlackBoxLeft = 0;
  int32_t FBlackBoxTop = 0;
  int32_t FBlackBoxWidth = 0;
  int32_t FBlackBoxHeight = 0;
  TdtpFont* FParent;
  std::unique_ptr<TPolygon32Ex> FPolygon;
};

// The glyphs of a font sorted by character (unsigned 16-bit order); owns them.
class TdtpGlyphList : public TSortedList<TdtpGlyph> {
 public:
  TdtpGlyphList() : TSortedList<TdtpGlyph>(true) {}
  int32_t DoCompare(const TdtpGlyph* item1, const TdtpGlyph* item2) const override;
  // Binary search; nil when absent.
  TdtpGlyph* GlyphByChar(char16_t AChar) const;
};

// Appends the curves of a native outline (Y up) to APoly as flattened contours, Y turned down:
// lines as they are, quadratic and cubic pieces split until their control polygon is at most
// cOutlineFlatness long.
void ParseGlyphOutline(const fonts::TGlyphOutline& outline, TPolygon32Ex& APoly);
// Adds the subdivided quadratic curve (P0, P1, P2) to the last contour of APoly, P0 excluded.
void AddQuadraticCurve(TPolygon32Ex& APoly, TFixedPoint P0, TFixedPoint P1, TFixedPoint P2);

// One font at an em height of 1000 units.
class TdtpFont {
 public:
  explicit TdtpFont(TdtpFontManager* AParent);
  virtual ~TdtpFont();

  const std::string& GetName() const { return FName; }
  TFontStyles GetStyle() const { return FStyle; }
  TdtpFontManager* GetParent() const { return FParent; }
  const HFONT& GetHandle() const { return FHandle; }
  int32_t GetAscent() const { return FAscent; }
  int32_t GetDescent() const { return FDescent; }
  int32_t GetReferenceCount() const { return FReferenceCount; }
  // True for a font read from an FNT stream: it stays in the cache while unreferenced, as shapes
  // of pages not opened yet may use it.
  bool GetFromStream() const { return FFromStream; }
  TdtpGlyphList& GetGlyphs() { return FGlyphs; }
  const TdtpGlyphList& GetGlyphs() const { return FGlyphs; }
  // (Ascent + Descent) x FontHeight / 1000.
  double GetLineHeight(double FontHeight) const;

  // Finds the face when there is none yet (the installed face of this name and style, else a
  // fallback face; the stored name is kept) and takes its ascent and descent (a font read from a
  // stream keeps its own when the face is a fallback).
  // EdtpFontError "Unable to create font with name \"%s\"" when no face at all can be opened.
  void CreateHandle();
  // The cached glyph, else one loaded from the face and inserted in order.
  TdtpGlyph* GlyphByChar(char16_t AChar);

  // One font record of the FNT stream. LoadFromStream checks every count and length against the
  // bytes left and raises EdtpFontError "Font file is corrupt or incorrect" on damage.
  void LoadFromStream(rtl::TStream& S);
  void SaveToStream(rtl::TStream& S) const;

 private:
  friend class TdtpFontManager;
  void LoadGlyph(TdtpGlyph& AGlyph);

  TdtpGlyphList FGlyphs;
  TdtpFontManager* FParent;
  std::string FName;
  TFontStyles FStyle = 0;
  HFONT FHandle;
  int32_t FAscent = 0;
  int32_t FDescent = 0;
  int32_t FReferenceCount = 0;
  bool FFromStream = false;
};

class TdtpFontList : public TObjectList<TdtpFont> {
 public:
  TdtpFontList() : TObjectList<TdtpFont>(true) {}
};

// The document's font cache. Fonts are found by exact name (case-sensitive) and style.
class TdtpFontManager : public TdtpFontStore {
 public:
  TdtpFontManager();
  ~TdtpFontManager() override;

  int32_t GetFontCount() const { return FFonts.Count(); }
  TdtpFont* GetFonts(int32_t index) const { return FFonts.Items(index); }

  // Nil for an empty name. OldFont with exactly this name and style comes back unchanged;
  // otherwise OldFont loses one reference and the first cached font of this name and style (a new
  // one with its face, when none) gains one and is returned.
  TdtpFont* FontByNameAndStyle(const std::string& AName, TFontStyles AStyle, TdtpFont* OldFont);
  // The first cached font of this name and style loses one reference.
  void RemoveFontReference(const std::string& AName, TFontStyles AStyle);
  // Appends a new font without creating its face.
  TdtpFont* AddFont(const std::string& AName, TFontStyles AStyle);
  // Deletes every font whose reference count is 0 or less and that did not come from a stream.
  void RemoveUnusedFonts();
  void ClearFontList() override;
  void CountStoredFontsAsUsed() override;
  // Makes AFont the face outlines are read from.
  void SelectFont(const HFONT& AFont);
  const HFONT& GetCurrentFont() const { return FCurrentFont; }

  // RemoveUnusedFonts, then the FNT stream.
  void SaveToStream(rtl::TStream& S) override;
  // Appends the fonts of an FNT stream. EdtpFontError "Font file is corrupt or incorrect" (no FNT
  // tag, or damage), "Font file has unknown version"; nothing is added on any failure.
  void LoadFromStream(rtl::TStream& S) override;

 private:
  TdtpFontList FFonts;
  HFONT FCurrentFont;
};

// The font manager of a shape's document; nil without a document.
TdtpFontManager* FontManagerOf(IdtpShapeDocument* document);

// The kit's start-up registers the font manager as the document's font store.
void RegisterFontManagerUnit();

}  // namespace vistrel
