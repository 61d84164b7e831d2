// The storage working on a file: 2000 streams of 64 KiB written one by one (each switches the file
// to a new index), then the whole container saved in the compact layout; and every stream of a
// container of 16,384 or 65,536 read by name, which must cost about the same per stream.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

using vistrel::TsdStorage;
namespace fs = std::filesystem;

// Times a TsdStorage container against real files in a temporary folder that each benchmark
// creates and removes again. The write and save benchmarks share one path: Body makes a buffer of
// noise and FillWorking writes it under 2000 names into a working file. What is constructed inside
// the timing loop decides what is measured, so the save benchmark fills its storage beforehand.
// The read benchmark prepares its container with one batch write and loads it into a second
// storage.
constexpr int kStreams = 2000;
constexpr int64_t kStreamSize = 64 * 1024;

// The process id keeps concurrent runs apart. Declare it before any storage on its files, so that
// the storage is destroyed before the folder is removed.
struct BenchFolder {
  fs::path path;
  BenchFolder() {
    path = fs::temp_directory_path() / ("vistrel-storage-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~BenchFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

vistrel::rtl::TMemoryStream Body() {
  vistrel::rtl::TMemoryStream s;
  s.SetSize(kStreamSize);
  // The xorshift state must start nonzero, as zero would stay zero. A fixed seed gives the same
  // bytes in every run.
  uint32_t x = 2463534242u;
  for (int64_t k = 0; k < kStreamSize; ++k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.Memory()[k] = static_cast<uint8_t>(x >> 24);
  }
  return s;
}

void FillWorking(TsdStorage& st, const std::string& file, vistrel::rtl::TMemoryStream& body) {
  fs::remove(file);
  st.WorkOnFile(file);
  for (int k = 0; k < kStreams; ++k) {
    // Neighbouring streams differ in their first byte, which wraps: stream 256 gets 0 again, like
    // stream 0.
    body.Memory()[0] = static_cast<uint8_t>(k);
    st.StreamWrite(vistrel::rtl::Format("Picture%04d.png", k), body);
  }
}

void BM_StorageWriteWorking(benchmark::State& state) {
  BenchFolder folder;
  const std::string file = (folder.path / "work.stor").string();
  auto body = Body();
  for (auto _ : state) {
    TsdStorage st;
    FillWorking(st, file, body);
  }
  // 2000 x 65,536 = 131,072,000 bytes an iteration.
  state.SetBytesProcessed(state.iterations() * kStreams * kStreamSize);
}
BENCHMARK(BM_StorageWriteWorking)->Unit(benchmark::kMillisecond);

void BM_StorageSaveCompact(benchmark::State& state) {
  BenchFolder folder;
  const std::string file = (folder.path / "work.stor").string();
  const std::string target = (folder.path / "saved.stor").string();
  auto body = Body();
  TsdStorage st;
  FillWorking(st, file, body);
  for (auto _ : state) st.SaveToFile(target);
  state.SetBytesProcessed(state.iterations() * kStreams * kStreamSize);
}
BENCHMARK(BM_StorageSaveCompact)->Unit(benchmark::kMillisecond);

void BM_StorageWriteThenSave(benchmark::State& state) {
  BenchFolder folder;
  const std::string file = (folder.path / "work.stor").string();
  const std::string target = (folder.path / "saved.stor").string();
  auto body = Body();
  for (auto _ : state) {
    TsdStorage st;
    FillWorking(st, file, body);
    st.SaveToFile(target);
  }
  state.SetBytesProcessed(state.iterations() * kStreams * kStreamSize);
}
BENCHMARK(BM_StorageWriteThenSave)->Unit(benchmark::kMillisecond);

void BM_StorageReadEveryStream(benchmark::State& state) {
  const auto streams = static_cast<int>(state.range(0));
  BenchFolder folder;
  const std::string file = (folder.path / "many.stor").string();
  std::vector<std::string> names;
  {
    TsdStorage st;
    // Sized up front because the batch keeps pointers to the elements, which a growing vector
    // would invalidate.
    std::vector<vistrel::rtl::TMemoryStream> bodies(static_cast<size_t>(streams));
    std::vector<std::pair<std::string, vistrel::rtl::TStream*>> batch;
    for (int k = 0; k < streams; ++k) {
      // Five digits cover 65535, so names are 16 characters long at both sizes.
      names.push_back(vistrel::rtl::Format("Picture%05d.png", k));
      bodies[static_cast<size_t>(k)].WriteString(names.back());
      batch.emplace_back(names.back(), &bodies[static_cast<size_t>(k)]);
    }
    st.StreamWriteBatch(batch);
    st.SaveToFile(file);
  }
  TsdStorage st;
  st.LoadFromFile(file);  // bodies are read from the file on demand
  vistrel::rtl::TMemoryStream out;
  for (auto _ : state) {
    for (const std::string& name : names) st.StreamRead(name, out);
  }
  // Items per second can be compared directly between the two container sizes.
  state.SetItemsProcessed(state.iterations() * streams);
}
BENCHMARK(BM_StorageReadEveryStream)->Arg(16384)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
