// A text shape of 20 lines painted at 600 dpi (each line's font fitted to its span and drawn as
// coverage alpha in the font colour), beside cairo drawing the same lines with FreeType at the same
// size into a surface of the same size; and a business card's text, five text shapes in two
// families from 8 to 14 pt, painted at 300 and 600 dpi beside cairo drawing each line at the size
// and place ours fits it to, into a surface of the size of the shape's bitmap.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "platform/fonts/Fonts.h"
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

// The shape's own bitmap at 600 dpi, and a device painting at that resolution.
void prepareAt600(const TdtpTextShape& t, gr32::TBitmap32& b, TDeviceContext& device) {
  b.SetSize(static_cast<int32_t>(std::ceil(t.GetDocWidth() * cDpm)),
            static_cast<int32_t>(std::ceil(t.GetDocHeight() * cDpm)));
  device.ActualDpm = device.CacheDpm = cDpm;
}

// Ours alone, and where cairo is there ours beside it in one run (see bench/SideBySide.h).
void BM_TextShapePaint600(benchmark::State& state) {
  auto t = twentySpans();
  if (t->GetSpanCount() != cLines) state.SkipWithError("the text did not lay out into 20 spans");
  gr32::TBitmap32 b;
  TDeviceContext device;
  prepareAt600(*t, b, device);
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
  TDeviceContext device;
  prepareAt600(*t, b, device);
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

// A 90 x 50 mm card's five lines: the name, the position and three contact lines.
struct CardLine {
  const char* Family;
  uint32_t Style;
  float Points;
  float Left, Top;  // mm on the card
  const char* Text;
};
constexpr CardLine cCard[] = {
    {"DejaVu Sans", cTextBold, 14, 8, 8, "Anna Kowalska-Nowak"},
    {"DejaVu Serif", cTextItalic, 10, 8, 15, "Senior Interior Architect"},
    {"DejaVu Sans", 0, 8, 8, 32, "tel. +48 601 234 567"},
    {"DejaVu Sans", 0, 8, 8, 36, "anna.kowalska@studio-wnetrz.pl"},
    {"DejaVu Sans", 0, 8, 8, 40, "ul. Mokotowska 12/4, 00-640 Warszawa"},
};
constexpr TColor cCardColour = 0x5A3214;  // a dark blue

// One line of the card as ours paints it: the shape and its bitmap at the card's resolution.
struct CardText {
  std::unique_ptr<TdtpTextShape> Shape = std::make_unique<TdtpTextShape>();
  gr32::TBitmap32 Bitmap;
  TFloatRect Rect;
  CardText(const CardLine& line, float dpm) {
    Shape->SetFontName(line.Family);
    Shape->SetFontStyle(line.Style);
    Shape->SetFontHeightPts(line.Points);
    Shape->SetFontColor(cCardColour);
    Shape->SetText(rtl::Utf8ToUtf16(line.Text));
    Shape->DocMove(line.Left, line.Top);
    Rect = TFloatRect{0, 0, Shape->GetDocWidth(), Shape->GetDocHeight()};
    Bitmap.SetSize(static_cast<int32_t>(std::ceil(Shape->GetDocWidth() * dpm)),
                   static_cast<int32_t>(std::ceil(Shape->GetDocHeight() * dpm)));
  }
  void paint(const TDeviceContext& device) {
    Shape->RenderDIB(Bitmap, Rect, device);
    benchmark::DoNotOptimize(Bitmap.GetBits());
  }
};

std::vector<std::unique_ptr<CardText>> cardTexts(float dpm) {
  std::vector<std::unique_ptr<CardText>> texts;
  for (const CardLine& line : cCard) texts.push_back(std::make_unique<CardText>(line, dpm));
  return texts;
}

void BM_CardTextPaint(benchmark::State& state) {
  const float dpm = static_cast<float>(state.range(0) / 25.4);
  std::vector<std::unique_ptr<CardText>> texts = cardTexts(dpm);
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  for (auto _ : state)
    for (auto& t : texts) t->paint(device);
}
BENCHMARK(BM_CardTextPaint)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond);

#ifdef VISTREL_HAVE_CAIRO
// cairo draws each line at the em, place and colour our fit gives it, into a surface of the size
// of that shape's bitmap, cleared first as ours is. Its scaled font is made once and kept, as ours
// keeps its fitted fonts, and its glyph images stay in its own cache.
struct CairoCardLine {
  cairo_surface_t* Surface;
  cairo_scaled_font_t* Font = nullptr;
  std::string Text;
  double X = 0, Baseline = 0;
  CairoCardLine(const CardLine& line, const CardText& ours, float dpm)
      : Surface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, ours.Bitmap.GetWidth(), ours.Bitmap.GetHeight())),
        Text(line.Text) {
    const TdtpTextSpan& span = *ours.Shape->GetSpans(0);
    const double scale = ours.Bitmap.GetWidth() / ours.Shape->GetDocWidth();
    float offset = 0;
    const int32_t start = -static_cast<int32_t>(std::nearbyint(ours.Shape->GetFontHeight() * dpm));
    auto fitted = ours.Shape->FitSpanFont(
        std::make_unique<fonts::TFont>(line.Family, start, static_cast<fonts::TFontStyles>(line.Style)),
        span.GetText(), offset, static_cast<float>(scale), span);
    X = std::nearbyint((span.GetLeft() + offset) * scale);
    Baseline = std::nearbyint(span.GetTop() * scale) + fitted->GetAscent();
    cairo_font_face_t* face = cairo_toy_font_face_create(
        line.Family, (line.Style & cTextItalic) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
        (line.Style & cTextBold) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, fitted->GetEmPixels(), fitted->GetEmPixels());
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    Font = cairo_scaled_font_create(face, &size, &identity, options);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
  }
  CairoCardLine(const CairoCardLine&) = delete;
  CairoCardLine& operator=(const CairoCardLine&) = delete;
  ~CairoCardLine() {
    cairo_scaled_font_destroy(Font);
    cairo_surface_destroy(Surface);
  }
  void draw() {
    cairo_t* cr = cairo_create(Surface);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_scaled_font(cr, Font);
    cairo_set_source_rgb(cr, (cCardColour & 0xFF) / 255.0, ((cCardColour >> 8) & 0xFF) / 255.0,
                         ((cCardColour >> 16) & 0xFF) / 255.0);
    cairo_move_to(cr, X, Baseline);
    cairo_show_text(cr, Text.c_str());
    cairo_destroy(cr);
    cairo_surface_flush(Surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(Surface));
  }
};

void BM_CardTextVsCairo(benchmark::State& state) {
  const float dpm = static_cast<float>(state.range(0) / 25.4);
  std::vector<std::unique_ptr<CardText>> texts = cardTexts(dpm);
  std::vector<std::unique_ptr<CairoCardLine>> lines;
  for (size_t i = 0; i < texts.size(); ++i)
    lines.push_back(std::make_unique<CairoCardLine>(cCard[i], *texts[i], dpm));
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = dpm;
  bench::compare(
      state,
      [&] {
        for (auto& t : texts) t->paint(device);
      },
      [&] {
        for (auto& l : lines) l->draw();
      });
}
BENCHMARK(BM_CardTextVsCairo)->Arg(300)->Arg(600)->Unit(benchmark::kMicrosecond)->UseManualTime();
#endif

}  // namespace
}  // namespace vistrel
