// A text shape of 20 lines painted at 600 dpi (each line's font fitted to its span, drawn white on
// black and turned into coverage alpha), beside cairo drawing the same lines with FreeType at the
// same size into a surface of the same size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/SideBySide.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpTextShape.h"

#ifdef VISTREL_HAVE_CAIRO
#include <cairo.h>
#endif

namespace vistrel {
namespace {

constexpr float cDpm = 600 / 25.4f;
constexpr float cFontHeight = 4;  // mm
constexpr int cLines = 20;
const char* const cFace = "DejaVu Sans";

std::string lineText(int i) { return rtl::Format("Line %02d: the quick brown fox jumps", i + 1); }

// The bitmap-font text laid out on many lines, as the memo does.
class TManyLineText : public TdtpTextShape {
 public:
  TManyLineText() { FMultiLine = true; }
};

std::unique_ptr<TManyLineText> twentySpans() {
  auto t = std::make_unique<TManyLineText>();
  t->SetFontName(cFace);
  t->SetFontHeight(cFontHeight);
  std::u16string text;
  for (int i = 0; i < cLines; ++i) {
    if (i > 0) text += u"\r\n";
    text += rtl::Utf8ToUtf16(lineText(i));
  }
  t->SetText(text);
  return t;
}

// Ours alone, and where cairo is there ours beside it in one run (see bench/SideBySide.h).
void BM_TextShapePaint600(benchmark::State& state) {
  auto t = twentySpans();
  if (t->GetSpanCount() != cLines) state.SkipWithError("the text did not lay out into 20 spans");
  gr32::TBitmap32 b;
  b.SetSize(static_cast<int32_t>(std::ceil(t->GetDocWidth() * cDpm)),
            static_cast<int32_t>(std::ceil(t->GetDocHeight() * cDpm)));
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = cDpm;
  for (auto _ : state) {
    t->RenderDIB(b, TFloatRect{0, 0, t->GetDocWidth(), t->GetDocHeight()}, device);
    benchmark::DoNotOptimize(b.GetBits());
  }
  state.counters["px"] = static_cast<double>(b.GetWidth()) * b.GetHeight();
}
BENCHMARK(BM_TextShapePaint600)->Unit(benchmark::kMillisecond);

#ifdef VISTREL_HAVE_CAIRO
void BM_TextShapeVsCairo600(benchmark::State& state) {
  auto t = twentySpans();
  if (t->GetSpanCount() != cLines) state.SkipWithError("the text did not lay out into 20 spans");
  gr32::TBitmap32 b;
  b.SetSize(static_cast<int32_t>(std::ceil(t->GetDocWidth() * cDpm)),
            static_cast<int32_t>(std::ceil(t->GetDocHeight() * cDpm)));
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = cDpm;
  const int w = b.GetWidth(), h = b.GetHeight();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  const double em = cFontHeight * cDpm, line = h / double(cLines);
  bench::compare(
      state,
      [&] {
        t->RenderDIB(b, TFloatRect{0, 0, t->GetDocWidth(), t->GetDocHeight()}, device);
        benchmark::DoNotOptimize(b.GetBits());
      },
      [&] {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_select_font_face(cr, cFace, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, em);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_font_extents_t fe;
        cairo_font_extents(cr, &fe);
        for (int i = 0; i < cLines; ++i) {
          cairo_move_to(cr, 0, i * line + fe.ascent);
          cairo_show_text(cr, lineText(i).c_str());
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
      });
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_TextShapeVsCairo600)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

}  // namespace
}  // namespace vistrel
