// The design browser listing a folder of 200 designs of 5 MB each: finding the files and reading
// each tile's picture from the design's "thumb" stream, against copying each whole design to get
// at it. Heap counters give the largest heap in use during one listing above what it was before.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/browser/BrowserListing.h"
#include "app/files/DesignThumbnail.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"

namespace {

// Bytes in use as callers asked for them, without the block headers; gHeapPeak is the highest
// value since listFolder last reset it.
std::atomic<int64_t> gHeapNow{0};
std::atomic<int64_t> gHeapPeak{0};

}  // namespace

// Replaces the global operator new, so allocations made through it anywhere in the program are
// counted, but direct malloc calls are not. Each block starts with 16 extra bytes holding its
// size, which operator delete needs to subtract the right amount. A header of 16 rather than 8
// bytes keeps 16-byte alignment where malloc gives it.
void* operator new(size_t size) {
  void* p = std::malloc(size + 16);
  if (!p) throw std::bad_alloc();
  *static_cast<size_t*>(p) = size;
  const int64_t now = gHeapNow.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size);
  int64_t peak = gHeapPeak.load();
  // Raises the peak without a lock: a failed exchange reloads peak, so the loop ends once now is
  // stored or another thread has stored a value at least as high.
  while (now > peak && !gHeapPeak.compare_exchange_weak(peak, now)) {
  }
  return static_cast<char*>(p) + 16;
}
void operator delete(void* p) noexcept {
  if (!p) return;
  char* base = static_cast<char*>(p) - 16;
  gHeapNow.fetch_sub(static_cast<int64_t>(*reinterpret_cast<size_t*>(base)));
  std::free(base);
}
// The size is not needed, as the header holds it; p must go through the other form because it
// points 16 bytes into the malloc block.
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

using namespace vistrel;
namespace fs = std::filesystem;

constexpr int kDesigns = 200;
constexpr int64_t kDesignBytes = int64_t{5} << 20;

// 200 designs in a temporary folder: a 270 x 150 thumbnail and 5 MB of page data each.
class TFixture {
 public:
  TFixture() {
    Folder = fs::temp_directory_path() / ("vistrel-browser-bench-" + std::to_string(::getpid()));
    fs::create_directories(Folder);
    imaging::TIEBitmap picture(270, 150);
    for (int32_t y = 0; y < 150; ++y)
      for (int32_t x = 0; x < 270; ++x) picture.SetPixelRGB(x, y, static_cast<uint32_t>(x * 0x010203 + y * 0x030201));
    rtl::TMemoryStream thumb;
    imaging::SaveImageToStream(thumb, picture, imaging::TIOFileType::ioJPEG, imaging::TIOParams{});
    rtl::TMemoryStream page;
    // Thumbnail and page data add up to 5 MB: a thumbnail of 10,000 bytes leaves 5,232,880 for the
    // page.
    page.SetSize(kDesignBytes - thumb.GetSize());
    for (int64_t i = 0; i < page.GetSize(); i += 4096) page.Memory()[i] = static_cast<uint8_t>(i >> 12);
    for (int i = 0; i < kDesigns; ++i) {
      TsdStorage storage;
      storage.WorkOnFile((Folder / ("design" + std::to_string(1000 + i) + ".vsl")).string());
      storage.StreamWrite("thumb", thumb);
      storage.StreamWrite("page", page);
    }
  }
  ~TFixture() {
    std::error_code ec;
    fs::remove_all(Folder, ec);
  }
  fs::path Folder;
};

// Built on the first call, which listFolder makes before its timed loop, and destroyed at normal
// program exit, when the folder is removed.
TFixture& Fixture() {
  static TFixture fixture;
  return fixture;
}

// Times the listing plus readOne on each entry. readOne returns the picture's pixel count; the sum
// goes to DoNotOptimize so that the work keeps a visible result.
template <typename ReadOne>
void listFolder(benchmark::State& state, ReadOne readOne) {
  const std::string folder = Fixture().Folder.string() + "/";
  int64_t worstPeak = 0;
  for (auto _ : state) {
    const int64_t before = gHeapNow.load();
    // Restarting the peak at the current level makes the later difference this listing's own
    // growth, leaving out what was already allocated.
    gHeapPeak.store(before);
    const auto entries = app::ListBrowserEntries(folder, ".vsl");
    size_t pixels = 0;
    for (const auto& entry : entries) pixels += readOne(entry);
    benchmark::DoNotOptimize(pixels);
    if (entries.size() != kDesigns) state.SkipWithError("fixture incomplete");
    worstPeak = std::max(worstPeak, gHeapPeak.load() - before);
  }
  state.counters["designs"] = kDesigns;
  state.counters["peak_heap_MB"] = static_cast<double>(worstPeak) / (1 << 20);
}

void BM_ListDesignsThumbOnly(benchmark::State& state) {
  TsdStorage storage;
  listFolder(state, [&](const app::TBrowserEntry& entry) {
    const app::TTilePicture p = app::LoadTilePicture(storage, entry.PictureFile, entry.File, "/nonexistent/");
    return static_cast<size_t>(p.Bitmap.GetWidth()) * p.Bitmap.GetHeight();
  });
}
BENCHMARK(BM_ListDesignsThumbOnly)->Unit(benchmark::kMillisecond);

// What the listing cost when each design was copied whole to read its thumbnail.
void BM_ListDesignsWholeCopy(benchmark::State& state) {
  TsdStorage storage;
  listFolder(state, [&](const app::TBrowserEntry& entry) {
    storage.LoadCopyFromFile(entry.File);
    rtl::TMemoryStream thumb;
    // The thumbnail gets its own stream before Clear, so decoding no longer depends on the
    // storage's contents.
    storage.StreamRead("thumb", thumb);
    storage.Clear();
    imaging::TIEBitmap bitmap;
    app::DecodeTilePicture(thumb.Memory(), static_cast<size_t>(thumb.GetSize()), bitmap);
    return static_cast<size_t>(bitmap.GetWidth()) * bitmap.GetHeight();
  });
}
BENCHMARK(BM_ListDesignsWholeCopy)->Unit(benchmark::kMillisecond);

}  // namespace
