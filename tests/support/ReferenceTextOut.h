// The text output as it was before the glyph cache and the row-wise blend: every glyph rendered
// by FreeType afresh, each pixel tested against the clip. Kept so the faster path can be compared
// with it, pixel for pixel.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/gr32/GR32.h"

namespace vistrel::test {

// Draws the characters (BMP only) of text from a face file at an em of em pixels, its pen at x and
// the cell top at y + ascent, in color, as the old output did; returns the pen's end.
inline int32_t ReferenceTextOut(FT_Face face, double em, int32_t ascent, gr32::TBitmap32& bitmap, int32_t x,
                                int32_t y, const std::u16string& text, gr32::TColor32 color) {
  const gr32::TRect clip = bitmap.GetClipRect();
  FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::max(1.0, std::nearbyint(em * 64.0))), 72, 72);
  const int32_t baseline = y + ascent;
  int32_t pen = x;
  for (char16_t c : text) {
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_RENDER | FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) != 0)
      continue;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    const int32_t left = pen + slot->bitmap_left, top = baseline - slot->bitmap_top;
    for (int32_t row = 0; row < int32_t(bm.rows); ++row) {
      const int32_t py = top + row;
      if (py < clip.Top || py >= clip.Bottom) continue;
      for (int32_t col = 0; col < int32_t(bm.width); ++col) {
        const int32_t px = left + col;
        if (px < clip.Left || px >= clip.Right) continue;
        const uint32_t cover = bm.buffer[row * bm.pitch + col];
        if (cover == 0) continue;
        gr32::TColor32& d = *bitmap.GetPixelPtr(px, py);
        uint32_t out = d & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
          const int32_t dc = static_cast<int32_t>((d >> shift) & 0xFF);
          const int32_t sc = static_cast<int32_t>((color >> shift) & 0xFF);
          out |= static_cast<uint32_t>(dc + ((sc - dc) * static_cast<int32_t>(cover) + 127) / 255) << shift;
        }
        d = out;
      }
    }
    pen += static_cast<int32_t>((slot->advance.x + 32) >> 6);
  }
  return pen;
}

}  // namespace vistrel::test
