// TfmHistogram's rules without a toolkit: the shape exported at one pixel per mm, the four 256-bin
// histograms counted from that picture, and Auto-Levels, which adds a brightness/contrast effect
// measured from the grey histogram and takes it away again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace vistrel {
class TdtpShape;
class TdtpBrightContrEffect;
namespace gr32 {
class TBitmap32;
}
}  // namespace vistrel

namespace vistrel::editors {

// One bin per channel value 0..255. 64 bits: a grey bin gains up to 256 a pixel, which 32 bits
// hold only up to some 8.4 million pixels.
using THistogramBins = std::array<uint64_t, 256>;

struct THistograms {
  THistogramBins RedH{}, GreenH{}, BlueH{}, GrayH{};
};

// The most pixels the histogram measures a shape on (4096 x 4096); a larger shape is measured at
// the coarser scale that fits.
inline constexpr int64_t cHistogramMaxPixels = int64_t{1} << 24;

struct THistogramSize {
  int32_t Width = 0, Height = 0;
};

// round(docWidth) x round(docHeight) pixels for a shape of docWidth x docHeight mm, one pixel a mm;
// beyond cHistogramMaxPixels or the longest render side both sides shrink by one factor, each
// kept at least 1. A side that rounds below 1 (or is not a number) gives 0 x 0.
THistogramSize HistogramExportSize(float docWidth, float docHeight);

// The shape at HistogramExportSize, curb 0, for the transparent device; nil when that size is
// empty. The shape's cache is invalidated afterwards, so no view shows the coarse render.
std::unique_ptr<gr32::TBitmap32> ExportForHistogram(TdtpShape& shape);

// Every pixel of the bitmap (straight 0xAARRGGBB, alpha ignored: a transparent pixel counts with
// its colour bytes) adds 1 to the bin of its red, green and blue; GrayH is 61 x RedH + 174 x GreenH
// + 21 x BlueH per value, divided by 256 rounding down. No bitmap: every bin 0.
void CalcHistograms(const gr32::TBitmap32* bitmap, THistograms& histograms);

// The window's state: the shape shown (not owned), its histograms, and the effect Auto-Levels
// added (owned by the shape once added).
class THistogramRules {
 public:
  // Binds to the shape (nil: none) and measures it.
  void SetDataFromShape(TdtpShape* shape);
  // On: a new brightness/contrast effect appended to the shape (one undo record), with the levels
  // of the grey histogram measured before it; off: that effect removed (one undo record). Then the
  // shape is measured again. Nothing when the value is the current one, or for a shape that is not
  // an effect shape.
  void SetAutoLevels(bool value);

  // Auto-Levels is offered for effect shapes only.
  bool AutoLevelsEnabled() const;
  bool GetAutoLevels() const { return FAutoLevels; }
  TdtpShape* Shape() const { return FShape; }
  TdtpBrightContrEffect* Effect() const { return FEffect; }
  const THistograms& Histograms() const { return FHistograms; }

 private:
  THistograms FHistograms;
  TdtpShape* FShape = nullptr;
  TdtpBrightContrEffect* FEffect = nullptr;
  bool FAutoLevels = false;
};

}  // namespace vistrel::editors
