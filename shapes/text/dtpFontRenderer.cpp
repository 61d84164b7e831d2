/*
 * Measures strings and turns them into outlines with the glyphs of one font. Metrics and contours
 * come in font units, 1000 to the em, and are scaled by the font height: to millimetres in
 * TextExtent and GetCharacterPositions, to 16.16 output units in TextToPolygon. TextToPolygon
 * first lays the text out for display, then walks a pen along it, appending contours and bars and
 * noting them in the optional placement list. The font height must be set before these calls, as
 * it starts at 0 and would scale everything to nothing.
 */
#include "shapes/text/dtpFontRenderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "platform/fonts/Bidi.h"

namespace vistrel {
namespace {

// Rounds to nearest, halves to even; outlines read from a damaged stream may lie beyond the
// fixed range, and are pinned to its ends.
TFixed roundFixed(double v) {
  const double r = std::nearbyint(v);
  // Written as a negation so that NaN, which fails every comparison, also ends here and never
  // reaches the cast.
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<TFixed>(r);
}

// A subdivided edge gets at most this many pieces, whatever the stored outline's size.
constexpr int64_t cMaxPiecesPerEdge = 4096;

}  // namespace

// ---------------------------------------------------------------------------------------------

TdtpFontRenderer::TdtpFontRenderer(TdtpFont* AFont) : FFont(AFont) {}

double TdtpFontRenderer::GetAscent() const { return FFont->GetAscent() * FFontHeight / 1000.0; }

double TdtpFontRenderer::GetLineHeight() const { return FFont->GetLineHeight(FFontHeight); }

void TdtpFontRenderer::TextExtent(const std::u16string& AText, double& AWidth, double& AHeight) {
  AHeight = GetLineHeight();
  AWidth = 0;
  if (AText.empty()) return;
  double sum = 0;
  const size_t last = AText.size() - 1;
  for (size_t i = 0; i < AText.size(); ++i) {
    const TdtpGlyph* g = FFont->GlyphByChar(AText[i]);
    // Ink that hangs out to the left of the first character widens the text. With a single
    // character both corrections meet: left -50 and width 500 give 50 + (-50 + 500) = 500, exactly
    // its ink.
    if (FCorrectBlackBox && i == 0 && g->GetBlackboxLeft() < 0) sum -= g->GetBlackboxLeft();
    if (FCorrectBlackBox && i == last)
      sum += double(g->GetBlackboxLeft()) + g->GetBlackboxWidth();
    else
      sum += g->GetIncX();
  }
  // Only the gaps between characters count: spacing 0.1 on 3 characters adds 0.1 x 1000 x 2 = 200
  // font units, which is 1 mm at a font height of 5.
  if (FCharacterSpacing != 0 && AText.size() > 1) sum += FCharacterSpacing * 1000 * static_cast<double>(last);
  AWidth = sum * FFontHeight / 1000;
}

// FirstPoint needs room for one point more than the text has characters; an empty text still
// writes the first. Spacing is added after the last character too, so the final caret lies one gap
// beyond the plain advance width of TextExtent.
void TdtpFontRenderer::GetCharacterPositions(const std::u16string& AText, TFloatPoint* FirstPoint) {
  double x = 0;
  if (FCorrectBlackBox && !AText.empty()) {
    const TdtpGlyph* g = FFont->GlyphByChar(AText[0]);
    if (g->GetBlackboxLeft() < 0) x = -static_cast<double>(g->GetBlackboxLeft()) * FFontHeight / 1000;
  }
  FirstPoint[0].X = static_cast<float>(x);
  for (size_t i = 0; i < AText.size(); ++i) {
    const TdtpGlyph* g = FFont->GlyphByChar(AText[i]);
    x += (g->GetIncX() + FCharacterSpacing * 1000) * FFontHeight / 1000;
    FirstPoint[i + 1].X = static_cast<float>(x);
  }
}

void TdtpFontRenderer::AddBar(TPolygon32Ex& APoly, const TdtpGlyph& g, TdtpWindingDirectionType winding, double y1,
                              double y2, double spacing, double s, double penX, double penY) const {
  // The bar spans the advance and the spacing, so the bars of neighbouring characters join into
  // one line.
  const double w = g.GetIncX() + spacing;
  auto map = [&](double x, double y) {
    return TFixedPoint{roundFixed(x * 65536 * s + penX), roundFixed(y * 65536 * s + penY)};
  };
  APoly.Newline();
  // The corners run in the direction of the glyph outlines, so bar and letters wind alike. An
  // undetermined direction takes the counter-clockwise order.
  if (winding == TdtpWindingDirectionType::wdClockwise) {
    APoly.Add(map(0, y1));
    APoly.Add(map(w, y1));
    APoly.Add(map(w, y2));
    APoly.Add(map(0, y2));
  } else {
    APoly.Add(map(0, y2));
    APoly.Add(map(w, y2));
    APoly.Add(map(w, y1));
    APoly.Add(map(0, y1));
  }
}

void TdtpFontRenderer::TextToPolygon(const std::u16string& AText, TPolygon32Ex& APoly, double X, double Y,
                                     double RenderScale) {
  // Output units per font unit: scale 10 and height 5 give 0.05, so an advance of 600 moves the
  // pen 30 units. Contour points are already 16.16 and need only s, while metrics need 65536 as
  // well.
  const double s = RenderScale * FFontHeight / 1000;
  double penX = X * 65536;
  const double penY = Y * 65536;
  const double spacing = FCharacterSpacing * 1000;
  const double step = std::nearbyint(RenderScale * FBreakupLength * 65536);
  const bool subdivide = step > 0;
  if (FGlyphPlacement) FGlyphPlacement->Clear();
  const std::u16string text = fonts::LayoutForDisplay(AText);
  if (FCorrectBlackBox && !text.empty()) {
    const TdtpGlyph* g = FFont->GlyphByChar(text[0]);
    if (g->GetBlackboxLeft() < 0) penX -= g->GetBlackboxLeft() * s * 65536;
  }
  const TFontStyles style = FFont->GetStyle();
  TdtpWindingDirectionType winding = TdtpWindingDirectionType::wdNotSet;
  for (const char16_t c : text) {
    const TdtpGlyph* g = FFont->GlyphByChar(c);
    const TPolygon32Ex* glyphPoly = g->GetPolygon();
    TdtpGlyphPlacement* placement = nullptr;
    if (FGlyphPlacement) {
      placement = new TdtpGlyphPlacement;
      FGlyphPlacement->Add(placement);
      placement->SetLeft(roundFixed(penX));
      placement->SetRight(roundFixed(g->GetBlackboxWidth() * s * 65536 + penX));
      // Taken before the glyph's contours are appended, so index and count together name its range
      // in APoly; each bar below raises the count by one.
      placement->SetPolygonIndex(static_cast<int32_t>(APoly.GetPoints().size()));
      placement->SetPolygonCount(glyphPoly ? static_cast<int32_t>(glyphPoly->GetPoints().size()) : 0);
    }
    auto map = [&](const TFixedPoint& p) {
      return TFixedPoint{roundFixed(p.X * s + penX), roundFixed(p.Y * s + penY)};
    };
    if (glyphPoly) {
      for (const TArrayOfFixedPoint& contour : glyphPoly->GetPoints()) {
        APoly.Newline();
        if (!subdivide) {
          for (const TFixedPoint& p : contour) APoly.Add(map(p));
          continue;
        }
        const size_t n = contour.size();
        if (n < 2) continue;
        TFixedPoint P = map(contour[0]);
        APoly.Add(P);
        // Running to n with i % n also splits the closing edge back to the first point, which is
        // not added a second time.
        for (size_t i = 1; i <= n; ++i) {
          const TFixedPoint Q = map(contour[i % n]);
          const double dx = static_cast<double>(Q.X) - P.X;
          const double dy = static_cast<double>(Q.Y) - P.Y;
          const double dist = (dx == 0 || dy == 0) ? std::fabs(dx + dy) : std::nearbyint(std::sqrt(dx * dx + dy * dy));
          // An edge of 10 units at a step of 3 becomes 3 pieces. The lower bound of 1 keeps edges
          // shorter than half a step whole.
          const auto k = static_cast<int64_t>(std::clamp(std::nearbyint(dist / step), 1.0, double(cMaxPiecesPerEdge)));
          for (int64_t j = 1; j < k; ++j)
            APoly.Add(TFixedPoint{roundFixed(P.X + dx * static_cast<double>(j) / static_cast<double>(k)),
                                  roundFixed(P.Y + dy * static_cast<double>(j) / static_cast<double>(k))});
          if (i != n) APoly.Add(Q);
          P = Q;
        }
      }
    }
    if (style & fonts::fsUnderline) {
      // Found once and kept for the rest of the text; a glyph that yields no direction leaves the
      // question to the next one.
      if (winding == TdtpWindingDirectionType::wdNotSet) winding = g->DetectWindingDirection();
      AddBar(APoly, *g, winding, FFont->GetDescent() - 105.0, FFont->GetDescent() - 30.0, spacing, s, penX, penY);
      if (placement) placement->SetPolygonCount(placement->GetPolygonCount() + 1);
    }
    if (style & fonts::fsStrikeOut) {
      if (winding == TdtpWindingDirectionType::wdNotSet) winding = g->DetectWindingDirection();
      // With Y pointing down, an ascent of 905 puts the bar from 200 - 452 = -252 to -197, above
      // the baseline; the halving is an integer division.
      AddBar(APoly, *g, winding, 200.0 - FFont->GetAscent() / 2, 255.0 - FFont->GetAscent() / 2, spacing, s, penX,
             penY);
      if (placement) placement->SetPolygonCount(placement->GetPolygonCount() + 1);
    }
    // The pen stays a double and is rounded only per point, so rounding errors do not add up along
    // the line.
    penX += (g->GetIncX() + spacing) * 65536 * s;
  }
}

}  // namespace vistrel
