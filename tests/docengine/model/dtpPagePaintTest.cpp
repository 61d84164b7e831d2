// test-label: painting
#include <gtest/gtest.h>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

// Checks page painting by reading single pixels back. The fixture sizes the document's current
// page to 90 x 50 mm, and paint() renders it with 5 mm of surroundings into one shared bitmap. A
// test sets the helper method, page colour or paint handlers on the document or page first, then
// paints for a chosen device type and looks at known pixels. Each paint() clears the bitmap, so
// whatever is to be compared between two paints has to be copied out in between. The last two
// tests go through the page's thumbnail and a saved archive instead.
struct PagePaint : ::testing::Test {
  PagePaint() {
    page = doc.GetCurrentPage();
    page->SetDocWidth(90);
    page->SetDocHeight(50);
  }
  // The area (-5, -5) to (95, 55) mm at 4 pixels a mm: the page covers pixels 20 to 379 and 20 to 219.
  gr32::TBitmap32& paint(TDeviceType type) {
    // The area is 100 x 60 mm, which at 4 pixels a mm gives exactly 400 x 240. A point x mm into
    // the page therefore lies at pixel 20 + 4x.
    bitmap.SetSize(400, 240);
    bitmap.Clear(0);
    TDeviceContext dev;
    dev.DeviceType = type;
    dev.ActualDpm = dev.CacheDpm = 4;
    page->PaintTo(bitmap, {-5, -5, 95, 55}, dev, true);
    return bitmap;
  }
  TdtpDocument doc;
  TdtpPage* page = nullptr;
  gr32::TBitmap32 bitmap;
};

TEST_F(PagePaint, GridUnderAndOverTheShapes) {
  doc.SetHelperMethod(hmGrid);
  ASSERT_FLOAT_EQ(page->GetGridSize(), 5);
  const gr32::TColor32 grid = gr32::SetAlpha(gr32::Color32(page->GetGridColor()), 255);
  const int32_t row = 122;  // between two horizontal lines
  paint(dtScreen);
  // Keeps the row from the first paint, as the second one overwrites the bitmap.
  std::vector<gr32::TColor32> under(400);
  int solid = 0;
  for (int32_t x = 0; x < 400; ++x) {
    under[size_t(x)] = bitmap.GetPixel(x, row);
    if (under[size_t(x)] == grid) {
      ++solid;
      EXPECT_EQ((x - 20) % 20, 0) << x;
    }
  }
  // A 5 mm grid is 20 pixels wide, so the solid lines stand at 40, 60 and so on to 360, which
  // makes 17. The page's left edge at 20 is not one of them.
  EXPECT_EQ(solid, 17);
  // Lines start one pixel below the page's top and end two above its bottom.
  EXPECT_NE(bitmap.GetPixel(40, 20), grid);
  EXPECT_EQ(bitmap.GetPixel(40, 21), grid);
  EXPECT_EQ(bitmap.GetPixel(40, 218), grid);
  EXPECT_NE(bitmap.GetPixel(40, 219), grid);

  int painted = 0;
  // The second paint differs from the first only by this handler, and with it the grid lines must
  // come out stippled instead of solid.
  doc.OnPaintForeground = [&](TdtpDocument*, vcl::TCanvas&, const TDeviceContext&, const TRect& r) {
    ++painted;
    EXPECT_EQ(r.Left, 20);
    EXPECT_EQ(r.Top, 20);
  };
  paint(dtScreen);
  EXPECT_EQ(painted, 1);
  int stippled = 0;
  // The page's edge columns are left out. Each of the 17 line columns has to differ from the first
  // paint, so a total of 17 leaves no room for a changed pixel between the lines.
  for (int32_t x = 21; x < 379; ++x) {
    const bool onLine = (x - 20) % 20 == 0;
    if (bitmap.GetPixel(x, row) != under[size_t(x)])
      ++stippled;
    else
      EXPECT_FALSE(onLine) << x;
  }
  EXPECT_EQ(stippled, 17);
  // The 18th runs along the page's right edge, in the band around the page.
  EXPECT_NE(bitmap.GetPixel(380, row), bitmap.GetPixel(381, row));
  // The bands around the page are shaded.
  EXPECT_EQ(bitmap.GetPixel(5, 5), 0xF5606060u);
}

TEST_F(PagePaint, DotsAtCrossings) {
  doc.SetHelperMethod(hmDots);
  const gr32::TColor32 grid = gr32::SetAlpha(gr32::Color32(page->GetGridColor()), 255);
  paint(dtScreen);
  EXPECT_EQ(bitmap.GetPixel(40, 40), grid);
  // The far corner is a crossing too: 20 + 18 * 20 = 380 and 20 + 10 * 20 = 220, one pixel past
  // the page in both directions.
  EXPECT_EQ(bitmap.GetPixel(380, 220), grid);
  EXPECT_EQ(bitmap.GetPixel(41, 40), 0xFFFFFFFFu);
}

TEST_F(PagePaint, CheckerboardAnchoredAtThePage) {
  doc.SetHelperMethod(hmPattern);
  paint(dtScreen);
  // Squares are 8 pixels wide, counted from the page corner at 20: pixels 20 to 27 are grey, 28
  // starts a white one, and (28, 28) is grey again on the diagonal.
  EXPECT_EQ(bitmap.GetPixel(20, 20), 0xFFB0B0B0u);
  EXPECT_EQ(bitmap.GetPixel(27, 27), 0xFFB0B0B0u);
  EXPECT_EQ(bitmap.GetPixel(28, 20), 0xFFFFFFFFu);
  EXPECT_EQ(bitmap.GetPixel(28, 28), 0xFFB0B0B0u);
  EXPECT_EQ(bitmap.GetPixel(19, 20), 0u);
  // Only on the screen: a printer gets the page colour.
  page->SetPageColor(vcl::clYellow);
  // The pattern is still set as helper method, so only the device type can keep it off the page.
  paint(dtPrinter);
  EXPECT_EQ(bitmap.GetPixel(20, 20), 0xFFFFFF00u);
}

TEST_F(PagePaint, TransparentDeviceKeepsAlphaZero) {
  doc.SetHelperMethod(hmGrid);
  paint(dtTransparent);
  // The page corner, the middle and a column that would carry a grid line all keep the zero the
  // bitmap was cleared to.
  for (auto [x, y] : {std::pair{20, 20}, {200, 122}, {40, 122}}) EXPECT_EQ(bitmap.GetPixel(x, y), 0u);
  paint(dtPrinter);
  EXPECT_EQ(bitmap.GetPixel(40, 122), 0xFFFFFFFFu);  // no grid off the screen
}

TEST_F(PagePaint, BackgroundHandlerSeesThePageRect) {
  TRect seen{};
  doc.OnPaintBackground = [&](TdtpDocument*, vcl::TCanvas& canvas, const TDeviceContext&, const TRect& r) {
    seen = r;
    canvas.GetBrush().SetColor(vcl::clRed);
    canvas.FillRect(TRect{r.Left, r.Top, r.Left + 4, r.Top + 4});
  };
  paint(dtPrinter);
  // Right and bottom are exclusive: 20 + 90 * 4 = 380 and 20 + 50 * 4 = 220.
  EXPECT_EQ(seen, (TRect{20, 20, 380, 220}));
  EXPECT_EQ(bitmap.GetPixel(21, 21) & 0x00FFFFFF, 0x00FF0000u);
}

TEST_F(PagePaint, PrintPreviewMargins) {
  doc.SetIsPrintPreview(true);
  paint(dtScreen);
  // Margin 10 mm: the outline runs along pixel column 60, white and black by turns.
  auto stippledAt = [&](int32_t x) {
    int n = 0;
    // Reads the bitmap at the time of the call, so it sees the latest paint. Four rows span more
    // than one turn of the stipple.
    for (int32_t y = 100; y < 104; ++y) n += bitmap.GetPixel(x, y) != 0xFFFFFFFFu;
    return n;
  };
  EXPECT_GE(stippledAt(60), 2);
  // The neighbouring column stays white, so the outline is one pixel wide.
  EXPECT_EQ(stippledAt(61), 0);
  doc.SetIsPrintPreview(false);
  paint(dtScreen);
  EXPECT_EQ(stippledAt(60), 0);
}

TEST_F(PagePaint, ThumbnailAndPrintScreen) {
  doc.SetColor(vcl::clGray);
  page->SetIsThumbnailModified(true);
  vcl::TBitmap* thumb = page->GetThumbnail();
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->GetWidth(), 80);
  EXPECT_EQ(thumb->GetHeight(), 60);
  EXPECT_FALSE(page->GetIsThumbnailModified());
  // s = 80 / 90: an 80 x 44 outline from (0, 8).
  EXPECT_EQ(thumb->GetPixel(0, 30), vcl::clBlack);
  // The height is 50 * 80 / 90, about 44, centred in 60 rows: (60 - 44) / 2 = 8, so the outline's
  // rows are 8 and 8 + 44 - 1 = 51.
  EXPECT_EQ(thumb->GetPixel(40, 8), vcl::clBlack);
  EXPECT_EQ(thumb->GetPixel(40, 51), vcl::clBlack);
  EXPECT_EQ(thumb->GetPixel(40, 30), vcl::clWhite);
  EXPECT_EQ(thumb->GetPixel(40, 3), vcl::clGray);
  EXPECT_EQ(page->GetThumbnail(), thumb);  // kept while up to date
  EXPECT_FALSE(doc.GetIsPrinting());
  EXPECT_EQ(doc.GetDevice(), dtPrinter);

  page->SetThumbnail(nullptr);
  // Assigning null also clears the flag.
  EXPECT_FALSE(page->GetIsThumbnailModified());
  TdtpPage lone;
  EXPECT_EQ(lone.GetThumbnail(), nullptr);
}

TEST_F(PagePaint, SavedArchiveCarriesThumbnailsThatReadBack) {
  doc.SetStoreThumbnails(true);
  doc.SetColor(vcl::clGray);
  rtl::TMemoryStream file;
  doc.SaveToStream(file);
  ASSERT_TRUE(doc.GetArchive().StreamExists("Thumb0001.bmp"));
  const vcl::TColor outline = page->GetThumbnail()->GetPixel(40, 8);

  TdtpDocument loaded;
  loaded.SetStoreThumbnails(true);
  // Saving leaves the position at the end of the stream, so it has to be rewound before loading.
  file.SetPosition(0);
  loaded.LoadFromStream(file);
  vcl::TBitmap* thumb = loaded.GetPages(0)->GetThumbnail();
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->GetWidth(), 80);
  EXPECT_EQ(thumb->GetHeight(), 60);
  EXPECT_EQ(thumb->GetPixel(40, 8), outline);
}

}  // namespace
}  // namespace vistrel
