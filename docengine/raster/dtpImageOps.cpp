/*
 * Recolours or moves the pixels of a 32-bit bitmap by one of three routes. Operations where a new
 * level depends only on the old one build a 256-entry table per channel and hand it to applyLuts;
 * hue, saturation and lightness changes need all three channels at once and go through
 * forEachPixel. Operations that read other positions first copy the bitmap into a TSource, then
 * read the copy and write the bitmap. The automatic ones gather histograms before building their
 * tables. Arguments that raise an error are checked before the first pixel is written.
 */
#include "docengine/raster/dtpImageOps.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "docengine/raster/dtpGraphics.h"
#include "docengine/raster/dtpRowWorkers.h"
#include "platform/gr32/GR32Blend.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;

namespace {

using TChannelLut = std::array<uint8_t, 256>;

// Rounds to nearest, with ties to even in the default rounding mode: 127.5 gives 128 and 2.5 gives
// 2. NaN fails both comparisons and gives 0.
uint8_t clampByte(double v) { return uint8_t(v >= 255 ? 255 : (v > 0 ? std::nearbyint(v) : 0)); }
// Holds the value while it is still 64 bits wide, so 300 becomes 255 instead of wrapping to 44.
uint8_t clampByte(int64_t v) { return uint8_t(std::clamp<int64_t>(v, 0, 255)); }

// r, g and b must already be 0 to 255: a larger or negative value would spill into the
// neighbouring channels or alpha.
TColor32 withColor(TColor32 c, int32_t r, int32_t g, int32_t b) {
  return (c & 0xFF000000u) | (TColor32(r) << 16) | (TColor32(g) << 8) | TColor32(b);
}

// Every row on the workers; pixel(c) returns the new word, whose alpha is replaced by c's.
template <typename PixelFn>
void forEachPixel(TBitmap32& bitmap, const PixelFn& pixel) {
  const int32_t w = bitmap.GetWidth();
  // pixel is called from several workers at once, so it may only read what it captures.
  RunRowWorkers(0, bitmap.GetHeight(), [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    for (int32_t x = 0; x < w; ++x) row[x] = (row[x] & 0xFF000000u) | (pixel(row[x]) & 0x00FFFFFFu);
  });
}

void applyLuts(TBitmap32& bitmap, const TChannelLut& r, const TChannelLut& g, const TChannelLut& b) {
  forEachPixel(bitmap, [&](TColor32 c) {
    return withColor(c, r[gr32::RedComponent(c)], g[gr32::GreenComponent(c)], b[gr32::BlueComponent(c)]);
  });
}

void applyLut(TBitmap32& bitmap, const TChannelLut& lut) { applyLuts(bitmap, lut, lut, lut); }

// A snapshot of the pixels for the operations that read neighbours, with edge-repeating access.
struct TSource {
  // Rows lie end to end without padding, which is why at() can index by y * W + x.
  std::vector<TColor32> Pixels;
  int32_t W, H;
  explicit TSource(const TBitmap32& b)
      : Pixels(b.GetBits(), b.GetBits() + int64_t(b.GetWidth()) * b.GetHeight()),
        W(b.GetWidth()),
        H(b.GetHeight()) {}
  // Needs W and H of at least 1, since the clamp has no valid range otherwise; the operations
  // return on an empty bitmap before they build a TSource. Coordinates are 64-bit so that a
  // position plus a large shift cannot wrap.
  TColor32 at(int64_t x, int64_t y) const {
    x = std::clamp<int64_t>(x, 0, W - 1);
    y = std::clamp<int64_t>(y, 0, H - 1);
    return Pixels[size_t(y * W + x)];
  }
};

// k is 0 for red, 1 for green and 2 for blue, giving shifts of 16, 8 and 0: channel 1 of
// 0xFF102030 is 0x20.
int32_t channel(TColor32 c, int k) { return int32_t((c >> (16 - 8 * k)) & 0xFF); }

// The levels of each channel over the visible pixels.
std::array<std::array<uint64_t, 256>, 3> visibleHistograms(const TBitmap32& bitmap, uint64_t& count) {
  std::array<std::array<uint64_t, 256>, 3> h{};
  count = 0;
  const TColor32* p = bitmap.GetBits();
  for (int64_t i = 0, n = int64_t(bitmap.GetWidth()) * bitmap.GetHeight(); i < n; ++i) {
    // Fully transparent pixels show no colour, so their stored levels must not sway the
    // statistics.
    if (!(p[i] >> 24)) continue;
    ++count;
    for (int k = 0; k < 3; ++k) ++h[size_t(k)][size_t(channel(p[i], k))];
  }
  return h;
}

// Degrees to a fraction of a turn in 0 to 1.
double turn(int32_t degrees) {
  // fmod keeps the sign of its argument, hence the correction below: -90 gives -0.25, then 0.75,
  // and 450 gives 0.25.
  const double t = std::fmod(double(degrees) / 360.0, 1.0);
  return t < 0 ? t + 1 : t;
}

// A rectangle (pixels, possibly anywhere) held to the bitmap, in 64 bits so that no sum wraps.
struct TClip {
  int32_t Left, Top, Right, Bottom;
  bool Empty() const { return Left >= Right || Top >= Bottom; }
};
// A negative width or height counts as 0 and gives an empty clip. Left -10 with width 30 on a
// bitmap 100 wide gives 0 to 20: the part cut off on the left is not added on the right.
TClip clipTo(const TBitmap32& b, int64_t left, int64_t top, int64_t width, int64_t height) {
  return TClip{int32_t(std::clamp<int64_t>(left, 0, b.GetWidth())),
               int32_t(std::clamp<int64_t>(top, 0, b.GetHeight())),
               int32_t(std::clamp<int64_t>(left + std::max<int64_t>(width, 0), 0, b.GetWidth())),
               int32_t(std::clamp<int64_t>(top + std::max<int64_t>(height, 0), 0, b.GetHeight()))};
}

// The weights add up to 256, so the shift by 8 brings white back to exactly 255.
int32_t luminance(TColor32 c) {
  return (61 * gr32::RedComponent(c) + 174 * gr32::GreenComponent(c) + 21 * gr32::BlueComponent(c)) >> 8;
}

// Mirrors i back into 0 to n - 1 (reflecting at both edges, period 2n).
int64_t reflect(int64_t i, int64_t n) {
  // With n = 4 the period is 8: 4 gives 3, 5 gives 2 and -1 becomes 7, then 0. The edge pixel thus
  // appears twice in a row at each reflection.
  const int64_t period = 2 * n;
  i %= period;
  if (i < 0) i += period;
  return i < n ? i : period - 1 - i;
}

}  // namespace

void ImageContrast(TBitmap32& bitmap, double amount) {
  if (!std::isfinite(amount)) throw EdtpImageOperationError("Contrast is not a number");
  // An amount of 50 gives f = 1.5: level 200 becomes 72 * 1.5 + 128 = 236, and level 20 becomes
  // -34, held to 0.
  const double f = std::clamp((100 + amount) / 100, 0.0, 100.0);
  TChannelLut lut;
  for (int i = 0; i < 256; ++i) lut[size_t(i)] = clampByte((i - 128) * f + 128);
  applyLut(bitmap, lut);
}

void ImageIntensityRGB(TBitmap32& bitmap, int32_t red, int32_t green, int32_t blue) {
  TChannelLut r, g, b;
  for (int i = 0; i < 256; ++i) {
    // The sum is made in 64 bits because an offset near the 32-bit limit would overflow an
    // int32_t.
    r[size_t(i)] = clampByte(int64_t(i) + red);
    g[size_t(i)] = clampByte(int64_t(i) + green);
    b[size_t(i)] = clampByte(int64_t(i) + blue);
  }
  applyLuts(bitmap, r, g, b);
}

void ImageHSVVar(TBitmap32& bitmap, int32_t hue, int32_t saturation, int32_t value) {
  const double dh = turn(hue), ds = saturation / 100.0, dv = value / 100.0;
  forEachPixel(bitmap, [&](TColor32 c) {
    double h, s, v;
    gr32::RGBtoHSV(c, h, s, v);
    // Hue is an angle, so its sum is passed on unheld; saturation and value have ends and are held
    // to 0 to 1.
    return gr32::HSVtoRGB(h + dh, std::clamp(s + ds, 0.0, 1.0), std::clamp(v + dv, 0.0, 1.0));
  });
}

void ImageHSLVar(TBitmap32& bitmap, int32_t hue, int32_t saturation, int32_t lightness) {
  const float dh = float(turn(hue)), ds = float(saturation / 100.0), dl = float(lightness / 100.0);
  forEachPixel(bitmap, [&](TColor32 c) {
    float h, s, l;
    Color32ToHSL(c, h, s, l);
    return HSLToColor32(h + dh, std::clamp(s + ds, 0.0f, 1.0f), std::clamp(l + dl, 0.0f, 1.0f));
  });
}

void ImageApplyFilter(TBitmap32& bitmap, const std::array<int32_t, 9>& kernel, int32_t divisor) {
  if (divisor == 0) throw EdtpImageOperationError("Filter divisor is 0");
  if (bitmap.Empty()) return;
  // The bitmap is overwritten while neighbouring pixels, perhaps on another worker, still need the
  // old values, so all reads go to this copy.
  const TSource src(bitmap);
  RunRowWorkers(0, src.H, [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    for (int32_t x = 0; x < src.W; ++x) {
      int64_t sum[3] = {0, 0, 0};
      for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
          const TColor32 c = src.at(x + i - 1, y + j - 1);
          // The sum stays in 64 bits: nine products of a 32-bit weight and a level up to 255 can
          // exceed 32 bits.
          const int64_t k = kernel[size_t(j * 3 + i)];
          for (int ch = 0; ch < 3; ++ch) sum[ch] += k * channel(c, ch);
        }
      // The integer division drops the fraction before the clamp, so 7 / 2 gives 3. The kernel is
      // not normalised: nine weights of 1 need divisor 9 to keep the brightness.
      row[x] = withColor(row[x], clampByte(sum[0] / divisor), clampByte(sum[1] / divisor),
                         clampByte(sum[2] / divisor));
    }
  });
}

void ImageThreshold(TBitmap32& bitmap, TdtpRGB lower, TdtpRGB upper, TdtpRGB below, TdtpRGB above) {
  TChannelLut luts[3];
  const uint8_t lo[3] = {lower.R, lower.G, lower.B}, hi[3] = {upper.R, upper.G, upper.B};
  const uint8_t bv[3] = {below.R, below.G, below.B}, av[3] = {above.R, above.G, above.B};
  // Both limits are inclusive: with 50 and 200, levels 50 and 200 stay, 49 takes the below value
  // and 201 the above value. The lower test comes first, so it wins if the limits are crossed.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i) luts[k][size_t(i)] = i < lo[k] ? bv[k] : (i > hi[k] ? av[k] : uint8_t(i));
  applyLuts(bitmap, luts[0], luts[1], luts[2]);
}

void ImageHistEqualize(TBitmap32& bitmap, TdtpRGB low, TdtpRGB high) {
  TChannelLut luts[3];
  const int32_t lo[3] = {low.R, low.G, low.B}, hi[3] = {high.R, high.G, high.B};
  // With low 50 and high 150, level 100 becomes 50 * 255 / 100 = 127.5, rounded to 128; levels
  // outside the range are held at 0 or 255.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i)
      luts[k][size_t(i)] = hi[k] > lo[k] ? clampByte(double(i - lo[k]) * 255 / (hi[k] - lo[k])) : uint8_t(i);
  applyLuts(bitmap, luts[0], luts[1], luts[2]);
}

void ImageHistAutoEqualize(TBitmap32& bitmap) {
  uint64_t n = 0;
  const auto hist = visibleHistograms(bitmap, n);
  // With no visible pixel there is no distribution to build from, and the bitmap stays as it is.
  if (n == 0) return;
  TChannelLut luts[3];
  for (size_t k = 0; k < 3; ++k) {
    uint64_t first = 0;  // pixels at the lowest level present, which stays at 0
    for (uint64_t v : hist[k])
      if (v) {
        first = v;
        break;
      }
    // Running count of pixels up to level i. With n = 10 and first = 2, a level where it reaches 6
    // becomes 4 * 255 / 8 = 127.5, rounded to 128, and the highest level present becomes 255.
    // Below the lowest level present it is less than first, so the guard avoids an unsigned wrap.
    uint64_t cum = 0;
    for (size_t i = 0; i < 256; ++i) {
      cum += hist[k][i];
      // Every visible pixel at one level: nothing to spread.
      luts[k][i] = n == first ? uint8_t(i)
                              : clampByte(double(cum > first ? cum - first : 0) * 255 / double(n - first));
    }
  }
  applyLuts(bitmap, luts[0], luts[1], luts[2]);
}

void ImageBumpMapping(TBitmap32& bitmap, int32_t left, int32_t top, int32_t width, int32_t height,
                      int32_t intensity, TdtpRGB color) {
  const TClip clip = clipTo(bitmap, left, top, width, height);
  if (clip.Empty() || width <= 0 || height <= 0) return;
  const TSource src(bitmap);
  // Centre and radii come from the unclipped rectangle, so an ellipse partly outside the bitmap
  // keeps its shape.
  const double cx = left + width / 2.0, cy = top + height / 2.0, rx = width / 2.0, ry = height / 2.0;
  const double strength = std::clamp(intensity, 0, 100) / 100.0;
  const double tint[3] = {double(color.R), double(color.G), double(color.B)};
  RunRowWorkers(clip.Top, clip.Bottom, [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    for (int32_t x = clip.Left; x < clip.Right; ++x) {
      // Position of the pixel's centre in units of the radii; d2 reaches 1 on the rim of the
      // ellipse.
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry, d2 = u * u + v * v;
      if (d2 >= 1) continue;
      // The slope of the luminance towards the light's centre lights or shades the pixel.
      const double gx = luminance(src.at(x + 1, y)) - luminance(src.at(x - 1, y));
      const double gy = luminance(src.at(x, y + 1)) - luminance(src.at(x, y - 1));
      const double len = std::sqrt(u * u + v * v);
      // Positive where the luminance rises towards the centre, negative where it falls. At the
      // exact centre there is no direction, and 0 avoids dividing by zero.
      const double facing = len > 0 ? std::clamp(-(gx * u + gy * v) / (len * 255.0), -1.0, 1.0) : 0.0;
      // Fades to nothing at the rim; facing -1, 0 and 1 give none, half and all of the light. At
      // the centre with intensity 100 the light is 0.5, so a tint level of 200 adds 100.
      const double light = (1 - d2) * strength * (0.5 + 0.5 * facing);
      const TColor32 c = src.at(x, y);
      row[x] =
          withColor(c, clampByte(channel(c, 0) + tint[0] * light), clampByte(channel(c, 1) + tint[1] * light),
                    clampByte(channel(c, 2) + tint[2] * light));
    }
  });
}

void ImageLens(TBitmap32& bitmap, int32_t x, int32_t y, int32_t width, int32_t height, double refraction) {
  if (!std::isfinite(refraction) || refraction <= 0)
    throw EdtpImageOperationError("Refraction must be above 0");
  const TClip clip = clipTo(bitmap, x, y, width, height);
  if (clip.Empty() || width <= 0 || height <= 0) return;
  // The distance r from the centre is read from r^refraction. With refraction 2, a pixel at 0.5
  // shows what lay at 0.25, which enlarges the middle; the rim maps to itself, so the edge of the
  // ellipse joins up.
  const double power = std::clamp(refraction, 0.01, 100.0) - 1;
  const TSource src(bitmap);
  const double cx = x + width / 2.0, cy = y + height / 2.0, rx = width / 2.0, ry = height / 2.0;
  RunRowWorkers(clip.Top, clip.Bottom, [&](int32_t py) {
    TColor32* row = bitmap.GetScanLine(py);
    for (int32_t px = clip.Left; px < clip.Right; ++px) {
      const double u = (px + 0.5 - cx) / rx, v = (py + 0.5 - cy) / ry, r = std::sqrt(u * u + v * v);
      // The centre maps to itself, and skipping it also avoids raising 0 to a negative power when
      // refraction is below 1.
      if (r >= 1 || r <= 0) continue;
      const double k = std::pow(r, power);
      // floor picks the pixel that contains the sampled point, matching the 0.5 added to px and py
      // above.
      const double sx = std::floor(cx + u * k * rx), sy = std::floor(cy + v * k * ry);
      row[px] = src.at(int64_t(sx), int64_t(sy));
    }
  });
}

void ImageWave(TBitmap32& bitmap, int32_t amplitude, int32_t wavelength, int32_t phase, bool reflective) {
  if (wavelength <= 0) throw EdtpImageOperationError("Wave length must be above 0");
  if (bitmap.Empty()) return;
  const TSource src(bitmap);
  const double start = double(phase) * std::numbers::pi / 180;
  RunRowWorkers(0, src.H, [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    // One shift serves the whole row. With amplitude 10, wavelength 40 and phase 0, row 10 gets
    // 10, so each pixel shows the one 10 to its right and the content moves left.
    const int64_t shift =
        int64_t(std::nearbyint(amplitude * std::sin(2 * std::numbers::pi * y / wavelength + start)));
    for (int32_t x = 0; x < src.W; ++x) {
      const int64_t sx = reflective ? reflect(x + shift, src.W) : x + shift;
      row[x] = src.at(sx, y);
    }
  });
}

void ImageGammaCorrect(TBitmap32& bitmap, double gamma, uint32_t channels) {
  if (!std::isfinite(gamma) || gamma <= 0) throw EdtpImageOperationError("Gamma must be above 0");
  TChannelLut identity, lut;
  for (int i = 0; i < 256; ++i) {
    identity[size_t(i)] = uint8_t(i);
    // With gamma 2, level 64 becomes 255 * sqrt(64 / 255), about 128; 0 and 255 stay for any
    // gamma.
    lut[size_t(i)] = clampByte(255 * std::pow(i / 255.0, 1 / gamma));
  }
  applyLuts(bitmap, channels & kChannelRed ? lut : identity, channels & kChannelGreen ? lut : identity,
            channels & kChannelBlue ? lut : identity);
}

void ImageSharpen(TBitmap32& bitmap, int32_t intensity, int32_t neighbourhood) {
  if (bitmap.Empty()) return;
  const double amount = std::clamp(intensity, 0, 1000) / 10.0;
  const bool four = neighbourhood == 4;
  const TSource src(bitmap);
  RunRowWorkers(0, src.H, [&](int32_t y) {
    TColor32* row = bitmap.GetScanLine(y);
    for (int32_t x = 0; x < src.W; ++x) {
      int32_t sum[3] = {0, 0, 0};
      for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) {
          // Skips the pixel itself and, in the four-neighbour case, the diagonals. Neighbours past
          // the edge repeat it, so the count of 4 or 8 also holds on the border.
          if ((i == 0 && j == 0) || (four && i != 0 && j != 0)) continue;
          const TColor32 c = src.at(x + i, y + j);
          for (int k = 0; k < 3; ++k) sum[k] += channel(c, k);
        }
      const double count = four ? 4 : 8;
      const TColor32 c = src.at(x, y);
      uint8_t out[3];
      // Level 100 with a neighbour mean of 90 and intensity 5 becomes 100 + 0.5 * 10 = 105; a flat
      // area stays unchanged.
      for (int k = 0; k < 3; ++k)
        out[k] = clampByte(channel(c, k) + amount * (channel(c, k) - sum[k] / count));
      row[x] = withColor(row[x], out[0], out[1], out[2]);
    }
  });
}

void ImageWhiteBalance(TBitmap32& bitmap, TdtpRGB white) {
  TChannelLut luts[3];
  const int32_t ref[3] = {white.R, white.G, white.B};
  // With reference 200, level 100 becomes 127.5, rounded to 128, and levels above 200 are held at
  // 255.
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 256; ++i)
      luts[k][size_t(i)] = ref[k] > 0 ? clampByte(double(i) * 255 / ref[k]) : uint8_t(i);
  applyLuts(bitmap, luts[0], luts[1], luts[2]);
}

void ImageAutoWhiteBalance(TBitmap32& bitmap) {
  uint64_t n = 0;
  const auto hist = visibleHistograms(bitmap, n);
  if (n == 0) return;
  uint8_t ref[3];
  for (size_t k = 0; k < 3; ++k) {
    uint64_t cum = 0;
    size_t i = 0;
    // The level that 99 % of the pixels do not exceed.
    for (; i < 255; ++i) {
      cum += hist[k][i];
      // Compared in integers to avoid rounding: with 1000 visible pixels the search stops at the
      // first level that covers 990. A few bright highlights therefore do not set the white. If no
      // lower level qualifies, i ends at 255 and the channel stays as it is.
      if (cum * 100 >= n * 99) break;
    }
    ref[k] = uint8_t(i);
  }
  ImageWhiteBalance(bitmap, TdtpRGB{ref[0], ref[1], ref[2]});
}

}  // namespace vistrel
