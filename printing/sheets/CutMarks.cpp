/*
 * Works out cut marks as line segments and puts them on pages as line shapes. For a print sheet,
 * the marks are collected cell by cell in one list, clipped to the printable area and then added
 * one at a time. For the export of a single card, the page is enlarged, the card's shapes are
 * shifted and a border with marks is drawn around them. Shape names carry the state there: they
 * tell which shapes to delete and which have already been shifted.
 */
#include "printing/sheets/CutMarks.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"

namespace vistrel::printing {
namespace {

void add(std::vector<TCutMark>& marks, double x0, double y0, double x1, double y1) {
  marks.push_back({float(x0), float(y0), float(x1), float(y1)});
}

std::unique_ptr<TdtpLineShape> markLine(const TCutMark& m, const char* name, float width, vcl::TColor color) {
  auto line = std::make_unique<TdtpLineShape>();
  line->SetName(name);
  line->SetPoints(0, {m.X0, m.Y0});
  line->SetPoints(1, {m.X1, m.Y1});
  line->SetLineWidth(width);
  line->SetFillColor(color);
  return line;
}

// Runs from the last shape to the first, because a deletion moves the later indices down. The name
// is a copy, and the inner loop stops once the shape is gone.
void deleteNamed(TdtpPage& page, std::initializer_list<const char*> names) {
  for (int32_t i = page.GetShapeCount() - 1; i >= 0; --i) {
    const std::string name = page.GetShapes(i)->GetName();
    for (const char* n : names)
      if (name == n) {
        page.ShapeDelete(i);
        break;
      }
  }
}

}  // namespace

void AppendCellCutMarks(int32_t type, const TSheetGrid& g, const TSheetMargins& m, double w, double h, double x,
                        double y, int32_t row, std::vector<TCutMark>& marks) {
  const double b = g.Bleed;
  // The trim lines lie one bleed inside the cell: x = 10, a width of 94 and a bleed of 2 give xl =
  // 12 and xr = 102.
  const double xl = x + b, xr = x + g.CardWidth - b, yt = y + b, yb = y + g.CardHeight - b;
  switch (type) {
    case 1: {
      // The upright marks depend on the column alone, so only the last row's cells add them. Each
      // is 5 long and stops 1 short of the line it is measured from.
      if (row == g.Rows - 1) {
        const double bottom = h - (m.Bottom + 2 * b * g.Rows) + b;
        for (const double mx : {xl, xr}) {
          add(marks, mx, m.Top - 6, mx, m.Top - 1);
          add(marks, mx, bottom + 6, mx, bottom + 1);
        }
      }
      const double right = w - (m.Right + 2 * b * g.Columns) + b;
      for (const double my : {yt, yb}) {
        add(marks, m.Left - 6, my, m.Left - 1, my);
        add(marks, right + 6, my, right + 1, my);
      }
      break;
    }
    // The whole trim rectangle, drawn corner to corner.
    case 2:
      add(marks, xl, yt, xr, yt);
      add(marks, xr, yt, xr, yb);
      add(marks, xr, yb, xl, yb);
      add(marks, xl, yb, xl, yt);
      break;
    // A cross on each trim corner, with arms reaching 2 to either side.
    case 3:
      add(marks, xr - 2, yt, xr + 2, yt);
      add(marks, xr - 2, yb, xr + 2, yb);
      add(marks, xl - 2, yt, xl + 2, yt);
      add(marks, xl - 2, yb, xl + 2, yb);
      add(marks, xl, yb - 2, xl, yb + 2);
      add(marks, xr, yb - 2, xr, yb + 2);
      add(marks, xl, yt - 2, xl, yt + 2);
      add(marks, xr, yt - 2, xr, yt + 2);
      break;
    default: break;
  }
}

std::vector<TCutMark> MarksInPrintableArea(const std::vector<TCutMark>& marks, double left, double top, double right,
                                           double bottom) {
  std::vector<TCutMark> kept;
  for (const TCutMark& m : marks) {
    // The part of the line inside the area, as the parameters t0..t1 along it.
    const double dx = double(m.X1) - m.X0, dy = double(m.Y1) - m.Y0;
    double t0 = 0, t1 = 1;
    bool inside = true;
    const auto clip = [&](double p, double q) {
      // The line runs parallel to this edge, so there is no crossing to divide for: q alone tells
      // on which side of the edge it lies.
      if (p == 0) {
        inside = inside && q >= 0;
        return;
      }
      const double t = q / p;
      // A negative p means that the line enters through this edge, a positive one that it leaves.
      // A mark from (0, 10) to (5, 10) with left = 3 gives t = -3 / -5 = 0.6, so it is kept from x
      // = 3 on, 2 long.
      if (p < 0) t0 = std::max(t0, t);
      else t1 = std::min(t1, t);
    };
    clip(-dx, m.X0 - left);
    clip(dx, right - m.X0);
    clip(-dy, m.Y0 - top);
    clip(dy, bottom - m.Y0);
    // A mark of no length passes the clipping with t0 = 0 and t1 = 1, and is dropped here by its
    // length.
    if (!inside || t1 <= t0 || (t1 - t0) * std::hypot(dx, dy) < ShortestCutMark) continue;
    kept.push_back({float(m.X0 + t0 * dx), float(m.Y0 + t0 * dy), float(m.X0 + t1 * dx), float(m.Y0 + t1 * dy)});
  }
  return kept;
}

TdtpShape& AddCutMark(TdtpPage& page, const TCutMark& mark, vcl::TColor color) {
  auto line = markLine(mark, CutMarkName, SheetCutMarkWidth, color);
  // Taken before the move, which empties the pointer; the page owns the shape afterwards.
  TdtpShape& shape = *line;
  page.ShapeAdd(std::move(line));
  return shape;
}

void PrepareExportPage(TdtpPage& page, float cardW, float cardH, float b, bool cutmarks) {
  // Must come before the loop below, which would otherwise shift and rename the old marks as if
  // they belonged to the card.
  deleteNamed(page, {CutMarkName, ExportMarkName, ExportBorderName});
  page.SetMarginLeft(10);
  page.SetMarginTop(10);
  page.SetMarginRight(10);
  page.SetMarginBottom(10);
  const std::string mark = cutmarks ? MovedShapeName : UnmovedShapeName;
  const float delta = cutmarks ? 10.0f : -10.0f;
  page.SetDocWidth(cutmarks ? cardW + 20 : cardW);
  page.SetDocHeight(cutmarks ? cardH + 20 : cardH);
  for (int32_t i = 0; i < page.GetShapeCount(); ++i) {
    TdtpShape& s = *page.GetShapes(i);
    // Only the shapes not yet where they belong move, so switching back and forth moves none twice.
    const bool moved = s.GetName() == MovedShapeName;
    if (moved != cutmarks) s.SetDocBounds(s.GetDocLeft() + delta, s.GetDocTop() + delta, s.GetDocWidth(), s.GetDocHeight());
    // The shape's own name is lost here, so this suits only a copy of the design. A shape at left
    // 3 goes to 13 when marks are switched on, stays at 13 if they are switched on again, and
    // returns to 3 when they are switched off.
    s.SetName(mark);
  }
  if (cutmarks) {
    auto border = std::make_unique<TdtpRectangleShape>();
    border->SetName(ExportBorderName);
    border->SetUseFill(false);
    border->SetOutlineWidth(10);
    border->SetOutlineColor(vcl::clWhite);
    // Runs along the middle of the 10 mm rim, 5 from the page's edge and 5 from the card.
    border->SetDocBounds(5, 5, cardW + 10, cardH + 10);
    page.ShapeAdd(std::move(border));
    // The card now starts at 10, so with a width of 90 and a bleed of 2 the trim lines are at 12
    // and 98.
    const float xs[] = {10 + b, 10 + cardW - b}, ys[] = {10 + b, 10 + cardH - b};
    std::vector<TCutMark> marks;
    for (const float x : xs) {
      marks.push_back({x, 2, x, 9});
      marks.push_back({x, cardH + 18, x, cardH + 11});
    }
    for (const float y : ys) {
      marks.push_back({2, y, 9, y});
      marks.push_back({cardW + 18, y, cardW + 11, y});
    }
    for (const TCutMark& m : marks) {
      page.ShapeAdd(markLine(m, ExportMarkName, 0.2f, vcl::clBlack));
      auto printed = markLine(m, CutMarkName, SheetCutMarkWidth, vcl::clBlack);
      // Added hidden, so of each pair only the thin line shows on the page.
      printed->SetVisible(false);
      page.ShapeAdd(std::move(printed));
    }
  }
  if (TdtpDocument* doc = DocumentOf(page); doc && doc->GetCurrentPage() == &page) doc->ZoomPage();
}

}  // namespace vistrel::printing
