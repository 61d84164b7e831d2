#include "platform/gr32/GR32Resamplers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gr32/GR32Blend.h"

namespace vistrel::gr32 {

namespace {

TRect intersect(const TRect& a, const TRect& b) {
  return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
               std::min(a.Bottom, b.Bottom)};
}

void writeSpan(TDrawMode mode, const TBitmap32& source, const TPixelCombineEvent& combine,
               const TColor32* span, TColor32* target, int32_t count) {
  switch (mode) {
    case dmOpaque: std::copy_n(span, count, target); break;
    case dmBlend:
      CombineModeLineEx(source.GetCombineMode(), span, target, count, source.GetMasterAlpha());
      break;
    case dmCustom:
      if (combine)
        for (int32_t i = 0; i < count; ++i) combine(span[i], target[i], source.GetMasterAlpha());
      break;
  }
}

}  // namespace

void StretchTransfer(TBitmap32& target, const TRect& targetRect, const TRect& targetClip,
                     const TBitmap32& source, const TRect& sourceRect, const TResampler& resampler,
                     TDrawMode drawMode, const TPixelCombineEvent& combine) {
  (void)resampler;
  const TRect src = intersect(sourceRect, source.GetBoundsRect());
  if (src.IsEmpty() || targetRect.IsEmpty()) return;
  const TRect dst = intersect(intersect(targetRect, targetClip), target.GetClipRect());
  if (dst.IsEmpty()) return;
  const double sx = double(src.Width()) / targetRect.Width();
  const double sy = double(src.Height()) / targetRect.Height();
  std::vector<TColor32> span(size_t(dst.Width()));
  std::vector<int32_t> columns(size_t(dst.Width()));
  for (int32_t x = dst.Left; x < dst.Right; ++x)
    columns[size_t(x - dst.Left)] =
        std::clamp(src.Left + int32_t(std::floor((x - targetRect.Left + 0.5) * sx)), src.Left, src.Right - 1);
  for (int32_t y = dst.Top; y < dst.Bottom; ++y) {
    const int32_t sy0 =
        std::clamp(src.Top + int32_t(std::floor((y - targetRect.Top + 0.5) * sy)), src.Top, src.Bottom - 1);
    const TColor32* row = source.GetScanLine(sy0);
    for (size_t i = 0; i < span.size(); ++i) span[i] = row[columns[i]];
    writeSpan(drawMode, source, combine, span.data(), target.GetScanLine(y) + dst.Left, dst.Width());
  }
}

double KernelValue(TKernelKind kernel, double x) {
  (void)kernel;
  return std::abs(x) < 0.5 ? 1.0 : 0.0;
}

double KernelWidth(TKernelKind kernel) {
  (void)kernel;
  return 0.5;
}

}  // namespace vistrel::gr32
