#include "printing/sheets/SheetLayout.h"

#include <algorithm>
#include <cmath>

#include "printing/paper/LayoutPreview.h"

namespace vistrel::printing {
namespace {

// Columns or rows: as many as fit, at most limit when it is above 0. The last trimmed card ends
// at margin + (n - 1) x (pitch - shift) + trim, where a zero gap spaces the cards by their bled
// size and moves the grid back by (n - 1) x shift; it must end on the sheet.
int32_t axisCount(double limit, double sheet, double margin, double trim, double pitch, double shift) {
  int32_t count = 1;
  const double step = pitch - shift;
  if (step > 0) {
    const double fit = std::floor((sheet - margin - trim) / step + 1e-9) + 1;
    if (std::isfinite(fit)) count = static_cast<int32_t>(std::clamp(fit, 1.0, double(MaxPreviewCount)));
  }
  if (std::isfinite(limit) && limit > 0) count = std::min<int32_t>(count, static_cast<int32_t>(std::min(limit, 1e6)));
  return std::max(count, 1);
}

}  // namespace

std::string CellName(int32_t n) { return "vlx" + std::to_string(n); }

TSheetGrid ComputeSheetGrid(const TPaperFormat& f, int32_t side, double cardW, double cardH, double sheetW,
                            double sheetH, double b) {
  TSheetGrid g;
  g.Bleed = b;
  g.CardWidth = cardW;
  g.CardHeight = cardH;
  const double emu = double(EmuPerMillimetre);
  g.MarginX = double(side == 0 ? f.MLeft : f.BLeft) / emu;
  g.MarginY = double(side == 0 ? f.MTop : f.BTop) / emu;
  double gapX = double(f.GX) / emu - 2 * b, gapY = double(f.GY) / emu - 2 * b;
  // A zero gap on either axis shifts both: kept as the sheets have always been laid out.
  if (b > 0 && f.GX == 0) {
    gapX = 0;
    g.Shift = b;
  }
  if (b > 0 && f.GY == 0) {
    gapY = 0;
    g.Shift = b;
  }
  g.PitchX = cardW + gapX;
  g.PitchY = cardH + gapY;
  g.Columns = axisCount(f.NumAcross, sheetW, g.MarginX, cardW - 2 * b, g.PitchX, g.Shift);
  g.Rows = axisCount(f.NumDown, sheetH, g.MarginY, cardH - 2 * b, g.PitchY, g.Shift);
  if (side == 1) {
    g.MirrorColumns = sheetW <= sheetH;
    g.MirrorRows = !g.MirrorColumns;
  }
  return g;
}

TSheetMargins SheetMargins(const TPaperFormat& f, const TSheetGrid& g, double w, double h) {
  const double emu = double(EmuPerMillimetre);
  const double ml = double(f.MLeft) / emu, mt = double(f.MTop) / emu;
  const double gx = double(f.GX) / emu, gy = double(f.GY) / emu;
  const int32_t c = g.Columns, r = g.Rows;
  TSheetMargins m;
  m.Left = ml - g.Bleed - (c - 1) * g.Shift;
  m.Top = mt - g.Bleed - (r - 1) * g.Shift;
  m.Right = w - (ml + c * g.CardWidth + (c - 1) * gx + (c - 1) * g.Shift);
  m.Bottom = h - (mt + r * g.CardHeight + (r - 1) * gy + (r - 1) * g.Shift);
  return m;
}

TSheetExtent SheetExtentOf(const print::TPrinterMetrics& m) {
  TSheetExtent e;
  if (m.DpiX > 0) e.Width = double(m.PhysicalWidth) / m.DpiX * 25.4;
  if (m.DpiY > 0) e.Height = double(m.PhysicalHeight) / m.DpiY * 25.4;
  return e;
}

double LayoutMapScale(double w, double h) { return (w > 310 || h > 310) ? 3.0 : 2.12; }

}  // namespace vistrel::printing
