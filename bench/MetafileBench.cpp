// A clip-art of 10,000 records (polygons, ellipses, rectangles, polylines with their pen and brush
// selections) played by the metafile shape into a 90 x 55 mm cache at 4 x 11.81 dots per mm
// (4252 x 2598 pixels), beside Inkscape rendering the same file to a PNG of that size in the same
// run. Inkscape's figure is a whole program run: start-up, EMF import, rendering and the PNG
// encoding; its run on a file of twenty records at the same size says how much of it is not the records.
// Then the largest metafile of the judge's corpus (tests/data/metafile_corpus) played at 600 dots
// per inch of its frame, beside Inkscape drawing it at the same size.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/rtl/Streams.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "tests/support/MetafileWriter.h"

namespace vistrel {
namespace {

constexpr float cWidthMm = 90, cHeightMm = 55, cDpm = 4 * 11.81f;
constexpr int32_t cPixelsW = 340, cPixelsH = 208;  // 90 x 55 mm at 96 pixels per inch

// The same count gives the same sequence of choices, as the generator's seed is fixed. Each pass
// of the loop counts as one record and the last of the requested number is left to Finish. With 20
// the loop runs only for written = 17 and 18, so that file selects a brush and a pen and draws no
// figure.
std::vector<uint8_t> clipArt(int records) {
  testing::TEmfWriter w(cPixelsW, cPixelsH);
  std::vector<uint32_t> brushes, pens;
  // Eight of each is relied on by next(8) and by the starting count of 17 (1 + 8 + 8). At i = 7
  // the colour parts are still within a byte: 210, 60 and 91 for the brush, 77 and 80 for the pen.
  for (uint8_t i = 0; i < 8; ++i) {
    brushes.push_back(w.Brush(U_BS_SOLID, U_COLORREF{uint8_t(i * 30), uint8_t(200 - i * 20), uint8_t(i * 13), 0}));
    pens.push_back(w.Pen(U_PS_SOLID, i % 3, U_COLORREF{uint8_t(i * 11), 0, uint8_t(255 - i * 25), 0}));
  }
  uint32_t seed = 12345;
  // Gives a value from 0 to n - 1; n must be positive. The unsigned product wraps modulo 2^32,
  // which is well defined, and the low eight bits are dropped because they repeat soonest in such
  // a generator.
  auto next = [&](int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((seed >> 8) % uint32_t(n));
  };
  int written = 17;  // the header and the object records
  for (int i = 0; written < records - 1; ++i) {
    // Two selections are followed by four figures, so each brush and pen chosen serves the
    // polygon, ellipse, rectangle and polyline after it, and no figure comes before the first
    // selections.
    switch (i % 6) {
      case 0: w.Select(brushes[next(8)]); break;
      case 1: w.Select(pens[next(8)]); break;
      case 2: {
        const int32_t x = next(cPixelsW), y = next(cPixelsH);
        // The corners are drawn from a braced list, which is evaluated left to right, so the
        // random values fall to the same coordinates on each build. A corner may lie past the
        // frame: x reaches 339 and the offset 49.
        w.Polygon({{x, y}, {x + 10 + next(40), y + next(20)}, {x + next(30), y + 10 + next(40)}});
        break;
      }
      case 3: {
        const int32_t x = next(cPixelsW), y = next(cPixelsH);
        // The added 5 keeps both sides above zero when next returns 0.
        w.Ellipse(x, y, x + 5 + next(30), y + 5 + next(20));
        break;
      }
      case 4: {
        const int32_t x = next(cPixelsW), y = next(cPixelsH);
        w.Rectangle(x, y, x + 5 + next(25), y + 5 + next(25));
        break;
      }
      case 5: {
        const int32_t x = next(cPixelsW), y = next(cPixelsH);
        w.Polyline({{x, y}, {x + next(50), y + next(50)}, {x + next(50), y}, {x, y + next(30)}});
        break;
      }
    }
    ++written;
  }
  return w.Finish();
}

struct Files {
  std::filesystem::path Dir = std::filesystem::temp_directory_path() / "vistrel_metafile_bench";
  std::string Big, Small;
  Files() {
    std::filesystem::create_directories(Dir);
    Big = (Dir / "clipart.emf").string();
    Small = (Dir / "one.emf").string();
    auto write = [](const std::string& name, const std::vector<uint8_t>& bytes) {
      // The stream is a temporary, so it is flushed and closed at the end of this statement,
      // before another program opens the file.
      std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    };
    write(Big, clipArt(10000));
    write(Small, clipArt(20));
  }
};
// Built on the first call and kept for the rest of the run. The callers reach it before their
// timed loops, so writing the files is not measured.
const Files& files() {
  static const Files f;
  return f;
}

void BM_MetafileShapeIntoCache(benchmark::State& state) {
  TdtpExposedMetafile shape;
  shape.GetImage()->LoadFromFile(files().Big, 0, 0, 0);
  shape.SetDocBounds(0, 0, cWidthMm, cHeightMm);
  gr32::TBitmap32 cache(static_cast<int32_t>(cWidthMm * cDpm), static_cast<int32_t>(cHeightMm * cDpm));
  TDeviceContext device;
  device.ActualDpm = device.CacheDpm = cDpm;
  for (auto _ : state) {
    // Each pass starts from an empty cache; otherwise the merge mode would blend the figures over
    // those of the pass before.
    cache.Clear(0);
    cache.SetCombineMode(gr32::cmMerge);
    shape.RenderDIB(cache, TFloatRect{0, 0, cWidthMm, cHeightMm}, device);
    benchmark::DoNotOptimize(cache.GetBits());
  }
  // Looked at once after the loop, so that a picture that failed to play is reported as an error
  // and not as a time.
  if (!shape.GetPlayError().empty()) state.SkipWithError(shape.GetPlayError().c_str());
  state.counters["records"] = 10000;
  state.counters["pixels"] = double(cache.GetWidth()) * cache.GetHeight();
}
BENCHMARK(BM_MetafileShapeIntoCache)->Unit(benchmark::kMillisecond);

void inkscape(benchmark::State& state, const std::string& file) {
  if (std::system("command -v inkscape >/dev/null 2>&1") != 0) {
    state.SkipWithError("inkscape missing");
    return;
  }
  const std::string png = (files().Dir / "out.png").string();
  // The single quotes keep a path with spaces as one argument, and the redirection keeps
  // Inkscape's messages out of the benchmark's output.
  const std::string command = "inkscape '" + file + "' --export-type=png --export-filename='" + png + "' -w " +
                              std::to_string(int(cWidthMm * cDpm)) + " -h " + std::to_string(int(cHeightMm * cDpm)) +
                              " >/dev/null 2>&1";
  for (auto _ : state) {
    // Wall-clock time is taken by hand because the work happens in a child process, whose
    // processor time is not part of this process's own.
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("inkscape failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

void BM_InkscapeClipArt(benchmark::State& state) { inkscape(state, files().Big); }
BENCHMARK(BM_InkscapeClipArt)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_InkscapeTwentyRecords(benchmark::State& state) { inkscape(state, files().Small); }
BENCHMARK(BM_InkscapeTwentyRecords)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// Returns an empty string when the folder is missing or holds no match, which the callers test
// before opening anything. Subfolders are not searched, the extension must be lower case, and of
// equally large files the first one met stays.
std::string largestOfCorpus() {
  const std::filesystem::path dir = std::filesystem::path(VISTREL_TEST_DATA_DIR) / "metafile_corpus";
  std::string best;
  uintmax_t size = 0;
  if (!std::filesystem::is_directory(dir)) return best;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if ((ext == ".emf" || ext == ".wmf") && e.file_size() > size) {
      size = e.file_size();
      best = e.path().string();
    }
  }
  return best;
}

void BM_CorpusLargestAt600Dpi(benchmark::State& state) {
  const std::string file = largestOfCorpus();
  if (file.empty()) return state.SkipWithError("no corpus");
  rtl::TFileStream in(file, rtl::fmOpenRead);
  metafile::TMetafile mf;
  mf.LoadFromStream(in);
  // The size is taken as pixels at 96 per inch. Multiplying before dividing keeps the fraction of
  // 600 / 96 = 6.25: a width of 340 gives 2125, where dividing first would give 2040.
  gr32::TBitmap32 target(mf.GetWidth() * 600 / 96, mf.GetHeight() * 600 / 96);
  for (auto _ : state) {
    target.Clear(0xFFFFFFFF);
    metafile::PlayMetafile(mf, target, gr32::TFloatRect{0, 0, float(target.GetWidth()), float(target.GetHeight())});
    benchmark::DoNotOptimize(target.GetBits());
  }
  state.SetLabel(std::filesystem::path(file).filename().string());
  state.counters["bytes"] = double(mf.GetBytes().size());
  state.counters["pixels"] = double(target.GetWidth()) * target.GetHeight();
}
BENCHMARK(BM_CorpusLargestAt600Dpi)->Unit(benchmark::kMillisecond);

// The metafile is loaded here only for its width, outside the timing. Just the width is passed on,
// so Inkscape derives the height from the drawing's proportions.
void BM_InkscapeCorpusLargestAt600Dpi(benchmark::State& state) {
  const std::string file = largestOfCorpus();
  if (file.empty() || std::system("command -v inkscape >/dev/null 2>&1") != 0)
    return state.SkipWithError("no corpus or no inkscape");
  rtl::TFileStream in(file, rtl::fmOpenRead);
  metafile::TMetafile mf;
  mf.LoadFromStream(in);
  const std::string png = (files().Dir / "corpus.png").string();
  const std::string command = "inkscape '" + file + "' --export-type=png --export-filename='" + png + "' -w " +
                              std::to_string(mf.GetWidth() * 600 / 96) + " >/dev/null 2>&1";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) state.SkipWithError("inkscape failed");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}
BENCHMARK(BM_InkscapeCorpusLargestAt600Dpi)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vistrel
