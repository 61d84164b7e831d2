// The retouch engine on a 6000 x 4000 picture: one stroke of 200 dabs at radius 20 and 150, in the
// colour, clone and blur modes, on all row workers and on one; beside it Qt's QPainter doing the
// same colour dabs (a radial-gradient brush of the same feather and opacity) and clone dabs (the
// source drawn through the same dab mask) on a QImage of that size. Counter dab is the time per
// dab. The undo store's figures come from 50 such strokes on one engine: its peak bytes and what it
// holds after them.
//
// The engine paints each pixel once per stroke from the picture as the stroke began (and saves the
// tiles it touches for undo); QPainter blends every dab over the last, so it does less per dab.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QRadialGradient>

#include <cstring>
#include <memory>

#include "docengine/raster/dtpRowWorkers.h"
#include "editors/retouch/RetouchEngine.h"

namespace {

using namespace vistrel;
using namespace vistrel::editors;

constexpr int32_t kWidth = 6000, kHeight = 4000, kDabs = 200, kFeather = 80, kOpacity = 100;

const gr32::TBitmap32& picture() {
  static const std::unique_ptr<gr32::TBitmap32> p = [] {
    auto b = std::make_unique<gr32::TBitmap32>(kWidth, kHeight);
    for (int32_t y = 0; y < kHeight; ++y) {
      gr32::TColor32* row = b->GetScanLine(y);
      for (int32_t x = 0; x < kWidth; ++x)
        row[x] = gr32::Color32(uint8_t(x / 23), uint8_t(y / 16), uint8_t((x ^ y) & 0xFF));
    }
    return b;
  }();
  return *p;
}

// The stroke's path: a straight line holding exactly kDabs dabs, row by row down the picture.
struct TPath {
  gr32::TPoint From, To;
};
TPath pathFor(int32_t radius, int64_t strokeIndex) {
  const int32_t length = (kDabs - 1) * PaintStep(radius, false);
  const int32_t y = 200 + int32_t((strokeIndex * 2 * radius) % (kHeight - 400));
  return TPath{{200, y}, {200 + length, y}};
}

void finish(benchmark::State& state) {
  state.counters["dab"] = benchmark::Counter(double(state.iterations()) * kDabs,
                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  SetRowWorkerCount(0);
}

// range(0) radius, range(1) mode, range(2) row workers (0: all).
void BM_RetouchStroke(benchmark::State& state) {
  const int32_t radius = int32_t(state.range(0)), mode = int32_t(state.range(1)),
                workers = int32_t(state.range(2));
  SetRowWorkerCount(workers);
  TRetouchEngine engine(picture());
  engine.SetRowWorkers(workers == 1 ? 1 : GetRowWorkerCount());
  engine.Brush().Radius = radius;
  engine.Brush().Feather = kFeather;
  engine.Brush().Opacity = kOpacity;
  engine.Brush().Mode = mode;
  engine.SetPaintColor(gr32::Color32(200, 60, 130));
  if (mode == pemclone) engine.SetCloneSource({100, 100});
  int64_t stroke = 0;
  for (auto _ : state) {
    const TPath p = pathFor(radius, stroke++);
    engine.BeginStroke(p.From);
    engine.StrokeTo(p.To);
    engine.EndStroke();
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(mode == pemcolor   ? "colour"
                             : mode == pemclone ? "clone"
                                                : "blur") +
                 (workers == 1 ? ", 1 worker" : ", all workers"));
  finish(state);
}
BENCHMARK(BM_RetouchStroke)
    ->ArgsProduct({{20, 150}, {pemcolor, pemclone, pemblur}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The undo store after 50 strokes of 200 dabs.
void BM_RetouchUndoAfter50Strokes(benchmark::State& state) {
  const int32_t radius = int32_t(state.range(0));
  std::size_t peak = 0, held = 0;
  for (auto _ : state) {
    TRetouchEngine engine(picture());
    engine.Brush().Radius = radius;
    for (int64_t i = 0; i < 50; ++i) {
      const TPath p = pathFor(radius, i);
      engine.BeginStroke(p.From);
      engine.StrokeTo(p.To);
      engine.EndStroke();
    }
    peak = engine.UndoStore().PeakBytes();
    held = engine.UndoBytes();
  }
  state.counters["peak_MiB"] = double(peak) / (1 << 20);
  state.counters["held_MiB"] = double(held) / (1 << 20);
  state.counters["cap_MiB"] = double(RetouchUndoByteCap) / (1 << 20);
  state.counters["whole_copies_MiB"] = 50.0 * kWidth * kHeight * 4 / (1 << 20);
}
BENCHMARK(BM_RetouchUndoAfter50Strokes)
    ->Arg(20)
    ->Arg(150)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// --- the QPainter anchor ---

QImage& anchorImage() {
  static QImage image = [] {
    QImage im(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    const gr32::TBitmap32& p = picture();
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(im.scanLine(y), p.GetScanLine(y), std::size_t(kWidth) * 4);  // opaque: the same bytes
    return im;
  }();
  return image;
}

QRadialGradient dabGradient(QPointF centre, int32_t radius, QColor colour) {
  QRadialGradient g(centre, radius);
  QColor solid = colour;
  solid.setAlpha(255 - Transparence(kOpacity));
  QColor clear = colour;
  clear.setAlpha(0);
  g.setColorAt(0, solid);
  g.setColorAt((100 - kFeather) / 100.0, solid);
  g.setColorAt(1, clear);
  return g;
}

void BM_QPainterColourDabs(benchmark::State& state) {
  const int32_t radius = int32_t(state.range(0));
  QImage& image = anchorImage();
  int64_t stroke = 0;
  for (auto _ : state) {
    const TPath p = pathFor(radius, stroke++);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int32_t step = PaintStep(radius, false);
    for (int32_t i = 0; i < kDabs; ++i) {
      const QPointF centre(p.From.X + i * step + 0.5, p.From.Y + 0.5);
      painter.setBrush(dabGradient(centre, radius, QColor(200, 60, 130)));
      painter.drawEllipse(centre, radius, radius);
    }
    painter.end();
    benchmark::ClobberMemory();
  }
  state.SetLabel("QPainter colour");
  finish(state);
}
BENCHMARK(BM_QPainterColourDabs)->Arg(20)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QPainterCloneDabs(benchmark::State& state) {
  const int32_t radius = int32_t(state.range(0));
  QImage& image = anchorImage();
  const QImage source = image.copy();  // the clone picture, as the engine copies it
  const int32_t size = 2 * radius + 1;
  QImage mask(size, size, QImage::Format_ARGB32_Premultiplied);
  mask.fill(Qt::transparent);
  {
    QPainter m(&mask);
    m.setRenderHint(QPainter::Antialiasing);
    m.setPen(Qt::NoPen);
    const QPointF centre(radius + 0.5, radius + 0.5);
    m.setBrush(dabGradient(centre, radius, Qt::black));
    m.drawEllipse(centre, radius, radius);
  }
  QImage dab(size, size, QImage::Format_ARGB32_Premultiplied);
  const gr32::TPoint offset{150, 120};
  int64_t stroke = 0;
  for (auto _ : state) {
    const TPath p = pathFor(radius, stroke++);
    QPainter painter(&image);
    const int32_t step = PaintStep(radius, false);
    for (int32_t i = 0; i < kDabs; ++i) {
      const int32_t left = p.From.X + i * step - radius, top = p.From.Y - radius;
      {
        QPainter d(&dab);
        d.setCompositionMode(QPainter::CompositionMode_Source);
        d.drawImage(0, 0, source, left - offset.X, top - offset.Y, size, size);
        d.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        d.drawImage(0, 0, mask);
      }
      painter.drawImage(left, top, dab);
    }
    painter.end();
    benchmark::ClobberMemory();
  }
  state.SetLabel("QPainter clone");
  finish(state);
}
BENCHMARK(BM_QPainterCloneDabs)->Arg(20)->Arg(150)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
