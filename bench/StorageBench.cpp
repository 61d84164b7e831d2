// The storage working on a file: 2000 streams of 64 KiB written one by one (each rewrites the
// working index), then the whole container saved in the compact layout.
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

constexpr int kStreams = 2000;
constexpr int64_t kStreamSize = 64 * 1024;

struct BenchFolder {
  fs::path path;
  BenchFolder() {
    path = fs::temp_directory_path() / ("vistrel-storage-bench-" + std::to_string(::getpid()));
    fs::create_directories(path);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

vistrel::rtl::TMemoryStream Body() {
  vistrel::rtl::TMemoryStream s;
  s.SetSize(kStreamSize);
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

}  // namespace
