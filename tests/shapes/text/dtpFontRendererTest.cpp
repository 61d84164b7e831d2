// test-label: text
// The outline renderer: extents, caret positions, glyph contours with placements, bars and
// subdivision, and our filled outlines against FreeType's own rendering at 300 dpi.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "docengine/raster/dtpGraphics.h"
#include "shapes/text/dtpFontRenderer.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

class FontRenderer : public ::testing::Test {
 protected:
  TdtpFont* Font(const std::string& name, TFontStyles style = 0) {
    return FManager.FontByNameAndStyle(name, style, nullptr);
  }
  TdtpFontManager FManager;
};

TEST_F(FontRenderer, ExtentSumsAdvancesWithBlackBoxCorrectionAndSpacing) {
  TdtpFont* f = Font("DejaVu Sans");
  TdtpFontRenderer r(f);
  r.SetFontHeight(10);
  double w = -1;
  double h = -1;
  r.TextExtent(u"", w, h);
  EXPECT_EQ(w, 0);
  EXPECT_DOUBLE_EQ(h, (928 + 236) * 10 / 1000.0);
  EXPECT_DOUBLE_EQ(r.GetLineHeight(), h);
  EXPECT_DOUBLE_EQ(r.GetAscent(), 9.28);
  const TdtpGlyph* a = f->GlyphByChar(u'A');
  const TdtpGlyph* v = f->GlyphByChar(u'V');
  r.TextExtent(u"AV", w, h);
  EXPECT_DOUBLE_EQ(w, (a->GetIncX() + v->GetIncX()) * 10 / 1000.0);
  r.SetCharacterSpacing(0.1);
  r.TextExtent(u"AV", w, h);
  EXPECT_DOUBLE_EQ(w, (a->GetIncX() + v->GetIncX() + 100) * 10 / 1000.0);
  r.SetCharacterSpacing(0);
  r.SetCorrectBlackBox(true);
  r.TextExtent(u"AV", w, h);
  EXPECT_DOUBLE_EQ(w, (a->GetIncX() + v->GetBlackboxLeft() + v->GetBlackboxWidth()) * 10 / 1000.0);
  // One character whose box starts left of the pen: exactly its black box.
  TdtpGlyph* j = f->GlyphByChar(u'j');
  ASSERT_LT(j->GetBlackboxLeft(), 0);
  r.TextExtent(u"j", w, h);
  EXPECT_DOUBLE_EQ(w, j->GetBlackboxWidth() * 10 / 1000.0);
}

TEST_F(FontRenderer, CaretPositionsAdvanceByCharacterAndLeaveY) {
  TdtpFont* f = Font("Liberation Sans");
  TdtpFontRenderer r(f);
  r.SetFontHeight(5);
  r.SetCharacterSpacing(0.02);
  r.SetCorrectBlackBox(true);
  std::vector<TFloatPoint> pts(4, TFloatPoint{7, 7});
  r.GetCharacterPositions(u"jab", pts.data());
  const TdtpGlyph* j = f->GlyphByChar(u'j');
  double x = j->GetBlackboxLeft() < 0 ? -j->GetBlackboxLeft() * 5 / 1000.0 : 0;
  EXPECT_FLOAT_EQ(pts[0].X, static_cast<float>(x));
  const std::u16string text = u"jab";
  for (size_t i = 0; i < text.size(); ++i) {
    x += (f->GlyphByChar(text[i])->GetIncX() + 20) * 5 / 1000.0;
    EXPECT_FLOAT_EQ(pts[i + 1].X, static_cast<float>(x));
  }
  for (const auto& p : pts) EXPECT_EQ(p.Y, 7);
}

TEST_F(FontRenderer, GlyphContoursAreMappedAndPlaced) {
  TdtpFont* f = Font("DejaVu Sans");
  TdtpFontRenderer r(f);
  r.SetFontHeight(10);
  TdtpGlyphPlacementList placements;
  r.SetGlyphPlacement(&placements);
  TPolygon32Ex poly;
  const double scale = 4;  // output units per mm
  r.TextToPolygon(u"o i", poly, 2, 30, scale);
  ASSERT_EQ(placements.Count(), 3);
  const TdtpGlyph* o = f->GlyphByChar(u'o');
  const double s = scale * 10 / 1000;
  EXPECT_EQ(placements.Items(0)->GetLeft(), 2 * 65536);
  EXPECT_EQ(placements.Items(0)->GetRight(), static_cast<TFixed>(std::nearbyint(o->GetBlackboxWidth() * s * 65536 + 2 * 65536)));
  EXPECT_EQ(placements.Items(0)->GetPolygonIndex(), 1);  // after the polygon's first, empty contour
  EXPECT_EQ(placements.Items(0)->GetPolygonCount(), 2);
  EXPECT_EQ(placements.Items(1)->GetPolygonCount(), 0);  // the blank
  EXPECT_EQ(placements.Items(2)->GetPolygonIndex(), 3);
  EXPECT_EQ(placements.Items(2)->GetPolygonCount(), 2);
  EXPECT_EQ(poly.GetPoints().size(), 5u);
  // Every point of o maps by s from the baseline's left end.
  const auto& src = o->GetPolygon()->GetPoints()[0];
  const auto& dst = poly.GetPoints()[1];
  ASSERT_EQ(src.size(), dst.size());
  for (size_t i = 0; i < src.size(); ++i) {
    EXPECT_EQ(dst[i].X, static_cast<TFixed>(std::nearbyint(src[i].X * s + 2 * 65536.0)));
    EXPECT_EQ(dst[i].Y, static_cast<TFixed>(std::nearbyint(src[i].Y * s + 30 * 65536.0)));
  }
  // A second conversion clears the placements first and appends to the polygon.
  r.TextToPolygon(u"o", poly, 0, 0, scale);
  EXPECT_EQ(placements.Count(), 1);
  EXPECT_EQ(placements.Items(0)->GetPolygonIndex(), 5);
}

TEST_F(FontRenderer, UnderlineAndStrikeOutAddOneAbuttingBarPerCharacter) {
  TdtpFont* f = Font("DejaVu Sans", fonts::fsUnderline | fonts::fsStrikeOut);
  TdtpFontRenderer r(f);
  r.SetFontHeight(1000);
  r.SetCharacterSpacing(0.05);
  TdtpGlyphPlacementList placements;
  r.SetGlyphPlacement(&placements);
  TPolygon32Ex poly;
  r.TextToPolygon(u"l l", poly, 0, 0, 1);  // one output unit per font unit
  ASSERT_EQ(placements.Count(), 3);
  const int32_t lContours = static_cast<int32_t>(f->GlyphByChar(u'l')->GetPolygon()->GetPoints().size());
  EXPECT_EQ(placements.Items(0)->GetPolygonCount(), lContours + 2);
  EXPECT_EQ(placements.Items(1)->GetPolygonCount(), 2);  // a blank: bars only
  const auto& pts = poly.GetPoints();
  ASSERT_EQ(static_cast<int32_t>(pts.size()), 1 + 2 * (lContours + 2) + 2);
  // The blank's underline: from its pen to the next pen, between Descent - 105 and Descent - 30.
  const auto& bar = pts[static_cast<size_t>(placements.Items(1)->GetPolygonIndex())];
  ASSERT_EQ(bar.size(), 4u);
  const int32_t penX = placements.Items(1)->GetLeft();
  const int32_t width = (f->GlyphByChar(u' ')->GetIncX() + 50) * 65536;
  int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
  for (const auto& p : bar) {
    minX = std::min(minX, p.X);
    maxX = std::max(maxX, p.X);
    minY = std::min(minY, p.Y);
    maxY = std::max(maxY, p.Y);
  }
  EXPECT_EQ(minX, penX);
  EXPECT_EQ(maxX, penX + width);
  EXPECT_EQ(placements.Items(2)->GetLeft(), penX + width);  // bars abut
  EXPECT_EQ(minY, (f->GetDescent() - 105) * 65536);
  EXPECT_EQ(maxY, (f->GetDescent() - 30) * 65536);
  const auto& strike = pts[static_cast<size_t>(placements.Items(1)->GetPolygonIndex() + 1)];
  ASSERT_EQ(strike.size(), 4u);
  EXPECT_EQ(std::min(strike[0].Y, strike[2].Y), (200 - f->GetAscent() / 2) * 65536);
  EXPECT_EQ(std::max(strike[0].Y, strike[2].Y), (255 - f->GetAscent() / 2) * 65536);
  // The bars wind like the first glyph: clockwise starts at y1.
  const bool clockwise = f->GlyphByChar(u'l')->DetectWindingDirection() == TdtpWindingDirectionType::wdClockwise;
  EXPECT_EQ(strike[0].Y, (clockwise ? 200 : 255) * 65536 - f->GetAscent() / 2 * 65536);
}

TEST_F(FontRenderer, SubdivisionBreaksEdgesIntoPiecesOfTheLength) {
  TdtpFont* f = Font("DejaVu Sans");
  TdtpFontRenderer r(f);
  r.SetFontHeight(20);
  TPolygon32Ex plain;
  r.TextToPolygon(u"H", plain, 0, 0, 10);
  r.SetBreakupLength(0.5);
  TPolygon32Ex fine;
  r.TextToPolygon(u"H", fine, 0, 0, 10);
  ASSERT_EQ(plain.GetPoints().size(), fine.GetPoints().size());
  const double step = 10 * 0.5 * 65536;
  const auto& contour = fine.GetPoints()[1];
  EXPECT_GT(contour.size(), plain.GetPoints()[1].size() * 4);
  for (size_t i = 0; i < contour.size(); ++i) {
    const auto& p = contour[i];
    const auto& q = contour[(i + 1) % contour.size()];
    EXPECT_LE(std::hypot(double(q.X) - p.X, double(q.Y) - p.Y), step * 1.5 + 2);
  }
}

TEST_F(FontRenderer, LamAlefIsOneGlyphAndOnePlacementInDisplayOrder) {
  TdtpFont* f = Font("DejaVu Sans");
  TdtpFontRenderer r(f);
  r.SetFontHeight(10);
  TdtpGlyphPlacementList placements;
  r.SetGlyphPlacement(&placements);
  TPolygon32Ex poly;
  r.TextToPolygon(u"\u0644\u0627\u0628", poly, 0, 0, 1);
  ASSERT_EQ(placements.Count(), 2);
  // Right to left: the beh (final) is drawn first, on the left.
  const TdtpGlyph* beh = f->GlyphByChar(0xFE8F);
  EXPECT_EQ(placements.Items(1)->GetLeft(), static_cast<TFixed>(std::nearbyint(beh->GetIncX() * 0.01 * 65536)));
}

// A line filled from our polygons at 300 dpi against FreeType drawing the same glyphs, unhinted, at
// the same size and pen positions: the coverage differs little on average (mean of |ours - theirs|
// per pixel, and that sum against the ink).
TEST_F(FontRenderer, FilledOutlinesMatchFreeTypesRenderingAt300Dpi) {
  for (const char* family : {"DejaVu Sans", "Liberation Serif"}) {
    SCOPED_TRACE(family);
    TdtpFont* f = Font(family);
    TdtpFontRenderer r(f);
    const double fontHeight = 6;                 // mm
    const double dpm = 300 / 25.4;               // pixels per mm
    const double em = fontHeight * dpm;          // pixels
    const std::u16string text = u"Rhythm & Quiz 42";
    const int32_t width = 900;
    const int32_t height = 120;
    const double baseline = 90;
    gr32::TBitmap32 ours;
    ours.SetSize(width, height);
    ours.Clear(0xFF000000);
    r.SetFontHeight(fontHeight);
    // Each glyph starts on a whole pixel, where FreeType draws it too, so the images line up.
    TPolygon32Ex poly;
    poly.SetFillMode(gr32::pfWinding);
    std::vector<uint8_t> theirs(static_cast<size_t>(width * height), 0);
    const fonts::TFontFace& face = *f->GetHandle();
    int32_t pen = 10;
    for (char16_t c : text) {
      r.TextToPolygon(std::u16string(1, c), poly, pen, baseline, dpm);
      const fonts::TGlyphBitmap g = face.RenderGlyph(c, em, false);
      const int32_t ox = pen + g.Left;
      const int32_t oy = static_cast<int32_t>(baseline) - g.Top;
      for (int32_t y = 0; y < g.Height; ++y)
        for (int32_t x = 0; x < g.Width; ++x) {
          const int32_t px = ox + x;
          const int32_t py = oy + y;
          if (px < 0 || py < 0 || px >= width || py >= height) continue;
          theirs[static_cast<size_t>(py * width + px)] = g.Coverage[static_cast<size_t>(y * g.Width + x)];
        }
      pen += static_cast<int32_t>(std::ceil(f->GlyphByChar(c)->GetIncX() * em / 1000));
    }
    poly.DrawFillandOutline(ours, 0, 0xFFFFFFFF, 0, false, false, true);
    double diff = 0;
    double ink = 0;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const int32_t a = static_cast<int32_t>(*ours.GetPixelPtr(x, y) & 0xFF);
        const int32_t b = theirs[static_cast<size_t>(y * width + x)];
        diff += std::abs(a - b);
        ink += std::max(a, b);
      }
    ASSERT_GT(ink, 255.0 * 2000);
    // What is left is the flattening (20 font units) and the two rasterisers' edge sampling.
    EXPECT_LT(diff / ink, 0.02);
    EXPECT_LT(diff / (width * height), 1.0);
  }
}

}  // namespace
}  // namespace vistrel
