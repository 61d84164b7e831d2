/*
 * Orders glyphs by character, scales font metrics to a line height and remembers the current font
 * handle. The lookups by character or by name, and FontManagerOf for a document, answer nullptr,
 * so callers must cope with having no glyph, font or manager.
 */
#include "shapes/dtpFontManager.h"

namespace vistrel {

TdtpGlyph::TdtpGlyph(TdtpFont* AParent) : FParent(AParent) {}
TdtpWindingDirectionType TdtpGlyph::DetectWindingDirection() const { return TdtpWindingDirectionType::wdNotSet; }
// Orders by UTF-16 code unit, not alphabetically; two glyphs of the same character compare equal
// whatever font they belong to.
int32_t TdtpGlyphList::DoCompare(const TdtpGlyph* a, const TdtpGlyph* b) const {
  return a->GetChar() < b->GetChar() ? -1 : (a->GetChar() > b->GetChar() ? 1 : 0);
}
TdtpGlyph* TdtpGlyphList::GlyphByChar(char16_t) const { return nullptr; }
void ParseGlyphOutline(const fonts::TGlyphOutline&, TPolygon32Ex&) {}
void AddQuadraticCurve(TPolygon32Ex&, TFixedPoint, TFixedPoint, TFixedPoint) {}

TdtpFont::TdtpFont(TdtpFontManager* AParent) : FParent(AParent) {}
TdtpFont::~TdtpFont() = default;
// Ascent and descent are thousandths of the font height, and descent is added, so it counts as
// positive below the baseline: 900 and 200 at height 20 give 22.
double TdtpFont::GetLineHeight(double FontHeight) const { return (FAscent + FDescent) * FontHeight / 1000.0; }
void TdtpFont::CreateHandle() {}
TdtpGlyph* TdtpFont::GlyphByChar(char16_t) { return nullptr; }
void TdtpFont::LoadFromStream(rtl::TStream&) {}
void TdtpFont::SaveToStream(rtl::TStream&) const {}
void TdtpFont::LoadGlyph(TdtpGlyph&) {}

TdtpFontManager::TdtpFontManager() = default;
TdtpFontManager::~TdtpFontManager() = default;
TdtpFont* TdtpFontManager::FontByNameAndStyle(const std::string&, TFontStyles, TdtpFont*) { return nullptr; }
void TdtpFontManager::RemoveFontReference(const std::string&, TFontStyles) {}
TdtpFont* TdtpFontManager::AddFont(const std::string&, TFontStyles) { return nullptr; }
void TdtpFontManager::RemoveUnusedFonts() {}
void TdtpFontManager::ClearFontList() {}
void TdtpFontManager::SelectFont(const HFONT& AFont) { FCurrentFont = AFont; }
void TdtpFontManager::SaveToStream(rtl::TStream&) {}
void TdtpFontManager::LoadFromStream(rtl::TStream&) {}

TdtpFontManager* FontManagerOf(IdtpShapeDocument*) { return nullptr; }
void RegisterFontManagerUnit() {}

}  // namespace vistrel
