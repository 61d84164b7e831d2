// test-label: metaplay
// Metafiles drawn as their writers meant them, each small file written here and judged against
// numbers set down apart: text with its font width, spacing array, joining and direction, bars;
// pens by the rules of plain and extended pens; pictures in every stored form; gradients, palette
// colours, framed and inverted regions; every WMF mapping mode; the frame of the header.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/fonts/Bidi.h"
#include "platform/fonts/Fonts.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PngCodec.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/metafile/MetafileText.h"
#include "platform/rtl/Streams.h"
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

// --- pictures, palettes, gradients, regions ---------------------------------------------------------

// A record built field by field: offsets from uemf.h's structures, the whole record as bytes.
struct RecordBytes {
  std::vector<uint8_t> B;
  explicit RecordBytes(size_t size) : B(size, 0) {}
  void U32(size_t at, uint32_t v) {
    if (B.size() < at + 4) B.resize(at + 4, 0);
    std::memcpy(B.data() + at, &v, 4);
  }
  void U16(size_t at, uint16_t v) {
    if (B.size() < at + 2) B.resize(at + 2, 0);
    std::memcpy(B.data() + at, &v, 2);
  }
  size_t Append(const std::vector<uint8_t>& more) {
    const size_t at = B.size();
    B.insert(B.end(), more.begin(), more.end());
    while (B.size() % 4) B.push_back(0);
    return at;
  }
  // Hands the record to the writer (its type and size are set by Raw).
  void To(TEmfWriter& w, uint32_t type) const { w.Raw(type, std::vector<uint8_t>(B.begin() + 8, B.end())); }
};

// BITMAPINFOHEADER, then the colour table as given.
std::vector<uint8_t> bitmapInfo(int32_t width, int32_t height, uint16_t bpp, uint32_t compression, uint32_t imageSize,
                                const std::vector<uint8_t>& table, uint32_t colorsUsed) {
  RecordBytes h(40);
  h.U32(0, 40);
  h.U32(4, static_cast<uint32_t>(width));
  h.U32(8, static_cast<uint32_t>(height));
  h.U16(12, 1);
  h.U16(14, bpp);
  h.U32(16, compression);
  h.U32(20, imageSize);
  h.U32(32, colorsUsed);
  h.B.insert(h.B.end(), table.begin(), table.end());
  return h.B;
}

// STRETCHDIBITS of the whole picture onto (x, y, cx, cy).
void stretchDib(TEmfWriter& w, int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t width, int32_t height,
                const std::vector<uint8_t>& info, const std::vector<uint8_t>& bits, uint32_t usage = U_DIB_RGB_COLORS) {
  RecordBytes r(sizeof(U_EMRSTRETCHDIBITS));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, Dest), static_cast<uint32_t>(x));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, Dest) + 4, static_cast<uint32_t>(y));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, cSrc), static_cast<uint32_t>(width));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, cSrc) + 4, static_cast<uint32_t>(height));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, cDest), static_cast<uint32_t>(cx));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, cDest) + 4, static_cast<uint32_t>(cy));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, iUsageSrc), usage);
  r.U32(offsetof(U_EMRSTRETCHDIBITS, dwRop), U_SRCCOPY);
  const size_t bmiAt = r.Append(info);
  const size_t bitsAt = r.Append(bits);
  r.U32(offsetof(U_EMRSTRETCHDIBITS, offBmiSrc), static_cast<uint32_t>(bmiAt));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, cbBmiSrc), static_cast<uint32_t>(info.size()));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, offBitsSrc), static_cast<uint32_t>(bitsAt));
  r.U32(offsetof(U_EMRSTRETCHDIBITS, cbBitsSrc), static_cast<uint32_t>(bits.size()));
  r.To(w, U_EMR_STRETCHDIBITS);
}

gr32::TColor32 rgb(gr32::TColor32 c) { return c & 0x00FFFFFF; }
constexpr gr32::TColor32 kR = 0xFF0000, kG = 0x00FF00, kB = 0x0000FF, kW = 0xFFFFFF;

// A 4 x 2 picture as RLE8 and as RLE4 (bottom row first): two red, two green; then blue, green,
// red as an absolute run, the fourth pixel passed over, so the white below shows.
TEST(MetafilePictures, RunLengthPicturesDrawTheirRunsAndLeaveSkippedPixels) {
  const std::vector<uint8_t> table{0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};  // red, green, blue
  const std::vector<uint8_t> rle8{2, 0, 2, 1, 0, 0, 0, 3, 2, 1, 0, 0, 0, 1};
  const std::vector<uint8_t> rle4{2, 0x00, 2, 0x11, 0, 0, 0, 3, 0x21, 0x00, 0, 1};
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    TEmfWriter w(40, 20);
    const bool eight = kind == 0;
    const auto& bits = eight ? rle8 : rle4;
    stretchDib(w, 0, 0, 40, 20, 4, 2,
               bitmapInfo(4, 2, eight ? 8 : 4, eight ? 1 : 2, static_cast<uint32_t>(bits.size()), table, 3), bits);
    const auto b = play(w.Finish(), 40, 20);
    const gr32::TColor32 top[4] = {kB, kG, kR, kW}, bottom[4] = {kR, kR, kG, kG};
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(rgb(b->GetPixel(x * 10 + 5, 5)), top[x]) << x;
      EXPECT_EQ(rgb(b->GetPixel(x * 10 + 5, 15)), bottom[x]) << x;
    }
  }
}

TEST(MetafilePictures, PngAndJpegPicturesAreDecoded) {
  imaging::TIEBitmap picture;
  picture.Allocate(2, 2);
  const uint8_t bgr[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
  for (int i = 0; i < 4; ++i) std::memcpy(picture.ScanLine(i / 2) + 3 * (i % 2), bgr[i], 3);
  uint8_t* alpha = picture.AlphaChannel();
  alpha[0] = alpha[1] = alpha[2] = 255;
  alpha[3] = 0;  // the white corner is transparent
  rtl::TMemoryStream png;
  imaging::PngCodec().Save(png, picture, imaging::TIOParams{});
  const std::vector<uint8_t> bytes = png.Bytes();
  TEmfWriter w(40, 40);
  w.Select(w.Brush(U_BS_SOLID, U_COLORREF{0, 0, 0, 0}));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Rectangle(0, 0, 40, 40);
  stretchDib(w, 0, 0, 40, 40, 2, 2, bitmapInfo(2, 2, 0, 5, static_cast<uint32_t>(bytes.size()), {}, 0), bytes);
  const auto b = play(w.Finish(), 40, 40);
  EXPECT_EQ(rgb(b->GetPixel(10, 10)), kR);
  EXPECT_EQ(rgb(b->GetPixel(30, 10)), kG);
  EXPECT_EQ(rgb(b->GetPixel(10, 30)), kB);
  EXPECT_EQ(rgb(b->GetPixel(30, 30)), 0u);  // the black below shows through

  // A JPEG of one flat grey.
  imaging::TIEBitmap grey;
  grey.Allocate(8, 8);
  std::memset(grey.Pixels(), 0x80, grey.GetRowBytes() * 8);
  rtl::TMemoryStream jpeg;
  imaging::JpegCodec().Save(jpeg, grey, imaging::TIOParams{});
  const std::vector<uint8_t> jbytes = jpeg.Bytes();
  TEmfWriter j(40, 40);
  stretchDib(j, 0, 0, 40, 40, 8, 8, bitmapInfo(8, 8, 0, 4, static_cast<uint32_t>(jbytes.size()), {}, 0), jbytes);
  const auto g = play(j.Finish(), 40, 40);
  EXPECT_NEAR(int(g->GetPixel(20, 20) & 0xFF), 0x80, 2);
}

// A premultiplied half-transparent red (128, 0, 0, alpha 128) over white is (255, 127, 127).
TEST(MetafilePictures, AlphaBlendTakesItsSourceAsPremultiplied) {
  TEmfWriter w(20, 20);
  RecordBytes r(sizeof(U_EMRALPHABLEND));
  r.U32(offsetof(U_EMRALPHABLEND, cDest), 20);
  r.U32(offsetof(U_EMRALPHABLEND, cDest) + 4, 20);
  r.U32(offsetof(U_EMRALPHABLEND, Blend), 0x01FF0000u);  // AC_SRC_OVER, constant alpha 255, AC_SRC_ALPHA
  r.U32(offsetof(U_EMRALPHABLEND, cSrc), 1);
  r.U32(offsetof(U_EMRALPHABLEND, cSrc) + 4, 1);
  r.U32(offsetof(U_EMRALPHABLEND, xformSrc), 0x3F800000u);       // eM11 = 1
  r.U32(offsetof(U_EMRALPHABLEND, xformSrc) + 12, 0x3F800000u);  // eM22 = 1
  const std::vector<uint8_t> info = bitmapInfo(1, 1, 32, 0, 4, {}, 0);
  const size_t bmiAt = r.Append(info);
  const size_t bitsAt = r.Append({0, 0, 128, 128});  // B G R A
  r.U32(offsetof(U_EMRALPHABLEND, offBmiSrc), static_cast<uint32_t>(bmiAt));
  r.U32(offsetof(U_EMRALPHABLEND, cbBmiSrc), static_cast<uint32_t>(info.size()));
  r.U32(offsetof(U_EMRALPHABLEND, offBitsSrc), static_cast<uint32_t>(bitsAt));
  r.U32(offsetof(U_EMRALPHABLEND, cbBitsSrc), 4);
  r.To(w, U_EMR_ALPHABLEND);
  const auto b = play(w.Finish(), 20, 20);
  const gr32::TColor32 c = b->GetPixel(10, 10);
  EXPECT_NEAR(int((c >> 16) & 0xFF), 255, 2);
  EXPECT_NEAR(int((c >> 8) & 0xFF), 127, 2);
  EXPECT_NEAR(int(c & 0xFF), 127, 2);
}

void gradient(TEmfWriter& w, uint32_t mode, const std::vector<U_TRIVERTEX>& vertices, const std::vector<uint32_t>& refs) {
  RecordBytes r(sizeof(U_EMRGRADIENTFILL));
  r.U32(offsetof(U_EMRGRADIENTFILL, nTriVert), static_cast<uint32_t>(vertices.size()));
  r.U32(offsetof(U_EMRGRADIENTFILL, nGradObj), static_cast<uint32_t>(refs.size() / (mode == 2 ? 3 : 2)));
  r.U32(offsetof(U_EMRGRADIENTFILL, ulMode), mode);
  std::vector<uint8_t> v(vertices.size() * sizeof(U_TRIVERTEX));
  std::memcpy(v.data(), vertices.data(), v.size());
  r.Append(v);
  std::vector<uint8_t> o(refs.size() * 4);
  std::memcpy(o.data(), refs.data(), o.size());
  r.Append(o);
  r.To(w, U_EMR_GRADIENTFILL);
}

TEST(MetafileGradients, RectanglesAndTrianglesShadeBetweenTheirCorners) {
  {
    TEmfWriter w(200, 50);
    gradient(w, 0, {{0, 0, 0xFF00, 0, 0, 0}, {200, 50, 0, 0, 0xFF00, 0}}, {0, 1});
    const auto b = play(w.Finish(), 200, 50);
    for (int x : {0, 50, 100, 150, 199}) {
      const double t = (x + 0.5) / 200;
      const gr32::TColor32 c = b->GetPixel(x, 25);
      EXPECT_NEAR(int((c >> 16) & 0xFF), 255 * (1 - t), 1.5) << x;
      EXPECT_NEAR(int(c & 0xFF), 255 * t, 1.5) << x;
    }
  }
  {
    TEmfWriter w(50, 200);
    gradient(w, 1, {{0, 0, 0, 0xFF00, 0, 0}, {50, 200, 0, 0, 0, 0}}, {0, 1});
    const auto b = play(w.Finish(), 50, 200);
    EXPECT_NEAR(int((b->GetPixel(25, 100) >> 8) & 0xFF), 127, 1.5);
    EXPECT_NEAR(int((b->GetPixel(25, 1) >> 8) & 0xFF), 253, 1.5);
  }
  {
    TEmfWriter w(200, 200);
    gradient(w, 2, {{0, 200, 0xFF00, 0, 0, 0}, {200, 200, 0, 0xFF00, 0, 0}, {100, 0, 0, 0, 0xFF00, 0}}, {0, 1, 2});
    const auto b = play(w.Finish(), 200, 200);
    // The centroid (100, 133.3) takes a third of each corner.
    const gr32::TColor32 c = b->GetPixel(100, 133);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(int((c >> shift) & 0xFF), 85, 2) << shift;
    EXPECT_GT((b->GetPixel(5, 197) >> 16) & 0xFF, 240u);
    EXPECT_EQ(rgb(b->GetPixel(5, 5)), kW);  // outside the triangle
  }
}

TEST(MetafilePalettes, PaletteIndexesLookIntoTheSelectedPalette) {
  TEmfWriter w(100, 20);
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  // Without a palette of its own: the default one, whose 13th entry is red.
  w.Select(w.Brush(U_BS_SOLID, U_COLORREF{13, 0, 0, 1}));
  w.Rectangle(0, 0, 20, 20);
  const uint32_t pal = w.NewHandle();
  RecordBytes p(16);
  p.U32(8, pal);
  p.U16(12, 0x300);
  p.U16(14, 3);
  p.Append({0x10, 0x20, 0x30, 0, 0x00, 0xFF, 0x00, 0, 0x40, 0x50, 0x60, 0});
  p.To(w, U_EMR_CREATEPALETTE);
  w.Add(U_EMRSELECTPALETTE_set(pal));
  w.Select(w.Brush(U_BS_SOLID, U_COLORREF{1, 0, 0, 1}));
  w.Rectangle(20, 0, 40, 20);
  // A picture of palette indexes: entries 2 and 0.
  stretchDib(w, 40, 0, 40, 20, 2, 1, bitmapInfo(2, 1, 8, 0, 4, {2, 0, 0, 0}, 2), {0, 1, 0, 0}, U_DIB_PAL_COLORS);
  const auto b = play(w.Finish(), 100, 20);
  EXPECT_EQ(rgb(b->GetPixel(10, 10)), kR);
  EXPECT_EQ(rgb(b->GetPixel(30, 10)), kG);
  EXPECT_EQ(rgb(b->GetPixel(50, 10)), 0x405060u);
  EXPECT_EQ(rgb(b->GetPixel(70, 10)), 0x102030u);
}

// RGNDATA of one rectangle.
std::vector<uint8_t> region(int32_t l, int32_t t, int32_t r, int32_t b) {
  RecordBytes d(48);
  d.U32(0, 32);
  d.U32(4, 1);
  d.U32(8, 1);
  d.U32(12, 16);
  const int32_t v[8] = {l, t, r, b, l, t, r, b};
  for (int i = 0; i < 8; ++i) d.U32(16 + 4 * i, static_cast<uint32_t>(v[i]));
  return d.B;
}

TEST(MetafileRegions, FramedRegionsGetABorderInsideAndInvertedOnesTurnOver) {
  TEmfWriter w(200, 80);
  const uint32_t black = w.Brush(U_BS_SOLID, kBlackRef);
  {
    const std::vector<uint8_t> rgn = region(20, 20, 80, 60);
    RecordBytes r(40);
    r.U32(24, static_cast<uint32_t>(rgn.size()));
    r.U32(28, black);
    r.U32(32, 5);
    r.U32(36, 3);
    r.Append(rgn);
    r.To(w, U_EMR_FRAMERGN);
  }
  {
    const std::vector<uint8_t> rgn = region(100, 20, 150, 60);
    RecordBytes r(28);
    r.U32(24, static_cast<uint32_t>(rgn.size()));
    r.Append(rgn);
    r.To(w, U_EMR_INVERTRGN);
  }
  const auto b = play(w.Finish(), 200, 80);
  EXPECT_EQ(rgb(b->GetPixel(20, 40)), 0u);
  EXPECT_EQ(rgb(b->GetPixel(24, 40)), 0u);
  EXPECT_EQ(rgb(b->GetPixel(25, 40)), kW);
  EXPECT_EQ(rgb(b->GetPixel(79, 40)), 0u);
  EXPECT_EQ(rgb(b->GetPixel(74, 40)), kW);
  EXPECT_EQ(rgb(b->GetPixel(50, 22)), 0u);
  EXPECT_EQ(rgb(b->GetPixel(50, 23)), kW);
  EXPECT_EQ(rgb(b->GetPixel(50, 57)), 0u);
  EXPECT_EQ(rgb(b->GetPixel(19, 40)), kW);
  EXPECT_EQ(rgb(b->GetPixel(120, 40)), 0u);
  EXPECT_EQ(rgb(b->GetPixel(99, 40)), kW);
  EXPECT_EQ(rgb(b->GetPixel(151, 40)), kW);
}

// Inkscape writes a lone move of a path as a part of no points yet stores its point, sizing the
// record by the counts: parts 0, 3, 3 over the six points P, A1 A2 A3, B1 B2. Read so, the
// triangle A is whole and no wedge runs from P (over the letters, in a real file).
TEST(MetafileRegions, WmfPolygonGroupsPassOverThePointOfAnEmptyPart) {
  TWmfWriter w(2000, 1000, 1440);
  w.Select(w.Pen(U_PS_NULL, 0, kBlackRef));
  w.Select(w.Brush(U_BS_SOLID, kBlackRef));
  w.Raw(U_WMR_POLYPOLYGON | 0x0500,
        {3, 0, 3, 3, 100, 900, 100, 100, 1900, 100, 1900, 900, 300, 300, 700, 300});
  const auto b = play(w.Finish(), 400, 200);
  EXPECT_EQ(rgb(b->GetPixel(370, 30)), 0u);  // inside A, near its right angle
  EXPECT_EQ(rgb(b->GetPixel(40, 150)), kW);  // where P, A1, A2 read as a part would lie
}

// --- mappings and the frame -------------------------------------------------------------------------

// A placeable WMF of 400 x 200 units at 96 per inch: the device is as many pixels, played at that
// size. Each mode draws one rectangle; where it lands is worked out from the mode's unit.
TEST(MetafileMapping, EveryWmfMappingModeMeasuresAsItsUnitSays) {
  struct Case {
    uint16_t Mode;
    int16_t L, T, R, B;       // logical
    double X0, Y0, X1, Y1;    // expected target pixels
    bool Extents;             // window 100 x 100 and viewport 400 x 200 before drawing
  };
  const double mm = 96 / 25.4;
  const Case cases[] = {
      {U_MM_TEXT, 10, 10, 50, 30, 10, 10, 50, 30, false},
      {U_MM_LOMETRIC, 100, -100, 300, -300, 10 * mm, 10 * mm, 30 * mm, 30 * mm, false},
      {U_MM_HIMETRIC, 1000, -1000, 3000, -3000, 10 * mm, 10 * mm, 30 * mm, 30 * mm, false},
      {U_MM_LOENGLISH, 50, -50, 100, -100, 48, 48, 96, 96, false},
      {U_MM_HIENGLISH, 500, -500, 1000, -1000, 48, 48, 96, 96, false},
      {U_MM_TWIPS, 720, -720, 1440, -1440, 48, 48, 96, 96, false},
      {U_MM_ISOTROPIC, 10, 10, 50, 30, 20, 20, 100, 60, true},
      {U_MM_ANISOTROPIC, 10, 10, 50, 30, 40, 20, 200, 60, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    TWmfWriter w(400, 200, 96);
    w.Select(w.Pen(U_PS_NULL, 0, kBlackRef));
    w.Select(w.Brush(U_BS_SOLID, kBlackRef));
    w.Add(U_WMRSETMAPMODE_set(c.Mode));
    if (c.Extents) {
      w.Add(U_WMRSETWINDOWEXT_set(U_POINT16{100, 100}));
      // libuemf writes this record with the window's function number: built here, y first.
      w.Raw(U_WMR_SETVIEWPORTEXT | 0x0200, {200, 400});
    }
    w.Rectangle(c.L, c.T, c.R, c.B);
    const InkBox box = inkBox(*play(w.Finish(), 400, 200));
    EXPECT_NEAR(box.Left, c.X0, 1);
    EXPECT_NEAR(box.Top, c.Y0, 1);
    EXPECT_NEAR(box.Right, c.X1, 1);
    EXPECT_NEAR(box.Bottom, c.Y1, 1);
  }
}

// A reference device of 1000 x 1000 pixels whose millimetres are rounded (250) and whose
// micrometres are exact (254,000): the frame of 254 x 127 mm is 1000 x 500 of its pixels, so a
// rectangle over those pixels fills the picture to its edges.
TEST(MetafileMapping, TheFrameIsMeasuredInTheDevicesMicrometres) {
  TEmfWriter w(400, 200);
  w.Select(w.Brush(U_BS_SOLID, kBlackRef));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Rectangle(0, 0, 1000, 500);
  std::vector<uint8_t> bytes = w.Finish();
  uint32_t headerSize = 0;
  std::memcpy(&headerSize, bytes.data() + 4, 4);
  ASSERT_GE(headerSize, offsetof(U_EMRHEADER, szlMicrometers) + 8);
  auto put = [&](size_t at, int32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  put(offsetof(U_EMRHEADER, rclFrame), 0);
  put(offsetof(U_EMRHEADER, rclFrame) + 4, 0);
  put(offsetof(U_EMRHEADER, rclFrame) + 8, 25400);
  put(offsetof(U_EMRHEADER, rclFrame) + 12, 12700);
  put(offsetof(U_EMRHEADER, szlDevice), 1000);
  put(offsetof(U_EMRHEADER, szlDevice) + 4, 1000);
  put(offsetof(U_EMRHEADER, szlMillimeters), 250);
  put(offsetof(U_EMRHEADER, szlMillimeters) + 4, 250);
  put(offsetof(U_EMRHEADER, szlMicrometers), 254000);
  put(offsetof(U_EMRHEADER, szlMicrometers) + 4, 254000);
  const InkBox box = inkBox(*play(bytes, 400, 200));
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Top, 0);
  EXPECT_EQ(box.Right, 400);
  EXPECT_EQ(box.Bottom, 200);
}

}  // namespace
}  // namespace vistrel::metafile
