// test-label: painting
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/model/dtpShape.h"
#include "docengine/raster/dtpRenderLimits.h"
#include "platform/vcl/Regions.h"

namespace vistrel {
namespace {

// Fills its box in one colour and counts its renders.
class TBoxShape : public TdtpShape {
 public:
  // The default size of 90 x 50 mm gives 180 x 100 pixels at the 2 pixels a mm used in many of the
  // tests.
  TBoxShape(float w = 90, float h = 50) { SetDocBounds(0, 0, w, h); }
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext& device) override {
    ++renders;
    // When the shape renders into its cache, this is the cache's resolution.
    lastDpm = device.ActualDpm;
    // Mapping the corners through ShapeToPoint lets the same code fill the target directly or the
    // cache.
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
    bitmap.FillRectS(a.X, a.Y, b.X, b.Y, color);
  }
  gr32::TColor32 color = 0xFF2040C0;
  int renders = 0;
  float lastDpm = 0;
};

// Stand-ins carrying the class names the cache factor looks for.
class TdtpTextBaseShape : public TBoxShape {
  VISTREL_SHAPE_CLASS();

 public:
  float GetCacheFontHeight() const override { return pt; }
  float pt = 8;
};
// The parent is given as TdtpShape although the C++ base is TBoxShape, which does not declare a
// shape class of its own.
VISTREL_SHAPE_CLASS_IMPL(TdtpTextBaseShape, TdtpShape)

class TdtpPolygonShape : public TBoxShape {
  VISTREL_SHAPE_CLASS();
};
VISTREL_SHAPE_CLASS_IMPL(TdtpPolygonShape, TdtpShape)

TDeviceContext screenDevice(float dpm) {
  // Both resolutions start equal. A test that wants them to differ changes the field afterwards.
  TDeviceContext d;
  d.DeviceType = dtScreen;
  d.ActualDpm = d.CacheDpm = dpm;
  return d;
}

TEST(ShapePaint, CacheDecisions) {
  TBoxShape shape;
  gr32::TBitmap32 target(180, 100);
  const TFloatRect all{0, 0, 90, 50};
  TDeviceContext dev = screenDevice(2);

  // Plain shapes draw straight into the target.
  shape.PaintTo(target, all, dev, true);
  EXPECT_FALSE(shape.HasCache());
  EXPECT_EQ(shape.renders, 1);
  EXPECT_EQ(target.GetPixel(90, 50), shape.color);

  // A rotated shape cannot be drawn straight into the target, so this paint renders into a cache
  // of 90 * 2 by 50 * 2 pixels first.
  shape.SetDocAngle(30);
  shape.PaintTo(target, all, dev, true);
  ASSERT_TRUE(shape.CacheValid());
  EXPECT_FLOAT_EQ(shape.GetCacheDPM(), 2);
  EXPECT_EQ(shape.GetCacheDIB()->GetWidth(), 180);
  EXPECT_EQ(shape.GetCacheDIB()->GetHeight(), 100);
  EXPECT_EQ(shape.renders, 2);
  EXPECT_FLOAT_EQ(shape.lastDpm, 2);

  // A higher resolution reuses the cache unless forced.
  dev.CacheDpm = 4;
  shape.PaintTo(target, all, dev, true);
  EXPECT_EQ(shape.renders, 2);
  dev.ForceResolution = true;
  shape.PaintTo(target, all, dev, true);
  EXPECT_EQ(shape.renders, 3);
  EXPECT_FLOAT_EQ(shape.GetCacheDPM(), 4);
  // The resolution is still forced, but the cache already has the wanted 4 dots per mm, so nothing
  // is rendered.
  shape.PaintTo(target, all, dev, true);
  EXPECT_EQ(shape.renders, 3);

  // Preview renders at a quarter; invalidation renders again.
  shape.SetPreview(true);
  shape.InvalidateCache();
  shape.PaintTo(target, all, dev, true);
  EXPECT_FLOAT_EQ(shape.GetCacheDPM(), 1);
  shape.SetPreview(false);

  dev.DropCacheAfterRender = true;
  shape.PaintTo(target, all, dev, true);
  EXPECT_FALSE(shape.HasCache());
  dev.DropCacheAfterRender = false;

  shape.PaintTo(target, all, dev, true);
  EXPECT_TRUE(shape.HasCache());
  // Without the angle nothing calls for a cache any more, and the next paint frees the one left
  // over.
  shape.SetDocAngle(0);
  shape.PaintTo(target, all, dev, true);
  EXPECT_FALSE(shape.HasCache());

  // Mirroring alone makes a cache.
  shape.SetMirrored(true);
  EXPECT_TRUE(shape.GetMustCache());
  shape.SetMirrored(false);
  // Mirroring is switched off again, so it is the partial master alpha alone that asks for a cache
  // here.
  shape.SetMasterAlpha(200);
  EXPECT_TRUE(shape.GetMustCache());
}

TEST(ShapePaint, ZeroCacheResolutionDrawsNothing) {
  TBoxShape shape;
  // The angle forces the way through the cache, where a resolution of 0 leaves no bitmap to render
  // into.
  shape.SetDocAngle(10);
  gr32::TBitmap32 target(50, 50);
  target.Clear(0);
  shape.PaintTo(target, {0, 0, 90, 50}, screenDevice(0), true);
  EXPECT_FALSE(shape.CacheValid());
  EXPECT_EQ(target.GetPixel(25, 25), 0u);
  // A degenerate area neither.
  shape.PaintTo(target, {0, 0, 0, 50}, screenDevice(2), true);
  EXPECT_EQ(target.GetPixel(25, 25), 0u);
}

TEST(ShapePaint, CacheFactorTable) {
  const struct {
    float pt;
    int32_t factor;
  } rows[] = {{1, 6}, {9, 6}, {9.5f, 4}, {20, 4}, {20.5f, 2}, {100, 2}, {100.5f, 1}, {400, 1}};
  // The upper bounds 9, 20 and 100 pt still belong to the larger factor: 9 gives 6 and 9.5 gives
  // 4.
  for (const auto& r : rows) EXPECT_EQ(TextCacheFactor(r.pt), r.factor) << r.pt;

  TBoxShape plain;
  EXPECT_EQ(plain.GetCacheFactor(), 1);
  // For a shape that is not a text shape, this name alone raises the factor from 1 to 20.
  plain.SetName("byltekst");
  EXPECT_EQ(plain.GetCacheFactor(), 20);

  TdtpTextBaseShape text;
  text.SetName("byltekst");  // a text shape goes by its font whatever its name
  EXPECT_EQ(text.GetCacheFactor(), 6);
  text.pt = 50;
  EXPECT_EQ(text.GetCacheFactor(), 2);

  TdtpPolygonShape poly;
  EXPECT_EQ(poly.GetCacheFactor(), 2);
  // Flipping takes the polygon's extra resolution away again.
  poly.SetFlipped(true);
  EXPECT_EQ(poly.GetCacheFactor(), 1);

  // An 8 pt text at 300 dpi caches at 70.866 dots per mm, in preview at 2.953.
  text.pt = 8;
  // The text is neither rotated nor mirrored, so the cache has to be asked for.
  text.SetMustCache(true);
  gr32::TBitmap32 target(10, 10);
  // 300 dpi is 11.811 dots per mm. Times the factor 6 this gives 70.866, while preview takes a
  // quarter of the plain value, 2.953, without the factor.
  const float dpm300 = 300 / 25.4f;
  text.PaintTo(target, {0, 0, 90, 50}, screenDevice(dpm300), true);
  EXPECT_NEAR(text.GetCacheDPM(), 70.866, 1e-3);
  text.SetPreview(true);
  text.InvalidateCache();
  text.PaintTo(target, {0, 0, 90, 50}, screenDevice(dpm300), true);
  EXPECT_NEAR(text.GetCacheDPM(), 2.953, 1e-3);
  text.SetPreview(false);

  // A print or export keeps the factors up to 1800 dpi, and past it caches at its own resolution
  // or 1800 dpi, whichever is finer; the screen keeps them at any zoom.
  const struct {
    TDeviceType device;
    // Worked through: 300 * 6 = 1800 is kept, 600 * 6 = 3600 is cut to 1800 on a printer but not
    // on the screen, and 2400 is already finer than the limit and stays. At 50 pt the factor is 2,
    // so 600 gives 1200 and 1200 * 2 = 2400 is cut to 1800.
    float pt, dpi, cacheDpi;
  } prints[] = {{dtPrinter, 8, 300, 1800},  {dtPrinter, 8, 600, 1800},    {dtTransparent, 8, 1200, 1800},
                {dtPrinter, 8, 2400, 2400}, {dtPrinter, 50, 600, 1200},   {dtPrinter, 50, 1200, 1800},
                {dtScreen, 8, 600, 3600},   {dtScreen, 50, 1200, 2400}};
  TdtpTextBaseShape small;
  // A tiny box keeps the caches small: even 3600 dpi, about 142 dots per mm, needs only some 283 x
  // 142 pixels.
  small.SetDocBounds(0, 0, 2, 1);
  small.SetMustCache(true);
  for (const auto& p : prints) {
    small.pt = p.pt;
    // Every row has to render at its own resolution and not reuse the cache of the row before.
    small.InvalidateCache();
    TDeviceContext device = screenDevice(p.dpi / 25.4f);
    device.DeviceType = p.device;
    small.PaintTo(target, {0, 0, 2, 1}, device, true);
    EXPECT_NEAR(small.GetCacheDPM() * 25.4, p.cacheDpi, 1e-2) << p.pt << " pt at " << p.dpi << " dpi";
  }
}

TEST(ShapePaint, ExportShowsCurbArea) {
  TBoxShape shape;
  // The curb of 10 pixels is added on every side, so the result is 200 x 120, while the scale
  // still comes from the inner size: 180 / 90 = 2 pixels a mm.
  auto bmp = shape.ExportToBitmap(180, 100, 10, dtPrinter);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->GetWidth(), 200);
  EXPECT_EQ(bmp->GetHeight(), 120);
  // (-5, -5) to (95, 55) mm at 2 pixels a mm: the box covers pixels 10 to 189 and 10 to 109.
  EXPECT_EQ(bmp->GetPixel(10, 10), shape.color);
  EXPECT_EQ(bmp->GetPixel(189, 109), shape.color);
  // Outside the shape the export is white with alpha zero.
  EXPECT_EQ(bmp->GetPixel(9, 9), 0x00FFFFFFu);
  EXPECT_EQ(bmp->GetPixel(190, 110), 0x00FFFFFFu);

  // Through the cache the same area is covered.
  shape.SetMasterAlpha(255);
  shape.SetMustCache(true);
  bmp = shape.ExportToBitmap(180, 100, 10, dtPrinter);
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->GetPixel(100, 60), shape.color);
  EXPECT_EQ(bmp->GetPixel(12, 12), shape.color);
  EXPECT_EQ(gr32::AlphaComponent(bmp->GetPixel(5, 5)), 0);
  EXPECT_EQ(gr32::AlphaComponent(bmp->GetPixel(195, 115)), 0);

  // A size of zero or a negative curb gives no bitmap at all.
  EXPECT_FALSE(shape.ExportToBitmap(0, 100, 10, dtPrinter));
  EXPECT_FALSE(shape.ExportToBitmap(180, 100, -1, dtPrinter));
  gr32::TBitmap32 kept(3, 3);
  kept.Clear(0xFF010203);
  // With a size that cannot be exported, the caller's bitmap keeps both its dimensions and its
  // pixels.
  shape.ExportToBitmapDIB(&kept, -180, 100, 10, dtPrinter);
  EXPECT_EQ(kept.GetWidth(), 3);
  EXPECT_EQ(kept.GetPixel(1, 1), 0xFF010203u);
}

TEST(ShapePaint, ExportOfFlatShapeDoesNotDivideByZero) {
  // The scale is the pixel size divided by the shape's size, so each side is tried at zero alone
  // and then both together.
  for (auto [w, h] : {std::pair{0.0f, 50.0f}, {90.0f, 0.0f}, {0.0f, 0.0f}}) {
    TBoxShape shape(w, h);
    for (bool cached : {false, true}) {
      shape.SetMustCache(cached);
      // A flat shape still gives a bitmap of the requested size, only with nothing visible in it.
      auto bmp = shape.ExportToBitmap(180, 100, 0, dtPrinter);
      ASSERT_TRUE(bmp);
      EXPECT_EQ(bmp->GetWidth(), 180);
      EXPECT_EQ(gr32::AlphaComponent(bmp->GetPixel(90, 50)), 0);
      bmp = shape.ExportToBitmap(180, 100, 4, dtPrinter);
      ASSERT_TRUE(bmp);
      EXPECT_EQ(bmp->GetHeight(), 108);
    }
  }
}

TEST(ShapePaint, RotatedCacheLandsWhereTheParentPutsIt) {
  TBoxShape shape(40, 20);
  shape.SetDocBoundsAndAngle(30, 50, 40, 20, 90);
  gr32::TBitmap32 target(200, 200);
  target.Clear(0);
  shape.PaintTo(target, {0, 0, 100, 100}, screenDevice(2), false);
  // The points lie off the box's axes of symmetry except for the centre, and ShapeToParent says
  // where each must land in mm. Times 2 that is the pixel, so the cache transfer is held to the
  // same geometry as the shape.
  for (TFloatPoint p : {TFloatPoint{20, 10}, TFloatPoint{5, 5}, TFloatPoint{35, 15}}) {
    const TFloatPoint q = shape.ShapeToParent(p);
    EXPECT_EQ(target.GetPixel(int32_t(q.X * 2), int32_t(q.Y * 2)), shape.color) << p.X << "," << p.Y;
  }
  // Outside the box, and where an unrotated box would lie.
  for (TFloatPoint p : {TFloatPoint{-5, 10}, TFloatPoint{45, 10}}) {
    const TFloatPoint q = shape.ShapeToParent(p);
    EXPECT_EQ(target.GetPixelS(int32_t(q.X * 2), int32_t(q.Y * 2)), 0u);
  }
  // Unrotated, the box would cover 30 to 70 by 50 to 70 mm, and (60, 60) is inside that.
  EXPECT_EQ(target.GetPixel(2 * 60, 2 * 60), 0u);
}

TEST(ShapePaint, PrintPreviewCutsShapesAtTheirParent) {
  for (bool preview : {true, false}) {
    TdtpDocument doc;
    doc.SetIsPrintPreview(preview);
    TdtpPage* page = doc.GetCurrentPage();
    page->SetDocWidth(50);
    page->SetDocHeight(50);
    auto owned = std::make_unique<TBoxShape>(40, 20);
    // The page takes over ownership below, and this pointer stays usable as long as the page keeps
    // the shape.
    TBoxShape* shape = owned.get();
    shape->SetDocBounds(30, 10, 40, 20);  // reaches 20 mm past the page's right edge
    page->ShapeAdd(std::move(owned));
    // Direct drawing and the transfer from the cache both have to respect the page's edge.
    for (bool cached : {false, true}) {
      shape->SetMustCache(cached);
      gr32::TBitmap32 target(100, 50);
      target.Clear(0);
      TDeviceContext dev = screenDevice(1);
      dev.DeviceType = dtPrinter;
      page->PaintTo(target, {0, 0, 100, 50}, dev, true);
      EXPECT_EQ(target.GetPixel(40, 20), shape->color) << preview << cached;
      // At 1 pixel a mm the page ends at column 50. The shape reaches to 70, so column 60 shows it
      // only without print preview.
      EXPECT_EQ(target.GetPixel(60, 20) == shape->color, !preview) << preview << cached;
      EXPECT_EQ(target.GetPixel(45, 40), 0xFFFFFFFFu);  // the page outside the shape keeps its colour
    }
  }
}

// A sheet of many cached shapes printed at a high resolution: the caches the shapes keep stay
// within the budget of one print render, the picture is the one a render dropping every cache
// makes, and a screen paint still keeps every cache for the next repaint.
TEST(ShapePaint, PrintRenderKeepsCachesWithinBudget) {
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  page->SetDocWidth(200);
  page->SetDocHeight(200);
  std::vector<TBoxShape*> boxes;
  for (int i = 0; i < 14; ++i) {
    auto owned = std::make_unique<TBoxShape>(190, 190);
    // One degree of rotation is enough to make every box need a cache.
    owned->SetDocBoundsAndAngle(5, 5, 190, 190, 1);
    // A different grey for each box, so that a box missing or painted out of order would change
    // the picture.
    owned->color = 0xFF000000u | uint32_t(0x101010 * (i + 1));
    boxes.push_back(owned.get());
    page->ShapeAdd(std::move(owned));
  }
  // 190 mm at 12 dots per mm plus one pixel is 2281 a side, which at 4 bytes a pixel makes
  // 20,811,844 bytes.
  const int64_t cacheBytes = int64_t{190 * 12 + 1} * (190 * 12 + 1) * 4;  // about 21 MB each
  // The test proves something only if all 14 caches together exceed the budget.
  ASSERT_GT(cacheBytes * 14, cMaxKeptCacheBytes);
  // The target is a small fresh bitmap, since the size of the caches follows the device's
  // resolution and not the target. The pixels are copied out because the bitmap ends with the
  // call.
  auto paint = [&](TDeviceContext dev) {
    gr32::TBitmap32 target(100, 100);
    page->PaintTo(target, {0, 0, 200, 200}, dev, true);
    return std::vector<gr32::TColor32>(target.GetBits(), target.GetBits() + 100 * 100);
  };
  auto kept = [&] {
    int64_t bytes = 0;
    for (TBoxShape* b : boxes)
      if (b->HasCache()) bytes += int64_t{b->GetCacheDIB()->GetWidth()} * b->GetCacheDIB()->GetHeight() * 4;
    return bytes;
  };
  TDeviceContext print = screenDevice(12);
  print.DeviceType = dtPrinter;
  TDeviceContext dropping = print;
  dropping.DropCacheAfterRender = true;
  // Rendered first with every cache dropped, so the next render starts without any cache.
  const auto reference = paint(dropping);
  EXPECT_EQ(kept(), 0);

  const auto budgeted = paint(print);
  EXPECT_GT(kept(), 0);
  EXPECT_LE(kept(), cMaxKeptCacheBytes);
  // The budget goes to the shapes painted first. The last one finds it used up and does not keep
  // its cache.
  EXPECT_FALSE(boxes.back()->HasCache());
  EXPECT_EQ(reference, budgeted);

  // Shapes painted again render only what was dropped, and stay within the budget.
  const int before = boxes.front()->renders;
  paint(print);
  // The first box kept its cache, so painting again must not render it.
  EXPECT_EQ(boxes.front()->renders, before);
  EXPECT_LE(kept(), cMaxKeptCacheBytes);

  // Starts from empty caches, so those found afterwards were made by the screen paint.
  for (TBoxShape* b : boxes) b->CacheDrop();
  paint(screenDevice(4));
  for (TBoxShape* b : boxes) EXPECT_TRUE(b->HasCache());
}

// Paints only the left-top quarter of its box.
class TQuarterShape : public TBoxShape {
 public:
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    // Filling one quarter makes the picture lopsided, so a mirrored or flipped result can be told
    // from the plain one.
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth() / 2, GetDocHeight() / 2});
    bitmap.FillRectS(a.X, a.Y, b.X, b.Y, color);
  }
};

TEST(ShapePaint, MirrorAndFlipInTheCache) {
  const struct {
    bool mirrored, flipped;
    int32_t x, y;  // a pixel of the painted quarter in the 180 x 100 export
  } rows[] = {{false, false, 20, 20}, {true, false, 160, 20}, {false, true, 20, 80}, {true, true, 160, 80}};
  for (const auto& r : rows) {
    TQuarterShape shape;
    shape.SetMirrored(r.mirrored);
    shape.SetFlipped(r.flipped);
    // At 2 pixels a mm the painted quarter is 90 x 50 pixels. Mirroring moves it to the right half
    // and flipping to the lower half.
    auto bmp = shape.ExportToBitmap(180, 100, 0, dtPrinter);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->GetPixel(r.x, r.y), shape.color) << r.mirrored << r.flipped;
    // The diagonally opposite pixel must stay empty, which rules out a fully painted box.
    EXPECT_EQ(gr32::AlphaComponent(bmp->GetPixel(179 - r.x, 99 - r.y)), 0);
  }
  gr32::TBitmap32 b(2, 1);
  b.SetPixel(0, 0, 0x00112233);
  b.SetPixel(1, 0, 0x80112233);
  // A pixel with alpha zero keeps its colour and becomes opaque, and one with a higher alpha takes
  // the given colour.
  TdtpShape::MakeSilhouette(b, 0xFF000000);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(b.GetPixel(1, 0), 0xFF000000u);
}

TEST(ScreenRegion, PixelCentresDecide) {
  const vcl::TRegion box({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
  // Pixel (9, 9) has its centre at 9.5 and is inside, while column 10 has its centre at 10.5 and
  // is not.
  EXPECT_TRUE(box.Contains({0, 0}));
  EXPECT_TRUE(box.Contains({9, 9}));
  EXPECT_FALSE(box.Contains({10, 5}));
  EXPECT_FALSE(box.Contains({5, 10}));
  EXPECT_FALSE(box.Contains({-1, 5}));
  const vcl::TRegion diamond({{10, 0}, {0, 10}, {10, 20}, {20, 10}});
  EXPECT_TRUE(diamond.Contains({10, 10}));
  // Centre (1.5, 1.5) is 8.5 + 8.5 = 17 from the middle, counted along the axes, and the diamond
  // reaches only 10.
  EXPECT_FALSE(diamond.Contains({1, 1}));
  EXPECT_TRUE(box.IntersectsRect({9, 9, 20, 20}));
  // The rectangle begins where the box ends. A shared edge has no pixel in common.
  EXPECT_FALSE(box.IntersectsRect({10, 0, 20, 10}));
  EXPECT_FALSE(diamond.IntersectsRect({0, 0, 4, 4}));
  // The rectangle's last pixel has its centre at (6.5, 6.5), 3.5 + 3.5 = 7 from the middle and so
  // inside. For the 4 x 4 one above it is 6.5 + 6.5 = 13.
  EXPECT_TRUE(diamond.IntersectsRect({0, 0, 7, 7}));
  EXPECT_FALSE(vcl::TRegion().Contains({0, 0}));
}

struct DocFixture : ::testing::Test {
  DocFixture() {
    page = doc.GetCurrentPage();
    auto owned = std::make_unique<TBoxShape>(40, 20);
    shape = owned.get();
    shape->SetDocBounds(10, 10, 40, 20);
    page->ShapeAdd(std::move(owned));
  }
  TPoint screenOf(TFloatPoint p) const {
    // Gives the whole pixel for a point in the shape's own mm, which is the form the hit tests
    // take.
    const TFloatPoint s = shape->ShapeToScreen(p);
    return TPoint{int32_t(std::nearbyint(s.X)), int32_t(std::nearbyint(s.Y))};
  }
  TdtpDocument doc;
  TdtpPage* page = nullptr;
  TBoxShape* shape = nullptr;
};

TEST_F(DocFixture, HitTestByRegionAndCacheAlpha) {
  EXPECT_EQ(shape->GetHitTestInfoAt(screenOf({20, 10})), htShape);
  // The shape is 40 mm wide, so this point is 20 mm past its right side.
  EXPECT_EQ(shape->GetHitTestInfoAt(screenOf({60, 10})), htNone);

  // From here on the answer depends on the alpha in the cache and no longer on the outline alone.
  shape->SetMustCache(true);
  gr32::TBitmap32 target(10, 10);
  shape->PaintTo(target, {0, 0, 100, 100}, screenDevice(2), false);
  ASSERT_TRUE(shape->CacheValid());
  const TPoint centre = screenOf({20, 10});
  const struct {
    uint32_t masterAlpha;
    uint8_t alpha;
    bool hit;
  } rows[] = {{255, 50, false}, {255, 51, true}, {128, 25, false}, {128, 26, true}};
  for (const auto& r : rows) {
    shape->SetMasterAlpha(r.masterAlpha);
    // Painting after the alpha change makes sure there is a current cache before its pixels are
    // replaced.
    shape->PaintTo(target, {0, 0, 100, 100}, screenDevice(2), false);
    // One alpha over the whole cache, so the result does not depend on which pixel the point maps
    // to.
    shape->GetCacheDIB()->Clear(gr32::SetAlpha(0xFFFFFF, r.alpha));
    EXPECT_EQ(shape->HitTestCache(centre), r.hit) << r.masterAlpha << " " << int(r.alpha);
    EXPECT_EQ(shape->GetHitTestInfoAt(centre), r.hit ? htShape : htNone);
    TdtpShape* found = nullptr;
    EXPECT_EQ(page->GetHitTestInfoDblClickAt(centre, found), r.hit ? htShape : htNone);
    // A miss on every child leaves the parent named; callers look at the answer.
    EXPECT_EQ(found, r.hit ? static_cast<TdtpShape*>(shape) : page);
    EXPECT_EQ(shape->GetHitTestInfoDblClickAt(centre, found), r.hit ? htShape : htNone);
    // Asked directly, the shape sets the result to null on a miss, unlike the page above, which
    // names itself.
    EXPECT_EQ(found, r.hit ? shape : nullptr);
  }
  // A pixel outside the cache counts as a hit.
  EXPECT_TRUE(shape->HitTestCache(screenOf({-30, -30})));
}

TEST_F(DocFixture, BoundsRect) {
  const TFloatPoint a = shape->ShapeToScreen({0, 0}), b = shape->ShapeToScreen({40, 20});
  const TRect r = shape->BoundsRect();
  // Each side is moved half a pixel outwards before rounding, so the rectangle also takes in
  // pixels the shape only partly covers.
  EXPECT_EQ(r.Left, int32_t(std::nearbyint(a.X - 0.5)));
  EXPECT_EQ(r.Bottom, int32_t(std::nearbyint(b.Y + 0.5)));
  EXPECT_TRUE(shape->IntersectWithRect({r.Left, r.Top, r.Left + 2, r.Top + 2}));
  // Starts one pixel past the right side, so the two rectangles share nothing.
  EXPECT_FALSE(shape->IntersectWithRect({r.Right + 1, r.Top, r.Right + 5, r.Bottom}));
}

}  // namespace
}  // namespace vistrel
