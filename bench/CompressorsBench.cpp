// The byte compressor chain over 48 MB of the kinds of bytes it meets: smooth image planes, noise
// and runs, in interleaved stretches.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "docengine/storage/sdCompressors.h"

namespace {

using Bytes = std::vector<uint8_t>;

// 48 MiB holds 192 stretches of 256 KiB, which is 48 full rounds of the four cases in mixedBytes.
// So exactly half the bytes are image plane, a quarter noise and a quarter runs. A size that is
// not a multiple of 1 MiB would tilt that mix and the ratio with it.
constexpr size_t kSize = 48u << 20;
constexpr size_t kStretch = 256u << 10;

// The fixed seed gives the same bytes on every run, so ratios and times can be compared between
// runs. The seed must not be 0, because the shifts and xors would then yield 0 for ever.
Bytes mixedBytes() {
  Bytes out(kSize);
  uint32_t x = 2463534242u;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  uint8_t runValue = 0;
  size_t runLeft = 0;
  for (size_t i = 0; i < kSize; ++i) {
    switch ((i / kStretch) % 4) {
      case 0:
      case 1: {  // a 1000-pixel-wide plane with a soft diagonal gradient and a little grain
        // Column and row come from the absolute index, so the gradient carries on where the last
        // plane stretch would have led. At i = 2005, col is 5 and row is 2, giving (15 + 4) / 11 =
        // 1 plus a grain of 0 or 1 from the top random bit. Larger sums wrap at 256 in the cast.
        const size_t col = i % 1000, row = i / 1000;
        out[i] = static_cast<uint8_t>((col * 3 + row * 2) / 11 + (next() >> 31));
        break;
      }
      case 2:
        out[i] = static_cast<uint8_t>(next() >> 24);
        break;
      default:
        // Run lengths are 1 to 200. A run cut off by the end of a stretch goes on in the next runs
        // stretch, as runLeft and runValue outlive the switch.
        if (runLeft == 0) {
          runValue = static_cast<uint8_t>(next() >> 24);
          runLeft = 1 + (next() >> 24) % 200;
        }
        out[i] = runValue;
        --runLeft;
        break;
    }
  }
  return out;
}

// Built on the first call and then shared read-only; each benchmark fetches it before its loop, so
// generation is not timed.
const Bytes& source() {
  static const Bytes bytes = mixedBytes();
  return bytes;
}

void BM_PackChain(benchmark::State& state) {
  const Bytes& src = source();
  size_t packed = 0;
  for (auto _ : state) {
    // The result is a new vector in each pass, so its allocation and release are part of the
    // measured time, unlike in the stage benchmarks below.
    Bytes block = vistrel::packChain(src.data(), src.size());
    packed = block.size();
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  // Packed size over source size from the last pass: 0.25 would mean a quarter of the input.
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(src.size());
}
BENCHMARK(BM_PackChain)->Unit(benchmark::kMillisecond);

void BM_UnpackChain(benchmark::State& state) {
  const Bytes& src = source();
  // Packed once outside the loop. The rate below counts unpacked bytes, so it compares directly
  // with BM_PackChain.
  const Bytes block = vistrel::packChain(src.data(), src.size());
  for (auto _ : state) {
    Bytes out = vistrel::unpackChain(block.data(), block.size(), src.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_UnpackChain)->Unit(benchmark::kMillisecond);

// The stages alone, over reused buffers, to see where the chain's time goes.
void BM_ClassEncode(benchmark::State& state) {
  const Bytes& src = source();
  // ClassEncode is given no capacity for its output, so the buffer must already have the
  // worst-case size for this input.
  Bytes out(vistrel::classEncodeBound(src.size()));
  for (auto _ : state) {
    size_t length = 0;
    vistrel::ClassEncode(src.data(), src.size(), out.data(), length);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_ClassEncode)->Unit(benchmark::kMillisecond);

void BM_ClassDecode(benchmark::State& state) {
  const Bytes& src = source();
  Bytes block(vistrel::classEncodeBound(src.size()));
  size_t length = 0;
  vistrel::ClassEncode(src.data(), src.size(), block.data(), length);
  Bytes out(src.size());
  for (auto _ : state) {
    size_t count = 0;
    // The decoder gets the encoded length, not block.size(), since the rest of the bound-sized
    // buffer is not encoded data.
    vistrel::ClassDecode(block.data(), length, out.data(), out.size(), count);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_ClassDecode)->Unit(benchmark::kMillisecond);

void BM_RleEncode(benchmark::State& state) {
  const Bytes& src = source();
  Bytes out(vistrel::rleEncodeBound(src.size()));
  for (auto _ : state) {
    size_t length = 0;
    vistrel::RleEncode(src.data(), src.size(), out.data(), length);
    benchmark::DoNotOptimize(length);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_RleEncode)->Unit(benchmark::kMillisecond);

void BM_RleDecode(benchmark::State& state) {
  const Bytes& src = source();
  Bytes stream(vistrel::rleEncodeBound(src.size()));
  size_t length = 0;
  vistrel::RleEncode(src.data(), src.size(), stream.data(), length);
  Bytes out(src.size());
  for (auto _ : state) {
    size_t count = 0;
    // As in BM_ClassDecode, length marks the end of the real stream within a larger buffer.
    vistrel::RleDecode(stream.data(), length, out.data(), out.size(), count);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_RleDecode)->Unit(benchmark::kMillisecond);

void BM_SplitBytePlanes(benchmark::State& state) {
  const Bytes& src = source();
  Bytes out(src.size());
  for (auto _ : state) {
    vistrel::SplitBytePlanes(src.data(), out.data(), src.size(), 4);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_SplitBytePlanes)->Unit(benchmark::kMillisecond);

}  // namespace
