// The masks on a 90 x 50 mm card at 300 and 600 dpi, each beside libvips doing the same work in the
// same run (bench/SideBySide.h), on one thread: libvips with vips_concurrency_set(1) and its
// operation cache off, ours on one row worker. libvips works on a thread of its own even so, so
// both sides are timed by the process's processor clock.
//
// - Feather and ellipse: the mask effect with a feather mask of 1 % (replacing the alpha) and an
//   ellipse polygon mask (multiplied in), applied to an RGBA card whose alpha has a soft-edged
//   hole. Ours: the alpha taken out, one running box average each way (window 1 % of the longer
//   side, odd), the sharpening table, the ellipse filled anti-aliased, the product / 255, the
//   alpha put back. libvips: extract_band, convasep (its running-sum form of a separable mask;
//   convsep multiplies every tap and was slower) with a 1 x window box of ones, maplut with the
//   same table, the ellipse (the polygon mask's own outline) filled anti-aliased by cairo into a
//   byte surface, as ours fills it every time, multiply and linear (1 / 255) to uchar, bandjoin
//   with the colour bands, written to memory.
// - The feather alone, byte map to byte map: ours TdtpFeatherMask::PaintMask; libvips convasep and
//   maplut from and to memory. "mean difference" is how far apart the two results are on average
//   (rounding and the edges differ), a check that both did the same averaging.
// - Combining two masks: CombineMaps with moMin (intersection), moMax (union) and moMultiply;
//   libvips bandrank (index 0 and 1 of two images: their minimum and maximum) and multiply with
//   linear (1 / 255) to uchar.
// Counters: "ratio" (ours / libvips over all iterations) and "best ratio" (fastest of each).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "docengine/model/dtpEffectShape.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "shapes/effects/dtpMaskEffects.h"

#ifdef VISTREL_HAVE_VIPS
#include <vips/vips.h>
#endif
#ifdef VISTREL_HAVE_CAIRO
#include <cairo.h>
#endif

namespace {

using namespace vistrel;

constexpr float kCardW = 90, kCardH = 50, kFeather = 0.01f;

struct Card {
  float Dpm;
  int32_t W, H;
  TdtpEffectShape Shape;
  gr32::TBitmap32 Bitmap;
  TDeviceContext Device;
  explicit Card(int dpi)
      : Dpm(float(dpi) / 25.4f), W(int32_t(std::lround(kCardW * Dpm))), H(int32_t(std::lround(kCardH * Dpm))) {
    Shape.SetDocBounds(0, 0, kCardW, kCardH);
    Shape.SetTransformMatrix(TdtpMatrix{Dpm, 0, 0, Dpm, 0, 0});
    Device.ActualDpm = Device.CacheDpm = Dpm;
    Bitmap.SetSize(W, H);
    // Opaque colour with a soft-edged disc cut out of the alpha, so the feather meets edges.
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        const double d = std::hypot(x - W * 0.6, y - H * 0.4) - H * 0.25;
        const int32_t a = d < 0 ? 0 : (d > H * 0.03 ? 255 : int32_t(d * 255 / (H * 0.03)));
        Bitmap.SetPixel(x, y, gr32::Color32(uint8_t(x), uint8_t(y), 90, uint8_t(a)));
      }
  }
  // The window the feather's box blur takes (odd, as BoxBlur makes it).
  int32_t window() const {
    const int32_t r = int32_t(std::nearbyint(double(kFeather) * std::max(W, H)));
    return r % 2 ? r : r + 1;
  }
};

std::vector<uint8_t> alphaOf(const gr32::TBitmap32& b) {
  std::vector<uint8_t> a(size_t(b.GetWidth()) * b.GetHeight());
  for (size_t i = 0; i < a.size(); ++i) a[i] = uint8_t(b.GetBits()[i] >> 24);
  return a;
}

void label(benchmark::State& state, const Card& card) {
  state.SetItemsProcessed(state.iterations() * int64_t(card.W) * card.H);
  state.SetLabel(std::to_string(card.W) + " x " + std::to_string(card.H) + ", window " +
                 std::to_string(card.window()) + ", 1 thread");
}

#ifdef VISTREL_HAVE_VIPS

bool startVips(benchmark::State& state) {
  static const bool started = VIPS_INIT("MaskBench") == 0;
  if (!started) {
    state.SkipWithError("libvips did not start");
    return false;
  }
  vips_cache_set_max(0);
  vips_concurrency_set(1);
  return true;
}

// Drops the images made in one libvips pipeline.
struct Unref {
  std::vector<VipsImage*> images;
  VipsImage* operator()(VipsImage* i) {
    images.push_back(i);
    return i;
  }
  ~Unref() {
    for (VipsImage* i : images)
      if (i) g_object_unref(i);
  }
};

// libvips' side of the feather: a 1 x window box of ones, scale window (convasep runs it along the
// rows and then down the columns), and the sharpening table as a 256 x 1 image.
struct FeatherOperands {
  VipsImage* Box;
  VipsImage* Table;
  explicit FeatherOperands(int32_t window) : Box(vips_image_new_matrix(window, 1)) {
    for (int32_t i = 0; i < window; ++i) *VIPS_MATRIX(Box, i, 0) = 1;
    vips_image_set_double(Box, "scale", window);
    vips_image_set_double(Box, "offset", 0);
    std::vector<uint8_t> table(256);
    for (int32_t v = 0; v < 256; ++v) table[size_t(v)] = FeatherSharpen(uint8_t(v));
    Table = vips_image_new_from_memory_copy(table.data(), table.size(), 256, 1, 1, VIPS_FORMAT_UCHAR);
  }
  ~FeatherOperands() {
    g_object_unref(Box);
    g_object_unref(Table);
  }
};

#ifdef VISTREL_HAVE_CAIRO
// The ellipse as ours fills it: the polygon mask's own outline placed on the card, filled
// anti-aliased by cairo into a cleared byte surface. Rows are cairo's stride apart.
struct EllipseFill {
  int32_t W, H, Stride;
  std::vector<uint8_t> Pixels;
  std::vector<TFloatPoint> Outline;
  cairo_surface_t* Surface;
  EllipseFill(TdtpPolygonMask& mask, int32_t w, int32_t h)
      : W(w), H(h), Stride(cairo_format_stride_for_width(CAIRO_FORMAT_A8, w)), Pixels(size_t(Stride) * h) {
    mask.GeneratePolygon();
    for (const TFloatPoint& p : mask.GetPts()[0]) Outline.push_back({p.X * float(w), p.Y * float(h)});
    Surface = cairo_image_surface_create_for_data(Pixels.data(), CAIRO_FORMAT_A8, w, h, Stride);
  }
  ~EllipseFill() { cairo_surface_destroy(Surface); }
  void Fill() {
    cairo_t* cr = cairo_create(Surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_move_to(cr, Outline[0].X, Outline[0].Y);
    for (size_t k = 1; k < Outline.size(); ++k) cairo_line_to(cr, Outline[k].X, Outline[k].Y);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(Surface);
  }
};
#endif

// The pipeline's end written to memory, as libvips hands a result over; copied into keep when
// that has room for it.
void writeOut(VipsImage* image, std::vector<uint8_t>* keep = nullptr) {
  size_t size = 0;
  void* result = vips_image_write_to_memory(image, &size);
  if (keep && result && size == keep->size()) std::memcpy(keep->data(), result, size);
  benchmark::DoNotOptimize(result);
  g_free(result);
}

bool failed(benchmark::State& state, int code) {
  if (code == 0) return false;
  state.SkipWithError(vips_error_buffer());
  return true;
}

#ifdef VISTREL_HAVE_CAIRO
void BM_FeatherAndEllipseVsVips(benchmark::State& state) {
  if (!startVips(state)) return;
  SetRowWorkerCount(1);
  Card card(int(state.range(0)));
  auto* effect = static_cast<TdtpMaskEffect*>(card.Shape.EffectAddClass(TdtpMaskEffect::StaticClass(), true));
  static_cast<TdtpFeatherMask*>(effect->MaskAddClass(TdtpFeatherMask::StaticClass(), true))->SetFeather(kFeather);
  auto* polygon =
      static_cast<TdtpPolygonMask*>(effect->MaskAddClass(TdtpPolygonMask::StaticClass(), true));
  // Each side works on its own copy; the work does not depend on the values.
  gr32::TBitmap32 vipsCard;
  vipsCard.Assign(card.Bitmap);
  const FeatherOperands feather(card.window());
  EllipseFill ellipseFill(*polygon, card.W, card.H);
  bool ok = true;
  bench::compare(
      state, [&] { effect->Apply(card.Bitmap, card.Device); },
      [&] {
        Unref u;
        VipsImage *alpha = nullptr, *blurred = nullptr, *sharp = nullptr, *ellipse = nullptr,
                  *product = nullptr, *scaled = nullptr, *colour = nullptr, *joined = nullptr;
        VipsImage* in = u(vips_image_new_from_memory(vipsCard.GetBits(), size_t(card.W) * card.H * 4, card.W, card.H,
                                                     4, VIPS_FORMAT_UCHAR));
        ok = ok && !failed(state, vips_extract_band(in, &alpha, 3, nullptr));
        u(alpha);
        ok = ok && !failed(state, vips_convasep(alpha, &blurred, feather.Box, "layers", 1, nullptr));
        u(blurred);
        ok = ok && !failed(state, vips_maplut(blurred, &sharp, feather.Table, nullptr));
        u(sharp);
        ellipseFill.Fill();
        VipsImage* rows = u(vips_image_new_from_memory(ellipseFill.Pixels.data(), ellipseFill.Pixels.size(),
                                                       ellipseFill.Stride, card.H, 1, VIPS_FORMAT_UCHAR));
        ok = ok && !failed(state, vips_extract_area(rows, &ellipse, 0, 0, card.W, card.H, nullptr));
        u(ellipse);
        ok = ok && !failed(state, vips_multiply(sharp, ellipse, &product, nullptr));
        u(product);
        ok = ok && !failed(state, vips_linear1(product, &scaled, 1 / 255.0, 0, "uchar", TRUE, nullptr));
        u(scaled);
        ok = ok && !failed(state, vips_extract_band(in, &colour, 0, "n", 3, nullptr));
        u(colour);
        ok = ok && !failed(state, vips_bandjoin2(colour, scaled, &joined, nullptr));
        u(joined);
        if (ok) writeOut(joined);
      },
      1, CLOCK_PROCESS_CPUTIME_ID);
  SetRowWorkerCount(0);
  label(state, card);
}
BENCHMARK(BM_FeatherAndEllipseVsVips)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

void BM_FeatherVsVips(benchmark::State& state) {
  if (!startVips(state)) return;
  SetRowWorkerCount(1);
  Card card(int(state.range(0)));
  std::vector<uint8_t> alpha = alphaOf(card.Bitmap);
  TByteMap alphaMap(card.W, card.H), map(card.W, card.H);
  std::copy(alpha.begin(), alpha.end(), alphaMap.GetBits());
  TdtpFeatherMask feather;
  feather.SetFeather(kFeather);
  const TRect view{0, 0, card.W, card.H};
  const FeatherOperands operands(card.window());
  std::vector<uint8_t> anchorOut(alpha.size());
  bench::compare(
      state, [&] { feather.PaintMask(map, alphaMap, view); },
      [&] {
        Unref u;
        VipsImage *blurred = nullptr, *sharp = nullptr;
        VipsImage* in = u(vips_image_new_from_memory(alpha.data(), alpha.size(), card.W, card.H, 1, VIPS_FORMAT_UCHAR));
        if (failed(state, vips_convasep(in, &blurred, operands.Box, "layers", 1, nullptr))) return;
        u(blurred);
        if (failed(state, vips_maplut(blurred, &sharp, operands.Table, nullptr))) return;
        u(sharp);
        writeOut(sharp, &anchorOut);
      },
      1, CLOCK_PROCESS_CPUTIME_ID);
  // How far apart the two results are (rounding and the edges differ).
  double sum = 0;
  for (size_t i = 0; i < anchorOut.size(); ++i) sum += std::abs(int(anchorOut[i]) - int(map.GetBits()[i]));
  state.counters["mean difference"] = sum / double(anchorOut.size());
  SetRowWorkerCount(0);
  label(state, card);
}
BENCHMARK(BM_FeatherVsVips)->Arg(300)->Arg(600)->ArgName("dpi")->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_CombineVsVips(benchmark::State& state) {
  if (!startVips(state)) return;
  SetRowWorkerCount(1);
  const auto op = static_cast<TdtpMaskOperation>(state.range(1));
  Card card(int(state.range(0)));
  // Two graded masks: the card's alpha and a diagonal ramp.
  TByteMap a(card.W, card.H), b(card.W, card.H), r(card.W, card.H);
  const std::vector<uint8_t> alpha = alphaOf(card.Bitmap);
  std::copy(alpha.begin(), alpha.end(), a.GetBits());
  for (int32_t y = 0; y < card.H; ++y)
    for (int32_t x = 0; x < card.W; ++x) b.SetValue(x, y, uint8_t((x + y) * 255 / (card.W + card.H)));
  bench::compare(
      state, [&] { CombineMaps(&a, &b, &r, op); },
      [&] {
        Unref u;
        VipsImage* va = u(vips_image_new_from_memory(a.GetBits(), alpha.size(), card.W, card.H, 1, VIPS_FORMAT_UCHAR));
        VipsImage* vb = u(vips_image_new_from_memory(b.GetBits(), alpha.size(), card.W, card.H, 1, VIPS_FORMAT_UCHAR));
        VipsImage* out = nullptr;
        if (op == moMultiply) {
          VipsImage* product = nullptr;
          if (failed(state, vips_multiply(va, vb, &product, nullptr))) return;
          u(product);
          if (failed(state, vips_linear1(product, &out, 1 / 255.0, 0, "uchar", TRUE, nullptr))) return;
        } else {
          VipsImage* pair[2] = {va, vb};
          if (failed(state, vips_bandrank(pair, &out, 2, "index", op == moMin ? 0 : 1, nullptr))) return;
        }
        writeOut(u(out));
      },
      1, CLOCK_PROCESS_CPUTIME_ID);
  SetRowWorkerCount(0);
  label(state, card);
  state.SetLabel(std::string(op == moMin ? "min" : op == moMax ? "max" : "multiply") + ", " + std::to_string(card.W) +
                 " x " + std::to_string(card.H) + ", 1 thread");
}
BENCHMARK(BM_CombineVsVips)
    ->ArgsProduct({{300, 600}, {moMin, moMax, moMultiply}})
    ->ArgNames({"dpi", "operation"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

#endif

}  // namespace
