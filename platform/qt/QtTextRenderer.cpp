/*
 * Measures and draws text with Qt for the kit's bitmaps. Measuring and drawing build their font in
 * the same helper, so widths and heights agree with what is painted. TextOut paints straight into
 * the bitmap's own memory, with no copy back.
 */
#include "platform/qt/QtTextRenderer.h"

#include <algorithm>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QString>

namespace vistrel::qt {
namespace {

QFont toQFont(const vcl::TFontSpec& desc) {
  QFont font(QString::fromStdString(desc.Name));
  // Qt accepts only pixel sizes above 0, so other heights fall back to 11.
  font.setPixelSize(desc.PixelHeight > 0 ? desc.PixelHeight : 11);
  font.setBold(desc.Bold);
  font.setItalic(desc.Italic);
  return font;
}

}  // namespace

int32_t TQtTextRenderer::TextWidth(const vcl::TFontSpec& font, const std::string& text) {
  return QFontMetrics(toQFont(font)).horizontalAdvance(QString::fromStdString(text));
}

int32_t TQtTextRenderer::TextHeight(const vcl::TFontSpec& font, const std::string& text) {
  return text.empty() ? 0 : QFontMetrics(toQFont(font)).height();
}

void TQtTextRenderer::TextOut(gr32::TBitmap32& bitmap, const gr32::TRect& clip, const vcl::TFontSpec& font,
                              int32_t x, int32_t y, const std::string& text, int32_t angle, vcl::TColor color) {
  if (text.empty() || bitmap.Empty()) return;
  const gr32::TRect bounds{0, 0, bitmap.GetWidth(), bitmap.GetHeight()};
  // The clip is cut to the bitmap: -5 to 50 on a bitmap 40 wide becomes 0 to 40. An empty result
  // ends the call.
  const gr32::TRect area{std::max(clip.Left, bounds.Left), std::max(clip.Top, bounds.Top),
                         std::min(clip.Right, bounds.Right), std::min(clip.Bottom, bounds.Bottom)};
  if (area.Right <= area.Left || area.Bottom <= area.Top) return;
  // Straight 0xAARRGGBB words are Qt's native 32-bit layout; the image only borrows the pixels.
  QImage image(reinterpret_cast<uchar*>(bitmap.GetBits()), bitmap.GetWidth(), bitmap.GetHeight(),
               static_cast<qsizetype>(bitmap.GetWidth()) * 4, QImage::Format_RGB32);
  QPainter painter(&image);
  // Set before the painter is moved and turned, so the clip stays in bitmap coordinates.
  painter.setClipRect(area.Left, area.Top, area.Right - area.Left, area.Bottom - area.Top);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QFont qfont = toQFont(font);
  painter.setFont(qfont);
  const gr32::TColor32 c = gr32::Color32(color);
  painter.setPen(QColor(static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                        static_cast<int>(c & 0xFF)));
  // Moving first makes x, y the pivot. Qt turns clockwise for positive angles, so the sign is
  // flipped: 90 makes text run upwards.
  painter.translate(x, y);
  painter.rotate(-angle);
  // drawText takes a baseline; adding the ascent makes y the top of the text.
  painter.drawText(0, QFontMetrics(qfont).ascent(), QString::fromStdString(text));
}

void InstallQtTextRenderer() {
  // A renderer that is already set is kept.
  if (!vcl::GetTextRenderer()) vcl::SetTextRenderer(std::make_unique<TQtTextRenderer>());
}

}  // namespace vistrel::qt
