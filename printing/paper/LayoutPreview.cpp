/*
 * Turns a paper format into a list of pixel rectangles that a window can draw. MakeLayoutPreview
 * works in millimetres: it finds the sheet, picks a scale, has FitCount settle columns and rows,
 * then passes the grid to AddPreviewCells, which appends to the same preview. Scale must be set
 * before cells are added, since every position is divided by it.
 */
#include "printing/paper/LayoutPreview.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vistrel::printing {
namespace {

// A pixel position, halves to even; values past any screen are held at a bound, so that a
// damaged format cannot make the conversion undefined.
int32_t pixels(double value) {
  // Infinity also gives 0 here instead of the bound, and NaN must not reach the cast, as clamp
  // would let it through.
  if (!std::isfinite(value)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(value, -1.0e6, 1.0e6)));
}

}  // namespace

// The pointer goes into Shapes, so adding further cells can invalidate it.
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
  if (std::isfinite(count) && count > 0) return static_cast<int32_t>(std::clamp(std::trunc(count), 1.0, double(MaxPreviewCount)));
  const double pitch = size + gap;
  if (!(pitch > 0)) return 1;
  // The last card needs no gap after it, so one gap is added to the sheet: sheet 200, margin 10,
  // size 90, gap 10 gives 200 / 100 = 2, where 190 / 100 would give 1.
  const double fit = std::trunc((gap + sheet - margin) / pitch);
  if (!std::isfinite(fit)) return 1;
  return static_cast<int32_t>(std::clamp(fit, 1.0, double(MaxPreviewCount)));
}

int32_t PreviewPixels(double value) { return pixels(value); }

void AddPreviewCells(TLayoutPreview& p, const TPreviewGrid& g) {
  const double d = p.Scale;
  const int32_t columns = std::clamp(g.Columns, 0, MaxPreviewCount), rows = std::clamp(g.Rows, 0, MaxPreviewCount);
  int32_t i = 1;
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < columns; ++c, ++i) {
      // Each position is computed from the grid's origin in millimetres and rounded once, so
      // rounding errors do not build up along a row.
      const double left = g.Left + c * (g.Width + g.GapX), top = g.Top + r * (g.Height + g.GapY);
      const TPreviewShape cell{"vlx" + std::to_string(i), TPreviewShape::pkCell, pixels(left / d), pixels(top / d),
                               pixels(g.Width / d), pixels(g.Height / d)};
      p.Shapes.push_back(cell);
      if (!g.Tent) continue;
      TPreviewShape fold{"tent" + std::to_string(i), TPreviewShape::pkFold, cell.Left, cell.Top, cell.Width, 1};
      if (g.Landscape) {
        fold.Left = pixels((left + g.Width / 2) / d);
        fold.Width = 1;
        fold.Height = cell.Height;
      } else {
        fold.Top = pixels((top + g.Height / 2) / d);
      }
      p.Shapes.push_back(fold);
    }
  }
}

TLayoutPreview MakeLayoutPreview(const TPaperFormat& f, int32_t groupWidth, int32_t groupHeight) {
  TLayoutPreview p;
  TSheetSize sheet = SheetSizeOf(f.Paper, f.DocW, f.DocH, f.Width4, f.Height3);
  // A sheet of its own is stored as it is printed, after the turn (the format editor's rule).
  if (f.Paper == "Custom" && f.Landscape) std::swap(sheet.Width, sheet.Height);
  p.Scale = (f.Paper == "A3" || f.Paper == "SRA3" || f.Paper == "SRA3+" || sheet.Width > 310 || sheet.Height > 310)
                ? 3.0
                : 2.12;
  // For a landscape Custom sheet the swap above and this turn cancel out, so its width stays the
  // width.
  p.SheetWidth = f.Landscape ? sheet.Height : sheet.Width;
  p.SheetHeight = f.Landscape ? sheet.Width : sheet.Height;
  const double d = p.Scale;
  p.Width = pixels(p.SheetWidth / d);
  p.Height = pixels(p.SheetHeight / d);
  p.Shapes.push_back({"shapage1", TPreviewShape::pkSheet, 0, 0, p.Width, p.Height});
  // Negative when the sheet is wider than the group.
  p.Left = pixels(groupWidth / 2.0 - p.Width / 2.0);
  p.Top = pixels(groupHeight / 2.0 - p.Height / 2.0) + 4;
  p.Visible = true;

  const double w = f.DocW, h = f.DocH;
  const double ml = double(f.MLeft) / EmuPerMillimetre, mt = double(f.MTop) / EmuPerMillimetre;
  const double gx = double(f.GX) / EmuPerMillimetre, gy = double(f.GY) / EmuPerMillimetre;
  p.Columns = FitCount(f.NumAcross, p.SheetWidth, ml, w, gx);
  p.Rows = FitCount(f.NumDown, p.SheetHeight, mt, h, gy);
  AddPreviewCells(p, {ml, mt, w, h, gx, gy, p.Columns, p.Rows, f.CutType1 > 0, f.Landscape});
  return p;
}

}  // namespace vistrel::printing
