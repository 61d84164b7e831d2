// An A4 PDF page (text, shapes, a gradient, transparency) opened at 300 dpi, 2480 x 3508 pixels,
// through the picture reader (a process of its own, the pixels back over a pipe), beside poppler
// and cairo drawing the same page in this process: the reader's start, the pipe and the checks
// are what the ratio shows.
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <poppler.h>

#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"

namespace {

using namespace vistrel::imaging;

cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(), data,
                                                      data + length);
  return CAIRO_STATUS_SUCCESS;
}

// Written by cairo's PDF surface.
const std::vector<uint8_t>& page() {
  static const std::vector<uint8_t> file = [] {
    std::vector<uint8_t> bytes;
    cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(collect, &bytes, 595.28, 841.89);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 595, 842);
    cairo_pattern_add_color_stop_rgba(gradient, 0, 0.1, 0.3, 0.8, 0.9);
    cairo_pattern_add_color_stop_rgba(gradient, 1, 0.9, 0.6, 0.1, 0.4);
    cairo_set_source(cr, gradient);
    cairo_rectangle(cr, 40, 40, 515, 300);
    cairo_fill(cr);
    cairo_pattern_destroy(gradient);
    for (int i = 0; i < 40; ++i) {
      cairo_set_source_rgba(cr, (i % 5) / 5.0, (i % 7) / 7.0, 0.5, 0.6);
      cairo_arc(cr, 60 + (i % 8) * 65, 400 + (i / 8) * 80, 30, 0, 6.2832);
      cairo_fill(cr);
    }
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 11);
    cairo_set_source_rgb(cr, 0, 0, 0);
    for (int line = 0; line < 20; ++line) {
      cairo_move_to(cr, 40, 820 - line * 13);
      cairo_show_text(cr, "Business cards, letterheads and logos, drawn from a PDF page at 300 dpi.");
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return bytes;
  }();
  return file;
}

void BM_PdfPageInTheReader(benchmark::State& state) {
  const std::vector<uint8_t>& file = page();
  TIEBitmap picture;
  for (auto _ : state) {
    TIOParams p;
    p.RenderDpi = 300;
    LoadImageFromBuffer(file.data(), file.size(), picture, p);
    benchmark::DoNotOptimize(picture.Pixels());
  }
  state.counters["w"] = picture.GetWidth();
  state.counters["h"] = picture.GetHeight();
}
BENCHMARK(BM_PdfPageInTheReader)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: the same page drawn in this process, as the reader draws it.
void BM_PdfPagePopplerCairo(benchmark::State& state) {
  const std::vector<uint8_t>& file = page();
  GBytes* bytes = g_bytes_new_static(file.data(), file.size());
  PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
  PopplerPage* first = poppler_document_get_page(doc, 0);
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2481, 3508);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 300 / 72.0, 300 / 72.0);
    poppler_page_render(first, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
  }
  g_object_unref(first);
  g_object_unref(doc);
  g_bytes_unref(bytes);
}
BENCHMARK(BM_PdfPagePopplerCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
