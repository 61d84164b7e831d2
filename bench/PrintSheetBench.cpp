// A ten-up A4 sheet of business cards printed through the document to a PDF at 600 dpi: the card is
// rendered once and stamped.
//
// BM_PrintTenUpSheetToPdf: a plain painted card in this process; peak_MB is the process's
// resident peak (a full A4 page bitmap at 600 dpi is about 139 MB, so it should stay well below).
//
// BM_TenCardSheetVsGlabels: the sheet of glabels-data's DataBecker 0491 template (2 x 5 cards of
// 90 x 50 mm) with the same card (a coloured background, two texts in DejaVu Sans, a 400 x 300
// picture and a box) printed by us and by glabels-3-batch, each as a child process of its own, one
// after the other. Both are measured alike from wait4: the peak resident memory ("memory ratio",
// ours / glabels) and the processor time of the child ("ratio"). glabels-3-batch comes with
// `apt-get install glabels`; without it the benchmark is skipped. Ours prints on one row worker.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "platform/gr32/GR32.h"
#include "platform/imaging/PngCodec.h"
#include "platform/print/PdfPrinter.h"
#include "platform/rtl/Streams.h"
#include "shapes/dtpKit.h"
#include "tests/support/BusinessCard.h"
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

// --- the sheet beside glabels-3-batch ---------------------------------------------------------------

// DataBecker 0491 in glabels-data's templates: 90 x 50 mm cards, 2 x 5, from (12.5, 15) mm,
// 94.55 mm across and 54 mm down.
constexpr test::TTenUpGrid kDataBecker0491{12.5f, 15, 94.55f, 54, 90, 50};

// The child process of ours: the sheet into file, as a user's print to PDF at high quality.
int PrintSheetChild(const std::string& file) {
  SetRowWorkerCount(1);
  print::TPdfPrinterSettings settings;
  settings.DpiX = settings.DpiY = 600;
  auto previous = print::SetPrinter(std::make_unique<print::TPdfPrinter>(file, settings));
  TdtpDocument doc;
  test::BuildTenUpSheet(*doc.GetCurrentPage(), kDataBecker0491, test::AddBusinessCard);
  doc.SetPrintQuality(pqHigh);
  doc.Print(0);
  print::SetPrinter(std::move(previous));
  return 0;
}

constexpr const char* kChildFlag = "--print-sheet-child";

void WriteGlabelsJob(const std::filesystem::path& folder) {
  rtl::TFileStream png((folder / "picture.png").string(), rtl::fmCreate);
  std::vector<uint8_t> row(size_t(test::kCardPictureWidth) * 3);
  imaging::SavePngRows(png, test::kCardPictureWidth, test::kCardPictureHeight, {}, [&](int32_t y) {
    for (int32_t x = 0; x < test::kCardPictureWidth; ++x) {
      const gr32::TColor32 c = test::CardPicturePixel(x, y);
      row[size_t(x) * 3] = gr32::RedComponent(c);
      row[size_t(x) * 3 + 1] = gr32::GreenComponent(c);
      row[size_t(x) * 3 + 2] = gr32::BlueComponent(c);
    }
    return static_cast<const uint8_t*>(row.data());
  });
  // The card of tests/support/BusinessCard.h; colours are RGBA here; the affine a0..a5 is the identity every object needs.
  const char* identity = R"( a0="1" a1="0" a2="0" a3="1" a4="0" a5="0")";
  const std::string box = R"(line_width="0mm" line_color="0x00000000" fill_color=")";
  std::ofstream(folder / "card.glabels")
      << R"(<?xml version="1.0"?>
<Glabels-document xmlns="http://glabels.org/xmlns/3.0/">
  <Template brand="DataBecker" part="0491" size="A4" description="Business cards">
    <Meta category="business-card"/>
    <Label-rectangle id="0" width="90mm" height="50mm" round="0mm" x_waste="0mm" y_waste="0mm">
      <Markup-margin size="0mm"/>
      <Layout nx="2" ny="5" x0="12.5mm" y0="15mm" dx="94.55mm" dy="54mm"/>
    </Label-rectangle>
  </Template>
  <Objects id="0" rotate="False">
    <Object-box x="0mm" y="0mm" w="90mm" h="50mm" )"
      << box << R"(0x5f3a1eff")" << identity << R"(/>
    <Object-text x="8mm" y="12mm" w="60mm" h="9mm" justify="Left" valign="Top" auto_shrink="False")" << identity
      << R"(>
      <Span font_family="DejaVu Sans" font_size="14" font_weight="Normal" font_italic="False" color="0xffffffff" line_spacing="1">Anna Kowalska</Span>
    </Object-text>
    <Object-text x="8mm" y="38mm" w="60mm" h="5mm" justify="Left" valign="Top" auto_shrink="False")" << identity
      << R"(>
      <Span font_family="DejaVu Sans" font_size="6" font_weight="Normal" font_italic="False" color="0xffffffff" line_spacing="1">anna@example.org  +48 600 000 000</Span>
    </Object-text>
    <Object-image x="66mm" y="6mm" w="20mm" h="15mm" src="picture.png")" << identity << R"(/>
    <Object-box x="66mm" y="30mm" w="20mm" h="12mm" )" << box << R"(0xf0c030ff")" << identity << R"(/>
  </Objects>
</Glabels-document>
)";
}

struct TChildRun {
  double PeakMb = 0, CpuSeconds = 0;
  bool Ok = false;
};

// Runs a program with its output thrown away, in folder; its own peak and processor time.
TChildRun RunChild(const std::vector<std::string>& args, const std::filesystem::path& folder) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  TChildRun run;
  if (spawned != 0) return run;
  int status = 0;
  rusage u{};
  if (wait4(pid, &status, 0, &u) != pid) return run;
  run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  run.PeakMb = u.ru_maxrss / 1024.0;
  run.CpuSeconds = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  return run;
}

void BM_TenCardSheetVsGlabels(benchmark::State& state) {
  const std::string glabels = "/usr/bin/glabels-3-batch";
  if (access(glabels.c_str(), X_OK) != 0) {
    state.SkipWithError("glabels-3-batch is not installed (apt-get install glabels)");
    return;
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vistrel-sheet-glabels-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  WriteGlabelsJob(folder);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  double ours = 0, anchor = 0, peakOurs = 0, peakAnchor = 0;
  for (auto _ : state) {
    const TChildRun a = RunChild({self, kChildFlag, (folder / "ours.pdf").string()}, folder);
    const TChildRun b = RunChild({glabels, "-o", (folder / "glabels.pdf").string(), "card.glabels"}, folder);
    if (!a.Ok || !b.Ok) {
      state.SkipWithError(a.Ok ? "glabels-3-batch failed" : "our sheet print failed");
      break;
    }
    ours += a.CpuSeconds;
    anchor += b.CpuSeconds;
    peakOurs = std::max(peakOurs, a.PeakMb);
    peakAnchor = std::max(peakAnchor, b.PeakMb);
    state.SetIterationTime(a.CpuSeconds);
  }
  if (anchor > 0 && peakAnchor > 0) {
    state.counters["anchor ms"] = anchor / double(state.iterations()) * 1e3;
    state.counters["ratio"] = ours / anchor;
    state.counters["peak_MB"] = peakOurs;
    state.counters["anchor peak_MB"] = peakAnchor;
    state.counters["memory ratio"] = peakOurs / peakAnchor;
    state.counters["file_MB"] = std::filesystem::file_size(folder / "ours.pdf") / 1048576.0;
    state.counters["anchor file_MB"] = std::filesystem::file_size(folder / "glabels.pdf") / 1048576.0;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}
BENCHMARK(BM_TenCardSheetVsGlabels)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace

// The benchmarks, or with kChildFlag the sheet print alone, as the child process measured above.
int main(int argc, char** argv) {
  vistrel::StartKit();
  if (argc == 3 && std::strcmp(argv[1], kChildFlag) == 0) return PrintSheetChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
