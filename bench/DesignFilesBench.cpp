// Saving and opening a design that holds 20 MB of pictures (JPEG streams in its archive), with
// the peak memory each takes above what the process held before, beside zlib deflating and
// inflating the same document stream at the same level: the cost a design file adds around the
// compression is what the pair shows.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "bench/SideBySide.h"
#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

constexpr int64_t kPictureBytes = 20 << 20;

// Kilobytes of a "Vm..." line of /proc/self/status.
long statusKb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return 0;
}
// The peak resident size starts again from the current one.
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// One photo-like JPEG: smooth colour with grain, as a scanned picture is.
std::vector<uint8_t> photo(uint32_t seed) {
  imaging::TIEBitmap picture(1600, 1200);
  uint32_t x = seed;
  for (int32_t y = 0; y < picture.GetHeight(); ++y) {
    uint8_t* row = picture.ScanLine(y);
    for (int32_t i = 0; i < picture.GetWidth(); ++i) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      const int grain = int(x & 31) - 16;
      row[3 * i] = uint8_t(std::clamp(i / 7 + grain, 0, 255));
      row[3 * i + 1] = uint8_t(std::clamp(y / 5 + grain, 0, 255));
      row[3 * i + 2] = uint8_t(std::clamp((i + y) / 11 + int(seed % 64) + grain, 0, 255));
    }
  }
  imaging::TIOParams params;
  params.JpegQuality = 92;
  rtl::TMemoryStream s;
  imaging::SaveImageToStream(s, picture, imaging::TIOFileType::ioJPEG, params);
  return s.Bytes();
}

struct TBenchDesign {
  fs::path folder = fs::temp_directory_path() / ("vistrel-design-bench-" + std::to_string(::getpid()));
  std::string file = (folder / "pictures.vsl").string();
  app::TAppState state;
  TdtpDocument doc;
  app::TDesignFiles files{doc, state};
  rtl::TMemoryStream documentStream;
  // The file's own page stream, as opening finds it, where the file holds it, and the size it
  // inflates to.
  rtl::TMemoryStream pagePacked;
  off_t pageOffset = 0;
  uLong pageSize = 0;
  int64_t pictureBytes = 0;

  TBenchDesign() {
    fs::create_directories(folder);
    state.DesignStorage = std::make_unique<TsdStorage>();
    doc.SetBounds(0, 0, 800, 600);
    doc.New();
    doc.SetPageCount(2);
    for (int32_t p = 0; p < 2; ++p) {
      doc.GetPages(p)->SetPageWidth(90);
      doc.GetPages(p)->SetPageHeight(50);
    }
    doc.SetCurrentPageIndex(0);
    auto box = std::make_unique<TdtpRectangleShape>();
    box->SetDocBounds(10, 10, 40, 20);
    doc.GetPages(0)->ShapeAdd(std::move(box));
    for (uint32_t k = 1; pictureBytes < kPictureBytes; ++k) {
      const std::vector<uint8_t> jpeg = photo(k * 2654435761u);
      rtl::TBorrowedMemoryStream s(jpeg.data(), static_cast<int64_t>(jpeg.size()));
      doc.GetArchive().StreamWrite("picture" + std::to_string(k) + ".jpg", s);
      pictureBytes += static_cast<int64_t>(jpeg.size());
    }
    doc.SaveToStream(documentStream);
    files.SaveDocument(file);
    TsdStorage container;
    container.LoadCopyFromFile(file);
    container.StreamRead(app::DesignPageStream, pagePacked);
    rtl::TMemoryStream inflated;
    app::InflateDesignStream(pagePacked.Memory(), static_cast<size_t>(pagePacked.GetSize()), inflated);
    pageSize = static_cast<uLong>(inflated.GetSize());
    rtl::TMemoryStream whole;
    whole.LoadFromFile(file);
    const auto at = std::search(whole.Bytes().begin(), whole.Bytes().end(), pagePacked.Bytes().begin(),
                                pagePacked.Bytes().end());
    if (at == whole.Bytes().end()) std::abort();
    pageOffset = static_cast<off_t>(at - whole.Bytes().begin());
  }
  ~TBenchDesign() {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

TBenchDesign& design() {
  static TBenchDesign d;
  return d;
}

void peakCounters(benchmark::State& state, long peakAboveKb) {
  state.counters["peak_above_MB"] = benchmark::Counter(double(peakAboveKb) / 1024.0);
  state.counters["pictures_MB"] = benchmark::Counter(double(design().pictureBytes) / (1 << 20));
  state.SetBytesProcessed(int64_t(state.iterations()) * design().documentStream.GetSize());
}

void BM_SaveDesign(benchmark::State& state) {
  TBenchDesign& d = design();
  long peak = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = statusKb("VmRSS");
    d.files.SaveDocument(d.file);
    peak = std::max(peak, statusKb("VmHWM") - before);
  }
  peakCounters(state, peak);
}
BENCHMARK(BM_SaveDesign)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenDesign(benchmark::State& state) {
  TBenchDesign& d = design();
  long peak = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = statusKb("VmRSS");
    d.files.LoadDocument(d.file);
    peak = std::max(peak, statusKb("VmHWM") - before);
  }
  peakCounters(state, peak);
}
BENCHMARK(BM_OpenDesign)->Unit(benchmark::kMillisecond)->UseRealTime();

// zlib alone on the document stream the save compresses, at the level the save uses.
void BM_ZlibDeflateDocumentStream(benchmark::State& state) {
  TBenchDesign& d = design();
  const uLong size = static_cast<uLong>(d.documentStream.GetSize());
  std::vector<uint8_t> out(compressBound(size));
  long peak = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = statusKb("VmRSS");
    uLongf got = static_cast<uLongf>(out.size());
    if (compress2(out.data(), &got, d.documentStream.Memory(), size, Z_DEFAULT_COMPRESSION) != Z_OK) std::abort();
    benchmark::DoNotOptimize(got);
    peak = std::max(peak, statusKb("VmHWM") - before);
  }
  peakCounters(state, peak);
}
BENCHMARK(BM_ZlibDeflateDocumentStream)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZlibInflateDocumentStream(benchmark::State& state) {
  TBenchDesign& d = design();
  const uLong size = static_cast<uLong>(d.documentStream.GetSize());
  std::vector<uint8_t> packed(compressBound(size));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &packedSize, d.documentStream.Memory(), size, Z_DEFAULT_COMPRESSION) != Z_OK)
    std::abort();
  std::vector<uint8_t> out(size);
  long peak = 0;
  for (auto _ : state) {
    resetPeak();
    const long before = statusKb("VmRSS");
    uLongf got = size;
    if (uncompress(out.data(), &got, packed.data(), packedSize) != Z_OK) std::abort();
    benchmark::DoNotOptimize(got);
    peak = std::max(peak, statusKb("VmHWM") - before);
  }
  peakCounters(state, peak);
}
BENCHMARK(BM_ZlibInflateDocumentStream)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening beside zlib and the system doing what opening must: the file opened, the page stream's
// packed bytes read from where the file holds them into a buffer made once and inflated in one
// call into an output buffer made once; and, as a document's archive past the storage's memory
// cache (10 MiB) lives in a temporary file that the next opening deletes, the last one deleted and
// the inflated bytes written into a new one in one write. In turns (bench/SideBySide.h): the ratio
// is what opening costs over that work, which it cannot avoid.
void BM_OpenDesignVsZlibInflate(benchmark::State& state) {
  TBenchDesign& d = design();
  if (d.pageSize <= uLong(TsdStorage::kDefaultMemoryCache)) std::abort();  // else no spill to match
  const size_t packedSize = static_cast<size_t>(d.pagePacked.GetSize());
  std::vector<uint8_t> packed(packedSize), out(d.pageSize);
  std::string spilled;
  bench::compare(
      state, [&] { d.files.LoadDocument(d.file); },
      [&] {
        const int fd = ::open(d.file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::pread(fd, packed.data(), packedSize, d.pageOffset) != ssize_t(packedSize))
          std::abort();
        ::close(fd);
        uLongf got = d.pageSize;
        if (uncompress(out.data(), &got, packed.data(), static_cast<uLong>(packedSize)) != Z_OK ||
            got != d.pageSize)
          std::abort();
        if (!spilled.empty()) ::unlink(spilled.c_str());
        std::string name = (fs::temp_directory_path() / "~TMPXXXXXX").string();
        const int spill = ::mkstemp(name.data());
        if (spill < 0 || ::write(spill, out.data(), got) != ssize_t(got)) std::abort();
        ::close(spill);
        spilled = name;
      },
      1, CLOCK_PROCESS_CPUTIME_ID);
  if (!spilled.empty()) ::unlink(spilled.c_str());
}
BENCHMARK(BM_OpenDesignVsZlibInflate)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);

// Saving beside zlib deflating the document stream the save compresses, at the save's level, in
// one call into an output buffer made once, in turns: the ratio is what saving costs over the
// deflating it cannot avoid.
void BM_SaveDesignVsZlibDeflate(benchmark::State& state) {
  TBenchDesign& d = design();
  const uLong size = static_cast<uLong>(d.documentStream.GetSize());
  std::vector<uint8_t> out(compressBound(size));
  bench::compare(
      state, [&] { d.files.SaveDocument(d.file); },
      [&] {
        uLongf got = static_cast<uLongf>(out.size());
        if (compress2(out.data(), &got, d.documentStream.Memory(), size, Z_DEFAULT_COMPRESSION) != Z_OK)
          std::abort();
        benchmark::DoNotOptimize(out.data());
      },
      1, CLOCK_PROCESS_CPUTIME_ID);
}
BENCHMARK(BM_SaveDesignVsZlibDeflate)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(10);

}  // namespace
