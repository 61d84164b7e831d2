/*
 * Scales the metrics of one font to the renderer's font height. The font is used without a null
 * check, so it must be given and must outlive the renderer.
 */
#include "shapes/dtpFontRenderer.h"

namespace vistrel {

const std::array<TArabicFormRow, cArabicFormRowCount>& ArabicFormTable() {
  static const std::array<TArabicFormRow, cArabicFormRowCount> table{};
  return table;
}
std::u16string ShapeArabicText(const std::u16string& text) { return text; }

TdtpFontRenderer::TdtpFontRenderer(TdtpFont* AFont) : FFont(AFont) {}
// The ascent is in thousandths of the font height: 800 at height 20 gives 16.
double TdtpFontRenderer::GetAscent() const { return FFont->GetAscent() * FFontHeight / 1000.0; }
double TdtpFontRenderer::GetLineHeight() const { return FFont->GetLineHeight(FFontHeight); }
void TdtpFontRenderer::TextExtent(const std::u16string&, double& AWidth, double& AHeight) {
  AWidth = 0;
  // The height comes from the font alone, so an empty text still measures one line.
  AHeight = GetLineHeight();
}
void TdtpFontRenderer::GetCharacterPositions(const std::u16string&, TFloatPoint*) {}
void TdtpFontRenderer::TextToPolygon(const std::u16string&, TPolygon32Ex&, double, double, double) {}
void TdtpFontRenderer::AddBar(TPolygon32Ex&, const TdtpGlyph&, TdtpWindingDirectionType, int32_t, int32_t, double,
                              double, double, double) const {}

}  // namespace vistrel
