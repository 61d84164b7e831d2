#include "editors/gradients/Gradiencik.h"

#include <algorithm>
#include <cmath>

namespace vistrel::editors {

namespace {

int32_t roundEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

bool clip(const gr32::TBitmap32& bitmap, gr32::TRect& rect) {
  rect.Right = std::min(rect.Right, bitmap.GetWidth());
  rect.Bottom = std::min(rect.Bottom, bitmap.GetHeight());
  rect.Left = std::max(rect.Left, 0);
  rect.Top = std::max(rect.Top, 0);
  return rect.Right > rect.Left && rect.Bottom > rect.Top;
}

// The stretch [e, l] of each part along one side from first to last, e the last of the one before
// (so each boundary is painted twice); end(e, part) gives a part's last place but for the last part.
template <class End, class Paint>
void walkParts(const TsGradArray& parts, int32_t first, int32_t last, End end, Paint paint) {
  int32_t e = first;
  for (size_t k = 0; k < parts.size(); ++k) {
    const int32_t l = k + 1 == parts.size() ? last : std::min(end(e, parts[k]), last);
    if (l > e) paint(parts[k], e, l);
    e = l;
  }
}

// a + (b - a) i / n rounded half to even, in whole numbers: a running sum of fractional steps
// would round its exact halves either way.
uint32_t mixAt(int32_t a, int32_t b, int32_t i, int32_t n) {
  const int64_t num = int64_t(a) * n + int64_t(b - a) * i;  // never negative: between a n and b n
  int64_t q = num / n;
  const int64_t twice = 2 * (num % n);
  if (twice > n || (twice == n && (q & 1))) ++q;
  return uint32_t(q);
}

int32_t byteOf(vcl::TColor c, int shift) { return int32_t((vcl::ColorToRGB(c) >> shift) & 0xFF); }

// The colour of a part at step i of n as an opaque pixel.
gr32::TColor32 partColor(const TsGradPie& p, int32_t i, int32_t n) {
  const uint32_t r = mixAt(byteOf(p.Color1, 0), byteOf(p.Color2, 0), i, n);
  const uint32_t g = mixAt(byteOf(p.Color1, 8), byteOf(p.Color2, 8), i, n);
  const uint32_t b = mixAt(byteOf(p.Color1, 16), byteOf(p.Color2, 16), i, n);
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

// Each row of the rectangle, its parts along the columns.
template <class Paint>
void paintColumns(gr32::TBitmap32& bitmap, const gr32::TRect& rect, const TsGradArray& parts, Paint paint) {
  const double width = rect.Width();
  for (int32_t y = rect.Top; y < rect.Bottom; ++y) {
    gr32::TColor32* row = bitmap.GetScanLine(y);
    walkParts(
        parts, rect.Left, rect.Right - 1,
        [&](int32_t e, const TsGradPie& p) { return roundEven(e + width / 400 * p.Percent); },
        [&](const TsGradPie& p, int32_t e, int32_t l) { paint(row, p, e, l); });
  }
}

}  // namespace

void PaintGradParts(gr32::TBitmap32& bitmap, gr32::TRect rect, const TsGradArray& parts) {
  if (parts.empty() || !clip(bitmap, rect)) return;
  const int32_t height = rect.Bottom - rect.Top;
  if (parts.front().Mode1 == 0) {
    walkParts(
        parts, rect.Top, rect.Bottom - 1,
        [&](int32_t e, const TsGradPie& p) { return e + p.Percent * height / 400; },
        [&](const TsGradPie& p, int32_t e, int32_t l) {
          for (int32_t y = e; y <= l; ++y)
            std::fill(bitmap.GetScanLine(y) + rect.Left, bitmap.GetScanLine(y) + rect.Right, partColor(p, y - e, l - e));
        });
    return;
  }
  paintColumns(bitmap, rect, parts, [](gr32::TColor32* row, const TsGradPie& p, int32_t e, int32_t l) {
    for (int32_t x = e; x <= l; ++x) row[x] = partColor(p, x - e, l - e);
  });
}

void PaintGradPartsIE(gr32::TBitmap32& bitmap, gr32::TRect rect, const TsGradArray& parts) {
  if (parts.empty() || !clip(bitmap, rect)) return;
  paintColumns(bitmap, rect, parts, [](gr32::TColor32* row, const TsGradPie& p, int32_t e, int32_t l) {
    // The stops are greys: the third byte stands for all three. 255 - level is rounded itself.
    for (int32_t x = e; x <= l; ++x) {
      const uint32_t alpha = mixAt(255 - byteOf(p.Color1, 16), 255 - byteOf(p.Color2, 16), x - e, l - e);
      row[x] = (row[x] & 0x00FFFFFFu) | (alpha << 24);
    }
  });
}

}  // namespace vistrel::editors
