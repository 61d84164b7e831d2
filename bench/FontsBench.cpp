// 200 glyphs through the outline renderer with a cold and a warm glyph cache, and filled at 300 dpi,
// beside cairo with FreeType drawing the same text at the same size (as glyph images and as paths).
#include <benchmark/benchmark.h>

#include <string>

#include "docengine/raster/dtpGraphics.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/text/dtpFontRenderer.h"

#ifdef VISTREL_HAVE_CAIRO
#include <cairo.h>
#endif

namespace vistrel {
namespace {

constexpr const char* cFamily = "DejaVu Sans";
constexpr double cFontHeight = 4.0;           // mm
constexpr double cDpm = 300 / 25.4;           // 300 dpi
// 4 mm at about 11.81 pixels per mm gives an em of about 47.2 pixels, the size handed to cairo.
constexpr double cEmPixels = cFontHeight * cDpm;

// 200 characters of ordinary text, 65 of them distinct.
const std::string& sampleUtf8() {
  static const std::string text = [] {
    const std::string base =
        "The quick brown fox jumps over the lazy dog. PACK MY BOX WITH FIVE DOZEN LIQUOR JUGS! 0123456789 ";
    // The base is 97 characters, so three copies (291) are joined and cut to 200. The text is
    // plain ASCII, so bytes, UTF-16 units and glyphs all count 200, the figure used for the items
    // processed.
    std::string t;
    while (t.size() < 200) t += base;
    return t.substr(0, 200);
  }();
  return text;
}

const std::u16string& sample() {
  static const std::u16string text = rtl::Utf8ToUtf16(sampleUtf8());
  return text;
}

constexpr int32_t cLineWidth = 2000;
constexpr int32_t cLineHeight = 80;

// The manager is made inside the loop, so each pass starts without cached glyphs; the time
// therefore includes finding the font as well as converting its outlines.
void BM_TextToPolygonCold(benchmark::State& state) {
  for (auto _ : state) {
    TdtpFontManager manager;
    TdtpFont* font = manager.FontByNameAndStyle(cFamily, 0, nullptr);
    TdtpFontRenderer r(font);
    r.SetFontHeight(cFontHeight);
    TPolygon32Ex poly;
    r.TextToPolygon(sample(), poly, 0, 60, cDpm);
    benchmark::DoNotOptimize(poly.GetPoints().data());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_TextToPolygonCold)->Unit(benchmark::kMicrosecond);

// One manager, font and renderer serve all passes. The manager is declared first and so destroyed
// last, after the renderer that uses its font.
void BM_TextToPolygonWarm(benchmark::State& state) {
  TdtpFontManager manager;
  TdtpFont* font = manager.FontByNameAndStyle(cFamily, 0, nullptr);
  TdtpFontRenderer r(font);
  r.SetFontHeight(cFontHeight);
  {
    // Converts the same text once before timing, so the loop finds its glyphs already cached. The
    // polygon itself is thrown away.
    TPolygon32Ex warmUp;
    r.TextToPolygon(sample(), warmUp, 0, 60, cDpm);
  }
  for (auto _ : state) {
    // A fresh polygon for each pass keeps the points from piling up; its allocation is timed, as
    // in the cold case.
    TPolygon32Ex poly;
    r.TextToPolygon(sample(), poly, 0, 60, cDpm);
    benchmark::DoNotOptimize(poly.GetPoints().data());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_TextToPolygonWarm)->Unit(benchmark::kMicrosecond);

// What a polygon text costs on the page: the warm conversion and the anti-aliased fill.
void BM_TextToPolygonWarmFilled(benchmark::State& state) {
  TdtpFontManager manager;
  TdtpFont* font = manager.FontByNameAndStyle(cFamily, 0, nullptr);
  TdtpFontRenderer r(font);
  r.SetFontHeight(cFontHeight);
  TBitmap32 bmp;
  bmp.SetSize(cLineWidth, cLineHeight);
  for (auto _ : state) {
    // Clearing is timed here and in the cairo benchmarks alike, which keeps the totals comparable.
    bmp.Clear(0);
    TPolygon32Ex poly;
    // With the winding rule, overlapping contours of the same direction stay solid, where even-odd
    // would cut holes in them. It is also cairo's default rule.
    poly.SetFillMode(gr32::TPolyFillMode::pfWinding);
    r.TextToPolygon(sample(), poly, 0, 60, cDpm);
    poly.DrawFillandOutline(bmp, 0, 0xFF000000, 0, false, false, true);
    benchmark::DoNotOptimize(bmp.GetBits());
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_TextToPolygonWarmFilled)->Unit(benchmark::kMicrosecond);

#ifdef VISTREL_HAVE_CAIRO
// The surface must stay declared before the context: members are initialised in that order, and
// cairo_create needs the surface.
struct CairoLine {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cLineWidth, cLineHeight);
  cairo_t* cr = cairo_create(surface);
  CairoLine() {
    cairo_select_font_face(cr, cFamily, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, cEmPixels);
    cairo_font_options_t* options = cairo_font_options_create();
    // Hinting is off so that glyph shapes are not fitted to the pixel grid, and grey antialiasing
    // avoids subpixel colour.
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
  }
  ~CairoLine() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  // The CLEAR operator erases to transparent whatever the source is. OVER has to be restored
  // afterwards, or the text would erase too instead of painting in opaque black.
  void clear() {
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
  }
};

// cairo's glyph image cache: the warm case of a text drawn by the system.
void BM_CairoShowText(benchmark::State& state) {
  CairoLine line;
  for (auto _ : state) {
    line.clear();
    // Showing text moves the current point to its end, so each pass has to go back to the start of
    // the line.
    cairo_move_to(line.cr, 0, 60);
    cairo_show_text(line.cr, sampleUtf8().c_str());
    // cairo requires a flush before the pixels of an image surface are read directly, as any
    // pending drawing is finished by it.
    cairo_surface_flush(line.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(line.surface));
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CairoShowText)->Unit(benchmark::kMicrosecond);

// The same glyphs as outlines filled every time, as our polygon text does.
void BM_CairoTextPathFill(benchmark::State& state) {
  CairoLine line;
  for (auto _ : state) {
    line.clear();
    cairo_new_path(line.cr);
    cairo_move_to(line.cr, 0, 60);
    cairo_text_path(line.cr, sampleUtf8().c_str());
    // Filling also consumes the path, so outlines do not build up from one pass to the next.
    cairo_fill(line.cr);
    cairo_surface_flush(line.surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(line.surface));
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_CairoTextPathFill)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace vistrel
