// test-label: graphics
#include "platform/gr32/GR32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/gr32/GR32Polygons.h"
#include "platform/gr32/GR32Resamplers.h"
#include "platform/rtl/SafeAssert.h"

namespace vistrel::gr32 {
namespace {

TEST(TBitmap32, SizeClearAndPixels) {
  TBitmap32 b(3, 2);
  EXPECT_EQ(b.GetWidth(), 3);
  EXPECT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(b.GetPixel(2, 1), 0u);
  b.Clear(0x80112233);
  EXPECT_EQ(b.GetPixel(1, 1), 0x80112233u);
  b.SetPixel(2, 1, clWhite32);
  // Pixels lie row after row without gaps, so (2, 1) in a bitmap 3 wide is element 1 * 3 + 2 = 5.
  EXPECT_EQ(b.GetBits()[5], clWhite32);
  EXPECT_EQ(b.GetScanLine(1)[2], clWhite32);
  b.SetOuterColor(0x12345678);
  EXPECT_EQ(b.GetPixelS(3, 0), 0x12345678u);
  EXPECT_EQ(b.GetPixelS(-1, 0), 0x12345678u);
  b.SetPixelS(5, 5, 0);  // ignored
  // A negative side makes the whole bitmap empty, and the width then reads as 0, not -4.
  b.SetSize(-4, 7);
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.GetWidth(), 0);
}

TEST(TBitmap32, ChangeNotificationWaitsForTheOutermostUpdate) {
  TBitmap32 b;
  int changes = 0;
  b.OnChange = [&](TBitmap32& sender) {
    EXPECT_EQ(&sender, &b);
    ++changes;
  };
  b.SetSize(4, 4);
  EXPECT_EQ(changes, 1);
  b.SetSize(4, 4);  // same size: nothing
  EXPECT_EQ(changes, 1);
  {
    // Three changes inside two nested brackets must end in one notification, sent when the outer
    // guard is destroyed. The inner guard goes first and must stay silent.
    TBitmap32UpdateGuard outer(b);
    TBitmap32UpdateGuard inner(b);
    b.Clear(clRed32);
    b.SetMasterAlpha(10);
    b.Changed();
    EXPECT_EQ(changes, 1);
  }
  EXPECT_EQ(changes, 2);
  {
    TBitmap32UpdateGuard update(b);  // nothing changed inside
  }
  EXPECT_EQ(changes, 2);
  {
    // The catcher collects the report of the failed check, so the test can count it.
    rtl::TSafeAssertCatcher catcher;
    b.EndUpdate();  // unpaired: reported, otherwise ignored
    EXPECT_EQ(catcher.Count(), 1);
  }
  // The count must not drop to -1: the next BeginUpdate would then only bring it back to 0, and
  // changes inside that bracket would not be held back.
  EXPECT_EQ(b.GetUpdateCount(), 0);
  b.Changed();
  EXPECT_EQ(changes, 3);
  // The bracket still holds back the next change.
  rtl::TSafeAssertCatcher catcher;
  b.BeginUpdate();
  b.Changed();
  EXPECT_EQ(changes, 3);
  b.EndUpdate();
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(catcher.Count(), 0);
}

TEST(TBitmap32, AssignCopiesPixelsAndSettings) {
  TBitmap32 a(3, 2);
  a.Clear(0x11223344);
  a.SetDrawMode(dmBlend);
  a.SetCombineMode(cmMerge);
  a.SetMasterAlpha(77);
  a.SetOuterColor(0x55);
  a.SetResampler({rkKernel, kkLanczos, kmDynamic});
  // The target starts with another size and a narrow clip rectangle, so Assign has to replace
  // both; the clip is expected to cover the new bounds.
  TBitmap32 b(9, 9);
  b.SetClipRect({1, 1, 2, 2});
  b.Assign(a);
  EXPECT_EQ(b.GetWidth(), 3);
  EXPECT_EQ(b.GetHeight(), 2);
  EXPECT_EQ(b.GetPixel(2, 1), 0x11223344u);
  EXPECT_EQ(b.GetDrawMode(), dmBlend);
  EXPECT_EQ(b.GetCombineMode(), cmMerge);
  EXPECT_EQ(b.GetMasterAlpha(), 77u);
  EXPECT_EQ(b.GetOuterColor(), 0x55u);
  EXPECT_EQ(b.GetResampler(), (TResampler{rkKernel, kkLanczos, kmDynamic}));
  EXPECT_EQ(b.GetClipRect(), b.GetBoundsRect());
  // A resize clears, the clip rectangle stays inside the bounds.
  b.SetSize(2, 2);
  EXPECT_EQ(b.GetPixel(1, 1), 0u);
  b.SetClipRect({-5, 1, 50, 50});
  // The requested clip is cut to the 2x2 bounds: -5 becomes 0 and both 50s become 2, while the top
  // of 1 was already inside.
  EXPECT_EQ(b.GetClipRect(), (TRect{0, 1, 2, 2}));
}

TEST(TBitmap32, LargeBuffersAreZeroedAndReused) {
  // About 10 MB of pixels (2126 * 1181 * 4 bytes). The white fill below makes any pixel left over
  // from this size show up as nonzero.
  TBitmap32 b(2126, 1181);
  EXPECT_EQ(b.GetPixel(2125, 1180), 0u);
  b.Clear(clWhite32);
  b.SetSize(2000, 1181);  // fits the same buffer, must come back cleared
  EXPECT_EQ(b.GetPixel(1999, 1180), 0u);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  b.Delete();
  EXPECT_TRUE(b.Empty());
  EXPECT_EQ(b.GetBits(), nullptr);
}

TEST(TBitmap32, FillsAndFramesAreClipped) {
  TBitmap32 b(6, 6);
  b.Clear(0);
  b.SetClipRect({1, 1, 5, 5});
  b.FillRectS(-10, -10, 10, 10, clRed32);
  EXPECT_EQ(b.GetPixel(0, 0), 0u);
  EXPECT_EQ(b.GetPixel(1, 1), clRed32);
  EXPECT_EQ(b.GetPixel(5, 5), 0u);
  b.ResetClipRect();
  b.Clear(0xFF0000FF);
  // Right and bottom are exclusive here too, so the frame's last row and column are 4. (2, 2) is
  // inside the frame and (5, 5) outside, and both keep the background.
  b.FrameRectS(1, 1, 5, 5, clWhite32);
  EXPECT_EQ(b.GetPixel(1, 1), clWhite32);
  EXPECT_EQ(b.GetPixel(4, 4), clWhite32);
  EXPECT_EQ(b.GetPixel(4, 2), clWhite32);
  EXPECT_EQ(b.GetPixel(2, 2), 0xFF0000FFu);
  EXPECT_EQ(b.GetPixel(5, 5), 0xFF0000FFu);
  b.FillRectTS(0, 0, 6, 6, 0x80FF0000);
  EXPECT_EQ(b.GetPixel(3, 3), 0xFF7F007Fu);
  // An alpha of 0 adds nothing, so the pixel keeps the result of the blended fill before it.
  b.SetPixelTS(0, 0, 0x00FFFFFF);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF7F007Fu);
}

TEST(TByteMap, ChannelsBetweenMapAndBitmap) {
  TBitmap32 b(2, 1);
  b.SetPixel(0, 0, Color32(30, 60, 90, 200));
  // White with alpha 0: the colour channels must be read as stored, whatever the alpha.
  b.SetPixel(1, 0, Color32(255, 255, 255, 0));
  TByteMap m;
  const struct {
    TConversionType kind;
    uint8_t first, second;
  } reads[] = {{ctRed, 30, 255},        {ctGreen, 60, 255},
               {ctBlue, 90, 255},       {ctAlpha, 200, 0},
               {ctUniformRGB, 60, 255}, {ctWeightedRGB, (30 * 61 + 60 * 174 + 90 * 21) >> 8, 255}};
  // The uniform grey of the first pixel is (30 + 60 + 90) / 3 = 60. The weighted one is (1830 +
  // 10440 + 1890) >> 8 = 14160 >> 8 = 55. The weights 61, 174 and 21 add up to 256, so white stays
  // 255.
  for (const auto& r : reads) {
    m.ReadFrom(b, r.kind);
    ASSERT_EQ(m.GetWidth(), 2);
    EXPECT_EQ(m.GetValue(0, 0), r.first) << int(r.kind);
    EXPECT_EQ(m.GetValue(1, 0), r.second) << int(r.kind);
  }
  m.Clear(7);
  // Writing a single channel leaves the other three alone, which is why the 7s gather in the same
  // pixel step by step. Writing ctWeightedRGB replaces the whole pixel with a grey.
  m.WriteTo(b, ctAlpha);
  EXPECT_EQ(b.GetPixel(0, 0), Color32(30, 60, 90, 7));
  m.WriteTo(b, ctGreen);
  EXPECT_EQ(b.GetPixel(0, 0), Color32(30, 7, 90, 7));
  m.WriteTo(b, ctWeightedRGB);
  EXPECT_EQ(b.GetPixel(1, 0), Gray32(7));
}

// A sparse picture starts out 0 and its held rows keep their pixels as the range moves down or
// jumps; a plain size afresh is 0 again.
TEST(TBitmap32, SparseRowsKeepTheirPixelsWhileHeld) {
  TBitmap32 b;
  b.SetSizeSparse(3000, 2000);
  EXPECT_EQ(b.GetPixel(2999, 1999), 0u);
  b.HoldRows(100, 400);
  // The upper bound of a held range is exclusive. One pixel per row is marked, at column y, with a
  // grey that tells neighbouring rows apart, so a row moved to the wrong place is noticed.
  for (int32_t y = 100; y < 400; ++y) b.GetScanLine(y)[y] = Gray32(uint8_t(y));
  b.HoldRows(300, 700);
  // Only rows 300 to 399 belong to both ranges, so only they are promised to keep their pixels.
  for (int32_t y = 300; y < 400; ++y) ASSERT_EQ(b.GetPixel(y, y), Gray32(uint8_t(y))) << y;
  // This range shares no row with the previous one. Row 1599 is then its last row and the first
  // row of the next range, so a single row has to survive the move.
  b.HoldRows(1500, 1600);
  b.GetScanLine(1599)[2999] = clWhite32;
  b.HoldRows(1599, 1999);
  EXPECT_EQ(b.GetPixel(2999, 1599), clWhite32);
  b.SetSize(3000, 1999);
  EXPECT_EQ(b.GetPixel(2999, 1598), 0u);
}

// A row of a sparse picture read or written while not held is a caller's fault: reported, it
// still reads as 0. The unchecked pixel accessors are not checked; a plain bitmap never is.
TEST(TBitmap32, RowsNotHeldAreReported) {
  TBitmap32 b;
  b.SetSizeSparse(500, 300);
  b.HoldRows(100, 200);
  {
    rtl::TSafeAssertCatcher caught;
    b.GetScanLine(100)[0] = clWhite32;
    b.GetScanLine(199)[499] = clWhite32;
    EXPECT_EQ(caught.Count(), 0);
  }
  for (int32_t y : {0, 99, 200, 299}) {
    // A new catcher for each row keeps the counts apart. Rows 99 and 200 lie directly outside the
    // held range 100 to 199; 0 and 299 are the ends of the picture.
    rtl::TSafeAssertCatcher caught;
    EXPECT_EQ(static_cast<const TBitmap32&>(b).GetScanLine(y)[7], 0u) << y;
    EXPECT_EQ(caught.Count(), 1) << y;
  }
  rtl::TSafeAssertCatcher caught;
  EXPECT_EQ(b.GetPixel(3, 250), 0u);
  TBitmap32 plain(5, 5);
  plain.GetScanLine(4)[4] = clWhite32;
  EXPECT_EQ(caught.Count(), 0);
}

// Each drawing that keeps to the row window gives the window's rows exactly as the drawing of the
// whole bitmap does, and leaves every other row as it was.
TEST(TBitmap32, DrawingsInARowWindowGiveTheWholeDrawingsRows) {
  // The channels change with x and y, so a stretch that starts at the wrong source row inside a
  // window gives different pixels. The largest products, 36 * 7 = 252 and 22 * 11 = 242, still fit
  // a byte.
  TBitmap32 source(37, 23);
  for (int32_t y = 0; y < 23; ++y)
    for (int32_t x = 0; x < 37; ++x)
      source.SetPixel(x, y, Color32(uint8_t(x * 7), uint8_t(y * 11), uint8_t(x ^ y), 200));
  // The corners lie at fractions of a pixel on slanted edges, so the window also cuts through
  // partly covered pixels.
  const TArrayOfFloatPoint slanted = {{3.3f, 1.7f}, {140.2f, 31.9f}, {97.6f, 118.4f}, {11.1f, 90.05f}};
  const std::vector<std::pair<const char*, std::function<void(TBitmap32&)>>> drawings = {
      {"clear", [](TBitmap32& b) { b.Clear(0xFF336699); }},
      {"fill", [](TBitmap32& b) { b.FillRectS(5, 7, 130, 111, 0xFF00FF00); }},
      {"blended fill", [](TBitmap32& b) { b.FillRectTS(-4, 20, 90, 300, 0x8000FFFF); }},
      {"polygon", [&](TBitmap32& b) { PolygonFS(b, slanted, 0xC0FF0000); }},
      {"outline", [&](TBitmap32& b) { PolylineFS(b, slanted, 0xFF0000FF, true, 5.5f); }},
      {"stretch",
       [&](TBitmap32& b) {
         StretchTransfer(b, TRect{9, 4, 131, 117}, b.GetBoundsRect(), source, source.GetBoundsRect(),
                         {rkLinear}, dmOpaque, nullptr);
       }},
  };
  // The windows are the first row alone, a single row in the middle, a band in the middle and a
  // band down to the last row.
  for (const auto& [name, draw] : drawings)
    for (const auto& [top, bottom] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {33, 34}, {40, 71}, {100, 120}}) {
      TBitmap32 whole(150, 120), part(150, 120);
      whole.Clear(0x11223344);
      part.Clear(0x11223344);
      draw(whole);
      // Set only after the background is filled, because Clear keeps to the window as well.
      part.SetRowWindow(top, bottom);
      draw(part);
      // Counting the differences gives one message for each drawing and window instead of up to
      // 18000, one for each pixel.
      int32_t differing = 0;
      for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 150; ++x)
          differing += part.GetPixel(x, y) != (y >= top && y < bottom ? whole.GetPixel(x, y) : 0x11223344u);
      EXPECT_EQ(differing, 0) << name << " in rows " << top << " to " << bottom;
    }
}

}  // namespace
}  // namespace vistrel::gr32
