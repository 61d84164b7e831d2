// A ten-up A4 sheet of business cards printed through the document to a PDF at 600 dpi: the card is
// rendered once and stamped. peak_MB is the process's resident peak; a full A4 page bitmap at 600
// dpi is about 139 MB, so the peak should stay well below two of them.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/print/PdfPrinter.h"
#include "tests/support/TenUpSheet.h"

namespace {

using namespace vistrel;

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

class TCardShape : public TdtpShape {
 public:
  TCardShape() { SetDocBounds(5, 5, 80, 40); }
  void PaintDIB(gr32::TBitmap32& bitmap, const TDeviceContext&) override {
    const TPoint a = ShapeToPoint({0, 0}), b = ShapeToPoint({GetDocWidth(), GetDocHeight()});
    for (int32_t y = std::max(a.Y, 0); y < std::min(b.Y, bitmap.GetHeight()); ++y)
      for (int32_t x = std::max(a.X, 0); x < std::min(b.X, bitmap.GetWidth()); ++x)
        bitmap.SetPixel(x, y, gr32::Color32(uint8_t(x * 3), uint8_t(y * 5), uint8_t(x ^ y)));
  }
};

void BM_PrintTenUpSheetToPdf(benchmark::State& state) {
  const std::string file = (std::filesystem::temp_directory_path() / "vistrel-sheet-bench.pdf").string();
  print::TPdfPrinterSettings settings;
  settings.DpiX = settings.DpiY = 600;
  auto previous = print::SetPrinter(std::make_unique<print::TPdfPrinter>(file, settings));
  TdtpDocument doc;
  test::BuildTenUpSheet<TCardShape>(*doc.GetCurrentPage());
  doc.SetPrintQuality(pqHigh);
  for (auto _ : state) doc.Print(0);
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["file_MB"] = std::filesystem::file_size(file) / 1048576.0;
  print::SetPrinter(std::move(previous));
  std::filesystem::remove(file);
}
BENCHMARK(BM_PrintTenUpSheetToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
