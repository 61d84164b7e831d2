// The small picture of a sheet with its card cells that the main window shows for the current
// paper format: the panel "scpanelvl" with the sheet "shapage1", one cell "vlx<n>" per card, row
// by row, and for tent cards a fold line "tent<n>" in each. Sizes are pixels; no toolkit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printing/paper/PaperTables.h"

namespace vistrel::printing {

// The most columns or rows a preview draws (the format editor's limit).
inline constexpr int32_t MaxPreviewCount = 30;

struct TPreviewShape {
  enum TKind { pkSheet, pkCell, pkFold };
  std::string Name;
  TKind Kind = pkCell;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TLayoutPreview {
  std::string Name = "scpanelvl";
  bool Visible = false;
  int32_t Left = 0, Top = 0, Width = 1, Height = 1;  // in the "Layout" group
  double Scale = 2.12;                               // mm per pixel
  double SheetWidth = 0, SheetHeight = 0;            // mm, after the landscape turn
  int32_t Columns = 1, Rows = 1;
  std::vector<TPreviewShape> Shapes;  // "shapage1" first, then cells and fold lines

  const TPreviewShape* ShapeByName(const std::string& name) const;
  int32_t CellCount() const;
};

// Columns (or rows) of a layout: count when above 0, else as many cards of size plus gap as fit
// from the margin; always 1 to MaxPreviewCount, whatever the numbers (a card and gap of no size,
// a count of a million).
int32_t FitCount(double count, double sheet, double margin, double size, double gap);

// A position or size in pixels, halves to even, held to +-1e6 (0 for a value that is no number).
int32_t PreviewPixels(double value);

// A block of cards in mm, drawn at p.Scale mm per pixel: one cell per card row by row, and for
// tent cards a one-pixel fold line through each (across the card, or down it when turned).
struct TPreviewGrid {
  double Left = 0, Top = 0, Width = 0, Height = 0, GapX = 0, GapY = 0;
  int32_t Columns = 1, Rows = 1;
  bool Tent = false, Landscape = false;
};
void AddPreviewCells(TLayoutPreview& p, const TPreviewGrid& grid);

// The preview of a format in a group of groupWidth x groupHeight pixels.
TLayoutPreview MakeLayoutPreview(const TPaperFormat& format, int32_t groupWidth, int32_t groupHeight);

}  // namespace vistrel::printing
