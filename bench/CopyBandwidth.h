// One thread's copy bandwidth, for benchmarks that give the memory traffic their work cannot avoid
// as a share of what the memory delivers: bytes read and written per second by memcpy over
// buffers far larger than the caches, the best of a few copies.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

namespace vistrel::bench {

inline double CopyBytesPerSecond() {
  static const double rate = [] {
    constexpr size_t kBytes = size_t{64} << 20;
    std::vector<char> from(kBytes, 1), to(kBytes, 2);
    double best = 1e300;
    for (int i = 0; i < 8; ++i) {
      const auto start = std::chrono::steady_clock::now();
      std::memcpy(to.data(), from.data(), kBytes);
      benchmark::DoNotOptimize(to.data());
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      from[size_t(i)] = to[kBytes - 1 - size_t(i)];
    }
    return 2.0 * double(kBytes) / best;
  }();
  return rate;
}

// The counters of work that must move `bytes` (read and written) in `seconds`: the copy
// bandwidth and the share of the time those bytes take at it.
inline void BandwidthCounters(benchmark::State& state, double bytes, double seconds) {
  const double rate = CopyBytesPerSecond();
  state.counters["copy GB/s"] = rate / 1e9;
  state.counters["compulsory MB"] = bytes / 1048576.0;
  state.counters["bandwidth share"] = seconds > 0 ? bytes / rate / seconds : 0;
}

}  // namespace vistrel::bench
