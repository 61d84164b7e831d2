// test-label: decor
// Every decorating effect together: the same pixels with one worker and with eight, and a design
// carrying all of them saved, opened again and painted the same.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "platform/rtl/Streams.h"
#include "shapes/effects/dtpFrameEffect.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/effects/dtpReflectionEffect.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/effects/dtpTextureEffect.h"
#include "tests/docengine/PixelTestHelpers.h"
#include "tests/shapes/effects/DecorTestHelpers.h"

namespace vistrel {
namespace {

// Draws 4 x 4 squares, four across and three down. Pixel (5, 2) gives 1 + 0, which is odd, so it
// is red; pixel (5, 6) gives 1 + 1, which is even, so it is blue.
void checkerTexture(gr32::TBitmap32& t) {
  t.SetSize(16, 12);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 16; ++x) t.SetPixel(x, y, (x / 4 + y / 4) % 2 ? gr32::clRed32 : gr32::Color32(0, 90, 200));
}

// Adds one configured effect of each kind to the shape.
void addEveryEffect(TdtpEffectShape& shape) {
  // The add calls return a base pointer. Each static_cast here is right only because it names the
  // same class as the StaticClass() argument beside it, so change the two together.
  auto* mask = static_cast<TdtpMaskEffect*>(shape.EffectAddClass(TdtpMaskEffect::StaticClass(), true));
  static_cast<TdtpFeatherMask*>(mask->MaskAddClass(TdtpFeatherMask::StaticClass(), true))->SetFeather(0.04f);
  auto* star = static_cast<TdtpPolygonMask*>(mask->MaskAddClass(TdtpPolygonMask::StaticClass(), true));
  star->SetShape(msStar);
  star->SetOperation(moMultiply);
  auto* bitmapMask = static_cast<TdtpBitmapMask*>(mask->MaskAddClass(TdtpBitmapMask::StaticClass(), true));
  gr32::TBitmap32 texture;
  checkerTexture(texture);
  bitmapMask->GetImage().SetBitmap(&texture);
  bitmapMask->SetOperation(moMax);
  bitmapMask->SetBounds(0.5f, 0.5f, 0.9f, 0.9f);
  auto* gradient = static_cast<TdtpGradientEffect*>(shape.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  // The palette method has to be pmPreset for the preset number set next to choose the colours.
  gradient->SetPaletteMethod(pmPreset);
  gradient->SetPreset(8);
  // Direction 8 runs from the centre outwards.
  gradient->SetDirection(8);
  auto* tex = static_cast<TdtpTextureEffect*>(shape.EffectAddClass(TdtpTextureEffect::StaticClass(), true));
  tex->GetTexture().SetBitmap(&texture);
  tex->SetReplace(rtReplaceGreen);
  tex->SetOffsetX(1.3f);
  auto* shadow = static_cast<TdtpShadowEffect*>(shape.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  shadow->SetBlur(0.8f);
  shadow->SetDeltaX(1.5f);
  shadow->SetIntensity(0.8f);
  auto* frame = static_cast<TdtpFrameEffect*>(shape.EffectAddClass(TdtpFrameEffect::StaticClass(), true));
  frame->SetFrameRadius(3);
  frame->SetFillAlpha(180);
  shape.EffectAddClass(TdtpReflectionEffect::StaticClass(), true);
  shape.EffectAddClass(TdtpAlphaToColorEffect::StaticClass(), false);
}

TEST(DecorEffects, OneWorkerAndEightGiveTheSamePixels) {
  using Setup = std::function<std::unique_ptr<TdtpEffect>()>;
  // Lives outside the factories because the texture case captures it by reference and reads it on
  // each of its two runs.
  gr32::TBitmap32 texture;
  checkerTexture(texture);
  const std::vector<std::pair<const char*, Setup>> effects{
      {"feather and ellipse",
       [] {
         auto e = std::make_unique<TdtpMaskEffect>();
         static_cast<TdtpFeatherMask*>(e->MaskAddClass(TdtpFeatherMask::StaticClass(), true))->SetFeather(0.05f);
         // SetOperation is reachable through the returned mask pointer, so this one needs no cast.
         e->MaskAddClass(TdtpPolygonMask::StaticClass(), true)->SetOperation(moExclusion);
         return e;
       }},
      {"shadow",
       [] {
         auto e = std::make_unique<TdtpShadowEffect>();
         e->SetBlur(1.2f);
         e->SetDeltaX(-0.8f);
         return e;
       }},
      {"frame", [] { return std::make_unique<TdtpFrameEffect>(); }},
      {"gradient",
       [] {
         auto e = std::make_unique<TdtpGradientEffect>();
         e->SetDirection(3);
         e->SetReplace(rtReplaceBlue);
         return e;
       }},
      {"texture",
       [&] {
         auto e = std::make_unique<TdtpTextureEffect>();
         e->GetTexture().SetBitmap(&texture);
         return e;
       }},
      {"reflection",
       [] {
         auto e = std::make_unique<TdtpReflectionEffect>();
         e->SetDeltaZ(30);
         return e;
       }},
      {"alpha to colour", [] { return std::make_unique<TdtpAlphaToColorEffect>(); }},
  };
  // Each factory is called once per worker count, so the second run gets an effect that has not
  // been applied before.
  for (const auto& [name, make] : effects) {
    std::vector<std::vector<gr32::TColor32>> results;
    for (int32_t workers : {1, 8}) {
      SetRowWorkerCount(workers);
      // 60 x 40 mm at 6 dots per mm with 4 mm curbs gives a bitmap (60 + 8) x 6 = 408 pixels wide,
      // the row width handed to FirstDifference below.
      test::PlacedShape p(60, 40, 6, 4);
      // The same seed on both passes gives both runs the same starting pixels.
      test::FillRandom(p.Bitmap, 7);
      TdtpEffect* e = p.add(make());
      p.apply(*e);
      // Keeps the pixels, since the placed shape and its bitmap end with this pass of the loop.
      results.push_back(test::Pixels(p.Bitmap));
    }
    // The count set in the loop outlasts it, so it is put back before the check and later tests do
    // not inherit 8 workers.
    SetRowWorkerCount(0);
    EXPECT_EQ(test::FirstDifference(results[1], results[0], 408), "") << name;
  }
}

TEST(DecorEffects, ADesignWithEveryEffectPaintsTheSameAfterReopening) {
  TdtpDocument doc;
  auto shape = std::make_unique<TdtpRectangleShape>();
  shape->SetDocBounds(10, 10, 40, 25);
  // Taken before the move, because the document owns the shape afterwards and the local unique_ptr
  // is empty.
  TdtpRectangleShape* s = shape.get();
  doc.ShapeAdd(std::move(shape));
  addEveryEffect(*s);
  // 200 x 125 pixels has the same proportions as the 40 x 25 shape. The export after reopening
  // must use the same arguments, or the pixel comparison means nothing.
  std::unique_ptr<gr32::TBitmap32> before = s->ExportToBitmap(200, 125, 30, dtScreen);
  ASSERT_TRUE(before);
  rtl::TMemoryStream file;
  doc.SaveToStream(file);

  TdtpDocument again;
  // Writing leaves the stream position at the end of the data, so it goes back to the start before
  // loading.
  file.SetPosition(0);
  again.LoadFromStream(file);
  // Stops the test here on a wrong count, since the next line reads shape 0.
  ASSERT_EQ(again.GetShapeCount(), 1);
  auto* reopened = static_cast<TdtpEffectShape*>(again.GetShapes(0));
  // The loop below indexes both effect lists by one counter, so the counts have to agree first.
  ASSERT_EQ(reopened->GetEffectCount(), s->GetEffectCount());
  // Comparing the filed text as well finds a property that changed on loading but does not show in
  // the painted pixels.
  for (int32_t i = 0; i < s->GetEffectCount(); ++i)
    EXPECT_EQ(test::EffectXml(*reopened->GetEffects(i)), test::EffectXml(*s->GetEffects(i))) << i;
  std::unique_ptr<gr32::TBitmap32> after = reopened->ExportToBitmap(200, 125, 30, dtScreen);
  ASSERT_TRUE(after);
  EXPECT_EQ(test::FirstDifference(test::Pixels(*after), test::Pixels(*before), before->GetWidth()), "");
  // Something of every part shows: the frame's fill beside the shape, the reflection below it.
  int32_t visible = 0;
  // Two blank bitmaps would also compare equal, so this counts the pixels with any alpha; more
  // than 12500 of the 25000 must have some.
  for (gr32::TColor32 c : test::Pixels(*after)) visible += (c >> 24) != 0;
  EXPECT_GT(visible, 200 * 125 / 2);
}

}  // namespace
}  // namespace vistrel
