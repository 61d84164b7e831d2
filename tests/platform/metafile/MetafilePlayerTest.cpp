// test-label: metafile
// The metafile player on files written by libuemf: where figures land through the mappings, the
// state stack, pens, brushes, paths, clipping, bitmaps; unknown records skipped; damaged and
// hostile files refused or played up to the damage with an error, within bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "tests/support/MetafileWriter.h"

namespace vistrel::metafile {
namespace {

using testing::TEmfWriter;
using testing::TWmfWriter;

constexpr gr32::TColor32 kWhite = 0xFFFFFFFF;
constexpr gr32::TColor32 kRed = 0xFFFF0000;
constexpr gr32::TColor32 kBlue = 0xFF0000FF;
constexpr U_COLORREF kRedRef{0xFF, 0, 0, 0};
constexpr U_COLORREF kBlueRef{0, 0, 0xFF, 0};
constexpr U_COLORREF kBlackRef{0, 0, 0, 0};

TMetafile load(const std::vector<uint8_t>& bytes) {
  TMetafile mf;
  mf.LoadFromBytes(bytes.data(), bytes.size());
  return mf;
}

// The metafile played into a white bitmap of w x h pixels, filling it.
struct Played {
  std::unique_ptr<gr32::TBitmap32> Bitmap = std::make_unique<gr32::TBitmap32>();
  int32_t Skipped = 0;
  std::string Error;
  gr32::TColor32 At(int32_t x, int32_t y) const { return Bitmap->GetPixel(x, y); }
};
Played play(const std::vector<uint8_t>& bytes, int32_t w, int32_t h) {
  Played p;
  p.Bitmap->SetSize(w, h);
  p.Bitmap->Clear(kWhite);
  TMetafile mf = load(bytes);
  TMetafilePlayer player(mf, *p.Bitmap, gr32::TFloatRect{0, 0, float(w), float(h)});
  try {
    player.Play();
  } catch (const EMetafileError& e) {
    p.Error = e.what();
  }
  p.Skipped = player.GetSkippedCount();
  return p;
}

// A red square from (20, 10) to (60, 40) without outline on a 100 x 50 picture.
std::vector<uint8_t> emfSquare() {
  TEmfWriter w(100, 50);
  w.Select(w.Brush(U_BS_SOLID, kRedRef));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Polygon({{20, 10}, {60, 10}, {60, 40}, {20, 40}});
  return w.Finish();
}

TEST(Metafile, HeadersGiveKindAndSize) {
  const TMetafile emf = load(emfSquare());
  EXPECT_EQ(emf.GetKind(), mkEmf);
  EXPECT_EQ(emf.GetWidth(), 100);
  EXPECT_EQ(emf.GetHeight(), 50);

  TWmfWriter placeable(1440, 720, 1440);  // one inch by half an inch
  const TMetafile wmf = load(placeable.Finish());
  EXPECT_EQ(wmf.GetKind(), mkWmf);
  EXPECT_TRUE(wmf.IsPlaceable());
  EXPECT_EQ(wmf.GetWidth(), 96);
  EXPECT_EQ(wmf.GetHeight(), 48);

  TWmfWriter plain(300, 200, 0);
  const TMetafile bare = load(plain.Finish());
  EXPECT_FALSE(bare.IsPlaceable());
  EXPECT_EQ(bare.GetWidth(), 300);
  EXPECT_EQ(bare.GetHeight(), 200);
}

TEST(Metafile, RefusesWhatIsNoMetafile) {
  const std::vector<std::vector<uint8_t>> cases = {
      {}, {1, 2, 3}, std::vector<uint8_t>(200, 0), {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    TMetafile mf;
    EXPECT_THROW(mf.LoadFromBytes(c.data(), c.size()), EMetafileError);
    EXPECT_TRUE(mf.Empty());
  }
  // An EMF header claiming more bytes than there are.
  std::vector<uint8_t> bytes = emfSquare();
  bytes[4] = 0xF0;
  bytes[5] = 0xFF;
  TMetafile mf;
  EXPECT_THROW(mf.LoadFromBytes(bytes.data(), bytes.size()), EMetafileError);
}

TEST(MetafilePlayer, PolygonLandsWhereTheFrameSays) {
  // 100 x 50 picture into 200 x 100 pixels: everything doubles.
  const Played p = play(emfSquare(), 200, 100);
  EXPECT_TRUE(p.Error.empty());
  EXPECT_EQ(p.At(41, 21), kRed);
  EXPECT_EQ(p.At(118, 78), kRed);
  EXPECT_EQ(p.At(37, 50), kWhite);
  EXPECT_EQ(p.At(123, 50), kWhite);
  EXPECT_EQ(p.At(80, 17), kWhite);
  EXPECT_EQ(p.At(80, 83), kWhite);
}

TEST(MetafilePlayer, WmfPolygonLandsInThePlaceableBox) {
  for (uint32_t inch : {1440u, 0u}) {
    TWmfWriter w(1000, 500, inch);
    w.Select(w.Brush(U_BS_SOLID, kBlueRef));
    w.Select(w.Pen(U_PS_NULL, 0, kBlackRef));
    w.Polygon({{200, 100}, {600, 100}, {600, 400}, {200, 400}});
    const Played p = play(w.Finish(), 100, 50);
    SCOPED_TRACE(inch);
    EXPECT_TRUE(p.Error.empty());
    EXPECT_EQ(p.At(21, 11), kBlue);
    EXPECT_EQ(p.At(58, 38), kBlue);
    EXPECT_EQ(p.At(18, 25), kWhite);
    EXPECT_EQ(p.At(62, 25), kWhite);
  }
}

TEST(MetafilePlayer, MappingModesAndWorldTransform) {
  // Anisotropic: a window of 1000 x 500 units on a viewport of 100 x 50 device pixels.
  TEmfWriter a(100, 50);
  a.Add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
  a.Add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{1000, 500}));
  a.Add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{100, 50}));
  a.Select(a.Brush(U_BS_SOLID, kRedRef));
  a.Select(U_NULL_PEN | U_STOCK_OBJECT);
  a.Rectangle(500, 0, 1000, 250);
  const Played pa = play(a.Finish(), 100, 50);
  EXPECT_EQ(pa.At(75, 12), kRed);
  EXPECT_EQ(pa.At(25, 12), kWhite);
  EXPECT_EQ(pa.At(75, 37), kWhite);

  // The world transform moves by (50, 25) and halves.
  TEmfWriter b(100, 50);
  b.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(0.5f, 0, 0, 0.5f, 50, 25)));
  b.Select(b.Brush(U_BS_SOLID, kRedRef));
  b.Select(U_NULL_PEN | U_STOCK_OBJECT);
  b.Rectangle(0, 0, 100, 50);
  const Played pb = play(b.Finish(), 100, 50);
  EXPECT_EQ(pb.At(75, 37), kRed);
  EXPECT_EQ(pb.At(25, 12), kWhite);

  // Metric mode: y grows upwards, 0.01 mm units; 96 px per inch on the reference device.
  TEmfWriter c(100, 50);
  c.Add(U_EMRSETMAPMODE_set(U_MM_HIMETRIC));
  c.Select(c.Brush(U_BS_SOLID, kRedRef));
  c.Select(U_NULL_PEN | U_STOCK_OBJECT);
  c.Rectangle(0, 0, 1323, -1323);  // 50 x 50 px from the top left
  const Played pc = play(c.Finish(), 100, 50);
  EXPECT_EQ(pc.At(25, 25), kRed);
  EXPECT_EQ(pc.At(75, 25), kWhite);
}

TEST(MetafilePlayer, StateStackRestoresBrushAndMapping) {
  TEmfWriter w(100, 50);
  const uint32_t blue = w.Brush(U_BS_SOLID, kBlueRef), red = w.Brush(U_BS_SOLID, kRedRef);
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Select(blue);
  w.Add(U_EMRSAVEDC_set());
  w.Select(red);
  w.Add(U_EMRSETWINDOWORGEX_set(U_POINTL{50, 0}));
  w.Rectangle(50, 0, 100, 50);  // lands at the left half
  w.Add(U_EMRRESTOREDC_set(-1));
  w.Rectangle(50, 0, 100, 50);  // the right half, in blue
  w.Add(U_EMRRESTOREDC_set(-5));  // nothing saved that far back: ignored
  const Played p = play(w.Finish(), 100, 50);
  EXPECT_EQ(p.At(25, 25), kRed);
  EXPECT_EQ(p.At(75, 25), kBlue);
  EXPECT_EQ(p.Skipped, 1);
}

TEST(MetafilePlayer, PensStrokeOutlinesWithTheirWidthAndStyle) {
  TEmfWriter w(100, 50);
  w.Select(U_NULL_BRUSH | U_STOCK_OBJECT);
  w.Select(w.Pen(U_PS_SOLID, 6, kRedRef));
  w.Rectangle(10, 10, 90, 40);
  w.Select(w.Pen(U_PS_DASH, 0, kBlueRef));
  w.Polyline({{0, 25}, {100, 25}});
  const Played p = play(w.Finish(), 100, 50);
  EXPECT_EQ(p.At(10, 20), kRed);  // on the outline, 3 px either side
  EXPECT_EQ(p.At(12, 20), kRed);
  EXPECT_EQ(p.At(16, 20), kWhite);
  EXPECT_EQ(p.At(50, 30), kWhite);  // inside: the null brush
  int dashes = 0;
  for (int x = 14; x < 86; ++x) dashes += p.At(x, 25) != p.At(x - 1, 25);
  EXPECT_GE(dashes, 4);
}

TEST(MetafilePlayer, HatchedBrushPaintsLinesAndBackground) {
  TEmfWriter w(64, 64);
  w.Add(U_EMRSETBKCOLOR_set(kBlueRef));
  w.Select(w.Brush(U_BS_HATCHED, kRedRef, U_HS_CROSS));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Rectangle(0, 0, 64, 64);
  const Played p = play(w.Finish(), 64, 64);
  int red = 0, blue = 0;
  for (int y = 8; y < 56; ++y)
    for (int x = 8; x < 56; ++x) {
      red += p.At(x, y) == kRed;
      blue += p.At(x, y) == kBlue;
    }
  // A cross hatch sets 15 of every 64 pixels of a cell.
  EXPECT_NEAR(red / 2304.0, 15 / 64.0, 0.02);
  EXPECT_EQ(red + blue, 2304);
}

TEST(MetafilePlayer, PathsFillAndClip) {
  TEmfWriter w(100, 100);
  w.Select(w.Brush(U_BS_SOLID, kRedRef));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  // A path triangle, filled.
  w.Add(U_EMRBEGINPATH_set());
  w.Add(U_EMRMOVETOEX_set(U_POINTL{0, 0}));
  w.Add(U_EMRLINETO_set(U_POINTL{40, 0}));
  w.Add(U_EMRLINETO_set(U_POINTL{0, 40}));
  w.Add(U_EMRCLOSEFIGURE_set());
  w.Add(U_EMRENDPATH_set());
  w.Add(U_EMRFILLPATH_set(U_RECTL{0, 0, 40, 40}));
  // An ellipse path as the clip, then a blue square over everything.
  w.Add(U_EMRBEGINPATH_set());
  w.Ellipse(50, 50, 100, 100);
  w.Add(U_EMRENDPATH_set());
  w.Add(U_EMRSELECTCLIPPATH_set(U_RGN_COPY));
  w.Select(w.Brush(U_BS_SOLID, kBlueRef));
  w.Rectangle(0, 0, 100, 100);
  const Played p = play(w.Finish(), 100, 100);
  EXPECT_EQ(p.At(8, 8), kRed);
  EXPECT_EQ(p.At(35, 35), kWhite);  // past the triangle's slope, outside the clip
  EXPECT_EQ(p.At(75, 75), kBlue);
  EXPECT_EQ(p.At(52, 52), kWhite);  // the ellipse's corner
  EXPECT_EQ(p.At(25, 75), kWhite);
}

TEST(MetafilePlayer, ClipRectangles) {
  TEmfWriter w(100, 100);
  w.Select(w.Brush(U_BS_SOLID, kRedRef));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Add(U_EMRINTERSECTCLIPRECT_set(U_RECTL{10, 10, 90, 90}));
  w.Add(U_EMREXCLUDECLIPRECT_set(U_RECTL{40, 40, 60, 60}));
  w.Rectangle(0, 0, 100, 100);
  const Played p = play(w.Finish(), 100, 100);
  EXPECT_EQ(p.At(5, 50), kWhite);
  EXPECT_EQ(p.At(20, 50), kRed);
  EXPECT_EQ(p.At(50, 50), kWhite);
  EXPECT_EQ(p.At(95, 95), kWhite);
}

TEST(MetafilePlayer, BitmapsStretchIntoTheirRectangle) {
  TEmfWriter w(100, 100);
  // 2 x 2: red, blue over blue, red; stretched to (20, 20, 60, 60).
  w.Bitmap(20, 20, 60, 60, 2, 2, {0xFF0000, 0x0000FF, 0x0000FF, 0xFF0000});
  const Played p = play(w.Finish(), 100, 100);
  EXPECT_TRUE(p.Error.empty());
  EXPECT_EQ(p.At(30, 30), kRed);
  EXPECT_EQ(p.At(70, 30), kBlue);
  EXPECT_EQ(p.At(30, 70), kBlue);
  EXPECT_EQ(p.At(70, 70), kRed);
  EXPECT_EQ(p.At(10, 10), kWhite);
  EXPECT_EQ(p.At(85, 85), kWhite);
}

TEST(MetafilePlayer, WmfBitmapsStretchIntoTheirRectangle) {
  TWmfWriter w(100, 100, 1440);
  // 2 x 1 pixels, 24-bit, bottom-up: blue, red; stretched over the upper half.
  char px[8] = {char(0xFF), 0, 0, 0, 0, char(0xFF), 0, 0};
  const U_BITMAPINFOHEADER bih = bitmapinfoheader_set(2, 1, 1, 24, U_BI_RGB, 8, 0, 0, 0, 0);
  PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
  w.Add(U_WMRSTRETCHDIB_set(U_POINT16{0, 0}, U_POINT16{100, 50}, U_POINT16{0, 0}, U_POINT16{2, 1}, U_DIB_RGB_COLORS,
                            U_SRCCOPY, bmi, 8, px));
  std::free(bmi);
  const Played p = play(w.Finish(), 100, 100);
  EXPECT_TRUE(p.Error.empty()) << p.Error;
  EXPECT_EQ(p.At(25, 25), kBlue);
  EXPECT_EQ(p.At(75, 25), kRed);
  EXPECT_EQ(p.At(50, 75), kWhite);
}

// Bounds of the pixels of one colour.
gr32::TRect inkBox(const Played& p, gr32::TColor32 c) {
  gr32::TRect r{p.Bitmap->GetWidth(), p.Bitmap->GetHeight(), 0, 0};
  for (int32_t y = 0; y < p.Bitmap->GetHeight(); ++y)
    for (int32_t x = 0; x < p.Bitmap->GetWidth(); ++x)
      if (p.At(x, y) == c) r = gr32::TRect{std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, x + 1), std::max(r.Bottom, y + 1)};
  return r;
}

TEST(MetafilePlayer, TextIsDrawnFromTheFontLayer) {
  // Transparent: only the glyphs, from the top of the cell at (10, 10), 30 pixels to the em.
  TEmfWriter a(200, 100);
  a.Add(U_EMRSETBKMODE_set(U_TRANSPARENT));
  a.Add(U_EMRSETTEXTCOLOR_set(kRedRef));
  a.Select(a.Font(-30, u"DejaVu Sans"));
  a.Text(10, 10, u"HHHH");
  const Played pa = play(a.Finish(), 200, 100);
  const gr32::TRect ink = inkBox(pa, kRed);
  EXPECT_NEAR(ink.Left, 14, 3);
  EXPECT_NEAR(ink.Top, 18, 4);  // the cell's ascent above the cap height
  EXPECT_NEAR(ink.Right - ink.Left, 4 * 22, 12);
  EXPECT_NEAR(ink.Bottom - ink.Top, 22, 3);
  EXPECT_EQ(pa.Skipped, 0);

  // Opaque, turned by 90 degrees: the cell in the background colour, the text running upwards.
  TEmfWriter b(200, 200);
  b.Add(U_EMRSETBKCOLOR_set(kBlueRef));
  b.Add(U_EMRSETTEXTCOLOR_set(kRedRef));
  b.Select(b.Font(-30, u"DejaVu Sans", 900));
  b.Add(U_EMRSETTEXTALIGN_set(U_TA_BASELINE));
  b.Text(100, 190, u"HHHH");
  const Played pb = play(b.Finish(), 200, 200);
  const gr32::TRect glyphs = inkBox(pb, kRed), cell = inkBox(pb, kBlue);
  EXPECT_GT(glyphs.Bottom - glyphs.Top, 3 * (glyphs.Right - glyphs.Left));
  EXPECT_LE(glyphs.Right, 101);
  EXPECT_LT(glyphs.Bottom, 191);
  EXPECT_LE(cell.Left, glyphs.Left);
  EXPECT_GE(cell.Bottom, glyphs.Bottom);
}

TEST(MetafilePlayer, UnknownRecordsAreSkipped) {
  TEmfWriter w(100, 50);
  // A record of a type no one knows, 12 bytes.
  char* odd = static_cast<char*>(std::malloc(12));
  const uint32_t fields[3] = {0x7777, 12, 0};
  std::memcpy(odd, fields, 12);
  w.Add(odd);
  w.Select(w.Brush(U_BS_SOLID, kRedRef));
  w.Rectangle(20, 10, 60, 40);
  const Played p = play(w.Finish(), 100, 50);
  EXPECT_TRUE(p.Error.empty());
  EXPECT_EQ(p.Skipped, 1);
  EXPECT_EQ(p.At(40, 25), kRed);
}

// Cuts the file after its n-th record from the end, or bends one field of a record.
std::vector<uint8_t> emfTwoSquares() {
  TEmfWriter w(100, 50);
  w.Select(w.Brush(U_BS_SOLID, kRedRef));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Rectangle(0, 0, 50, 50);
  w.Polygon({{50, 0}, {100, 0}, {100, 50}, {50, 50}});
  return w.Finish();
}

size_t offsetOfType(const std::vector<uint8_t>& bytes, uint32_t type) {
  size_t pos = 0;
  while (pos + 8 <= bytes.size()) {
    uint32_t t, s;
    std::memcpy(&t, &bytes[pos], 4);
    std::memcpy(&s, &bytes[pos + 4], 4);
    if (t == type) return pos;
    if (s < 8) break;
    pos += s;
  }
  return std::string::npos;
}

TEST(MetafilePlayer, DamagedRecordsEndThePlaybackWithWhatWasDrawn) {
  const std::vector<uint8_t> good = emfTwoSquares();
  const size_t polygon = offsetOfType(good, U_EMR_POLYGON);
  ASSERT_NE(polygon, std::string::npos);

  struct Case {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  std::vector<Case> cases;
  cases.push_back({"truncated inside the polygon", std::vector<uint8_t>(good.begin(), good.begin() + polygon + 20)});
  {
    auto b = good;  // a point count far past the record
    const uint32_t huge = 0x20000000;
    std::memcpy(&b[polygon + 24], &huge, 4);
    cases.push_back({"count past the record", b});
  }
  {
    auto b = good;  // a record size that is not a multiple of four
    const uint32_t odd = 30;
    std::memcpy(&b[polygon + 4], &odd, 4);
    cases.push_back({"misaligned size", b});
  }
  {
    auto b = good;  // a size running past the file
    const uint32_t past = 0x7FFFFFF0;
    std::memcpy(&b[polygon + 4], &past, 4);
    cases.push_back({"size past the file", b});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Played p = play(c.Bytes, 100, 50);
    EXPECT_EQ(p.Error, "Damaged metafile record at offset " + std::to_string(polygon));
    EXPECT_EQ(p.At(25, 25), kRed);    // the rectangle before it
    EXPECT_EQ(p.At(75, 25), kWhite);  // nothing of the polygon
  }
}

TEST(MetafilePlayer, HostileCountsStayWithinBounds) {
  TEmfWriter w(100, 50);
  for (int i = 0; i < 10000; ++i) w.Add(U_EMRSAVEDC_set());
  w.Add(U_EMRSELECTOBJECT_set(0x7FFFFFF0));  // far outside the object table
  w.Add(U_EMRRESTOREDC_set(-2000000000));
  for (int i = 0; i < 50; ++i) {  // clip masks by the dozen, each level its own
    w.Add(U_EMRSAVEDC_set());
    w.Add(U_EMREXCLUDECLIPRECT_set(U_RECTL{i, i, i + 2, i + 2}));
  }
  // A far-reaching dashed line and arcs of any size: bounded work, no numbers out of range.
  w.Select(w.Pen(U_PS_DASH, 3, kBlueRef));
  w.Polyline({{-2000000000, 25}, {2000000000, 26}, {-2000000000, 27}});
  w.Add(U_EMRARC_set(U_RECTL{-2000000000, -2000000000, 2000000000, 2000000000}, U_POINTL{0, 0}, U_POINTL{1, 1}));
  w.Select(U_NULL_PEN | U_STOCK_OBJECT);
  w.Select(w.Brush(U_BS_SOLID, kRedRef));
  w.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(1e30f, 0, 0, 1e30f, 0, 0)));
  w.Ellipse(-2000000000, -2000000000, 2000000000, 2000000000);
  w.Add(U_EMRSETWORLDTRANSFORM_set(xform_set(1, 0, 0, 1, 0, 0)));
  w.Rectangle(60, 10, 90, 40);
  const Played p = play(w.Finish(), 400, 200);
  EXPECT_TRUE(p.Error.empty());
  EXPECT_GE(p.Skipped, 2);
  EXPECT_EQ(p.At(300, 100), kRed);
}

TEST(MetafilePlayer, OverridesReplaceThePenAroundEachRecord) {
  TEmfWriter w(100, 50);
  w.Select(U_NULL_BRUSH | U_STOCK_OBJECT);
  w.Select(w.Pen(U_PS_SOLID, 4, kBlueRef));
  w.Rectangle(10, 10, 90, 40);
  const std::vector<uint8_t> bytes = w.Finish();
  const TMetafile mf = load(bytes);
  for (bool override : {false, true}) {
    gr32::TBitmap32 b(100, 50);
    b.Clear(kWhite);
    TMetafilePlayer player(mf, b, gr32::TFloatRect{0, 0, 100, 50});
    TGdiPen red;
    red.Color = 0x0000FF;
    red.Width = 4;
    player.Play([&](TMetafilePlayer& pl, const TMetafileRecord& r) {
      TGdiPen old;
      if (override) old = pl.SelectPen(red);
      pl.PlayRecord(r);
      if (override) pl.SelectPen(old);
      return true;
    });
    EXPECT_EQ(b.GetPixel(10, 25), override ? kRed : kBlue);
  }
}

}  // namespace
}  // namespace vistrel::metafile
