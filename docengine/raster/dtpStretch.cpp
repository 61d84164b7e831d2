/*
 * Scales rectangles of 32-bit bitmaps, either by averaging blocks of pixels or through the
 * graphics library. For averaging, SpreadEvenly cuts the source width and height into one run per
 * target column and row; BoxDownsample then sums each block and divides by its area, with the
 * target rows shared out among row workers. The stretch keeps no state and hands its arguments on,
 * with the target's own resampler.
 */
#include "docengine/raster/dtpStretch.h"

#include "docengine/raster/dtpRowWorkers.h"
#include "platform/gr32/GR32Resamplers.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TRect;

namespace {

bool insideBitmap(const TRect& r, const TBitmap32& b) {
  return r.Left >= 0 && r.Top >= 0 && r.Right <= b.GetWidth() && r.Bottom <= b.GetHeight();
}

}  // namespace

void SpreadEvenly(int32_t total, int32_t count, std::vector<int32_t>& offsets,
                  std::vector<int32_t>& lengths) {
  offsets.clear();
  lengths.clear();
  if (count <= 0) return;
  offsets.resize(size_t(count));
  lengths.resize(size_t(count));
  // Floor division, so that a negative total spreads its remainder as well.
  int32_t q = total / count;
  if (total % count != 0 && total < 0) --q;
  const int32_t r = total - q * count;
  int32_t run = 0;
  int32_t offset = 0;
  // run carries the remainder from cell to cell, and a cell gets one extra pixel each time run
  // reaches count. For total -3 and count 2, q is -2 and r is 1: run goes 1, 2, so the lengths are
  // -2 and -1, which add up to -3.
  for (int32_t i = 0; i < count; ++i) {
    int32_t length = q;
    run += r;
    if (run >= count) {
      ++length;
      run -= count;
    }
    offsets[size_t(i)] = offset;
    lengths[size_t(i)] = length;
    offset += length;
  }
}

void BoxDownsample(TBitmap32& target, const TRect& targetRect, const TBitmap32& source,
                   const TRect& sourceRect) {
  const int32_t tw = targetRect.Width(), th = targetRect.Height();
  const int32_t sw = sourceRect.Width(), sh = sourceRect.Height();
  // With no target side longer than its source side, every run has at least one pixel, which keeps
  // the area divided by below from being zero.
  if (tw < 1 || th < 1 || tw > sw || th > sh) return;
  if (!insideBitmap(targetRect, target) || !insideBitmap(sourceRect, source)) return;

  std::vector<int32_t> colOffsets, colLengths, rowOffsets, rowLengths;
  SpreadEvenly(sw, tw, colOffsets, colLengths);
  SpreadEvenly(sh, th, rowOffsets, rowLengths);
  // A call writes target row r alone and only reads the run tables, so the rows need no locking
  // among themselves.
  RunRowWorkers(0, th, [&](int32_t r) {
    // Per target column: blue, green, red and alpha sums of its block; kept by each worker.
    thread_local std::vector<uint64_t> sums;
    // The vector outlives the row on its thread, so the sums of the row before must be cleared
    // here.
    sums.assign(size_t(tw) * 4, 0);
    const int32_t rows = rowLengths[size_t(r)];
    for (int32_t j = 0; j < rows; ++j) {
      const TColor32* src = source.GetScanLine(sourceRect.Top + rowOffsets[size_t(r)] + j) + sourceRect.Left;
      for (int32_t c = 0; c < tw; ++c) {
        uint32_t b = 0, g = 0, rd = 0, a = 0;  // one row of a block: at most 255 * width each
        const TColor32* p = src + colOffsets[size_t(c)];
        for (int32_t i = 0, n = colLengths[size_t(c)]; i < n; ++i) {
          const TColor32 v = p[i];
          b += v & 0xFF;
          g += (v >> 8) & 0xFF;
          rd += (v >> 16) & 0xFF;
          a += v >> 24;
        }
        uint64_t* s = &sums[size_t(c) * 4];
        s[0] += b;
        s[1] += g;
        s[2] += rd;
        s[3] += a;
      }
    }
    TColor32* dst = target.GetScanLine(targetRect.Top + r) + targetRect.Left;
    for (int32_t c = 0; c < tw; ++c) {
      const uint64_t area = uint64_t(rows) * uint64_t(colLengths[size_t(c)]);
      const uint64_t* s = &sums[size_t(c) * 4];
      dst[c] = TColor32(s[3] / area) << 24 | TColor32(s[2] / area) << 16 | TColor32(s[1] / area) << 8 |
               TColor32(s[0] / area);
    }
  });
}

void StretchBitmap32(TBitmap32& target, const TRect& targetRect, const TRect& targetClip,
                     const TBitmap32& source, const TRect& sourceRect, const gr32::TResampler&,
                     gr32::TDrawMode drawMode, const gr32::TPixelCombineEvent& combine) {
  gr32::StretchTransfer(target, targetRect, targetClip, source, sourceRect, target.GetResampler(), drawMode,
                        combine);
}

}  // namespace vistrel
