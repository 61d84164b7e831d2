// test-label: graphics
#include "docengine/raster/dtpGraphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/gr32/GR32Blend.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel {
namespace {

using namespace gr32;

// Pixels to 16.16 fixed point, the unit the polygon stores.
TFixedPoint fx(float x, float y) { return MakeFixedPoint(x, y); }

// A square contour from (l, t) to (r, b) in pixels.
void addSquare(TPolygon32Ex& p, float l, float t, float r, float b) {
  // The points join the polygon's current contour, so a second square needs a Newline before it.
  // The last point does not repeat the first; the polygon is closed by default.
  const TFixedPoint pts[] = {fx(l, t), fx(r, t), fx(r, b), fx(l, b)};
  p.AddPoints(pts, 4);
}

TEST(TPolygon32Ex, ContoursAndOffset) {
  TPolygon32Ex p;
  EXPECT_TRUE(p.GetClosed());
  EXPECT_FALSE(p.GetAntialiased());
  EXPECT_EQ(p.GetFillMode(), pfAlternate);
  // A polygon always holds at least one contour, even if empty: this is checked for a new one,
  // after Clear and after SetPoints with nothing.
  ASSERT_EQ(p.GetPoints().size(), 1u);
  EXPECT_TRUE(p.GetPoints()[0].empty());
  // These are raw fixed-point units, not pixels, so Offset(10, -20) below gives plain integers:
  // (1, 2) becomes (11, -18), and (5, 6) in the second contour becomes (15, -14).
  p.Add({1, 2});
  p.Newline();
  const TFixedPoint more[] = {{3, 4}, {5, 6}};
  p.AddPoints(more, 2);
  p.AddPoints(more, 0);
  ASSERT_EQ(p.GetPoints().size(), 2u);
  EXPECT_EQ(p.GetPoints()[1].size(), 2u);
  p.Offset(10, -20);
  EXPECT_EQ(p.GetPoints()[0][0], (TFixedPoint{11, -18}));
  EXPECT_EQ(p.GetPoints()[1][1], (TFixedPoint{15, -14}));
  p.Clear();
  ASSERT_EQ(p.GetPoints().size(), 1u);
  EXPECT_TRUE(p.GetPoints()[0].empty());
  p.SetPoints({});
  EXPECT_EQ(p.GetPoints().size(), 1u);
}

// A 3-pixel-wide outline straddles the square's edge; the fill covers the inside. Which one ends
// on top at the edge shows the order.
TEST(TPolygon32Ex, FillAndOutlineOrderFollowsFirsty) {
  TPolygon32Ex p;
  addSquare(p, 5, 5, 15, 15);
  // Both colours are half transparent, so the blended result depends on which is drawn last.
  const TColor32 outline = 0x800000FF, fill = 0x80FF0000;
  for (const bool firsty : {false, true}) {
    TBitmap32 b(20, 20);
    b.Clear(clWhite32);
    // After the width come the switch for the outline, the order and the switch for the fill. With
    // firsty the outline is drawn first and the fill lies over it.
    p.DrawFillandOutline(b, outline, fill, 3, true, firsty, true);
    // The 3-pixel outline is centred on x = 5 and covers 3.5 to 6.5. Pixel 5 is thus under outline
    // and fill, pixel 4 under the outline only, and pixel 10 under the fill only.
    const TColor32 inEdge = b.GetPixel(5, 10);  // under both the fill and the outline
    const TColor32 expected =
        firsty ? BlendReg(fill, BlendReg(outline, clWhite32)) : BlendReg(outline, BlendReg(fill, clWhite32));
    EXPECT_EQ(inEdge, expected) << firsty;
    EXPECT_EQ(b.GetPixel(10, 10), BlendReg(fill, clWhite32));
    EXPECT_EQ(b.GetPixel(4, 10), BlendReg(outline, clWhite32)) << "outline outside the fill";
  }
}

TEST(TPolygon32Ex, SwitchedOffPartsDrawNothing) {
  TPolygon32Ex p;
  addSquare(p, 5, 5, 15, 15);
  TBitmap32 b(20, 20);
  b.Clear(clWhite32);
  // Three ways to have no outline while the fill is off: width 0, a negative width, and the switch
  // off despite a width of 3.
  p.DrawFillandOutline(b, clBlack32, clRed32, 0, true, false, false);
  p.DrawFillandOutline(b, clBlack32, clRed32, -2, true, true, false);
  p.DrawFillandOutline(b, clBlack32, clRed32, 3, false, false, false);
  for (int32_t i = 0; i < 400; ++i) ASSERT_EQ(b.GetBits()[i], clWhite32);
  // A zero width suppresses the outline only; the fill is still drawn, and it starts exactly at
  // pixel 5.
  p.DrawFillandOutline(b, clBlack32, clRed32, 0, true, false, true);
  EXPECT_EQ(b.GetPixel(5, 5), clRed32);
  EXPECT_EQ(b.GetPixel(4, 5), clWhite32);
}

TEST(TPolygon32Ex, FillModeIsUsed) {
  TPolygon32Ex p;
  // Both squares run in the same direction, so the inner area has winding number 2: even, hence a
  // hole with pfAlternate, but not zero, hence filled with pfWinding.
  addSquare(p, 0, 0, 20, 20);
  p.Newline();
  addSquare(p, 5, 5, 15, 15);
  TBitmap32 b(20, 20);
  b.Clear(clWhite32);
  p.DrawFillandOutline(b, 0, clBlack32, 0, false, false, true);
  EXPECT_EQ(b.GetPixel(10, 10), clWhite32);
  p.SetFillMode(pfWinding);
  p.DrawFillandOutline(b, 0, clBlack32, 0, false, false, true);
  EXPECT_EQ(b.GetPixel(10, 10), clBlack32);
}

TEST(DtpGraphics, ResamplerByQuality) {
  TBitmap32 b;
  int changes = 0;
  b.OnChange = [&](TBitmap32&) { ++changes; };
  SetBitmapResampler(b, 0);
  EXPECT_EQ(b.GetResampler(), (TResampler{rkKernel, kkLanczos, kmDynamic}));
  b.SetResampler({rkKernel, kkLanczos, kmTableLinear});
  // Reset because setting the resampler by hand may have notified already; only the next call is
  // to be counted.
  changes = 0;
  SetBitmapResampler(b, 0);  // already a Lanczos kernel resampler: kept as it is
  EXPECT_EQ(b.GetResampler().KernelMode, kmTableLinear);
  EXPECT_EQ(changes, 0);
  SetBitmapResampler(b, 1);
  EXPECT_EQ(b.GetResampler().Kind, rkLinear);
  SetBitmapResampler(b, 2);
  EXPECT_EQ(b.GetResampler().Kind, rkDraft);
  // Values outside 0 to 2 leave the resampler as it was, here the draft one set just before.
  SetBitmapResampler(b, 3);
  SetBitmapResampler(b, -1);
  EXPECT_EQ(b.GetResampler().Kind, rkDraft);
}

TEST(DtpGraphics, HelperTable) {
  TRect r{0, 0, 10, 10};
  // Rectangles that only touch count as intersecting and give a zero-width result: left max(0, 10)
  // = 10, right min(10, 20) = 10. With a gap, as from 10 to 11, the result is false and the output
  // is zeroed.
  EXPECT_TRUE(RectIntersect(r, TRect{0, 0, 10, 10}, TRect{10, 0, 20, 10}));
  EXPECT_EQ(r, (TRect{10, 0, 10, 10}));
  EXPECT_FALSE(RectIntersect(r, TRect{0, 0, 10, 10}, TRect{11, 0, 20, 10}));
  EXPECT_EQ(r, TRect{});
  TFloatRect fr;
  EXPECT_TRUE(FloatRectIntersect(fr, {0, 0, 1.5f, 2}, {1, 1, 3, 3}));
  EXPECT_EQ(fr, (TFloatRect{1, 1, 1.5f, 2}));
  EXPECT_FALSE(FloatRectIntersect(fr, {0, 0, 1, 1}, {0, 2, 1, 3}));
  EXPECT_EQ(fr, TFloatRect{});

  EXPECT_TRUE(RectUnion(r, {0, 0, 5, 5}, {3, -2, 8, 4}));
  EXPECT_EQ(r, (TRect{0, -2, 8, 5}));
  EXPECT_TRUE(RectUnion(r, {0, 0, 5, 5}, {7, 7, 7, 9}));  // empty B is ignored
  EXPECT_EQ(r, (TRect{0, 0, 5, 5}));
  // With both inputs empty there is nothing to unite: false, and the old content of r is
  // overwritten with zeros.
  EXPECT_FALSE(RectUnion(r, {3, 3, 3, 3}, {1, 1, 1, 4}));
  EXPECT_EQ(r, TRect{});

  r = {1, 2, 3, 4};
  RectOffset(r, 10, -1);
  EXPECT_EQ(r, (TRect{11, 1, 13, 3}));
  fr = {1, 2, 3, 4};
  FloatRectOffset(fr, 0.5f, 1);
  EXPECT_EQ(fr, (TFloatRect{1.5f, 3, 3.5f, 5}));
  // Each side moves outwards by the full amount, so the width grows by 2 * 1 and the height by 2 *
  // 2.
  FloatRectInflate(fr, 1, 2);
  EXPECT_EQ(fr, (TFloatRect{0.5f, 1, 4.5f, 7}));
  EXPECT_EQ(IntRectToFloatRect({1, -2, 3, 4}), (TFloatRect{1, -2, 3, 4}));
  EXPECT_EQ(MakePoint(3, -4), (TPoint{3, -4}));
  EXPECT_EQ(MakeFloatPoint(1.5f, 2), (TFloatPoint{1.5f, 2}));
  EXPECT_EQ(MakeFloatRect(1, 2, 3, 4), (TFloatRect{1, 2, 3, 4}));

  EXPECT_EQ(MakeFixedPoint(1.5f, -0.25f), (TFixedPoint{98304, -16384}));
  EXPECT_EQ(FloatToFixedPoint({2, 0}), (TFixedPoint{131072, 0}));
  // 0.5 / 65536 lies exactly between 0 and 1: ties go to even.
  EXPECT_EQ(MakeFixedPoint(0.5f / 65536, 1.5f / 65536), (TFixedPoint{0, 2}));
  // Values beyond the 32-bit range are held at its ends instead of wrapping.
  EXPECT_EQ(MakeFixedPoint(1e30f, -1e30f), (TFixedPoint{INT32_MAX, INT32_MIN}));
  // Halves go to the even neighbour here too: 2.5 to 2, -3.5 to -4.
  EXPECT_EQ(RoundFloatPoint({2.5f, -3.5f}), (TPoint{2, -4}));
  EXPECT_EQ(RoundFloatPoint({0.5f, 1.49f}), (TPoint{0, 1}));

  EXPECT_EQ(MulFixed(3 * 65536, 65536 / 2), 3 * 32768);
  EXPECT_EQ(MulFixed(-65536, 98304), -98304);
  EXPECT_EQ(DivFixed(3 * 65536, 2 * 65536), 98304);
  EXPECT_EQ(DivFixed(-1, 3 * 65536), 0) << "truncated toward zero";
  // -7 / 2 = -3.5, and -3.5 * 65536 = -229376.
  EXPECT_EQ(DivFixed(-7 * 65536, 2 * 65536), -229376);
  EXPECT_THROW(DivFixed(1, 0), EVistrelError);

  // TColor keeps red in the lowest byte, TColor32 keeps blue there, so the outer bytes swap and
  // alpha becomes opaque. The next two values are system colour indices, which are looked up
  // rather than swapped.
  EXPECT_EQ(ColorToColor32(0x00332211), 0xFF112233u);
  EXPECT_EQ(ColorToColor32(TColor(0xFF000005)), 0xFFFFFFFFu) << "clWindow";
  EXPECT_EQ(ColorToColor32(TColor(0xFF000008)), 0xFF000000u) << "clWindowText";
  EXPECT_EQ(Color32ToColor(0x80112233), 0x00332211);
  EXPECT_EQ(RGBAToColor32(0x11, 0x22, 0x33, 0x44), 0x44112233u);
  EXPECT_EQ(SetColor32Alpha(0x11223344, -5), 0x00223344u);
  EXPECT_EQ(SetColor32Alpha(0x11223344, 300), 0xFF223344u);
  EXPECT_EQ(SetColor32Alpha(0x11223344, 128), 0x80223344u);
  EXPECT_EQ(Color32Alpha(0x80223344), 0x80);
  float h, s, l;
  Color32ToHSL(0xFF00FF00, h, s, l);
  EXPECT_NEAR(h, 1.0 / 3, 1e-6);
  EXPECT_EQ(HSLToColor32(h, s, l), 0xFF00FF00u);
  // Exact arithmetic would give red 128; the expected 0x7F pins the integer result of the blend.
  EXPECT_EQ(BlendColor32(0x80FF0000, 0xFF0000FF), 0xFF7F007Fu);
  EXPECT_EQ(CombineColor32(0xFFFFFFFF, 0xFF000000, 255), 0xFFFFFFFFu);
  EXPECT_EQ(CombineColor32(0xFFFFFFFF, 0xFF000000, 0), 0xFF000000u);

  const TColor32 src[] = {0x80FF0000, 0xFF00FF00};
  TColor32 dst[] = {0xFF0000FF, 0xFF0000FF};
  BlendPixelLineEx(src, dst, 2, 0);
  EXPECT_EQ(dst[0], 0xFF0000FFu);
  BlendPixelLine(src, dst, 2);
  EXPECT_EQ(dst[0], 0xFF7F007Fu);
  EXPECT_EQ(dst[1], 0xFF00FF00u);
  // The third word is a guard: it must stay 0 when two words are moved.
  TColor32 words[3] = {};
  MoveLongwords(src, words, 2);
  EXPECT_EQ(words[1], 0xFF00FF00u);
  EXPECT_EQ(words[2], 0u);

  TBitmap32 b(1, 1);
  b.SetPixel(0, 0, 0x80102030);
  TByteMap m;
  ByteMapFromBitmap(m, b, ctAlpha);
  EXPECT_EQ(m.GetValue(0, 0), 0x80);
  m.SetValue(0, 0, 0x40);
  ByteMapToBitmap(m, b, ctRed);
  // Only the red byte is replaced by the map's 0x40; alpha, green and blue remain.
  EXPECT_EQ(b.GetPixel(0, 0), 0x80402030u);
  SetBitmapDrawMode(b, dmBlend);
  SetBitmapCombineMode(b, cmMerge);
  EXPECT_EQ(b.GetDrawMode(), dmBlend);
  EXPECT_EQ(b.GetCombineMode(), cmMerge);
}

class Conversions : public ::testing::Test {
 protected:
  // The worker count outlives a single test, so it is set back after each one, also when an ASSERT
  // has ended the test early.
  void TearDown() override { SetRowWorkerCount(0); }
};

TEST_F(Conversions, RoundTripKeepsEveryChannel) {
  TBitmap32 b(37, 23);
  std::mt19937 rng(11);
  // Random words include every kind of alpha, so a conversion that premultiplied or dropped the
  // colour of transparent pixels would fail the comparison.
  for (int32_t i = 0; i < 37 * 23; ++i) b.GetBits()[i] = rng();
  imaging::TIEBitmap ie;
  Bitmap32ToIEBitmap(b, ie);
  ASSERT_EQ(ie.GetWidth(), 37);
  ASSERT_TRUE(ie.HasAlphaChannel());
  EXPECT_EQ(ie.GetPixelRGB(5, 7), b.GetPixel(5, 7) & 0xFFFFFF);
  EXPECT_EQ(ie.AlphaScanLine(7)[5], b.GetPixel(5, 7) >> 24);
  TBitmap32 back;
  int changes = 0;
  back.OnChange = [&](TBitmap32&) { ++changes; };
  IEBitmapToBitmap32(ie, back);
  EXPECT_EQ(changes, 1);
  ASSERT_EQ(back.GetWidth(), 37);
  ASSERT_EQ(back.GetHeight(), 23);
  EXPECT_EQ(std::memcmp(back.GetBits(), b.GetBits(), 37 * 23 * 4), 0);
}

TEST_F(Conversions, PictureWithoutAlphaBecomesOpaqueAndZeroAlphaStaysZero) {
  imaging::TIEBitmap ie(3, 2);
  ie.SetPixelRGB(2, 1, 0x123456);
  TBitmap32 b;
  IEBitmapToBitmap32(ie, b);
  EXPECT_TRUE(ie.HasAlphaChannel()) << "an opaque plane is added to the source";
  EXPECT_EQ(b.GetPixel(2, 1), 0xFF123456u);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF000000u);

  // The picture still has the opaque plane added above, so the zeros must really be written over
  // it; an all-zero alpha is not treated as a missing one.
  b.Clear(0x00FFFFFF);
  Bitmap32ToIEBitmap(b, ie);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(ie.AlphaScanLine(y)[x], 0);
}

TEST_F(Conversions, EmptyBitmapsStayEmpty) {
  // Eight workers with no rows to share out: the conversion must cope with that and also empty the
  // 5 x 5 target.
  SetRowWorkerCount(8);
  imaging::TIEBitmap ie;
  TBitmap32 b(5, 5);
  IEBitmapToBitmap32(ie, b);
  EXPECT_TRUE(b.Empty());
  Bitmap32ToIEBitmap(b, ie);
  EXPECT_TRUE(ie.IsEmpty());
}

TEST_F(Conversions, OneAndEightWorkersGiveIdenticalResults) {
  // 257 rows do not divide evenly by eight (8 * 32 + 1), so the workers cannot all get equal
  // shares.
  TBitmap32 src(301, 257);
  std::mt19937 rng(5);
  for (int32_t i = 0; i < 301 * 257; ++i) src.GetBits()[i] = rng();
  imaging::TIEBitmap ie1, ie8;
  TBitmap32 b1, b8;
  SetRowWorkerCount(1);
  Bitmap32ToIEBitmap(src, ie1);
  IEBitmapToBitmap32(ie1, b1);
  SetRowWorkerCount(8);
  Bitmap32ToIEBitmap(src, ie8);
  IEBitmapToBitmap32(ie8, b8);
  EXPECT_EQ(std::memcmp(ie1.Pixels(), ie8.Pixels(), 301 * 257 * 3), 0);
  EXPECT_EQ(std::memcmp(ie1.AlphaChannel(), ie8.AlphaChannel(), 301 * 257), 0);
  EXPECT_EQ(std::memcmp(b1.GetBits(), b8.GetBits(), 301 * 257 * 4), 0);
  // Comparing with the source as well rules out that both worker counts agree on the same wrong
  // result.
  EXPECT_EQ(std::memcmp(b1.GetBits(), src.GetBits(), 301 * 257 * 4), 0);
}

}  // namespace
}  // namespace vistrel
