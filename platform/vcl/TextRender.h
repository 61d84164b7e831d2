// Text output for the kit's controls. The kit itself has no font engine for its window text; the
// application installs a renderer backed by the window system's fonts. Without one, text is
// measured with a fixed cell and not drawn, so layouts still work in tests and headless use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/gr32/GR32.h"
#include "platform/vcl/Graphics.h"

namespace vistrel::vcl {

// The few things a control says about its font.
struct TFontSpec {
  std::string Name = "Tahoma";
  // Character height in pixels.
  int32_t PixelHeight = 11;
  bool Bold = false;
  bool Italic = false;
};

class TTextRenderer {
 public:
  virtual ~TTextRenderer() = default;
  virtual int32_t TextWidth(const TFontSpec& font, const std::string& text) = 0;
  virtual int32_t TextHeight(const TFontSpec& font, const std::string& text) = 0;
  // Writes UTF-8 text with a transparent background. (x, y) is the top-left corner of the text
  // cell before turning; angle is in degrees counter-clockwise (0, 90 or 270 in practice). Only
  // pixels inside clip are touched.
  virtual void TextOut(gr32::TBitmap32& bitmap, const gr32::TRect& clip, const TFontSpec& font, int32_t x,
                       int32_t y, const std::string& text, int32_t angle, TColor color) = 0;
};

// The process-wide renderer (main thread only); nil until the application installs one.
void SetTextRenderer(std::unique_ptr<TTextRenderer> renderer);
TTextRenderer* GetTextRenderer();

// Through the installed renderer, else a fixed 6 x 13 cell and no output.
int32_t TextWidth(const TFontSpec& font, const std::string& text);
int32_t TextHeight(const TFontSpec& font, const std::string& text);
void TextOut(gr32::TBitmap32& bitmap, const gr32::TRect& clip, const TFontSpec& font, int32_t x, int32_t y,
             const std::string& text, int32_t angle, TColor color);

}  // namespace vistrel::vcl
