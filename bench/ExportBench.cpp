// Export of a card as a picture: a 90 x 50 card with texts, a picture, a gradient and a shadow
// written as a 600 dpi PNG band by band, beside cairo drawing an equivalent card (gradient,
// rectangles, text with a blurred shadow, the picture scaled in) and writing it with its own PNG
// writer, both on one thread, at 600 and at 1200 dpi; the peak memory
// of a 1200 dpi export of a 96 x 56 mm page and of the largest card the editor allows (300 x 300 mm),
// whose whole picture would take 800 MB. (Proofing a page of 50 shapes is PrintFilesBench's.)
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/CopyBandwidth.h"
#include "bench/PeakMemory.h"
#include "bench/SideBySide.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "platform/gr32/GR32.h"
#include "printing/export/ExportImage.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpTextShape.h"
#include "tests/support/BusinessCard.h"

#ifdef VISTREL_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace vistrel;

// Named by the process, so that two benchmark runs at once do not write over each other's files.
std::string tempFile(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
}

template <class T>
T& add(TdtpPage& page, float x, float y, float w, float h) {
  return test::AddCardShape<T>(page, x, y, w, h);
}

void text(TdtpPage& page, const std::u16string& value, float x, float y, float w, float h, float points) {
  auto& t = add<TdtpTextShape>(page, x, y, w, h);
  t.SetFontName("DejaVu Sans");
  t.SetFontHeightPts(points);
  t.SetFontColor(0xFFFFFF);
  t.SetText(value);
  auto* shadow = static_cast<TdtpShadowEffect*>(t.EffectAddClass(TdtpShadowEffect::StaticClass(), true));
  shadow->SetDeltaX(0.6f);
  shadow->SetDeltaY(0.6f);
}

// The card: a gradient background, two texts with shadows, a 400 x 300 picture and a box.
void buildCard(TdtpDocument& doc, float width, float height) {
  TdtpPage& page = *doc.GetCurrentPage();
  page.SetDocWidth(width);
  page.SetDocHeight(height);
  auto& bg = add<TdtpRectangleShape>(page, 0, 0, width, height);
  bg.SetUseOutline(false);
  auto* g = static_cast<TdtpGradientEffect*>(bg.EffectAddClass(TdtpGradientEffect::StaticClass(), true));
  g->SetColor1(0xFF1E3A5F);
  g->SetColor2(0xFF3C7DBF);
  text(page, u"Anna Kowalska", 8, 12, 60, 9, 14);
  text(page, u"anna@example.org  +48 600 000 000", 8, 38, 60, 5, 6);
  gr32::TBitmap32 pixels(400, 300);
  for (int32_t y = 0; y < 300; ++y)
    for (int32_t x = 0; x < 400; ++x) pixels.SetPixel(x, y, gr32::Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y)));
  auto& picture = add<TdtpBitmapShape>(page, 66, 6, 20, 15);
  picture.GetImage()->SetBitmap(&pixels);
  auto& box = add<TdtpRectangleShape>(page, 66, 30, 20, 12);
  box.SetFillColor(0x30C0F0);
  box.SetUseOutline(false);
}

// Ours alone, on one row worker.
void BM_ExportCardPng600(benchmark::State& state) {
  TdtpDocument doc;
  buildCard(doc, 90, 50);
  const std::string file = tempFile("vistrel-export-bench.png");
  SetRowWorkerCount(1);
  for (auto _ : state) printing::ExportPageToFile(doc, *doc.GetCurrentPage(), 600, file);
  SetRowWorkerCount(0);
  state.counters["file_MB"] = std::filesystem::file_size(file) / 1048576.0;
  std::filesystem::remove(file);
}
BENCHMARK(BM_ExportCardPng600)->Unit(benchmark::kMillisecond);

#ifdef VISTREL_HAVE_CAIRO
// Four running box averages of window `window` along each row and then down each column of an
// 8-bit mask, the smoothing our shadow gives its silhouette.
void boxBlurMask(unsigned char* data, int stride, int w, int h, int window) {
  std::vector<unsigned char> line(static_cast<size_t>(std::max(w, h)));
  auto pass = [&](unsigned char* first, int count, int step) {
    for (int p = 0; p < 4; ++p) {
      const int lead = p % 2 ? (window - 1) / 2 : window / 2;
      for (int i = 0; i < count; ++i) line[size_t(i)] = first[i * step];
      int sum = 0;
      for (int i = -lead; i < window - lead; ++i) sum += i >= 0 && i < count ? line[size_t(i)] : 0;
      for (int i = 0; i < count; ++i) {
        first[i * step] = static_cast<unsigned char>(sum / window);
        const int in = i + window - lead, out = i - lead;
        sum += (in < count ? line[size_t(in)] : 0) - (out >= 0 ? line[size_t(out)] : 0);
      }
    }
  };
  for (int y = 0; y < h; ++y) pass(data + y * stride, w, 1);
  for (int x = 0; x < w; ++x) pass(data + x, h, stride);
}

// The same card drawn by cairo at a resolution and written by cairo's PNG writer.
class TCairoCard {
 public:
  TCairoCard() : FPicture(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 300)) {
    unsigned char* data = cairo_image_surface_get_data(FPicture);
    const int stride = cairo_image_surface_get_stride(FPicture);
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        reinterpret_cast<uint32_t*>(data + y * stride)[x] = gr32::Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y));
    cairo_surface_mark_dirty(FPicture);
  }
  ~TCairoCard() { cairo_surface_destroy(FPicture); }
  TCairoCard(const TCairoCard&) = delete;
  TCairoCard& operator=(const TCairoCard&) = delete;

  void Write(const std::string& file, int dpi = 600) const {
    const double dpm = dpi / 25.4;
    const int w = printing::ExportPixels(90, dpi), h = printing::ExportPixels(50, dpi);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, dpm, dpm);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 90, 0);
    cairo_pattern_add_color_stop_rgb(gradient, 0, 0x5F / 255.0, 0x3A / 255.0, 0x1E / 255.0);
    cairo_pattern_add_color_stop_rgb(gradient, 1, 0xBF / 255.0, 0x7D / 255.0, 0x3C / 255.0);
    cairo_set_source(cr, gradient);
    cairo_paint(cr);
    cairo_pattern_destroy(gradient);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    for (const auto& [line, x, y, size] : {std::tuple{"Anna Kowalska", 8.0, 18.0, 14 * 25.4 / 72},
                                           std::tuple{"anna@example.org  +48 600 000 000", 8.0, 41.0, 6 * 25.4 / 72}}) {
      cairo_set_font_size(cr, size);
      Shadow(cr, line, x, y, size, dpm);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_move_to(cr, x, y);
      cairo_show_text(cr, line);
    }
    cairo_save(cr);
    cairo_translate(cr, 66, 6);
    cairo_scale(cr, 20.0 / 400, 15.0 / 300);
    cairo_set_source_surface(cr, FPicture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_set_source_rgb(cr, 0xF0 / 255.0, 0xC0 / 255.0, 0x30 / 255.0);
    cairo_rectangle(cr, 66, 30, 20, 12);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(surface, file.c_str());
    cairo_surface_destroy(surface);
  }

 private:
  // The text's silhouette in an 8-bit mask over its box widened by the blur, blurred (0.2 mm), and
  // painted 0.6 mm down and right in black at 30 %, as our shadow effect's defaults draw it.
  static void Shadow(cairo_t* cr, const char* line, double x, double y, double size, double dpm) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, line, &e);
    const int margin = static_cast<int>(std::ceil(0.3 * dpm)) + 1;
    const int left = static_cast<int>(std::floor((x + e.x_bearing) * dpm)) - margin;
    const int top = static_cast<int>(std::floor((y + e.y_bearing) * dpm)) - margin;
    const int w = static_cast<int>(std::ceil(e.width * dpm)) + 2 * margin + 1;
    const int h = static_cast<int>(std::ceil(e.height * dpm)) + 2 * margin + 1;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* m = cairo_create(mask);
    cairo_translate(m, -left, -top);
    cairo_scale(m, dpm, dpm);
    cairo_set_font_face(m, cairo_get_font_face(cr));
    cairo_set_font_size(m, size);
    cairo_move_to(m, x, y);
    cairo_show_text(m, line);
    cairo_destroy(m);
    cairo_surface_flush(mask);
    boxBlurMask(cairo_image_surface_get_data(mask), cairo_image_surface_get_stride(mask), w, h,
                static_cast<int>(std::lround(0.2 * dpm)));
    cairo_surface_mark_dirty(mask);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_mask_surface(cr, mask, left + std::lround(0.6 * dpm), top + std::lround(0.6 * dpm));
    cairo_restore(cr);
    cairo_surface_destroy(mask);
  }

  cairo_surface_t* FPicture;
};

void BM_CairoCardPng600(benchmark::State& state) {
  const TCairoCard card;
  const std::string file = tempFile("vistrel-export-cairo.png");
  for (auto _ : state) card.Write(file);
  std::filesystem::remove(file);
}
BENCHMARK(BM_CairoCardPng600)->Unit(benchmark::kMillisecond);

// Ours on one row worker and cairo in turns (bench/SideBySide.h), timed by the processor time of
// all threads; and each one's peak resident memory above what was resident before it ran, the
// heap's free memory handed back first so that neither reuses what the other left resident. The
// picture's pixels written once and read once are set against one thread's copy bandwidth.
void BM_ExportCardPngVsCairo(benchmark::State& state) {
  const int32_t dpi = int32_t(state.range(0));
  TdtpDocument doc;
  buildCard(doc, 90, 50);
  const TCairoCard card;
  const std::string ours = tempFile("vistrel-export-bench.png"), theirs = tempFile("vistrel-export-cairo.png");
  double peakOurs = 0, peakAnchor = 0;
  SetRowWorkerCount(1);
  auto measured = [](double& peak, const auto& work) {
    malloc_trim(0);
    bench::ResetPeakMemory();
    const double resident = bench::PeakMemoryMb();
    work();
    peak = std::max(peak, bench::PeakMemoryMb() - resident);
  };
  bench::compare(
      state, [&] { measured(peakOurs, [&] { printing::ExportPageToFile(doc, *doc.GetCurrentPage(), dpi, ours); }); },
      [&] { measured(peakAnchor, [&] { card.Write(theirs, dpi); }); }, 1, CLOCK_PROCESS_CPUTIME_ID);
  SetRowWorkerCount(0);
  state.counters["peak_MB"] = peakOurs;
  state.counters["anchor peak_MB"] = peakAnchor;
  state.counters["memory ratio"] = peakAnchor > 0 ? peakOurs / peakAnchor : 0;
  state.counters["file_MB"] = std::filesystem::file_size(ours) / 1048576.0;
  state.counters["anchor file_MB"] = std::filesystem::file_size(theirs) / 1048576.0;
  const double pixels = double(printing::ExportPixels(90, dpi)) * printing::ExportPixels(50, dpi);
  bench::BandwidthCounters(state, 2 * pixels * 4, state.counters["anchor ms"] * 1e-3 * state.counters["ratio"]);
  std::filesystem::remove(ours);
  std::filesystem::remove(theirs);
}
BENCHMARK(BM_ExportCardPngVsCairo)
    ->Arg(600)
    ->Arg(1200)
    ->ArgName("dpi")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3);
#endif

// Peak resident memory of a 1200 dpi PNG export of a width x height card.
void BM_ExportPeakMemory1200(benchmark::State& state) {
  const float width = float(state.range(0)), height = float(state.range(1));
  TdtpDocument doc;
  buildCard(doc, width, height);
  const std::string file = tempFile("vistrel-export-peak.png");
  double peak = 0;
  for (auto _ : state) {
    bench::ResetPeakMemory();
    printing::ExportPageToFile(doc, *doc.GetCurrentPage(), 1200, file);
    peak = bench::PeakMemoryMb();
  }
  const double pixels = double(printing::ExportPixels(width, 1200)) * printing::ExportPixels(height, 1200);
  state.counters["peak_MB"] = peak;
  state.counters["whole_picture_MB"] = pixels * 4 / 1048576.0;
  std::filesystem::remove(file);
}
BENCHMARK(BM_ExportPeakMemory1200)->Args({96, 56})->Args({300, 300})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
