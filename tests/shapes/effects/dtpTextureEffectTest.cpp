// test-label: decor
// The texture fill: tile sizes by resolution, the offset, stretching once, the guards against a
// tile of no pixel and a missing resolution, filing.
#include "shapes/effects/dtpTextureEffect.h"

#include <gtest/gtest.h>

#include "tests/shapes/effects/DecorTestHelpers.h"

namespace vistrel {
namespace {

using test::PlacedShape;

// 300 x 150 pixels, blue but for its first column (red) and first row (green).
// (A holder: bitmaps are not copied.)
std::unique_ptr<gr32::TBitmap32> markedTexture(int32_t w = 300, int32_t h = 150) {
  auto holder = std::make_unique<gr32::TBitmap32>(w, h);
  gr32::TBitmap32& t = *holder;
  t.Clear(gr32::clBlue32);
  for (int32_t y = 0; y < h; ++y) t.SetPixel(0, y, gr32::clRed32);
  for (int32_t x = 1; x < w; ++x) t.SetPixel(x, 0, gr32::clGreen32);
  return holder;
}

// Columns of row y that are red.
std::vector<int32_t> redColumns(const gr32::TBitmap32& b, int32_t y) {
  std::vector<int32_t> xs;
  for (int32_t x = 0; x < b.GetWidth(); ++x)
    if (b.GetPixel(x, y) == gr32::clRed32) xs.push_back(x);
  return xs;
}

TEST(TextureEffect, TilesKeepTheirSizeInMillimetres) {
  // 300 x 150 texture pixels laid at 5.9055 per mm on a render at 11.811: 600 x 300 pixels.
  PlacedShape p(1300 / 11.811f, 700 / 11.811f, 11.811f, 0, gr32::clWhite32);
  auto* t = p.add(std::make_unique<TdtpTextureEffect>());
  const auto texture = markedTexture();
  t->GetTexture().SetBitmap(texture.get());
  p.apply(*t);
  EXPECT_EQ(redColumns(p.Bitmap, 100), (std::vector<int32_t>{0, 1, 600, 601, 1200, 1201}));
  for (int32_t y : {0, 1, 300, 301, 600, 601}) EXPECT_EQ(p.Bitmap.GetPixel(50, y), gr32::clGreen32) << y;
  EXPECT_EQ(p.Bitmap.GetPixel(50, 302), gr32::clBlue32);

  // Half a tile (25.4 mm) to the right: the shape's first column is the middle of a tile.
  t->SetOffsetX(25.4f);
  p.Bitmap.Clear(gr32::clWhite32);
  p.apply(*t);
  EXPECT_EQ(redColumns(p.Bitmap, 100), (std::vector<int32_t>{300, 301, 900, 901}));
}

TEST(TextureEffect, StretchedOnceOverTheShape) {
  PlacedShape p(20, 10, 10, 1, gr32::clWhite32);  // 10-pixel curbs
  auto* t = p.add(std::make_unique<TdtpTextureEffect>());
  const auto texture = markedTexture(20, 10);
  t->GetTexture().SetBitmap(texture.get());
  t->SetTiled(false);
  p.apply(*t);
  // The copy is 200 x 100 pixels from the shape's corner: red columns 10 to 19, and the next copy
  // begins in the right curb.
  std::vector<int32_t> want;
  for (int32_t x = 10; x < 20; ++x) want.push_back(x);
  for (int32_t x = 210; x < 220; ++x) want.push_back(x);
  EXPECT_EQ(redColumns(p.Bitmap, 50), want);
  EXPECT_EQ(p.Bitmap.GetPixel(100, 10), gr32::clGreen32);
  EXPECT_EQ(p.Bitmap.GetPixel(100, 20), gr32::clBlue32);
}

TEST(TextureEffect, SilhouetteEmptyPictureAndNoPicture) {
  PlacedShape p(4, 4, 2, 0, gr32::Color32(9, 9, 9, 100));
  p.Bitmap.SetPixel(1, 1, 0);
  auto* t = p.add(std::make_unique<TdtpTextureEffect>());
  // No picture at all: nothing changes.
  p.apply(*t);
  EXPECT_EQ(p.Bitmap.GetPixel(3, 3), gr32::Color32(9, 9, 9, 100));
  // A picture without pixels paints opaque black, keeping the silhouette.
  gr32::TBitmap32 empty;
  t->GetTexture().SetBitmap(&empty);
  {
    TdtpResourceAccess access(t->GetTexture());
    if (!t->GetTexture().GetBitmap()) GTEST_SKIP() << "an empty picture is stored as no picture";
  }
  p.apply(*t);
  EXPECT_EQ(p.Bitmap.GetPixel(3, 3), gr32::Color32(0, 0, 0, 100));
  EXPECT_EQ(p.Bitmap.GetPixel(1, 1), 0u);
}

TEST(TextureEffect, ReplaceAnyMakesEveryVisiblePixelOpaque) {
  PlacedShape p(4, 4, 2, 0, gr32::Color32(9, 9, 9, 100));
  p.Bitmap.SetPixel(1, 1, 0);
  auto* t = p.add(std::make_unique<TdtpTextureEffect>());
  const auto texture = markedTexture(4, 4);
  t->GetTexture().SetBitmap(texture.get());
  t->SetReplace(rtReplaceAny);
  p.apply(*t);
  EXPECT_EQ(p.Bitmap.GetPixel(0, 0) >> 24, 255u);
  EXPECT_EQ(p.Bitmap.GetPixel(1, 1), 0u);
}

TEST(TextureEffect, TileOfNoPixelAndMissingResolutionAreSkipped) {
  const auto texture = markedTexture(2, 2);
  // 2 pixels at 1000 per mm on a render at 10: a tile of 0.02 pixels, which would never raise the
  // origin to 0.
  PlacedShape p(5, 5, 10, 0, gr32::clWhite32);
  auto* t = p.add(std::make_unique<TdtpTextureEffect>());
  t->GetTexture().SetBitmap(texture.get());
  t->SetRenderDpm(1000);
  p.apply(*t);
  EXPECT_EQ(p.Bitmap.GetPixel(2, 2), gr32::clWhite32);
  // The other way: a resolution so small that one tile would be 2 x 10^7 pixels a side.
  t->SetRenderDpm(1e-6f);
  p.apply(*t);
  EXPECT_EQ(p.Bitmap.GetPixel(2, 2), gr32::clWhite32);

  // A file without "RenderDpm": the resolution reads 0; the effect paints nothing and keeps its
  // picture.
  t->SetRenderDpm(5);
  std::string text = test::EffectXml(*t);
  const size_t from = text.find("<RenderDpm>"), to = text.find("</RenderDpm>") + 12;
  ASSERT_NE(from, std::string::npos);
  text.erase(from, to - from);
  auto* loaded = p.add(std::make_unique<TdtpTextureEffect>());
  loaded->LoadFromXml(test::XmlFrom(text)->GetRoot());
  EXPECT_FLOAT_EQ(loaded->GetRenderDpm(), 0);
  EXPECT_TRUE(loaded->GetTiled());
  p.apply(*loaded);
  EXPECT_EQ(p.Bitmap.GetPixel(2, 2), gr32::clWhite32);
  {
    TdtpResourceAccess access(loaded->GetTexture());
    ASSERT_NE(loaded->GetTexture().GetBitmap(), nullptr);
    EXPECT_EQ(loaded->GetTexture().GetBitmap()->GetPixel(0, 0), gr32::clRed32);
  }
  // Saved again, the picture is still there.
  TdtpTextureEffect again;
  again.LoadFromXml(test::XmlFrom(test::EffectXml(*loaded))->GetRoot());
  TdtpResourceAccess access(again.GetTexture());
  ASSERT_NE(again.GetTexture().GetBitmap(), nullptr);
  EXPECT_EQ(again.GetTexture().GetBitmap()->GetWidth(), 2);
}

TEST(TextureEffect, FilingRoundTrip) {
  TdtpTextureEffect t;
  const auto texture = markedTexture(3, 3);
  t.GetTexture().SetBitmap(texture.get());
  t.SetOffsetX(1.5f);
  t.SetTiled(false);
  t.SetReplace(rtReplaceGreen);
  const std::string text = test::EffectXml(t);
  EXPECT_NE(text.find("<Replace>1</Replace>"), std::string::npos);
  TdtpTextureEffect again;
  again.LoadFromXml(test::XmlFrom(text)->GetRoot());
  EXPECT_EQ(test::EffectXml(again), text);
  EXPECT_FALSE(again.GetTiled());
  EXPECT_FLOAT_EQ(again.GetOffsetX(), 1.5f);
}

}  // namespace
}  // namespace vistrel
