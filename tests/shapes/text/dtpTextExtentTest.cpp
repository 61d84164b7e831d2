// test-label: firstuse
// A text shape measures its box at 300 dpi; drawn at any other resolution and zoom, the fitted
// font's glyphs stay whole inside that box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "platform/fonts/Fonts.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel {
namespace {

// Where the text's ink ends, its advance and its cell height, from the glyphs' own bitmaps at an em.
struct TInk {
  int32_t Right = 0;
  int32_t Advance = 0;
  int32_t Height = 0;
};

TInk inkAt(const std::string& face, double em, const std::u16string& text) {
  const fonts::TFont font(face, -static_cast<int32_t>(em), 0);
  TInk ink;
  int32_t pen = 0;
  for (char16_t c : text) {
    const fonts::TGlyphBitmap g = font.GetFace().RenderGlyph(c, font.GetEmPixels(), true);
    if (g.Width > 0) ink.Right = std::max(ink.Right, pen + g.Left + g.Width);
    pen += g.AdvanceX;
  }
  ink.Advance = pen;
  ink.Height = font.GetAscent() + font.GetDescent();
  return ink;
}

TEST(TextExtent, LinesDrawWholeAtEveryResolutionAndZoom) {
  const std::u16string lines[] = {u"Plants and landscapes", u"12 Linden Street, Springfield",
                                  u"tel. +48 600 100 200, fax +48 600 190012", u"www.anna-kowalska-example.con"};
  for (const std::u16string& text : lines) {
    for (float points : {6.f, 8.f}) {
      TdtpTextShape t;
      t.SetFontName("DejaVu Sans");
      t.SetFontHeightPts(points);
      t.SetText(text);
      for (float dpi : {96.f, 300.f, 600.f, 1200.f}) {
        for (float zoom : {1.f, 1.7f, 2.5f}) {
          const float dpm = dpi * zoom / 25.4f;
          SCOPED_TRACE(testing::Message() << std::string(text.begin(), text.end()) << " " << points << " pt, " << dpi
                                          << " dpi, zoom " << zoom);
          const double boxW = t.GetDocWidth() * dpm, boxH = t.GetDocHeight() * dpm;
          // The first em above which advances or ink no longer fit the box.
          double em = 1;
          for (double next = 2;; ++next) {
            const TInk ink = inkAt("DejaVu Sans", next, text);
            if (!(std::max(ink.Advance, ink.Right) < boxW && ink.Height < boxH)) break;
            em = next;
          }
          // Drawn at dpm into a bitmap with room to the right of the box, where nothing may land.
          gr32::TBitmap32 b;
          b.SetSize(static_cast<int32_t>(std::ceil(boxW * 1.2)) + 8, static_cast<int32_t>(std::ceil(boxH)));
          TDeviceContext device;
          device.ActualDpm = device.CacheDpm = dpm;
          t.RenderDIB(b, TFloatRect{0, 0, static_cast<float>(b.GetWidth() / dpm), t.GetDocHeight()}, device);
          int32_t right = 0;
          for (int32_t y = 0; y < b.GetHeight(); ++y)
            for (int32_t x = 0; x < b.GetWidth(); ++x)
              if ((b.GetBits()[int64_t(y) * b.GetWidth() + x] >> 24) > 0) right = std::max(right, x + 1);
          // Inside the box, not smaller than the first em that fits, and exactly as far right as
          // the glyphs of one em reach: no glyph is cut. (Hinted advances do not grow evenly,
          // so a larger em than the first may fit too.)
          EXPECT_LE(right, boxW);
          EXPECT_GE(right, inkAt("DejaVu Sans", em, text).Right);
          bool whole = false;
          for (double e = em; e <= em + 4 && !whole; ++e) whole = right == inkAt("DejaVu Sans", e, text).Right;
          EXPECT_TRUE(whole) << "ink ends at " << right;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vistrel
