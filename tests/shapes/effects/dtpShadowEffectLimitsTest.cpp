// test-label: limits
// The wide shadow blurred on a reduced map: the same shadow as the full-size blur, and its largest
// blur at print resolution within the render bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "docengine/document/dtpDocument.h"
#include "docengine/raster/dtpAlphaMaps.h"
#include "docengine/raster/dtpBlur.h"
#include "docengine/raster/dtpComposition.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/shapes/effects/DecorTestHelpers.h"

namespace vistrel {
namespace {

using test::PlacedShape;

TEST(WideShadow, MatchesTheFullSizeBlurWithinAFewLevels) {
  for (float blur : {2.5f, 4.0f, 9.0f}) {
    PlacedShape p(60, 40, 10);
    p.Bitmap.Clear(0);
    p.Bitmap.FillRect(200, 150, 320, 230, gr32::SetAlpha(gr32::clWhite32, 255));
    p.Bitmap.FillRect(330, 150, 340, 250, gr32::SetAlpha(gr32::clWhite32, 128));
    // The full-size pipeline, as the shadow runs it for narrow blurs.
    gr32::TBitmap32 expected;
    expected.Assign(p.Bitmap);
    {
      gr32::TBitmap32 shadow;
      shadow.Assign(p.Bitmap);
      AlphaToLevelMap(&shadow, 0.8);
      // ShiftPixels' move along the flat array, the edges being clear.
      gr32::TBitmap32 moved(shadow.GetWidth(), shadow.GetHeight());
      moved.Clear(0);
      for (int32_t y = 0; y + 20 < shadow.GetHeight(); ++y)
        for (int32_t x = 0; x + 30 < shadow.GetWidth(); ++x) moved.SetPixel(x + 30, y + 20, shadow.GetPixel(x, y));
      BoxBlurSmooth(moved, blur * 10.0);
      LevelMapToColor(&moved, gr32::Color32(0x203040));
      BlendBitmapOver(expected, moved, 255);
    }
    auto* s = p.add(std::make_unique<TdtpShadowEffect>());
    s->SetIntensity(0.8f);
    s->SetDeltaX(3);
    s->SetDeltaY(2);
    s->SetBlur(blur);
    s->SetColor(0x403020);
    p.apply(*s);
    int32_t worst = 0;
    for (int32_t y = 0; y < p.Bitmap.GetHeight(); ++y)
      for (int32_t x = 0; x < p.Bitmap.GetWidth(); ++x)
        worst = std::max(worst, std::abs(int32_t(gr32::AlphaComponent(p.Bitmap.GetPixel(x, y))) -
                                         int32_t(gr32::AlphaComponent(expected.GetPixel(x, y)))));
    EXPECT_LE(worst, 6) << blur;
    EXPECT_EQ(p.Bitmap.GetPixel(260, 190), expected.GetPixel(260, 190)) << blur;  // the shape over it
  }
}

TEST(WideShadow, TheLargestBlurAt1200DpiStaysWithinTheRenderBounds) {
  TdtpDocument doc;
  auto owned = std::make_unique<TdtpRectangleShape>();
  TdtpRectangleShape* box = owned.get();
  box->SetDocBounds(0, 0, 50, 30);
  box->SetMustCache(true);
  doc.ShapeAdd(std::move(owned));
  auto* shadow = static_cast<TdtpShadowEffect*>(box->EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  shadow->SetBlur(50);
  shadow->SetIntensity(1);
  gr32::TBitmap32 target(400, 300);
  TDeviceContext device;
  device.DeviceType = dtPrinter;
  device.ActualDpm = device.CacheDpm = 1200 / 25.4f;
  box->PaintTo(target, TFloatRect{-100, -100, 150, 130}, device, true);
  ASSERT_NE(box->GetCacheDIB(), nullptr);
  EXPECT_LE(int64_t(box->GetCacheDIB()->GetWidth()) * box->GetCacheDIB()->GetHeight(), cMaxRenderPixels);
  // The shadow reaches far beyond the box, fading.
  EXPECT_GT(gr32::AlphaComponent(target.GetPixel(150, 150)), 0u);
}

}  // namespace
}  // namespace vistrel
