// The outlines of a metafile's text: each character's glyph from the font layer, laid along the
// baseline from the reference point as the text alignment says, turned by the escapement. Text
// given as characters is laid out as the text shapes lay theirs out (joined Arabic forms, display
// order; platform/fonts/Bidi.h); a requested character width narrows or widens the glyphs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gr32/GR32Types.h"

namespace vistrel::metafile {

struct TGdiFont;

// What one text record asks for, in target pixels.
struct TTextRequest {
  std::u16string Text;
  float X = 0, Y = 0;     // the reference point
  float EmPixels = 0;     // the em of the font
  bool CellHeight = false;  // EmPixels holds the cell height (a positive font height)
  float Angle = 0;        // degrees, counter-clockwise as seen
  uint32_t Align = 0;     // TA_* flags
  const TGdiFont* Font = nullptr;
  float WidthPixels = 0;  // the font's average character width asked for; 0: the face's own
  bool GlyphIndexes = false;  // Text holds glyph indexes, drawn in the order given
  std::vector<float> Advances;  // pixels per UTF-16 unit, logical order; empty: the font's own
};

struct TTextOutline {
  gr32::TArrayOfArrayOfFloatPoint Glyphs;  // to be filled by the winding rule
  gr32::TArrayOfArrayOfFloatPoint Bars;    // underline and strike-out, filled on their own
  gr32::TArrayOfFloatPoint Cell;           // the text's cells, the background of an opaque text
  double Advance = 0;                      // along the baseline, pixels
};

// In target pixels. An em above 20,000 pixels or a text longer than 65,536 characters gives
// nothing; so does a font the layer cannot open, whose error is not raised.
TTextOutline TextOutline(const TTextRequest& request);

}  // namespace vistrel::metafile
