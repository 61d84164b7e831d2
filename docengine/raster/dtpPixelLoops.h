// The loops the pixel routines of this folder share (blurs, alpha maps, turns, compositing,
// filters): pixel counts, rounding, work split among the row workers and one scratch buffer a
// thread. Only for their .cpp files.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/gr32/GR32.h"
#include "platform/rtl/PixelMemory.h"

namespace vistrel::pixel_loops {

using gr32::TBitmap32;
using gr32::TColor32;

inline int64_t pixelCount(const TBitmap32& b) { return int64_t(b.GetWidth()) * b.GetHeight(); }

// Rounded half to even and held inside [-2^30, 2^30]; NaN gives 0.
inline int32_t roundToInt(double v) {
  if (std::isnan(v)) return 0;
  return int32_t(std::nearbyint(std::clamp(v, -1073741824.0, 1073741824.0)));
}

// Calls work(begin, end) over [0, n) in chunks, shared among the row workers when there is more
// than one chunk.
template <class Work>
void forChunks(int64_t n, int64_t chunk, const Work& work) {
  if (n <= 0) return;
  chunk = std::max<int64_t>(chunk, 1);
  const int64_t chunks = (n + chunk - 1) / chunk;
  if (chunks == 1) {
    work(int64_t(0), n);
    return;
  }
  RunRowWorkers(0, int32_t(chunks), [&](int32_t i) {
    const int64_t begin = int64_t(i) * chunk;
    work(begin, std::min(n, begin + chunk));
  });
}

// Chunks of about this many pixels are worth a worker's wake-up.
constexpr int64_t kChunkPixels = 1 << 16;

// work(y0, y1) over bands of rows.
template <class Work>
void forRows(int32_t height, int32_t width, const Work& work) {
  forChunks(height, kChunkPixels / std::max(width, 1),
            [&](int64_t y0, int64_t y1) { work(int32_t(y0), int32_t(y1)); });
}

// One work buffer of the calling thread, reused by the routines that need a copy of the pixels;
// it only grows, so large bitmaps do not pay for fresh pages on every call. It is pixel memory,
// on huge pages when large: the box blurs walk it in columns, a 4 KiB page a row.
inline TColor32* scratchWords(int64_t n) {
  struct Scratch {
    rtl::TPixelBlock block;
    size_t words = 0;
    ~Scratch() { rtl::FreePixelBlock(block); }
  };
  thread_local Scratch scratch;
  if (scratch.words < size_t(n)) {
    rtl::FreePixelBlock(scratch.block);
    scratch.words = 0;
    scratch.block = rtl::AllocatePixelBlock(size_t(n) * sizeof(TColor32));
    if (!scratch.block.Data) throw std::bad_alloc();
    scratch.words = size_t(n);
  }
  return static_cast<TColor32*>(scratch.block.Data);
}

inline uint32_t channel(TColor32 c, int k) { return (c >> (8 * k)) & 0xFF; }

}  // namespace vistrel::pixel_loops
