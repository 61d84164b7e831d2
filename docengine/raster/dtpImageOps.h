// Image operations on a TBitmap32: the colour adjustments, convolution, threshold, histogram
// equalisation, bump map, lens, wave, gamma, sharpen and white balance that the recipe effect
// replays and the sharpen and white balance effects run.
//
// Every operation works in place on straight 0xAARRGGBB pixels and changes red, green and blue of
// every pixel, keeping alpha, except the lens and the wave, which move whole pixels; statistics (the histograms of the automatic operations) count only
// the pixels with alpha above 0. Neighbours outside the bitmap repeat the edge pixel. Nothing reads
// outside the bitmap and nothing allocates more than one copy of it, whatever the arguments; an
// argument that has no meaning raises EdtpImageOperationError. Rows are shared among the row
// workers, so the result never depends on their number.
#pragma once

#include <array>
#include <cstdint>

#include "platform/gr32/GR32.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel {

VISTREL_DECLARE_ERROR(EdtpImageOperationError, EVistrelError);

struct TdtpRGB {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TdtpRGB&) const = default;
};

// Channel sets of ImageGammaCorrect.
inline constexpr uint32_t kChannelRed = 1, kChannelGreen = 2, kChannelBlue = 4;

// Levels move away from 128 by the factor (100 + amount) / 100 (held to 0 to 100): -100 gives
// flat grey, 0 nothing.
void ImageContrast(gr32::TBitmap32& bitmap, double amount);
// Adds the three offsets to red, green and blue.
void ImageIntensityRGB(gr32::TBitmap32& bitmap, int32_t red, int32_t green, int32_t blue);
// Hue in degrees added around the wheel; saturation and value (lightness) added in percent of
// their range and held there.
void ImageHSVVar(gr32::TBitmap32& bitmap, int32_t hue, int32_t saturation, int32_t value);
void ImageHSLVar(gr32::TBitmap32& bitmap, int32_t hue, int32_t saturation, int32_t lightness);
// 3 x 3 convolution, kernel row by row, the sum divided by divisor (not 0: raises).
void ImageApplyFilter(gr32::TBitmap32& bitmap, const std::array<int32_t, 9>& kernel, int32_t divisor);
// Per channel: below lower's becomes below's, above upper's becomes above's.
void ImageThreshold(gr32::TBitmap32& bitmap, TdtpRGB lower, TdtpRGB upper, TdtpRGB below, TdtpRGB above);
// Per channel, levels low to high are stretched to 0 to 255 (a channel with high <= low stays).
void ImageHistEqualize(gr32::TBitmap32& bitmap, TdtpRGB low, TdtpRGB high);
// Per channel, levels spread evenly by the cumulative histogram of the visible pixels.
void ImageHistAutoEqualize(gr32::TBitmap32& bitmap);
// Light of the colour, intensity percent (0 to 100), in the ellipse inside the rectangle (pixels),
// shaded by the slope of the luminance.
void ImageBumpMapping(gr32::TBitmap32& bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                      int32_t intensity, TdtpRGB color);
// The ellipse inside the rectangle (pixels) seen through a lens: refraction 1 changes nothing,
// above 1 magnifies the middle, below 1 shrinks it (0.01 to 100; not finite or <= 0 raises).
void ImageLens(gr32::TBitmap32& bitmap, int32_t x, int32_t y, int32_t width, int32_t height,
               double refraction);
// Rows shifted sideways along a sine of amplitude and wavelength (pixels; wavelength <= 0 raises)
// starting at phase degrees; samples beyond an edge are mirrored back when reflective, else the
// edge pixel repeats.
void ImageWave(gr32::TBitmap32& bitmap, int32_t amplitude, int32_t wavelength, int32_t phase,
               bool reflective);
// level = 255 (level / 255)^(1 / gamma) on the channels of the set (gamma not finite or <= 0 raises).
void ImageGammaCorrect(gr32::TBitmap32& bitmap, double gamma, uint32_t channels);
// Each level moves away from the mean of its 4 (neighbourhood 4) or 8 (any other) neighbours by
// intensity / 10 times the difference (intensity held to 0 to 1000).
void ImageSharpen(gr32::TBitmap32& bitmap, int32_t intensity, int32_t neighbourhood);
// Each channel scaled so that the reference white becomes 255 (a channel whose reference is 0
// stays).
void ImageWhiteBalance(gr32::TBitmap32& bitmap, TdtpRGB white);
// ImageWhiteBalance towards the level of each channel that 99 % of the visible pixels do not
// exceed.
void ImageAutoWhiteBalance(gr32::TBitmap32& bitmap);

}  // namespace vistrel
