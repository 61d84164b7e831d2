// test-label: printing
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/print/PdfPrinter.h"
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

TEST(PrintPdf, TenUpSheetRendersTenIdenticalCards) {
  test::TempDir dir;
  const std::string file = dir.file("sheet.pdf");
  print::TPdfPrinterSettings settings;
  settings.DpiX = settings.DpiY = 150;
  auto previous = print::SetPrinter(std::make_unique<print::TPdfPrinter>(file, settings));
  {
    TdtpDocument doc;
    test::BuildTenUpSheet<TCardShape>(*doc.GetCurrentPage());
    doc.SetPrintQuality(pqLow);  // 150 dpi, the device's own
    doc.Print(0);
  }
  print::SetPrinter(std::move(previous));

  const std::string info = RunTool("pdfinfo '" + file + "'", dir.file("info"));
  EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
  double w = 0, h = 0;
  const size_t at = info.find("Page size:");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(info.c_str() + at, "Page size: %lf x %lf", &w, &h), 2);
  EXPECT_NEAR(w, 595.3, 1.0);
  EXPECT_NEAR(h, 841.9, 1.0);

  ASSERT_EQ(std::system(("pdftoppm -r 150 -singlefile '" + file + "' '" + dir.file("page") + "'").c_str()), 0);
  const auto ppm = test::ReadFileBytes(dir.file("page.ppm"));
  int32_t pw = 0, ph = 0, maxval = 0, consumed = 0;
  ASSERT_GT(ppm.size(), 16u);
  ASSERT_EQ(std::sscanf(reinterpret_cast<const char*>(ppm.data()), "P6 %d %d %d%n", &pw, &ph, &maxval, &consumed), 3);
  ASSERT_EQ(size_t(consumed) + 1 + size_t(pw) * ph * 3, ppm.size());
  auto pixel = [&](int32_t x, int32_t y) {
    const size_t o = size_t(consumed) + 1 + (size_t(y) * pw + x) * 3;
    return uint32_t(ppm[o]) << 16 | uint32_t(ppm[o + 1]) << 8 | ppm[o + 2];
  };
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

}  // namespace
}  // namespace vistrel
