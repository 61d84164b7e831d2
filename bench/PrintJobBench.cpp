// A print job of two A4 sheets of ten 90 x 50 mm cells at 600 dpi: handed whole to the CUPS queue
// "VistrelPDF" of scripts/cups_test_server (spooled by the PDF printer, then given to CUPS),
// beside the same job into the PDF printer alone. Time, and the peak resident memory of the job.
#include <benchmark/benchmark.h>
#include <cups/cups.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/print/CupsPrinter.h"
#include "platform/print/PdfPrinter.h"
#include "printing/sheets/SheetPrinter.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/TenUpSheet.h"

namespace {

using namespace vistrel;

constexpr int32_t kDpi = 600;

// A card of its own colour, so that every cell carries ink.
class TCard : public TdtpRectangleShape {
 public:
  TCard() {
    SetDocBounds(2, 2, 86, 46);
    SetFillColor(0x7F3F1F);
  }
};

struct TTwoSheets {
  TdtpDocument Doc;
  std::filesystem::path Folder;
  TTwoSheets() {
    Folder = std::filesystem::temp_directory_path() / ("vistrel-printjob-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(Folder);
    Doc.New();
    Doc.SetPageCount(2);
    Doc.SetIsPrintPreview(true);
    for (int32_t p = 0; p < 2; ++p) test::BuildTenUpSheet<TCard>(*Doc.GetPages(p));
  }
  ~TTwoSheets() {
    std::error_code ec;
    std::filesystem::remove_all(Folder, ec);
  }
};

TTwoSheets& sheets() {
  static TTwoSheets s;
  return s;
}

// The peak resident memory is measured from here on.
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }
double peakMemoryMB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_TwoSheetsToPdfPrinter(benchmark::State& state) {
  TTwoSheets& s = sheets();
  resetPeakMemory();
  const std::string file = (s.Folder / "sheets.pdf").string();
  for (auto _ : state) {
    print::TPdfPrinterSettings settings;
    settings.DpiX = settings.DpiY = kDpi;
    printing::PrintSheetsOn(std::make_unique<print::TPdfPrinter>(file, settings), s.Doc, 0, 2);
  }
  state.counters["peak_MB"] = peakMemoryMB();
  state.counters["file_MB"] = double(std::filesystem::file_size(file)) / 1048576.0;
}
BENCHMARK(BM_TwoSheetsToPdfPrinter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TwoSheetsToCupsQueue(benchmark::State& state) {
  if (const char* server = std::getenv("CUPS_SERVER"); !server || !*server)
    ::setenv("CUPS_SERVER", "/tmp/vistrel-cups/cups.sock", 1);
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, "VistrelPDF", nullptr);
  if (!dest) {
    state.SkipWithError("no queue VistrelPDF: start scripts/cups_test_server");
    return;
  }
  cupsFreeDests(1, dest);
  TTwoSheets& s = sheets();
  resetPeakMemory();
  for (auto _ : state) {
    print::TCupsJobSettings settings;
    settings.Queue = "VistrelPDF";
    settings.Dpi = kDpi;
    auto printer = std::make_unique<print::TCupsPrinter>(settings);
    printer->SetTitle("PrintJobBench");
    printing::PrintSheetsOn(std::move(printer), s.Doc, 0, 2);
  }
  state.counters["peak_MB"] = peakMemoryMB();
}
BENCHMARK(BM_TwoSheetsToCupsQueue)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
