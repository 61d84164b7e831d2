// The grid of card cells on a print sheet, toolkit-free: columns and rows from the sheet, the
// card, the margins, gaps and bleed of a paper format, the place of every cell, the margins of
// the front sheet page, the sheet size a printer reports and the scale of the layout map.
#pragma once

#include <cstdint>
#include <string>

#include "platform/print/Printers.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::printing {

// A sheet that cannot be laid out: a card of no size.
VISTREL_DECLARE_ERROR(ESheetError, EVistrelError);

// A card cell's Tag: the template cell, and a cell with content of its own.
inline constexpr int32_t TemplateCellTag = 1;
inline constexpr int32_t OwnContentCellTag = 20121004;
inline constexpr const char* SheetPageName = "PrintPreview";
inline constexpr const char* CutMarkName = "cutmarks";
inline constexpr const char* MarginsShapeName = "margins";

// "vlx" + n.
std::string CellName(int32_t n);

// The grid of one side (0 front: MLEFT and MTOP, 1 back: BLEFT and BTOP). Lengths in mm.
struct TSheetGrid {
  int32_t Columns = 1, Rows = 1;
  double PitchX = 0, PitchY = 0;
  // The bleed and the shift a zero gap brings (one value for both axes).
  double Bleed = 0, Shift = 0;
  // The stored margins of the side: where the first trimmed card starts.
  double MarginX = 0, MarginY = 0;
  double CardWidth = 0, CardHeight = 0;
  // The back's cells run mirrored, so that each back lies behind its front once the sheet is
  // turned over its long edge: the columns of an upright sheet, the rows of a landscape one.
  bool MirrorColumns = false, MirrorRows = false;

  int32_t CellCount() const { return Columns * Rows; }
  // The number n of the cell at row and column (1, 2, ... row by row on the front).
  int32_t CellNumber(int32_t row, int32_t column) const {
    if (MirrorColumns) column = Columns - 1 - column;
    if (MirrorRows) row = Rows - 1 - row;
    return row * Columns + column + 1;
  }
  double CellX(int32_t column) const { return MarginX + column * PitchX - Bleed - (Columns - 1) * Shift; }
  double CellY(int32_t row) const { return MarginY + row * PitchY - Bleed - (Rows - 1) * Shift; }
};

// The grid of a card of cardWidth x cardHeight (bleed included twice) on a sheet of sheetWidth x
// sheetHeight. Columns and rows are as many as fit with their trimmed cards on the sheet where the
// grid places them, at most NUMACROSS and NUMDOWN when those are above 0, and always 1 to
// MaxPreviewCount (a pitch of no size gives 1).
TSheetGrid ComputeSheetGrid(const TPaperFormat& format, int32_t side, double cardWidth, double cardHeight,
                            double sheetWidth, double sheetHeight, double bleed);

// The margins of sheet page 0 on a sheet of width x height, from the front's stored margins.
struct TSheetMargins {
  double Left = 0, Top = 0, Right = 0, Bottom = 0;
};
TSheetMargins SheetMargins(const TPaperFormat& format, const TSheetGrid& grid, double width, double height);

// The sheet in mm of the printer's whole page, each axis by its own resolution.
struct TSheetExtent {
  double Width = 0, Height = 0;
};
TSheetExtent SheetExtentOf(const print::TPrinterMetrics& metrics);

// Millimetres per pixel of the layout map: 3.0 for a sheet above 310 mm either way, else 2.12.
double LayoutMapScale(double width, double height);

}  // namespace vistrel::printing
