/*
 * Works out a small on-screen picture of a paper sheet with its grid of cells, as plain shapes
 * with pixel positions. MakeLayoutPreview picks a scale, centres the sheet in the group area, gets
 * columns and rows from FitCount and then adds a cell shape for each grid place, with a fold line
 * when CutType1 is above zero. Lengths stay unrounded until pixels, so rounding errors do not add
 * up across the grid. The sheet comes first in Shapes, and cells are numbered from 1 along each
 * row.
 */
#include "printing/LayoutPreview.h"

#include <algorithm>
#include <cmath>

namespace vistrel::printing {
namespace {

// A pixel position, halves to even; values past any screen are held at a bound, so that a
// damaged format cannot make the conversion undefined.
int32_t pixels(double value) {
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(value, -1.0e6, 1.0e6)));
}

}  // namespace

const TPreviewShape* TLayoutPreview::ShapeByName(const std::string& name) const {
  for (const TPreviewShape& s : Shapes)
    if (s.Name == name) return &s;
  return nullptr;
}

int32_t TLayoutPreview::CellCount() const {
  return static_cast<int32_t>(std::count_if(Shapes.begin(), Shapes.end(),
                                            [](const TPreviewShape& s) { return s.Kind == TPreviewShape::pkCell; }));
}

int32_t FitCount(double count, double sheet, double margin, double size, double gap) {
  // A given count wins over the fit and loses its fraction: 2.9 gives 2, and 0.4 is raised to 1.
  if (std::isfinite(count) && count > 0) return static_cast<int32_t>(std::clamp(std::trunc(count), 1.0, double(MaxPreviewCount)));
  const double pitch = size + gap;
  if (!(pitch > 0)) return 1;
  // The last cell needs no gap after it, so one gap is added first: sheet 210, margin 10, size 90
  // and gap 5 give 205 / 95 = 2.16, so 2.
  const double fit = std::trunc((gap + sheet - margin) / pitch);
  if (!std::isfinite(fit)) return 1;
  return static_cast<int32_t>(std::clamp(fit, 1.0, double(MaxPreviewCount)));
}

TLayoutPreview MakeLayoutPreview(const TPaperFormat& f, int32_t groupWidth, int32_t groupHeight) {
  TLayoutPreview p;
  const TSheetSize sheet = SheetSizeOf(f.Paper, f.DocW, f.DocH, f.Width4, f.Height3);
  p.Scale = (f.Paper == "A3" || f.Paper == "SRA3" || f.Paper == "SRA3+" || sheet.Width > 310 || sheet.Height > 310)
                ? 3.0
                : 2.12;
  p.SheetWidth = f.Landscape ? sheet.Height : sheet.Width;
  p.SheetHeight = f.Landscape ? sheet.Width : sheet.Height;
  const double d = p.Scale;
  p.Width = pixels(p.SheetWidth / d);
  p.Height = pixels(p.SheetHeight / d);
  p.Shapes.push_back({"shapage1", TPreviewShape::pkSheet, 0, 0, p.Width, p.Height});
  p.Left = pixels(groupWidth / 2.0 - p.Width / 2.0);
  p.Top = pixels(groupHeight / 2.0 - p.Height / 2.0) + 4;
  p.Visible = true;

  const double w = f.DocW, h = f.DocH;
  const double ml = double(f.MLeft) / EmuPerMillimetre, mt = double(f.MTop) / EmuPerMillimetre;
  const double gx = double(f.GX) / EmuPerMillimetre, gy = double(f.GY) / EmuPerMillimetre;
  p.Columns = FitCount(f.NumAcross, p.SheetWidth, ml, w, gx);
  p.Rows = FitCount(f.NumDown, p.SheetHeight, mt, h, gy);
  int32_t i = 1;
  for (int32_t r = 0; r < p.Rows; ++r) {
    for (int32_t c = 0; c < p.Columns; ++c, ++i) {
      const TPreviewShape cell{"vlx" + std::to_string(i), TPreviewShape::pkCell, pixels((ml + c * (w + gx)) / d),
                               pixels((mt + r * (h + gy)) / d), pixels(w / d), pixels(h / d)};
      p.Shapes.push_back(cell);
      if (f.CutType1 > 0) {
        // Starts as a horizontal line across the cell; landscape turns it upright at half the
        // width, otherwise it only moves down to half the height.
        TPreviewShape fold{"tent" + std::to_string(i), TPreviewShape::pkFold, cell.Left, cell.Top, cell.Width, 1};
        if (f.Landscape) {
          fold.Left = pixels((ml + c * (w + gx) + w / 2) / d);
          fold.Width = 1;
          fold.Height = cell.Height;
        } else {
          fold.Top = pixels((mt + r * (h + gy) + h / 2) / d);
        }
        p.Shapes.push_back(fold);
      }
    }
  }
  return p;
}

}  // namespace vistrel::printing
