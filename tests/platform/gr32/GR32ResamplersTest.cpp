// test-label: graphics
#include "platform/gr32/GR32Resamplers.h"

#include <gtest/gtest.h>

#include "platform/gr32/GR32Blend.h"

namespace vistrel::gr32 {
namespace {

TEST(Resamplers, UniformColourSurvivesEveryResampler) {
  // Neither 11x7 nor 80x50 divides evenly into 37x23, so the filter weights vary from pixel to
  // pixel. The result stays exact only if each set of weights adds up to one after rounding. The
  // colour is partly transparent so that alpha is tested with it.
  TBitmap32 src(37, 23);
  src.Clear(0xC0804020);
  const TResampler kinds[] = {{rkNearest},
                              {rkDraft},
                              {rkLinear},
                              {rkKernel, kkLanczos, kmDynamic},
                              {rkKernel, kkMitchell},
                              {rkKernel, kkSpline},
                              {rkKernel, kkCubic}};
  for (const auto& r : kinds)
    for (const auto& size : {TPoint{11, 7}, TPoint{80, 50}}) {
      TBitmap32 dst(size.X, size.Y);
      StretchTransfer(dst, dst.GetBoundsRect(), dst.GetBoundsRect(), src, src.GetBoundsRect(), r, dmOpaque,
                      {});
      for (int32_t y = 0; y < dst.GetHeight(); ++y)
        for (int32_t x = 0; x < dst.GetWidth(); ++x)
          ASSERT_EQ(dst.GetPixel(x, y), 0xC0804020u) << int(r.Kind) << " " << x << "," << y;
    }
}

TEST(Resamplers, NearestDuplicatesAndDraftAveragesBoxes) {
  TBitmap32 src(2, 1);
  src.SetPixel(0, 0, clRed32);
  src.SetPixel(1, 0, clBlue32);
  // Each source pixel covers two columns and both rows: columns 0 and 1 are red, 2 and 3 are blue.
  TBitmap32 dst(4, 2);
  StretchTransfer(dst, dst.GetBoundsRect(), dst.GetBoundsRect(), src, src.GetBoundsRect(), {rkNearest},
                  dmOpaque, {});
  EXPECT_EQ(dst.GetPixel(1, 1), clRed32);
  EXPECT_EQ(dst.GetPixel(2, 0), clBlue32);

  TBitmap32 big(4, 2);
  const TColor32 values[] = {Gray32(0),   Gray32(100), Gray32(10), Gray32(20),
                             Gray32(200), Gray32(40),  Gray32(30), Gray32(50)};
  // The values fill the bitmap row by row, so the left 2x2 box takes 0 and 100 from the first row
  // and 200 and 40 from the second.
  std::copy(std::begin(values), std::end(values), big.GetBits());
  TBitmap32 small(2, 1);
  StretchTransfer(small, small.GetBoundsRect(), small.GetBoundsRect(), big, big.GetBoundsRect(), {rkDraft},
                  dmOpaque, {});
  EXPECT_EQ(small.GetPixel(0, 0), Gray32(85));  // (0 + 100 + 200 + 40) / 4
  EXPECT_EQ(small.GetPixel(1, 0), Gray32(28));  // (10 + 20 + 30 + 50) / 4 = 27.5, halves to even
}

TEST(Resamplers, TransparentNeighboursLendNoColour) {
  TBitmap32 src(2, 1);
  src.SetPixel(0, 0, clRed32);  // the other pixel is transparent black
  TBitmap32 dst(8, 1);
  StretchTransfer(dst, dst.GetBoundsRect(), dst.GetBoundsRect(), src, src.GetBoundsRect(), {rkLinear},
                  dmOpaque, {});
  for (int32_t x = 0; x < 8; ++x) {
    const TColor32 p = dst.GetPixel(x, 0);
    // The colour of a fully transparent pixel is not checked. Wherever some alpha is left, red
    // must stay at 255: averaging the channels without weighting them by alpha would darken it
    // towards the transparent black neighbour.
    if (AlphaComponent(p)) {
      EXPECT_EQ(p & 0xFFFFFF, 0xFF0000u) << x;
    }
  }
  EXPECT_EQ(dst.GetPixel(0, 0), clRed32);
  EXPECT_EQ(dst.GetPixel(7, 0), 0u);
  // The centre of pixel 4 maps to 4.5 / 4 - 0.5 = 0.625 of the way from the red pixel to the
  // transparent one, so its alpha lies strictly between the two. Pixels 0 and 7 map beyond the
  // outer centres and take the end pixels unchanged.
  EXPECT_GT(AlphaComponent(dst.GetPixel(4, 0)), 0);
  EXPECT_LT(AlphaComponent(dst.GetPixel(4, 0)), 255);

  // Coordinates count 1/256 of a pixel from the centre of pixel 0, so 128 lies halfway between the
  // two pixels and gives half the alpha with the red unchanged.
  EXPECT_EQ(SampleBilinear256(src, 128, 0), 0x80FF0000u);
  EXPECT_EQ(SampleBilinear256(src, 0, 0), clRed32);
  src.SetOuterColor(0);
  EXPECT_EQ(SampleBilinear256(src, -128, 0), 0x80FF0000u) << "outer colour counts outside";
  // 5000 / 256 is more than 19 pixels to the right of a bitmap 2 wide, so only the outer colour is
  // left.
  EXPECT_EQ(SampleBilinear256(src, 5000, 0), 0u);
}

TEST(Resamplers, StretchIsClippedAndBlends) {
  TBitmap32 src(2, 2);
  src.Clear(0x80FF0000);
  src.SetDrawMode(dmBlend);
  TBitmap32 dst(10, 10);
  dst.Clear(0xFF0000FF);
  // The clip cuts the drawing without changing its scale: the source still spans all 10 columns,
  // of which 0 to 4 are painted.
  dst.SetClipRect({0, 0, 5, 10});
  src.DrawTo(dst, TRect{0, 0, 10, 10});
  EXPECT_EQ(dst.GetPixel(4, 4), 0xFF7F007Fu);
  EXPECT_EQ(dst.GetPixel(5, 4), 0xFF0000FFu);
  // With a master alpha of 0 a blended drawing leaves the target alone, so (6, 4) stays blue even
  // though the clip no longer covers it up.
  src.SetMasterAlpha(0);
  dst.ResetClipRect();
  src.DrawTo(dst, TRect{0, 0, 10, 10});
  EXPECT_EQ(dst.GetPixel(6, 4), 0xFF0000FFu);
}

TEST(TBitmap32Draw, ModesAndClipping) {
  TBitmap32 src(3, 3);
  src.Clear(0x80FF0000);
  TBitmap32 dst(4, 4);
  dst.Clear(0xFF0000FF);
  src.DrawTo(dst, 2, 2);  // opaque copy, clipped at the far edges
  EXPECT_EQ(dst.GetPixel(3, 3), 0x80FF0000u);
  EXPECT_EQ(dst.GetPixel(1, 1), 0xFF0000FFu);
  dst.Clear(0xFF0000FF);
  src.SetDrawMode(dmBlend);
  // The offset drops the first source row and column; source pixels 1 and 2 land on 0 and 1, so
  // (2, 2) is not reached.
  src.DrawTo(dst, -1, -1);
  EXPECT_EQ(dst.GetPixel(0, 0), 0xFF7F007Fu);
  EXPECT_EQ(dst.GetPixel(2, 2), 0xFF0000FFu);
  dst.Clear(0x00000000);
  src.SetCombineMode(cmMerge);
  src.SetMasterAlpha(128);
  src.DrawTo(dst);
  EXPECT_EQ(dst.GetPixel(0, 0), MergeRegEx(0x80FF0000, 0, 128));
  src.SetDrawMode(dmCustom);
  // The callback gets the source pixel and writes its result through the reference to the target
  // pixel: 0x80FF0000 with all bits flipped is 0x7F00FFFF.
  src.OnPixelCombine = [](TColor32 f, TColor32& b, TColor32) { b = f ^ 0xFFFFFFFF; };
  src.DrawTo(dst);
  EXPECT_EQ(dst.GetPixel(1, 1), 0x7F00FFFFu);
}

}  // namespace
}  // namespace vistrel::gr32
