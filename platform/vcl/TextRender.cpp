/*
 * Keeps one process-wide text renderer and forwards measuring and drawing to it, with fixed-cell
 * sizes and no drawing while none is installed.
 */
#include "platform/vcl/TextRender.h"

namespace vistrel::vcl {
namespace {

std::unique_ptr<TTextRenderer>& installed() {
  static std::unique_ptr<TTextRenderer> renderer;
  return renderer;
}

}  // namespace

// The previous renderer is destroyed here, so pointers obtained earlier from GetTextRenderer
// become invalid.
void SetTextRenderer(std::unique_ptr<TTextRenderer> renderer) { installed() = std::move(renderer); }

TTextRenderer* GetTextRenderer() { return installed().get(); }

int32_t TextWidth(const TFontSpec& font, const std::string& text) {
  if (TTextRenderer* r = GetTextRenderer()) return r->TextWidth(font, text);
  // This counts bytes, not characters: a two-byte UTF-8 letter measures 12.
  return 6 * static_cast<int32_t>(text.size());
}

int32_t TextHeight(const TFontSpec& font, const std::string& text) {
  if (TTextRenderer* r = GetTextRenderer()) return r->TextHeight(font, text);
  return text.empty() ? 0 : 13;
}

void TextOut(gr32::TBitmap32& bitmap, const gr32::TRect& clip, const TFontSpec& font, int32_t x, int32_t y,
             const std::string& text, int32_t angle, TColor color) {
  if (TTextRenderer* r = GetTextRenderer()) r->TextOut(bitmap, clip, font, x, y, text, angle, color);
}

}  // namespace vistrel::vcl
