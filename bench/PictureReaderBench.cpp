// An A4 PDF page (text, shapes, a gradient, transparency) opened at 300 dpi, 2480 x 3508 pixels,
// and a 24-megapixel camera raw file (6000 x 4000, 12 bits, TIFF inside) opened whole, through the
// picture reader (a process of its own, the pixels back in a memory file), each beside its library
// doing the same in this process (poppler and cairo; LibRaw): the reader's start, the way back and
// the checks are what the ratio shows. LibRaw develops on as many threads as the process may use.
#include <benchmark/benchmark.h>

#include <cairo-pdf.h>
#include <cairo.h>
#include <libraw/libraw.h>
#include <poppler.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/imaging/ReaderCodecs.h"

namespace {

using namespace vistrel::imaging;

cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::vector<uint8_t>*>(closure)->insert(static_cast<std::vector<uint8_t>*>(closure)->end(),
                                                      data, data + length);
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

// The anchor: the same page drawn in this process, as the reader draws it, the document read from
// its bytes each time as the reader reads it.
void BM_PdfPagePopplerCairo(benchmark::State& state) {
  const std::vector<uint8_t>& file = page();
  for (auto _ : state) {
    GBytes* bytes = g_bytes_new_static(file.data(), file.size());
    PopplerDocument* doc = poppler_document_new_from_bytes(bytes, nullptr, nullptr);
    PopplerPage* first = poppler_document_get_page(doc, 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2481, 3508);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 300 / 72.0, 300 / 72.0);
    poppler_page_render(first, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_surface_destroy(surface);
    g_object_unref(first);
    g_object_unref(doc);
    g_bytes_unref(bytes);
  }
}
BENCHMARK(BM_PdfPagePopplerCairo)->Unit(benchmark::kMillisecond)->UseRealTime();

// A raw file in the form of those that are TIFF inside: a small preview first, the sensor's RGGB
// mosaic (12 bits in 16) in a sub-IFD, with the tags of a DNG, whose description is public.
class TTiffWriter {
 public:
  struct TEntry {
    uint16_t Tag, Type;
    uint32_t Count;
    std::vector<uint8_t> Data;
  };
  static TEntry Short(uint16_t tag, std::vector<uint16_t> v) {
    return of(tag, 3, v.size(), v.data(), v.size() * 2);
  }
  static TEntry Long(uint16_t tag, std::vector<uint32_t> v) {
    return of(tag, 4, v.size(), v.data(), v.size() * 4);
  }
  static TEntry Byte(uint16_t tag, std::vector<uint8_t> v) {
    return of(tag, 1, v.size(), v.data(), v.size());
  }
  static TEntry Text(uint16_t tag, const char* text) {
    return of(tag, 2, std::strlen(text) + 1, text, std::strlen(text) + 1);
  }
  static TEntry Rationals(uint16_t tag, uint16_t type, std::vector<int32_t> v) {
    return of(tag, type, v.size() / 2, v.data(), v.size() * 4);
  }
  // The IFD at offset, its values after it; next is the offset of the IFD after it (0: none).
  static std::vector<uint8_t> Ifd(std::vector<TEntry> entries, uint32_t offset) {
    std::vector<uint8_t> head, extra;
    const uint32_t dataAt = offset + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    put(head, uint16_t(entries.size()), 2);
    for (const TEntry& e : entries) {
      put(head, e.Tag, 2), put(head, e.Type, 2), put(head, e.Count, 4);
      if (e.Data.size() <= 4) {
        std::vector<uint8_t> v = e.Data;
        v.resize(4);
        head.insert(head.end(), v.begin(), v.end());
      } else {
        put(head, dataAt + static_cast<uint32_t>(extra.size()), 4);
        extra.insert(extra.end(), e.Data.begin(), e.Data.end());
        if (extra.size() % 2) extra.push_back(0);
      }
    }
    put(head, 0, 4);
    head.insert(head.end(), extra.begin(), extra.end());
    return head;
  }

 private:
  static TEntry of(uint16_t tag, uint16_t type, size_t count, const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    return {tag, type, static_cast<uint32_t>(count), std::vector<uint8_t>(p, p + bytes)};
  }
  static void put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
};

const std::vector<uint8_t>& rawFile() {
  static const std::vector<uint8_t> file = [] {
    constexpr uint32_t W = 6000, H = 4000, PW = 160, PH = 120;
    std::vector<uint8_t> mosaic(size_t{W} * H * 2);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 0; x < W; ++x) {
        const uint32_t r = x * 4095 / W, g = y * 4095 / H, b = (x * 8 / W + y * 6 / H) % 2 ? 4095 : 600;
        const uint32_t v = y % 2 == 0 ? (x % 2 == 0 ? r : g) : (x % 2 == 0 ? g : b);
        const size_t at = (size_t{y} * W + x) * 2;
        mosaic[at] = static_cast<uint8_t>(v), mosaic[at + 1] = static_cast<uint8_t>(v >> 8);
      }
    const std::vector<uint8_t> preview(PW * PH * 3, 128);
    using T = TTiffWriter;
    std::vector<uint8_t> first, sub;
    uint32_t subAt = 0, previewAt = 0, mosaicAt = 0;
    for (int pass = 0; pass < 2; ++pass) {
      first = T::Ifd({T::Long(254, {1}),
                      T::Long(256, {PW}),
                      T::Long(257, {PH}),
                      T::Short(258, {8, 8, 8}),
                      T::Short(259, {1}),
                      T::Short(262, {2}),
                      T::Text(271, "Vistrel"),
                      T::Text(272, "Test camera"),
                      T::Long(273, {previewAt}),
                      T::Short(274, {1}),
                      T::Short(277, {3}),
                      T::Long(278, {PH}),
                      T::Long(279, {uint32_t(preview.size())}),
                      T::Short(284, {1}),
                      T::Long(330, {subAt}),
                      T::Byte(50706, {1, 4, 0, 0}),
                      T::Byte(50707, {1, 1, 0, 0}),
                      T::Text(50708, "Vistrel Test camera"),
                      T::Rationals(50721, 10,
                                   {32404, 10000, -15371, 10000, -4985, 10000, -9692, 10000, 18760, 10000,
                                    415, 10000, 556, 10000, -2040, 10000, 10572, 10000}),
                      T::Rationals(50728, 5, {1, 2, 1, 1, 2, 3}),
                      T::Short(50778, {21})},
                     8);
      subAt = 8 + static_cast<uint32_t>(first.size());
      sub = T::Ifd(
          {T::Long(254, {0}), T::Long(256, {W}), T::Long(257, {H}), T::Short(258, {16}), T::Short(259, {1}),
           T::Short(262, {32803}), T::Long(273, {mosaicAt}), T::Short(277, {1}), T::Long(278, {H}),
           T::Long(279, {uint32_t(mosaic.size())}), T::Short(284, {1}), T::Short(33421, {2, 2}),
           T::Byte(33422, {0, 1, 1, 2}), T::Long(50714, {0}), T::Long(50717, {4095})},
          subAt);
      previewAt = subAt + static_cast<uint32_t>(sub.size());
      mosaicAt = previewAt + static_cast<uint32_t>(preview.size());
    }
    std::vector<uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    for (const std::vector<uint8_t>* part :
         std::initializer_list<const std::vector<uint8_t>*>{&first, &sub, &preview, &mosaic})
      bytes.insert(bytes.end(), part->begin(), part->end());
    return bytes;
  }();
  return file;
}

// Whole (arg 0), and wanted for a card's 85 x 55 mm at 300 dpi (arg 1), as a picture is placed:
// developed at half size then.
void BM_CameraRawInTheReader(benchmark::State& state) {
  const std::vector<uint8_t>& file = rawFile();
  // Measured however long it takes, not cut at the reader's deadline on a busy machine.
  SetPictureReaderTimeout(std::chrono::seconds(120));
  TIEBitmap picture;
  for (auto _ : state) {
    TIOParams p;
    if (state.range(0) == 1) p.TargetWidth = 1004, p.TargetHeight = 650, p.JpegScale = TJpegScale::jsAutoCalc;
    LoadImageFromBuffer(file.data(), file.size(), picture, p, TIOFileType::ioRAW);
    benchmark::DoNotOptimize(picture.Pixels());
  }
  state.counters["w"] = picture.GetWidth();
  state.counters["h"] = picture.GetHeight();
}
BENCHMARK(BM_CameraRawInTheReader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The anchor: LibRaw developing the same file in this process, with the reader's settings (half
// size for arg 1), into room of its own as the reader does.
void BM_CameraRawLibRaw(benchmark::State& state) {
  const std::vector<uint8_t>& file = rawFile();
  for (auto _ : state) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->imgdata.params.output_bps = 8;
    raw->imgdata.params.use_camera_wb = 1;
    raw->imgdata.params.half_size = state.range(0) == 1;
    if (raw->open_buffer(const_cast<uint8_t*>(file.data()), file.size()) != LIBRAW_SUCCESS ||
        raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) {
      state.SkipWithError("LibRaw cannot develop the file");
      return;
    }
    int w = 0, h = 0, colors = 0, bps = 0;
    raw->get_mem_image_format(&w, &h, &colors, &bps);
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(w) * h * 3]);
    raw->copy_mem_image(pixels.get(), w * 3, 1);
    benchmark::DoNotOptimize(pixels.get());
  }
}
BENCHMARK(BM_CameraRawLibRaw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
