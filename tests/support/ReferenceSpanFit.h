// The span fit as it stood before it scaled from measured advances: a font made at every
// one-pixel step, each measuring the whole line again. Kept so the faster fit can be held to the
// size and offset it chose. Test code only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/fonts/Fonts.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::reference {

// A font that cannot be made comes back as null, so that the fit can go on with one it already
// has.
inline std::unique_ptr<fonts::TFont> spanFitFont(const std::string& name, int32_t height, uint32_t style) {
  try {
    return std::make_unique<fonts::TFont>(name, height, static_cast<fonts::TFontStyles>(style));
  } catch (const EVistrelError&) {
    return nullptr;
  }
}

// Measures the line, widened where the last glyph's ink reaches past its advance. An extent of 100
// with a last advance of 10, Left 1 and Width 12 gives 103.
inline gr32::TPoint spanFitExtent(const fonts::TFont& font, const std::u16string& text) {
  gr32::TPoint e = font.TextExtent(text);
  if (text.empty()) return e;
  char32_t last = text.back();
  // A surrogate pair is joined into one code point: D83D DE00 gives 1F600.
  if (last >= 0xDC00 && last < 0xE000 && text.size() > 1 && text[text.size() - 2] >= 0xD800 &&
      text[text.size() - 2] < 0xDC00)
    last = 0x10000 + ((char32_t(text[text.size() - 2]) - 0xD800) << 10) + (last - 0xDC00);
  const fonts::TGlyphBitmap g = font.GetFace().RenderGlyph(last, font.GetEmPixels(), true);
  if (g.Width > 0) e.X = std::max(e.X, e.X - font.CharWidth(last) + g.Left + g.Width);
  return e;
}

inline std::unique_ptr<fonts::TFont> FitSpanFont(const TdtpTextShape& shape, std::unique_ptr<fonts::TFont> font,
                                                 const std::u16string& text, float& offset, float scale,
                                                 const TdtpTextSpan& span) {
  offset = 0;
  if (!font) return font;
  const double w = span.GetWidth() * scale, h = span.GetHeight() * scale;
  gr32::TPoint e = spanFitExtent(*font, text);
  // On failure the previous font and its extent stay, and the shrinking loop goes on to the next
  // smaller size.
  auto remake = [&](int32_t magnitude) {
    if (auto next = spanFitFont(shape.GetFontName(), -magnitude, shape.GetFontStyle())) {
      font = std::move(next);
      e = spanFitExtent(*font, text);
    }
  };
  int32_t magnitude = std::abs(font->GetHeight());
  if (e.X > w || e.Y > h) {
    while (magnitude > 1 && (e.X > w || e.Y > h)) remake(--magnitude);
  } else if (e.X < w && e.Y < h) {
    // Ends the search for text that never reaches the box; a start of 20 stops at 144.
    const int32_t limit = magnitude * 4 + 64;
    std::unique_ptr<fonts::TFont> fitted;
    gr32::TPoint fittedExtent = e;
    while (e.X < w && e.Y < h && magnitude < limit) {
      // Keeps the last font known to lie strictly inside the box. The loop runs at least once, so
      // fitted is set when it replaces the font that was too large, or could not be made.
      fitted = std::move(font);
      fittedExtent = e;
      font = spanFitFont(shape.GetFontName(), -++magnitude, shape.GetFontStyle());
      if (!font) break;
      e = spanFitExtent(*font, text);
    }
    font = std::move(fitted);
    e = fittedExtent;
  }
  // The free width is in pixels and is divided by scale to give shape units: w = 200, e.X = 140
  // and scale 2 give 30 for right and 15 for centre. Other alignments keep 0.
  if (shape.GetAlignment() == taRightJustify)
    offset = static_cast<float>((w - e.X) / scale);
  else if (shape.GetAlignment() == taCenter)
    offset = static_cast<float>((w - e.X) / scale / 2);
  return font;
}

}  // namespace vistrel::reference
