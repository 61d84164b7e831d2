// test-label: printing
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/print/dtpPrint.h"
#include "platform/gr32/GR32.h"
#include "platform/print/PdfPrinter.h"
#include "platform/vcl/Canvas.h"
#include "tests/support/BusinessCard.h"
#include "tests/support/TenUpSheet.h"
#include "tests/support/TestSupport.h"

// A ten-up sheet printed to PDF, judged by poppler-utils (pdfinfo, pdftoppm).
namespace vistrel {
namespace {

class TCardShape : public TdtpShape {
 public:
  TCardShape() { SetDocBounds(10, 10, 70, 30); }
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
    bitmap.FillRectS(a.X, a.Y, b.X, b.Y, 0xFFFF0000);
    const TPoint c = ShapeToPoint({5, 5}), d = ShapeToPoint({20, 15});
    bitmap.FillRectS(c.X, c.Y, d.X, d.Y, 0xFF0000FF);  // an off-centre mark, so a turned card shows
  }
};

std::string RunTool(const std::string& command, const std::string& out) {
  if (std::system((command + " >'" + out + "' 2>/dev/null").c_str()) != 0) return {};
  const auto b = test::ReadFileBytes(out);
  return std::string(b.begin(), b.end());
}

struct TPpm {
  int32_t Width = 0, Height = 0;
  std::vector<uint8_t> Rgb;
  uint32_t At(int32_t x, int32_t y) const {
    const uint8_t* p = &Rgb[(size_t(y) * size_t(Width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
};

TPpm ReadPpm(const std::string& file) {
  TPpm p;
  const auto bytes = test::ReadFileBytes(file);
  int32_t maxval = 0, consumed = 0;
  if (bytes.size() < 16 || std::sscanf(reinterpret_cast<const char*>(bytes.data()), "P6 %d %d %d%n", &p.Width,
                                       &p.Height, &maxval, &consumed) != 3)
    return {};
  const size_t start = size_t(consumed) + 1, size = size_t(p.Width) * p.Height * 3;
  if (bytes.size() != start + size) return {};
  p.Rgb.assign(bytes.begin() + std::ptrdiff_t(start), bytes.end());
  return p;
}

// The PDF printer at dpi writing into file is the printer in use while this lives.
struct TPdfPrinterScope {
  std::unique_ptr<print::TPrinter> Previous;
  TPdfPrinterScope(const std::string& file, int32_t dpi) {
    print::TPdfPrinterSettings settings;
    settings.DpiX = settings.DpiY = dpi;
    Previous = print::SetPrinter(std::make_unique<print::TPdfPrinter>(file, settings));
  }
  ~TPdfPrinterScope() { print::SetPrinter(std::move(Previous)); }
};

TEST(PrintPdf, TenUpSheetRendersTenIdenticalCards) {
  test::TempDir dir;
  const std::string file = dir.file("sheet.pdf");
  {
    TPdfPrinterScope printer(file, 150);
    TdtpDocument doc;
    test::BuildTenUpSheet<TCardShape>(*doc.GetCurrentPage());
    doc.SetPrintQuality(pqLow);  // 150 dpi, the device's own
    doc.Print(0);
  }

  const std::string info = RunTool("pdfinfo '" + file + "'", dir.file("info"));
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  double w = 0, h = 0;
  const size_t at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2);
  EXPECT_NEAR(w, 595.3, 1.0);
  EXPECT_NEAR(h, 841.9, 1.0);

  ASSERT_EQ(std::system(("pdftoppm -r 150 -singlefile '" + file + "' '" + dir.file("page") + "'").c_str()), 0);
  const TPpm ppm = ReadPpm(dir.file("page.ppm"));
  ASSERT_FALSE(ppm.Rgb.empty());
  auto pixel = [&](int32_t x, int32_t y) { return ppm.At(x, y); };
  const double dpm = 150 / 25.4;
  auto px = [&](double mm) { return int32_t(mm * dpm); };
  for (int32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const double left = 10 + (i % 2) * 100.0, top = 15 + (i / 2) * 55.0;
    // Samples across the card compared with the first cell's, plus the colours where they belong.
    for (double v = 12.5; v < 39; v += 4)
      for (double u = 12.5; u < 79; u += 4)
        ASSERT_EQ(pixel(px(left + u), px(top + v)), pixel(px(10 + u), px(15 + v))) << u << "," << v;
    EXPECT_EQ(pixel(px(left + 50), px(top + 30)) & 0xF0F0F0, 0xF00000u);
    EXPECT_EQ(pixel(px(left + 22), px(top + 20)) & 0xF0F0F0, 0x0000F0u);
    EXPECT_EQ(pixel(px(left + 5), px(top + 5)), 0xFFFFFFu);
  }
}

bool AnyCache(const TdtpShape& shape) {
  if (shape.HasCache()) return true;
  for (int32_t i = 0; i < shape.GetShapeCount(); ++i)
    if (AnyCache(*shape.GetShapes(i))) return true;
  return false;
}

// A sheet of real cards (texts, a picture, rectangles: shapes that cache their renders): the PDF's
// card picture, as pdfimages takes it out, is pixel for pixel what a band render of the sheet draws
// with every cache kept; the print leaves no printer-sized cache behind, the band keeps its own
// for the next band.
TEST(PrintPdf, SheetOfCachedShapesPrintsTheSamePixelsAndKeepsNoCaches) {
  test::TempDir dir;
  const std::string file = dir.file("sheet.pdf");
  TPdfPrinterScope printer(file, 300);
  TdtpDocument doc;
  TdtpPage& sheet = *doc.GetCurrentPage();
  test::BuildTenUpSheet(sheet, {}, test::AddBusinessCard);
  doc.SetPrintQuality(pqMedium);  // 300 dpi
  const print::TPrinterMetrics m = print::Printer().GetMetrics();
  const TRect whole{0, 0, m.PhysicalWidth, m.PhysicalHeight};

  gr32::TBitmap32 reference(m.PhysicalWidth, m.PhysicalHeight);
  reference.Clear(gr32::clWhite32);
  vcl::TCanvas canvas(&reference);
  TdtpCanvasSurface surface(canvas);
  sheet.PrintToFileBand(surface, whole, doc.GetPrinterDpm(), whole);
  EXPECT_TRUE(AnyCache(sheet));

  doc.Print(0);
  EXPECT_FALSE(AnyCache(sheet));

  ASSERT_EQ(std::system(("pdfimages '" + file + "' '" + dir.file("image") + "'").c_str()), 0);
  const TPpm card = ReadPpm(dir.file("image-000.ppm"));
  const double dpm = doc.GetPrinterDpm();
  const int32_t left = int32_t(std::lround(10 * dpm)), top = int32_t(std::lround(15 * dpm));
  ASSERT_EQ(card.Width, int32_t(std::lround(100 * dpm)) - left);
  ASSERT_EQ(card.Height, int32_t(std::lround(65 * dpm)) - top);
  int64_t differing = 0;
  for (int32_t y = 0; y < card.Height; ++y)
    for (int32_t x = 0; x < card.Width; ++x) {
      differing += card.At(x, y) != (reference.GetPixel(left + x, top + y) & 0xFFFFFFu);
    }
  EXPECT_EQ(differing, 0);
  // Not a blank card: the background, the yellow box and the white name are all there.
  auto at = [&](double u, double v) { return card.At(int32_t(std::lround(u * dpm)), int32_t(std::lround(v * dpm))); };
  EXPECT_EQ(at(2, 2), 0x5F3A1Eu);
  EXPECT_EQ(at(76, 36), 0xF0C030u);
  int32_t white = 0;
  for (double u = 8; u < 68; u += 0.1) white += at(u, 16.5) == 0xFFFFFFu;
  EXPECT_GT(white, 5);
}

}  // namespace
}  // namespace vistrel
