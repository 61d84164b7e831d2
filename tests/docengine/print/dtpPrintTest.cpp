// test-label: printing
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/print/dtpPrint.h"
#include "tests/docengine/print/PrintTestHelpers.h"
#include "tests/support/FakePrinter.h"
#include "platform/vcl/Canvas.h"

namespace vistrel {
namespace {

constexpr gr32::TColor32 cRed = 0xFFFF0000, cBlue = 0xFF0000FF, cGreen = 0xFF00FF00, cBlack = 0xFF000000,
                         cWhite = 0xFFFFFFFF;

using test::add;
using test::box;
using test::FakePrinterScope;
using test::TBoxShape;

// --- placement of rotated, mirrored and flipped prints ---------------------------------------------

// A 40 x 20 mm page with a red mark at its top-left and a blue one at its top-right corner, printed
// at 10 dots per mm on a 400 x 400 pixel sheet: where each mark lands tells the whole transform.
TEST(PrintPlacement, RotationMirrorFlipTable) {
  FakePrinterScope scope(print::PaperMetrics(40, 40, 254, 254));
  ASSERT_EQ(scope.fake->GetPageWidth(), 400);
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  page->SetDocWidth(40);
  page->SetDocHeight(20);
  box(*page, 0, 0, 10, 5, cRed);
  box(*page, 30, 0, 10, 5, cBlue);
  // The device pixel a page point (mm) should land on.
  auto expected = [](double u, double v, int rot, bool mirrored, bool flipped) {
    double x = 0, y = 0;
    switch (rot) {
      case 0: x = u * 10, y = 100 + v * 10; break;
      case 1: x = 100 + v * 10, y = (40 - u) * 10; break;  // counter-clockwise
      case 2: x = 400 - u * 10, y = 300 - v * 10; break;
      case 3: x = 300 - v * 10, y = u * 10; break;  // clockwise
    }
    if (mirrored) x = 400 - x;
    if (flipped) y = 400 - y;
    return std::pair{int32_t(x), int32_t(y)};
  };
  for (int rot = 0; rot < 4; ++rot)
    for (bool mirrored : {false, true})
      for (bool flipped : {false, true}) {
        SCOPED_TRACE(testing::Message() << "rotation " << rot << " mirrored " << mirrored << " flipped " << flipped);
        print::TPrinter& printer = print::Printer();
        printer.BeginDoc();
        TdtpPrinterSurface surface(printer);
        page->Print(surface, TRect{0, 0, 400, 400}, 10, rot, mirrored, flipped);
        printer.EndDoc();
        const gr32::TBitmap32& sheet = scope.fake->GetPage(0);
        auto at = [&](double u, double v) {
          auto [x, y] = expected(u, v, rot, mirrored, flipped);
          return sheet.GetPixel(x, y);
        };
        EXPECT_EQ(at(5, 2.5), cRed);
        EXPECT_EQ(at(35, 2.5), cBlue);
        EXPECT_EQ(at(5, 17.5), cWhite);
        EXPECT_EQ(at(35, 17.5), cWhite);
      }
}

TEST(PrintPlacement, BitmapTurnsAsThePlacementAssumes) {
  gr32::TBitmap32 b(3, 2);
  b.Clear(0);
  b.SetPixel(0, 0, cRed);  // top-left
  b.SetPixel(2, 0, cBlue);  // top-right
  gr32::TBitmap32 t(3, 2);
  struct Case {
    int rot;
    bool mirrored, flipped;
    TPoint red, blue;
    int w, h;
  };
  for (const Case& c : {Case{0, false, false, {0, 0}, {2, 0}, 3, 2}, Case{1, false, false, {0, 2}, {0, 0}, 2, 3},
                        Case{2, false, false, {2, 1}, {0, 1}, 3, 2}, Case{3, false, false, {1, 0}, {1, 2}, 2, 3},
                        Case{0, true, false, {2, 0}, {0, 0}, 3, 2}, Case{0, false, true, {0, 1}, {2, 1}, 3, 2},
                        Case{1, true, true, {1, 0}, {1, 2}, 2, 3}}) {
    SCOPED_TRACE(c.rot * 4 + c.mirrored * 2 + c.flipped);
    t.Assign(b);
    TransformPrintBitmap(t, c.rot, c.mirrored, c.flipped);
    ASSERT_EQ(t.GetWidth(), c.w);
    ASSERT_EQ(t.GetHeight(), c.h);
    EXPECT_EQ(t.GetPixel(c.red.X, c.red.Y), cRed);
    EXPECT_EQ(t.GetPixel(c.blue.X, c.blue.Y), cBlue);
  }
}

// --- Print and PrintToFile on a bitmap canvas ----------------------------------------------------

struct CanvasPrint : ::testing::Test {
  CanvasPrint() {
    page = doc.GetCurrentPage();
    page->SetDocWidth(40);
    page->SetDocHeight(20);
    box(*page, 0, 0, 10, 5, cRed);
    target.SetSize(400, 200);
    target.Clear(0);
  }
  TdtpDocument doc;
  TdtpPage* page = nullptr;
  gr32::TBitmap32 target;
};

TEST_F(CanvasPrint, PrintOutsideAJobDrawsNothingPrintToFileDraws) {
  ASSERT_FALSE(print::Printer().GetPrinting());
  std::vector<int32_t> progress;
  doc.OnProgress = [&](TdtpDocument*, TdtpProgressType, int32_t count, int32_t, float) { progress.push_back(count); };
  vcl::TCanvas canvas(&target);
  page->Print(canvas, TRect{0, 0, 400, 200}, 0, 0, false, false);
  for (int32_t y = 0; y < 200; y += 7)
    for (int32_t x = 0; x < 400; x += 7) ASSERT_EQ(target.GetPixel(x, y), 0u) << x << "," << y;
  EXPECT_EQ(progress.front(), 20);
  EXPECT_EQ(progress.back(), 100);
  EXPECT_FALSE(doc.GetIsPrinting());

  progress.clear();
  page->PrintToFile(canvas, TRect{0, 0, 400, 200}, 0, 0, false, false);
  EXPECT_TRUE(progress.empty());
  EXPECT_EQ(target.GetPixel(50, 25), cRed);
  EXPECT_EQ(target.GetPixel(50, 75), 0u);  // only the shapes' regions are printed
  EXPECT_FALSE(doc.GetIsPrinting());
}

// A cut mark 0.2 mm thick (about 4.7 pixels at 600 dpi) prints exactly two pixels thick.
TEST_F(CanvasPrint, CutMarksAreTwoPixelsThickAt600Dpi) {
  const float dpm = 23.622047f;
  struct Case {
    float l, t, w, h;
    bool horizontal;
  };
  for (const Case& c : {Case{5, 10, 20, 0.2f, true}, Case{20, 2, 0.2f, 15, false}}) {
    SCOPED_TRACE(c.horizontal);
    TdtpDocument d;
    TdtpPage* p = d.GetCurrentPage();
    p->SetDocWidth(40);
    p->SetDocHeight(20);
    TBoxShape* mark = box(*p, c.l, c.t, c.w, c.h, cBlack, "cutmarks");
    gr32::TBitmap32 out(int32_t(40 * dpm) + 1, int32_t(20 * dpm) + 1);
    out.Clear(cWhite);
    vcl::TCanvas canvas(&out);
    p->PrintToFile(canvas, TRect{0, 0, out.GetWidth(), out.GetHeight()}, dpm, 0, false, false);
    EXPECT_TRUE(mark->GetVisible());  // the last region was its own
    int32_t thick = 0;
    if (c.horizontal) {
      const int32_t x = int32_t((c.l + c.w / 2) * dpm);
      for (int32_t y = 0; y < out.GetHeight(); ++y) thick += out.GetPixel(x, y) == cBlack;
    } else {
      const int32_t y = int32_t((c.t + c.h / 2) * dpm);
      for (int32_t x = 0; x < out.GetWidth(); ++x) thick += out.GetPixel(x, y) == cBlack;
    }
    EXPECT_EQ(thick, 2);
  }
}

// --- the card sheet ----------------------------------------------------------------------------------

// An A4 sheet of ten 90 x 50 mm cells; the card lives in "vlx1", cell 7 carries its own content.
struct CardSheet : ::testing::Test {
  CardSheet() {
    doc.SetPageCount(2);
    front = doc.GetPages(0);
    sheet = doc.GetPages(1);
    for (TdtpPage* p : {front, sheet}) {
      p->SetDocWidth(210);
      p->SetDocHeight(297);
    }
    // The front is current and has a sheet of its own, which must not drive the back's print.
    auto frontCell = std::make_unique<TdtpPage>();
    TdtpPage* fc = add(*front, std::move(frontCell), "vlx1");
    fc->SetDocBounds(0, 0, 210, 297);
    box(*fc, 0, 0, 210, 297, cBlack);
    for (int32_t i = 0; i < 10; ++i) {
      auto owned = std::make_unique<TdtpPage>();
      TdtpPage* cell = add(*sheet, std::move(owned), "vlx" + std::to_string(i + 1));
      cell->SetDocBounds(cellLeft(i), cellTop(i), 90, 50);
      cells.push_back(cell);
    }
    card = box(*cells[0], 10, 10, 70, 30, cRed);
    cells[6]->SetTag(20121004);
    own = box(*cells[6], 10, 10, 70, 30, cGreen);
    doc.SetCurrentPageIndex(0);
  }
  static float cellLeft(int32_t i) { return 10 + (i % 2) * 100.0f; }
  static float cellTop(int32_t i) { return 15 + (i / 2) * 55.0f; }
  TdtpDocument doc;
  TdtpPage* front = nullptr;
  TdtpPage* sheet = nullptr;
  std::vector<TdtpPage*> cells;
  TBoxShape* card = nullptr;
  TBoxShape* own = nullptr;
};

TEST_F(CardSheet, CardRenderedOnceAndStampedTaggedCellsDrawTheirOwn) {
  const float dpm = 2;

  gr32::TBitmap32 out(420, 594);
  out.Clear(0);
  vcl::TCanvas canvas(&out);
  sheet->PrintToFile(canvas, TRect{0, 0, 420, 594}, dpm, 0, false, false);
  EXPECT_EQ(card->renders, 1);
  EXPECT_EQ(own->renders, 1);
  for (int32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const int32_t x = int32_t((cellLeft(i) + 45) * dpm), y = int32_t((cellTop(i) + 25) * dpm);
    EXPECT_EQ(out.GetPixel(x, y), i == 6 ? cGreen : cRed);
  }
}

TEST_F(CardSheet, PrintDrawsOnlyWhileThePrinterRuns) {
  TBoxShape* margins = box(*sheet, 0, 0, 5, 5, cBlack, "margins");
  TBoxShape* frontMargins = box(*front, 0, 0, 5, 5, cBlack, "margins");
  FakePrinterScope scope(print::PaperMetrics(210, 297, 51, 51));
  print::TPrinter& printer = print::Printer();
  printer.BeginDoc();
  TdtpPrinterSurface surface(printer);
  sheet->Print(surface, TRect{0, 0, printer.GetPageWidth(), printer.GetPageHeight()}, 2, 0, false, false);
  printer.EndDoc();
  EXPECT_EQ(card->renders, 1);
  // Nine stamps of the one card, one region for the tagged cell, one for the hidden margins.
  EXPECT_EQ(scope.fake->GetDrawCount(), 11);
  // The layout shapes of the printed sheet are its own; the current page is left alone.
  EXPECT_FALSE(margins->GetVisible());
  EXPECT_TRUE(frontMargins->GetVisible());
  const gr32::TBitmap32& page = scope.fake->GetPage(0);
  EXPECT_EQ(page.GetPixel(int32_t((cellLeft(3) + 45) * 2), int32_t((cellTop(3) + 25) * 2)), cRed);
  EXPECT_EQ(page.GetPixel(int32_t((cellLeft(6) + 45) * 2), int32_t((cellTop(6) + 25) * 2)), cGreen);
}

// --- whole-page band prints --------------------------------------------------------------------------

struct CountingSurface : TdtpPrintSurface {
  void StretchDraw(const gr32::TRect& dest, const gr32::TBitmap32& bitmap) override {
    dests.push_back(dest);
    maxArea = std::max<int64_t>(maxArea, int64_t(bitmap.GetWidth()) * bitmap.GetHeight());
  }
  std::vector<gr32::TRect> dests;
  int64_t maxArea = 0;
};

TEST(PrintBands, SplitUntilEachBandFitsTheLimit) {
  struct Case {
    float pageW, pageH;
    int32_t rectW, rectH;
    float resolution;
    size_t bands;
    int64_t maxArea;
  };
  // Fit 1 at 100 dots per mm: 1000 x 1000 pixels against a limit of 300000 makes four bands.
  // A limit below one pixel stops at single pixels. At the fit scale a small page is one band.
  for (const Case& c : {Case{10, 10, 10, 10, 100, 4, 250000}, Case{4000, 1000, 4, 1, 0, 4, 1},
                        Case{100, 100, 100, 100, 0, 1, 10000}}) {
    SCOPED_TRACE(c.pageW);
    TdtpDocument doc;
    TdtpPage* p = doc.GetCurrentPage();
    p->SetDocWidth(c.pageW);
    p->SetDocHeight(c.pageH);
    CountingSurface surface;
    p->PrintToFileS(surface, TRect{0, 0, c.rectW, c.rectH}, c.resolution, 0, false, false);
    EXPECT_EQ(surface.dests.size(), c.bands);
    EXPECT_EQ(surface.maxArea, c.maxArea);
    EXPECT_FALSE(doc.GetIsPrinting());
  }
}

// --- the 24-bit thumbnail ------------------------------------------------------------------------------

TEST(PageThumbNail24Bit, TakesTheWidthAndThePagesProportions) {
  FakePrinterScope scope(print::PaperMetrics(210, 297, 254, 254));
  TdtpDocument doc;
  TdtpPage* page = doc.GetCurrentPage();
  page->SetDocWidth(90);
  page->SetDocHeight(50);
  box(*page, 0, 0, 45, 50, cRed);

  // Outside a print job nothing is drawn: the picture stays white.
  std::unique_ptr<vcl::TBitmap> idle = page->GetThumbNail24Bit(100, 999);
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->GetWidth(), 100);
  EXPECT_EQ(idle->GetHeight(), 56);
  EXPECT_EQ(idle->GetPixelFormat(), vcl::pf24bit);
  EXPECT_EQ(idle->GetPixel(10, 28), vcl::clWhite);

  print::TPrinter& printer = print::Printer();
  printer.BeginDoc();
  std::unique_ptr<vcl::TBitmap> drawn = page->GetThumbNail24Bit(100, 999);
  printer.EndDoc();
  ASSERT_NE(drawn, nullptr);
  EXPECT_EQ(drawn->GetHeight(), 56);
  EXPECT_EQ(drawn->GetPixel(10, 28), vcl::clRed);
  EXPECT_EQ(drawn->GetPixel(90, 28), vcl::clWhite);

  EXPECT_EQ(page->GetThumbNail24Bit(0, 10), nullptr);
  page->SetDocWidth(0);
  EXPECT_EQ(page->GetThumbNail24Bit(100, 10), nullptr);
}

}  // namespace
}  // namespace vistrel
