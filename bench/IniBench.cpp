// An INI file of 300,000 sections (one key each, 3.7 MB, within the reader's 4 MiB) read from disk,
// then every section's key looked up by name, as the settings and the history read theirs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ini/IniFiles.h"
#include "platform/rtl/SysUtils.h"

namespace {

using namespace vistrel;

constexpr int kSections = 300000;

std::string sectionName(int i) { return rtl::Format("%05x", i); }

std::string writeFile() {
  const std::string file =
      (std::filesystem::temp_directory_path() / ("vistrel-ini-bench-" + std::to_string(::getpid()) + ".ini")).string();
  std::string text;
  for (int i = 0; i < kSections; ++i) text += "[" + sectionName(i) + "]\nk=" + std::to_string(i % 10) + "\n";
  FILE* f = std::fopen(file.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  return file;
}

void BM_IniManySections(benchmark::State& state) {
  const std::string file = writeFile();
  for (auto _ : state) {
    ini::TMemIniFile ini(file);
    if (ini.GetLoadState() != ini::TIniLoadState::lsLoaded) {
      state.SkipWithError(ini.LoadNote().c_str());
      break;
    }
    int64_t sum = 0;
    for (int i = 0; i < kSections; ++i) sum += ini.ReadInteger(sectionName(i), "K", 0);
    benchmark::DoNotOptimize(sum);
  }
  std::filesystem::remove(file);
  state.SetItemsProcessed(state.iterations() * kSections);
}
BENCHMARK(BM_IniManySections)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
