// The kit's window text drawn with Qt's fonts.
#pragma once

#include "platform/vcl/TextRender.h"

namespace vistrel::qt {

class TQtTextRenderer : public vcl::TTextRenderer {
 public:
  int32_t TextWidth(const vcl::TFontSpec& font, const std::string& text) override;
  int32_t TextHeight(const vcl::TFontSpec& font, const std::string& text) override;
  // The bitmap is taken as opaque: touched pixels get alpha 255.
  void TextOut(gr32::TBitmap32& bitmap, const gr32::TRect& clip, const vcl::TFontSpec& font, int32_t x, int32_t y,
               const std::string& text, int32_t angle, vcl::TColor color) override;
};

// Installs a TQtTextRenderer as the kit's renderer unless one is installed. Needs a QGuiApplication.
void InstallQtTextRenderer();

}  // namespace vistrel::qt
