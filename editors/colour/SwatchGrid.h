// The rules of a swatch panel: a grid of colour swatches filled from palette lines, one of them
// selected or none. No toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Graphics.h"

namespace vistrel::editors {

struct TSwatchRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

class TSwatchGrid {
 public:
  // Swatch sizes in pixels; margin between swatches and around them.
  TSwatchGrid(int32_t columns, int32_t rows, int32_t swatchWidth, int32_t swatchHeight, int32_t margin);

  int32_t Columns() const { return FColumns; }
  int32_t Rows() const { return FRows; }
  int32_t Count() const { return FColumns * FRows; }
  // The size the grid needs: swatches and margins.
  int32_t TotalWidth() const { return FMargin + FColumns * (FSwatchWidth + FMargin); }
  int32_t TotalHeight() const { return FMargin + FRows * (FSwatchHeight + FMargin); }

  // Line k fills swatch k, row by row from the top left; lines beyond the swatches are ignored,
  // swatches beyond the lines are white ("FFFFFF"). Clears the selection.
  void SetColors(const std::vector<std::string>& lines);
  // The list as the swatches hold it, one text a swatch.
  const std::vector<std::string>& Texts() const { return FTexts; }
  vcl::TColor ColorOf(int32_t index) const;

  TSwatchRect SwatchRect(int32_t index) const;
  // The swatch under a point, or -1.
  int32_t IndexAt(int32_t x, int32_t y) const;

  int32_t Selected() const { return FSelected; }
  void Select(int32_t index);  // -1 or out of range: none
  void ClearSelection() { FSelected = -1; }
  // A selected swatch whose colour is not color is deselected; true when that happened.
  bool DeselectUnless(vcl::TColor color);

 private:
  int32_t FColumns, FRows, FSwatchWidth, FSwatchHeight, FMargin;
  std::vector<std::string> FTexts;
  std::vector<vcl::TColor> FColors;
  int32_t FSelected = -1;
};

}  // namespace vistrel::editors
