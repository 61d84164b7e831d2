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
  if (!(r > -2147483648.0)) return INT32_MIN;
  if (r > 2147483647.0) return INT32_MAX;
  return static_cast<TFixed>(r);
}

// A subdivided edge gets at most this many pieces, whatever the stored outline's size.
constexpr int64_t cMaxPiecesPerEdge = 4096;

bool isLamAlef(char16_t c) { return c == 0xFEF5 || c == 0xFEF7 || c == 0xFEF9 || c == 0xFEFB; }

bool inArabicRange(char16_t c) { return c >= 0x0621 && c <= 0x06D3; }

}  // namespace

const std::array<TArabicFormRow, cArabicFormRowCount>& ArabicFormTable() {
  // {letter, isolated, final, initial, medial}; the last row stands for the end of the text.
  static const std::array<TArabicFormRow, cArabicFormRowCount> table{{
    {{0x0621, 0xFE80, 0x0000, 0x0000, 0x0000}},
    {{0x0622, 0xFE81, 0xFE82, 0x0000, 0x0000}},
    {{0x0623, 0xFE83, 0xFE84, 0x0000, 0x0000}},
    {{0x0624, 0xFE85, 0xFE86, 0x0000, 0x0000}},
    {{0x0625, 0xFE87, 0xFE88, 0x0000, 0x0000}},
    {{0x0626, 0xFE89, 0xFE8A, 0xFE8B, 0xFE8C}},
    {{0x0627, 0xFE8D, 0xFE8E, 0x0000, 0x0000}},
    {{0x0628, 0xFE8F, 0xFE90, 0xFE91, 0xFE92}},
    {{0x0629, 0xFE93, 0xFE94, 0x0000, 0x0000}},
    {{0x062A, 0xFE95, 0xFE96, 0xFE97, 0xFE98}},
    {{0x062B, 0xFE99, 0xFE9A, 0xFE9B, 0xFE9C}},
    {{0x062C, 0xFE9D, 0xFE9E, 0xFE9F, 0xFEA0}},
    {{0x062D, 0xFEA1, 0xFEA2, 0xFEA3, 0xFEA4}},
    {{0x062E, 0xFEA5, 0xFEA6, 0xFEA7, 0xFEA8}},
    {{0x062F, 0xFEA9, 0xFEAA, 0x0000, 0x0000}},
    {{0x0630, 0xFEAB, 0xFEAC, 0x0000, 0x0000}},
    {{0x0631, 0xFEAD, 0xFEAE, 0x0000, 0x0000}},
    {{0x0632, 0xFEAF, 0xFEB0, 0x0000, 0x0000}},
    {{0x0633, 0xFEB1, 0xFEB2, 0xFEB3, 0xFEB4}},
    {{0x0634, 0xFEB5, 0xFEB6, 0xFEB7, 0xFEB8}},
    {{0x0635, 0xFEB9, 0xFEBA, 0xFEBB, 0xFEBC}},
    {{0x0636, 0xFEBD, 0xFEBE, 0xFEBF, 0xFEC0}},
    {{0x0637, 0xFEC1, 0xFEC2, 0xFEC3, 0xFEC4}},
    {{0x0638, 0xFEC5, 0xFEC6, 0xFEC7, 0xFEC8}},
    {{0x0639, 0xFEC9, 0xFECA, 0xFECB, 0xFECC}},
    {{0x063A, 0xFECD, 0xFECE, 0xFECF, 0xFED0}},
    {{0x0640, 0x0640, 0x0000, 0x0000, 0x0000}},
    {{0x0641, 0xFED1, 0xFED2, 0xFED3, 0xFED4}},
    {{0x0642, 0xFED5, 0xFED6, 0xFED7, 0xFED8}},
    {{0x0643, 0xFED9, 0xFEDA, 0xFEDB, 0xFEDC}},
    {{0x0644, 0xFEDD, 0xFEDE, 0xFEDF, 0xFEE0}},
    {{0x0645, 0xFEE1, 0xFEE2, 0xFEE3, 0xFEE4}},
    {{0x0646, 0xFEE5, 0xFEE6, 0xFEE7, 0xFEE8}},
    {{0x0647, 0xFEE9, 0xFEEA, 0xFEEB, 0xFEEC}},
    {{0x0648, 0xFEED, 0xFEEE, 0x0000, 0x0000}},
    {{0x0649, 0xFEEF, 0xFEF0, 0xFBE8, 0xFBE9}},
    {{0x064A, 0xFEF1, 0xFEF2, 0xFEF3, 0xFEF4}},
    {{0x0671, 0xFB50, 0xFB51, 0x0000, 0x0000}},
    {{0x0679, 0xFB66, 0xFB67, 0xFB68, 0xFB69}},
    {{0x067A, 0xFB5E, 0xFB5F, 0xFB60, 0xFB61}},
    {{0x067B, 0xFB52, 0xFB53, 0xFB54, 0xFB55}},
    {{0x067E, 0xFB56, 0xFB57, 0xFB58, 0xFB59}},
    {{0x067F, 0xFB62, 0xFB63, 0xFB64, 0xFB65}},
    {{0x0680, 0xFB5A, 0xFB5B, 0xFB5C, 0xFB5D}},
    {{0x0683, 0xFB76, 0xFB77, 0xFB78, 0xFB79}},
    {{0x0684, 0xFB72, 0xFB73, 0xFB74, 0xFB75}},
    {{0x0686, 0xFB7A, 0xFB7B, 0xFB7C, 0xFB7D}},
    {{0x0687, 0xFB7E, 0xFB7F, 0xFB80, 0xFB81}},
    {{0x0688, 0xFB88, 0xFB89, 0x0000, 0x0000}},
    {{0x068C, 0xFB84, 0xFB85, 0x0000, 0x0000}},
    {{0x068D, 0xFB82, 0xFB83, 0x0000, 0x0000}},
    {{0x068E, 0xFB86, 0xFB87, 0x0000, 0x0000}},
    {{0x0691, 0xFB8C, 0xFB8D, 0x0000, 0x0000}},
    {{0x0698, 0xFB8A, 0xFB8B, 0x0000, 0x0000}},
    {{0x06A4, 0xFB6A, 0xFB6B, 0xFB6C, 0xFB6D}},
    {{0x06A6, 0xFB6E, 0xFB6F, 0xFB70, 0xFB71}},
    {{0x06A9, 0xFB8E, 0xFB8F, 0xFB90, 0xFB91}},
    {{0x06AD, 0xFBD3, 0xFBD4, 0xFBD5, 0xFBD6}},
    {{0x06AF, 0xFB92, 0xFB93, 0xFB94, 0xFB95}},
    {{0x06B1, 0xFB9A, 0xFB9B, 0xFB9C, 0xFB9D}},
    {{0x06B3, 0xFB96, 0xFB97, 0xFB98, 0xFB99}},
    {{0x06BB, 0xFBA0, 0xFBA1, 0xFBA2, 0xFBA3}},
    {{0x06BE, 0xFBAA, 0xFBAB, 0xFBAC, 0xFBAD}},
    {{0x06C0, 0xFBA4, 0xFBA5, 0x0000, 0x0000}},
    {{0x06C1, 0xFBA6, 0xFBA7, 0xFBA8, 0xFBA9}},
    {{0x06C5, 0xFBE0, 0xFBE1, 0x0000, 0x0000}},
    {{0x06C6, 0xFBD9, 0xFBDA, 0x0000, 0x0000}},
    {{0x06C7, 0xFBD7, 0xFBD8, 0x0000, 0x0000}},
    {{0x06C8, 0xFBDB, 0xFBDC, 0x0000, 0x0000}},
    {{0x06C9, 0xFBE2, 0xFBE3, 0x0000, 0x0000}},
    {{0x06CB, 0xFBDE, 0xFBDF, 0x0000, 0x0000}},
    {{0x06CC, 0xFBFC, 0xFBFD, 0xFBFE, 0xFBFF}},
    {{0x06D0, 0xFBE4, 0xFBE5, 0xFBE6, 0xFBE7}},
    {{0x06D2, 0xFBAE, 0xFBAF, 0x0000, 0x0000}},
    {{0x06D3, 0xFBB0, 0xFBB1, 0x0000, 0x0000}},
    {{0xFEF5, 0xFEF5, 0xFEF6, 0x0000, 0x0000}},
    {{0xFEF7, 0xFEF7, 0xFEF8, 0x0000, 0x0000}},
    {{0xFEF9, 0xFEF9, 0xFEFA, 0x0000, 0x0000}},
    {{0xFEFB, 0xFEFB, 0xFEFC, 0x0000, 0x0000}},
    {{0x0000, 0x0001, 0x0000, 0x0000, 0x0000}},
  }};
  return table;
}

namespace {

const TArabicFormRow* findRow(char16_t c) {
  const auto& table = ArabicFormTable();
  // The end row matches only the end of the text (0), which is never a letter.
  for (const TArabicFormRow& row : table)
    if (row[0] == c) return &row;
  return nullptr;
}

}  // namespace

std::u16string ShapeArabicText(const std::u16string& text) {
  // Only letters of the Arabic block change; most texts have none.
  if (std::none_of(text.begin(), text.end(), inArabicRange)) return text;
  static const TArabicFormRow cNoForms{};
  std::u16string result;
  result.reserve(text.size());
  bool prevJoins = false;
  bool dropNext = false;
  const TArabicFormRow* nextRow = &ArabicFormTable().back();
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t e = text[i];
    const char16_t f = i + 1 < text.size() ? text[i + 1] : 0;
    const bool absorbed = dropNext;
    dropNext = false;
    if (e == 0x0644) {
      switch (f) {
        case 0x0622: e = 0xFEF5; dropNext = true; break;
        case 0x0623: e = 0xFEF7; dropNext = true; break;
        case 0x0625: e = 0xFEF9; dropNext = true; break;
        case 0x0627: e = 0xFEFB; dropNext = true; break;
        default: break;
      }
    }
    const TArabicFormRow* found = findRow(e);
    const TArabicFormRow& row = found ? *found : cNoForms;
    if (const TArabicFormRow* r = findRow(f)) nextRow = r;
    const bool nextJoins = (inArabicRange(f) || isLamAlef(e)) && ((*nextRow)[2] != 0 || (*nextRow)[4] != 0);
    if (isLamAlef(e)) {
      e = prevJoins ? row[2] : row[1];
      prevJoins = false;
    } else if (!inArabicRange(e)) {
      prevJoins = false;
    } else {
      if (prevJoins && nextJoins && row[4] != 0)
        e = row[4];
      else if (nextJoins && row[3] != 0)
        e = row[3];
      else if (prevJoins && row[2] != 0)
        e = row[2];
      else if (row[1] != 0)
        e = row[1];
      prevJoins = (row[3] != 0 || row[4] != 0) && nextJoins;
    }
    if (!absorbed) result.push_back(e);
  }
  return result;
}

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
    if (FCorrectBlackBox && i == 0 && g->GetBlackboxLeft() < 0) sum -= g->GetBlackboxLeft();
    if (FCorrectBlackBox && i == last)
      sum += double(g->GetBlackboxLeft()) + g->GetBlackboxWidth();
    else
      sum += g->GetIncX();
  }
  if (FCharacterSpacing != 0 && AText.size() > 1) sum += FCharacterSpacing * 1000 * static_cast<double>(last);
  AWidth = sum * FFontHeight / 1000;
}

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
  const double w = g.GetIncX() + spacing;
  auto map = [&](double x, double y) {
    return TFixedPoint{roundFixed(x * 65536 * s + penX), roundFixed(y * 65536 * s + penY)};
  };
  APoly.Newline();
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
  const double s = RenderScale * FFontHeight / 1000;
  double penX = X * 65536;
  const double penY = Y * 65536;
  const double spacing = FCharacterSpacing * 1000;
  const double step = std::nearbyint(RenderScale * FBreakupLength * 65536);
  const bool subdivide = step > 0;
  if (FGlyphPlacement) FGlyphPlacement->Clear();
  const std::u16string text = fonts::ReorderForDisplay(ShapeArabicText(AText));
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
        for (size_t i = 1; i <= n; ++i) {
          const TFixedPoint Q = map(contour[i % n]);
          const double dx = static_cast<double>(Q.X) - P.X;
          const double dy = static_cast<double>(Q.Y) - P.Y;
          const double dist = (dx == 0 || dy == 0) ? std::fabs(dx + dy) : std::nearbyint(std::sqrt(dx * dx + dy * dy));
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
      if (winding == TdtpWindingDirectionType::wdNotSet) winding = g->DetectWindingDirection();
      AddBar(APoly, *g, winding, FFont->GetDescent() - 105.0, FFont->GetDescent() - 30.0, spacing, s, penX, penY);
      if (placement) placement->SetPolygonCount(placement->GetPolygonCount() + 1);
    }
    if (style & fonts::fsStrikeOut) {
      if (winding == TdtpWindingDirectionType::wdNotSet) winding = g->DetectWindingDirection();
      AddBar(APoly, *g, winding, 200.0 - FFont->GetAscent() / 2, 255.0 - FFont->GetAscent() / 2, spacing, s, penX,
             penY);
      if (placement) placement->SetPolygonCount(placement->GetPolygonCount() + 1);
    }
    penX += (g->GetIncX() + spacing) * 65536 * s;
  }
}

}  // namespace vistrel
