// The text shape's paint as it stood before it drew coverage straight into the alpha: the bitmap
// made opaque black, every span fitted afresh with a font made for it, its text drawn white, then
// every pixel turned into the font colour with the blue byte as alpha. Kept so the one-pass paint
// can be held to its pixels. Test code only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fonts/Fonts.h"
#include "platform/gr32/GR32.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::reference {

inline void TextShapePaintDIB(TdtpTextShape& shape, gr32::TBitmap32& bitmap, const TDeviceContext& device) {
  auto pixelHeight = [](double pixels) {
    if (!std::isfinite(pixels)) return 0;
    return static_cast<int32_t>(std::nearbyint(std::clamp(pixels, -65535.0, 65535.0)));
  };
  bitmap.Clear(0xFF000000);
  const float scale = static_cast<float>(shape.GetTransform().GetMatrix().A);
  const double cell = pixelHeight(shape.GetFontHeight() * device.ActualDpm);
  for (int32_t i = 0; i < shape.GetSpanCount(); ++i) {
    const TdtpTextSpan& span = *shape.GetSpans(i);
    const std::u16string text = span.GetText();
    if (text.empty()) continue;
    const double spanPixels = span.GetHeight() * scale;
    if (!(spanPixels > 0) ||
        spanPixels > std::min(16384.0, 4.0 * (bitmap.GetHeight() + bitmap.GetWidth()) + 256))
      continue;
    float offset = 0;
    const int32_t start = -pixelHeight(std::max(1.0, std::min(cell, 2 * spanPixels + 16)));
    std::unique_ptr<fonts::TFont> font;
    try {
      font = std::make_unique<fonts::TFont>(shape.GetFontName(), start,
                                            static_cast<fonts::TFontStyles>(shape.GetFontStyle()));
    } catch (const EVistrelError&) {
    }
    font = shape.FitSpanFont(std::move(font), text, offset, scale, span);
    if (!font) continue;
    const TPoint at = shape.ShapeToPoint(TFloatPoint{span.GetLeft() + offset, span.GetTop()});
    font->TextOut(bitmap, at.X, at.Y, text, 0xFFFFFFFF);
  }
  const gr32::TColor32 color = gr32::Color32(vcl::ColorToRGB(shape.GetFontColor())) & 0x00FFFFFF;
  gr32::TColor32* bits = bitmap.GetBits();
  for (int64_t i = 0, n = int64_t(bitmap.GetWidth()) * bitmap.GetHeight(); i < n; ++i)
    bits[i] = (bits[i] << 24) + color;
  bitmap.Changed();
}

}  // namespace vistrel::reference
