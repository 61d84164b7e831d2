#include "shapes/pictures/dtpCropBand.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/gr32/GR32Blend.h"
#include "shapes/effects/dtpMaskEffects.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TFloatRect;
using gr32::TRect;

namespace {

// Over opaque white every channel of the blend depends only on its own value and the pixel's
// alpha, so one table row per alpha serves the whole loop; the rows come from the blend itself.
// Rows 128 (the fade) and 127 to 254 (the mask preview) are the ones the band uses.
class TOverWhite {
 public:
  TOverWhite() {
    for (uint32_t a = 0; a < 256; ++a)
      for (uint32_t c = 0; c < 256; ++c)
        FRows[a][c] = gr32::BlueComponent(gr32::BlendReg(gr32::Color32(0, 0, uint8_t(c), uint8_t(a)), gr32::clWhite32));
  }
  // The pixel p blended over white by alpha a (p's own alpha is not looked at).
  TColor32 blend(TColor32 p, uint32_t a) const {
    const auto& row = FRows[a];
    return 0xFF000000u | (TColor32(row[(p >> 16) & 0xFF]) << 16) | (TColor32(row[(p >> 8) & 0xFF]) << 8) |
           row[p & 0xFF];
  }

 private:
  std::array<std::array<uint8_t, 256>, 256> FRows;
};

const TOverWhite& overWhite() {
  static const TOverWhite table;
  return table;
}

// p and $80FFFFFF over white: alpha 128 or 0.
void fadeRun(TColor32* p, int32_t count, const TOverWhite& table) {
  for (int32_t i = 0; i < count; ++i) p[i] = (p[i] & 0x80000000u) ? table.blend(p[i], 128) : gr32::clWhite32;
}

}  // namespace

void BandResizing(const TFloatRect& oldLocation, TFloatRect& newLocation, int32_t scale, int32_t width,
                  int32_t height) {
  const double S = scale;
  const double ow = oldLocation.Width(), oh = oldLocation.Height();
  double nw = newLocation.Width(), nh = newLocation.Height();
  const double mw = double(width) + 2 * S, mh = double(height) + 2 * S;
  if (nw != ow || nh != oh) {
    if (ow > 0 && oh > 0) {
      const double rx = nw / ow, ry = nh / oh;
      double r = (ow >= nw && oh >= nh) ? std::min(rx, ry) : std::max(rx, ry);
      r = std::min(r, mw / ow);
      r = std::min(r, mh / oh);
      nw = ow * r;
      nh = oh * r;
    } else {
      // No proportions to keep (and a ratio would divide by zero).
      nw = std::min(nw, mw);
      nh = std::min(nh, mh);
    }
  }
  double left = std::max<double>(newLocation.Left, -S);
  double top = std::max<double>(newLocation.Top, -S);
  left = std::min(left, mw - nw - S);
  top = std::min(top, mh - nh - S);
  newLocation.Left = float(left);
  newLocation.Top = float(top);
  newLocation.Right = float(left + nw);
  newLocation.Bottom = float(top + nh);
}

TRect CropBox(const TFloatRect& band, int32_t scale, int32_t width, int32_t height) {
  return TRect{std::max(RoundCropCoordinate(band.Left), -scale), std::max(RoundCropCoordinate(band.Top), -scale),
               std::min(RoundCropCoordinate(band.Right), width + scale),
               std::min(RoundCropCoordinate(band.Bottom), height + scale)};
}

void BandPaint(TBitmap32& buffer, const TFloatRect& band, TdtpMaskEffect* mask) {
  const int32_t bw = buffer.GetWidth(), bh = buffer.GetHeight();
  if (bw == 0 || bh == 0) return;
  // A band beyond the buffer leaves nothing inside: the edges are held to the buffer so that the
  // four faded areas never overlap or leave it.
  const int32_t top = std::clamp(RoundCropCoordinate(band.Top), 0, bh);
  const int32_t bottom = std::clamp(RoundCropCoordinate(band.Bottom), top, bh);
  const int32_t left = std::clamp(RoundCropCoordinate(band.Left), 0, bw);
  const int32_t right = std::clamp(RoundCropCoordinate(band.Right), left, bw);
  const TOverWhite& table = overWhite();
  fadeRun(buffer.GetScanLine(0), top * bw, table);
  for (int32_t y = top; y < bottom; ++y) {
    TColor32* row = buffer.GetScanLine(y);
    fadeRun(row, left, table);
    fadeRun(row + right, bw - right, table);
  }
  fadeRun(buffer.GetScanLine(bottom), (bh - bottom) * bw, table);

  if (!mask || right == left || bottom == top) return;
  const int32_t mw = right - left, mh = bottom - top;
  gr32::TByteMap map(mw, mh);
  map.Clear(255);
  mask->PaintMasks(map, TRect{0, 0, mw, mh});
  for (int32_t y = 0; y < mh; ++y) {
    TColor32* row = buffer.GetScanLine(top + y) + left;
    const uint8_t* m = map.GetScanLine(y);
    for (int32_t x = 0; x < mw; ++x) row[x] = table.blend(row[x], uint32_t(m[x]) * 127 / 255 + 127);
  }
}

int32_t RoundCropCoordinate(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -2147483648.0, 2147483647.0)));
}

}  // namespace vistrel
