// The kit's kernels beside the libraries that are best at the same work, on one thread and the same
// input: unpackChain against libdeflate's and zlib's inflate of the same bytes, and the JPEG load
// against libjpeg-turbo decoding into the same reused memory. The map sampler's comparison with
// pixman is in SamplerBench, BoxBlurSmooth's with four plain boxes in BlurBench.
//
// Every iteration runs ours and then the anchor, so both see the same load on a shared machine,
// and both are timed by the thread's CPU clock, which other processes taking turns on the core do
// not advance (everything here runs on the calling thread). The benchmark's time is ours; the
// counters are the anchor's time and the ratio ours / anchor (below 1 is faster), over all
// iterations ("ratio") and between the fastest iteration of each ("best ratio"), which a busy
// machine disturbs less. Run it pinned: taskset -c 7 KernelsBench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <libdeflate.h>
#include <zlib.h>

#include "bench/Anchors.h"
#include "bench/SideBySide.h"
#include "docengine/storage/sdCompressors.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"

namespace {

using namespace vistrel;
using bench::compare;

uint32_t xorshift(uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

// ---- unpackChain of 48 MB of mixed bytes: smooth planes, noise and runs in interleaved stretches

using Bytes = std::vector<uint8_t>;

const Bytes& mixedBytes() {
  static const Bytes bytes = [] {
    constexpr size_t kSize = 48u << 20, kStretch = 256u << 10;
    Bytes out(kSize);
    uint32_t x = 2463534242u;
    uint8_t runValue = 0;
    size_t runLeft = 0;
    for (size_t i = 0; i < kSize; ++i) {
      switch ((i / kStretch) % 4) {
        case 0:
        case 1: {  // a 1000-pixel-wide plane with a soft diagonal gradient and a little grain
          const size_t col = i % 1000, row = i / 1000;
          out[i] = uint8_t((col * 3 + row * 2) / 11 + (xorshift(x) >> 31));
          break;
        }
        case 2:
          out[i] = uint8_t(xorshift(x) >> 24);
          break;
        default:
          if (runLeft == 0) {
            runValue = uint8_t(xorshift(x) >> 24);
            runLeft = 1 + (xorshift(x) >> 24) % 200;
          }
          out[i] = runValue;
          --runLeft;
          break;
      }
    }
    return out;
  }();
  return bytes;
}

// The anchors inflate into one reused buffer, their best case; unpackChain decodes into one the
// caller reuses, as the picture reader does.

void BM_UnpackChainVsLibdeflate(benchmark::State& state) {
  const Bytes& src = mixedBytes();
  const Bytes block = packChain(src.data(), src.size());
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  Bytes deflated(libdeflate_deflate_compress_bound(c, src.size()));
  deflated.resize(libdeflate_deflate_compress(c, src.data(), src.size(), deflated.data(), deflated.size()));
  libdeflate_free_compressor(c);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  Bytes out(src.size()), result;
  compare(
      state,
      [&] {
        unpackChain(block.data(), block.size(), src.size(), result);
        benchmark::DoNotOptimize(result.data());
      },
      [&] {
        size_t got = 0;
        if (libdeflate_deflate_decompress(d, deflated.data(), deflated.size(), out.data(), out.size(), &got) !=
            LIBDEFLATE_SUCCESS)
          std::abort();
        benchmark::DoNotOptimize(out.data());
      });
  libdeflate_free_decompressor(d);
  state.counters["ours packed"] = double(block.size()) / double(src.size());
  state.counters["anchor packed"] = double(deflated.size()) / double(src.size());
  state.SetBytesProcessed(int64_t(state.iterations() * src.size()));
}
BENCHMARK(BM_UnpackChainVsLibdeflate)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_UnpackChainVsZlib(benchmark::State& state) {
  const Bytes& src = mixedBytes();
  const Bytes block = packChain(src.data(), src.size());
  uLongf zippedSize = compressBound(uLong(src.size()));
  Bytes zipped(zippedSize);
  if (compress2(zipped.data(), &zippedSize, src.data(), uLong(src.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    std::abort();
  zipped.resize(zippedSize);
  Bytes out(src.size()), result;
  compare(
      state,
      [&] {
        unpackChain(block.data(), block.size(), src.size(), result);
        benchmark::DoNotOptimize(result.data());
      },
      [&] {
        uLongf got = uLongf(out.size());
        if (uncompress(out.data(), &got, zipped.data(), uLong(zipped.size())) != Z_OK) std::abort();
        benchmark::DoNotOptimize(out.data());
      });
  state.counters["ours packed"] = double(block.size()) / double(src.size());
  state.counters["anchor packed"] = double(zipped.size()) / double(src.size());
  state.SetBytesProcessed(int64_t(state.iterations() * src.size()));
}
BENCHMARK(BM_UnpackChainVsZlib)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- loading a 24-megapixel JPEG (quality 90, 4:2:0) into a reused picture

constexpr int32_t kPhotoWidth = 6000, kPhotoHeight = 4000;

const Bytes& photo() {
  static const Bytes file = [] {
    imaging::TIEBitmap b(kPhotoWidth, kPhotoHeight);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < kPhotoHeight; ++y) {
      uint8_t* p = b.ScanLine(y);
      for (int32_t x = 0; x < kPhotoWidth; ++x, p += 3) {
        seed = seed * 1664525u + 1013904223u;
        const int grain = int(seed >> 28) - 8;
        const double fx = x / double(kPhotoWidth), fy = y / double(kPhotoHeight);
        p[0] = uint8_t(std::clamp(int(128 + 100 * std::sin(fx * 9 + fy * 3)) + grain, 0, 255));
        p[1] = uint8_t(std::clamp(int(128 + 90 * std::cos(fy * 7 - fx * 2)) + grain, 0, 255));
        p[2] = uint8_t(std::clamp(int(255 * fx * fy) + grain, 0, 255));
      }
    }
    rtl::TMemoryStream s;
    imaging::TIOParams p;
    p.JpegQuality = 90;
    imaging::SaveImageToStream(s, b, imaging::TIOFileType::ioJPEG, p);
    return s.Bytes();
  }();
  return file;
}

void BM_JpegLoadVsLibjpegTurbo(benchmark::State& state) {
  const Bytes& file = photo();
  imaging::TIEBitmap picture;
  std::vector<uint8_t> pixels(size_t(kPhotoWidth) * kPhotoHeight * 3);
  compare(
      state,
      [&] {
        imaging::TIOParams p;
        imaging::LoadImageFromBuffer(file.data(), file.size(), picture, p);
        benchmark::DoNotOptimize(picture.Pixels());
      },
      [&] {
        DecodeWithLibjpeg(file, pixels, kPhotoWidth);
        benchmark::DoNotOptimize(pixels.data());
      });
}
BENCHMARK(BM_JpegLoadVsLibjpegTurbo)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
