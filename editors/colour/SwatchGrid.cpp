/*
 * Keeps the swatches' texts, colours and selection, and converts between swatch numbers and
 * pixels. SetColors fills both lists to exactly Count() entries, which lets ColorOf index them
 * after a range check alone. SwatchRect and IndexAt use the same step of swatch plus margin and
 * must change together.
 */
#include "editors/colour/SwatchGrid.h"

#include "editors/colour/PaletteFile.h"

namespace vistrel::editors {

TSwatchGrid::TSwatchGrid(int32_t columns, int32_t rows, int32_t swatchWidth, int32_t swatchHeight,
                         int32_t margin)
    : FColumns(columns),
      FRows(rows),
      FSwatchWidth(swatchWidth),
      FSwatchHeight(swatchHeight),
      FMargin(margin) {
  // An empty list makes all swatches white, so the lists are full from the start.
  SetColors({});
}

void TSwatchGrid::SetColors(const std::vector<std::string>& lines) {
  const size_t count = static_cast<size_t>(Count());
  FTexts.assign(lines.begin(), lines.begin() + std::min(lines.size(), count));
  FTexts.resize(count, "FFFFFF");
  FColors.clear();
  for (const std::string& text : FTexts) FColors.push_back(PaletteLineColor(text));
  FSelected = -1;
}

vcl::TColor TSwatchGrid::ColorOf(int32_t index) const {
  if (index < 0 || index >= Count()) return vcl::clWhite;
  return FColors[static_cast<size_t>(index)];
}

TSwatchRect TSwatchGrid::SwatchRect(int32_t index) const {
  const int32_t column = index % FColumns, row = index / FColumns;
  return {FMargin + column * (FSwatchWidth + FMargin), FMargin + row * (FSwatchHeight + FMargin),
          FSwatchWidth, FSwatchHeight};
}

int32_t TSwatchGrid::IndexAt(int32_t x, int32_t y) const {
  // Must come before the divisions, which round toward zero and would put points just left of the
  // grid in column 0.
  if (x < FMargin || y < FMargin) return -1;
  // With width 16 and margin 4, x = 25 gives 21 / 20, column 1; x = 21 leaves a remainder of 17,
  // which is in the gap.
  const int32_t column = (x - FMargin) / (FSwatchWidth + FMargin);
  const int32_t row = (y - FMargin) / (FSwatchHeight + FMargin);
  if (column >= FColumns || row >= FRows) return -1;
  // The margins between swatches belong to none.
  if ((x - FMargin) % (FSwatchWidth + FMargin) >= FSwatchWidth) return -1;
  if ((y - FMargin) % (FSwatchHeight + FMargin) >= FSwatchHeight) return -1;
  return row * FColumns + column;
}

void TSwatchGrid::Select(int32_t index) { FSelected = index >= 0 && index < Count() ? index : -1; }

bool TSwatchGrid::DeselectUnless(vcl::TColor color) {
  // The stored colours are plain 24-bit values, so a system colour is resolved before comparing.
  if (FSelected < 0 || ColorOf(FSelected) == (vcl::ColorToRGB(color) & 0xFFFFFF)) return false;
  FSelected = -1;
  return true;
}

}  // namespace vistrel::editors
