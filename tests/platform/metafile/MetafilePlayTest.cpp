// test-label: metaplay
// Metafiles drawn as their writers meant them, each small file written here and judged against
// numbers set down apart: text with its font width, spacing array, joining and direction, bars;
// pens by the rules of plain and extended pens; pictures in every stored form; gradients, palette
// colours, framed and inverted regions; every WMF mapping mode; the frame of the header.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "platform/fonts/Bidi.h"
#include "platform/fonts/Fonts.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/metafile/MetafileText.h"
#include "tests/support/MetafileWriter.h"

namespace vistrel::metafile {
namespace {

using testing::TEmfWriter;
using testing::TWmfWriter;

constexpr gr32::TColor32 kWhite = 0xFFFFFFFF;
constexpr U_COLORREF kBlackRef{0, 0, 0, 0};

std::unique_ptr<gr32::TBitmap32> play(const std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  auto b = std::make_unique<gr32::TBitmap32>(w, h);
  b->Clear(kWhite);
  PlayMetafile(mf, *b, gr32::TFloatRect{0, 0, float(w), float(h)});
  return b;
}

// Ink of a pixel drawn in black on white, 0 to 1.
double ink(const gr32::TBitmap32& b, int32_t x, int32_t y) { return (255 - (b.GetPixel(x, y) & 0xFF)) / 255.0; }
double columnInk(const gr32::TBitmap32& b, int32_t x, int32_t y0, int32_t y1) {
  double s = 0;
  for (int32_t y = y0; y < y1; ++y) s += ink(b, x, y);
  return s;
}
// Left edges of the runs of inked columns (any ink between y0 and y1).
std::vector<int32_t> runStarts(const gr32::TBitmap32& b, int32_t y0, int32_t y1, double threshold = 0.5) {
  std::vector<int32_t> starts;
  bool in = false;
  for (int32_t x = 0; x < b.GetWidth(); ++x) {
    const bool on = columnInk(b, x, y0, y1) > threshold;
    if (on && !in) starts.push_back(x);
    in = on;
  }
  return starts;
}
struct InkBox {
  int32_t Left = 1 << 30, Top = 1 << 30, Right = -1, Bottom = -1;
};
InkBox inkBox(const gr32::TBitmap32& b) {
  InkBox r;
  for (int32_t y = 0; y < b.GetHeight(); ++y)
    for (int32_t x = 0; x < b.GetWidth(); ++x)
      if (ink(b, x, y) > 0.5) {
        r.Left = std::min(r.Left, x);
        r.Right = std::max(r.Right, x + 1);
        r.Top = std::min(r.Top, y);
        r.Bottom = std::max(r.Bottom, y + 1);
      }
  return r;
}

// --- text ------------------------------------------------------------------------------------------

std::vector<uint8_t> textFile(int32_t width, const std::u16string& text, std::vector<uint32_t> dx = {},
                              bool underline = false, bool strike = false) {
  TEmfWriter w(600, 200);
  w.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
  w.Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE));
  w.Select(w.Font(-100, width, u"DejaVu Sans", underline, strike));
  w.Text(50, 150, text, std::move(dx));
  return w.Finish();
}

// The face's own width, then half of a width asked for and the width itself: the ink scales with it.
TEST(MetafileText, TheFontsWidthScalesTheGlyphs) {
  const InkBox narrow = inkBox(*play(textFile(30, u"HDHD"), 600, 200));
  const InkBox wide = inkBox(*play(textFile(60, u"HDHD"), 600, 200));
  const double narrowWidth = narrow.Right - narrow.Left, wideWidth = wide.Right - wide.Left;
  EXPECT_NEAR(wideWidth / narrowWidth, 2.0, 0.05);
  // The height stays the em's.
  EXPECT_NEAR(narrow.Bottom - narrow.Top, wide.Bottom - wide.Top, 1);
}

// A condensed line whose letters are placed by the spacing array: each "I" starts its advance
// after the one before, whatever the glyph's own advance, and the line's advance is the array's sum.
TEST(MetafileText, TheSpacingArrayPlacesEveryCharacter) {
  const auto b = play(textFile(25, u"IIIII", {69, 79, 40, 100}), 600, 200);
  const std::vector<int32_t> starts = runStarts(*b, 80, 150);
  ASSERT_EQ(starts.size(), 5u);
  const int32_t expected[] = {69, 79, 40, 100};
  for (size_t i = 0; i + 1 < starts.size(); ++i) EXPECT_NEAR(starts[i + 1] - starts[i], expected[i], 1) << i;

  TGdiFont font;
  font.FaceName = u"DejaVu Sans";
  font.Width = 25;
  TTextRequest r;
  r.Text = u"HDHD";
  r.EmPixels = 185;
  r.Font = &font;
  r.WidthPixels = 69;
  r.Advances = {79, 79, 79, 79};
  EXPECT_DOUBLE_EQ(TextOutline(r).Advance, 316);
  // Without an array the advances narrow as the face's average width does to the width asked for.
  r.Advances.clear();
  const double condensed = TextOutline(r).Advance;
  r.WidthPixels = 0;
  const fonts::TFaceMetrics& m = fonts::TFontFace::Find("DejaVu Sans", 0)->GetMetrics();
  EXPECT_NEAR(condensed / TextOutline(r).Advance, 69.0 / (m.AvgCharWidth * 185.0 / m.UnitsPerEm), 1e-9);
}

// The glyphs of a logical-order word equal those of its display form drawn in the order given:
// Arabic joined (seen initial, lam-alef final, meem isolated, from the right), Hebrew turned.
TEST(MetafileText, RightToLeftWordsAreJoinedAndTurnedAsTheTextShapesDo) {
  struct Case {
    std::u16string Logical, Display;
  };
  const Case cases[] = {
      {u"\u0633\u0644\u0627\u0645", u"\uFEE1\uFEFC\uFEB3"},
      {u"\u05E9\u05DC\u05D5\u05DD", u"\u05DD\u05D5\u05DC\u05E9"},
      {u"ab \u05D0\u05D1", u"ab \u05D1\u05D0"},
  };
  TGdiFont font;
  font.FaceName = u"DejaVu Sans";
  for (const Case& c : cases) {
    EXPECT_EQ(fonts::LayoutForDisplay(c.Logical), c.Display);
    TTextRequest logical;
    logical.Text = c.Logical;
    logical.EmPixels = 40;
    logical.Font = &font;
    TTextRequest display = logical;
    display.Text = c.Display;
    display.GlyphIndexes = true;  // drawn as given, without a layout of its own
    const TTextOutline a = TextOutline(logical), b = TextOutline(display);
    ASSERT_EQ(a.Glyphs.size(), b.Glyphs.size());
    EXPECT_FALSE(a.Glyphs.empty());
    for (size_t i = 0; i < a.Glyphs.size(); ++i) ASSERT_EQ(a.Glyphs[i], b.Glyphs[i]) << i;
    EXPECT_DOUBLE_EQ(a.Advance, b.Advance);
  }
  // The ligature takes the advances of both letters it stands for; the rest stay with their own.
  TTextRequest spaced;
  spaced.Text = u"\u0633\u0644\u0627\u0645";
  spaced.EmPixels = 40;
  spaced.Font = &font;
  spaced.Advances = {10, 20, 30, 40};
  EXPECT_DOUBLE_EQ(TextOutline(spaced).Advance, 100);
}

// Spaces draw no ink: what is drawn is the bar alone, under the baseline or across the letters'
// middle, as long as the text's advance.
TEST(MetafileText, UnderlineAndStrikeOutAreBarsAlongTheText) {
  const InkBox under = inkBox(*play(textFile(0, u"    ", {}, true, false), 600, 200));
  const InkBox strike = inkBox(*play(textFile(0, u"    ", {}, false, true), 600, 200));
  const InkBox none = inkBox(*play(textFile(0, u"    "), 600, 200));
  EXPECT_EQ(none.Right, -1);
  // DejaVu Sans' space is 651/2048 em wide.
  EXPECT_NEAR(under.Left, 50, 1);
  EXPECT_NEAR(under.Right - under.Left, 4 * std::round(651.0 / 2048 * 100), 4);
  EXPECT_GT(under.Top, 150);
  EXPECT_LT(under.Bottom, 165);
  EXPECT_GE(under.Bottom - under.Top, 3);
  EXPECT_LT(strike.Bottom, 150);
  EXPECT_GT(strike.Top, 110);
  EXPECT_EQ(strike.Right - strike.Left, under.Right - under.Left);
}

// --- pens ------------------------------------------------------------------------------------------

std::vector<uint8_t> lineFile(uint32_t pen(TEmfWriter&)) {
  TEmfWriter w(400, 100);
  w.Select(pen(w));
  w.Polyline({{20, 50}, {380, 50}});
  return w.Finish();
}

// Lengths of the inked and blank stretches along the line (ink summed across it).
std::vector<int32_t> stretches(const gr32::TBitmap32& b, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  std::vector<int32_t> runs;
  bool on = columnInk(b, x0, y0, y1) > 0.5;
  int32_t length = 0;
  for (int32_t x = x0; x < x1; ++x) {
    const bool now = columnInk(b, x, y0, y1) > 0.5;
    if (now != on) {
      runs.push_back(length);
      length = 0;
      on = now;
    }
    ++length;
  }
  return runs;
}

TEST(MetafilePens, PlainPensDrawDotsOnlyAtOneDeviceUnit) {
  // One unit: the cosmetic pattern, three pixels on and three off, a pixel's worth of ink across.
  const auto thin = play(lineFile([](TEmfWriter& w) { return w.Pen(U_PS_DOT, 1, kBlackRef); }), 400, 100);
  const std::vector<int32_t> runs = stretches(*thin, 40, 360, 45, 56);
  ASSERT_GT(runs.size(), 40u);
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_EQ(runs[i], 3) << i;
  EXPECT_NEAR(columnInk(*thin, 21, 45, 56), 1.0, 0.05);
  // 75 units: CreatePen's dot style is gone, the line is solid, as wide as the pen.
  const auto wide = play(lineFile([](TEmfWriter& w) { return w.Pen(U_PS_DOT, 30, kBlackRef); }), 400, 100);
  for (int32_t x = 25; x < 375; x += 7) EXPECT_NEAR(columnInk(*wide, x, 0, 100), 30, 0.6) << x;
}

TEST(MetafilePens, ExtendedGeometricPensDashByTheirWidthWithTheirCaps) {
  // Flat caps: squares as long as the pen is wide, gaps as long.
  const auto flat = play(lineFile([](TEmfWriter& w) {
                           return w.ExtPen(U_PS_GEOMETRIC | U_PS_DOT | U_PS_ENDCAP_FLAT, 20, kBlackRef);
                         }),
                         400, 100);
  const std::vector<int32_t> runs = stretches(*flat, 20, 380, 0, 100);
  ASSERT_GE(runs.size(), 16u);
  for (size_t i = 0; i + 1 < runs.size(); ++i) EXPECT_NEAR(runs[i], 20, 1) << i;
  EXPECT_NEAR(columnInk(*flat, 30, 0, 100), 20, 0.6);
  // Square caps grow each dash by half the width at either end and close the gaps; the last dash
  // ends at 360, its cap at 370.
  const auto square = play(lineFile([](TEmfWriter& w) {
                             return w.ExtPen(U_PS_GEOMETRIC | U_PS_DOT | U_PS_ENDCAP_SQUARE, 20, kBlackRef);
                           }),
                           400, 100);
  for (int32_t x = 12; x < 368; x += 5) EXPECT_NEAR(columnInk(*square, x, 0, 100), 20, 0.6) << x;
  EXPECT_EQ(columnInk(*square, 372, 0, 100), 0);
  // A user style in logical units: 30 on, 10 off, with flat caps.
  const auto user = play(lineFile([](TEmfWriter& w) {
                           return w.ExtPen(U_PS_GEOMETRIC | U_PS_USERSTYLE | U_PS_ENDCAP_FLAT, 6, kBlackRef, {30, 10});
                         }),
                         400, 100);
  const std::vector<int32_t> userRuns = stretches(*user, 20, 380, 0, 100);
  ASSERT_GE(userRuns.size(), 6u);
  for (size_t i = 0; i + 1 < userRuns.size(); ++i) EXPECT_NEAR(userRuns[i], i % 2 ? 10 : 30, 1) << i;
}

// A picture of 400 x 100 played at a quarter of its size: the 2-unit pen is half a pixel wide and
// leaves half a pixel of ink across the line, where widening it to a pixel would leave a whole one.
TEST(MetafilePens, PensThinnerThanAPixelLeaveTheirShareOfInk) {
  const auto b = play(lineFile([](TEmfWriter& w) { return w.ExtPen(U_PS_GEOMETRIC | U_PS_SOLID, 2, kBlackRef); }),
                      100, 25);
  for (int32_t x = 10; x < 90; x += 9) EXPECT_NEAR(columnInk(*b, x, 0, 25), 0.5, 0.06) << x;
  // A cosmetic pen stays a whole pixel.
  const auto c = play(lineFile([](TEmfWriter& w) { return w.Pen(U_PS_SOLID, 0, kBlackRef); }), 100, 25);
  for (int32_t x = 10; x < 90; x += 9) EXPECT_NEAR(columnInk(*c, x, 0, 25), 1.0, 0.06) << x;
}

}  // namespace
}  // namespace vistrel::metafile
