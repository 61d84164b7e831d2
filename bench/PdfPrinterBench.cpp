// Writing A4 pages at 600 dpi into a PDF: a whole page handed over in bands or at once, and a
// sheet of ten cards. peak_MB is the process's resident peak so far; run one benchmark at a time
// (--benchmark_filter) to read it for that one alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>
#include <string>

#include "platform/gr32/GR32.h"
#include "platform/print/PdfPrinter.h"

namespace {

using namespace vistrel;

std::string TempPdf() { return (std::filesystem::temp_directory_path() / "vistrel-bench.pdf").string(); }

double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss / 1024.0;
}

// Something like a rendered design: flat colour with a photo-like gradient patch.
void Fill(gr32::TBitmap32& b, int32_t top) {
  for (int32_t y = 0; y < b.GetHeight(); ++y) {
    gr32::TColor32* row = b.GetScanLine(y);
    const int32_t gy = top + y;
    for (int32_t x = 0; x < b.GetWidth(); ++x) {
      row[x] = (x > 800 && x < 3000 && gy > 1000 && gy < 3000)
                   ? gr32::Color32(uint8_t(x * 7 + gy), uint8_t(x ^ gy), uint8_t(gy * 3))
                   : ((x / 300 + gy / 300) % 5 == 0 ? gr32::Color32(20, 60, 160) : gr32::clWhite32);
    }
  }
}

print::TPdfPrinterSettings A4At600(print::TPdfImageCompression c) {
  print::TPdfPrinterSettings s;
  s.DpiX = s.DpiY = 600;
  s.ImageCompression = c;
  return s;
}

void BM_PdfA4PageInBands(benchmark::State& state) {
  print::TPdfPrinter pdf(TempPdf(), A4At600(static_cast<print::TPdfImageCompression>(state.range(0))));
  const int32_t w = pdf.GetPageWidth(), h = pdf.GetPageHeight(), rows = 512;
  gr32::TBitmap32 band;
  for (auto _ : state) {
    pdf.BeginDoc();
    for (int32_t top = 0; top < h; top += rows) {
      state.PauseTiming();
      band.SetSize(w, std::min(rows, h - top));
      Fill(band, top);
      state.ResumeTiming();
      pdf.Draw(0, top, band);
    }
    pdf.EndDoc();
  }
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["file_MB"] = std::filesystem::file_size(TempPdf()) / 1048576.0;
  std::filesystem::remove(TempPdf());
}
BENCHMARK(BM_PdfA4PageInBands)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_PdfA4PageWhole(benchmark::State& state) {
  print::TPdfPrinter pdf(TempPdf(), A4At600(static_cast<print::TPdfImageCompression>(state.range(0))));
  gr32::TBitmap32 page(pdf.GetPageWidth(), pdf.GetPageHeight());
  Fill(page, 0);
  for (auto _ : state) {
    pdf.BeginDoc();
    pdf.Draw(0, 0, page);
    pdf.EndDoc();
  }
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["file_MB"] = std::filesystem::file_size(TempPdf()) / 1048576.0;
  std::filesystem::remove(TempPdf());
}
BENCHMARK(BM_PdfA4PageWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

// Ten 90 x 50 mm cards on an A4 sheet: one card image, stamped ten times.
void BM_PdfTenCardSheet(benchmark::State& state) {
  print::TPdfPrinter pdf(TempPdf(), A4At600(static_cast<print::TPdfImageCompression>(state.range(0))));
  gr32::TBitmap32 card(2126, 1181);
  Fill(card, 900);
  for (auto _ : state) {
    pdf.BeginDoc();
    for (int i = 0; i < 10; ++i) pdf.Draw(300 + (i % 2) * 2200, 300 + (i / 2) * 1250, card);
    pdf.EndDoc();
  }
  state.counters["peak_MB"] = PeakMegabytes();
  state.counters["file_MB"] = std::filesystem::file_size(TempPdf()) / 1048576.0;
  std::filesystem::remove(TempPdf());
}
BENCHMARK(BM_PdfTenCardSheet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
