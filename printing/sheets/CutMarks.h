// Cut marks: the three styles of marks a print sheet gets around its printed cards, as lists of
// lines, the line shapes that carry them, and the white border with marks around a single card
// that the export dialog shows. Toolkit-free.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/vcl/Graphics.h"
#include "printing/sheets/SheetLayout.h"

namespace vistrel {
class TdtpPage;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::printing {

inline constexpr float SheetCutMarkWidth = 4.0f;
inline constexpr const char* ExportMarkName = "cutmarks3";
inline constexpr const char* ExportBorderName = "cutmarks4";
inline constexpr const char* MovedShapeName = "przes";
inline constexpr const char* UnmovedShapeName = "nieprzes";

struct TCutMark {
  float X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
  friend bool operator==(const TCutMark&, const TCutMark&) = default;
};

// The marks of one printed cell at (x, y) in row `row` of the grid, of type 1, 2 or 3 (any other
// type gives none), on a sheet of width x height whose page 0 has the given margins; appended in
// the order they are drawn.
void AppendCellCutMarks(int32_t type, const TSheetGrid& grid, const TSheetMargins& margins, double width,
                        double height, double x, double y, int32_t row, std::vector<TCutMark>& marks);

// The marks within the area the printer can print, left..right x top..bottom in mm of the sheet:
// a mark that runs past it is shortened to its edge, one left shorter than ShortestCutMark or
// wholly outside is dropped.
inline constexpr double ShortestCutMark = 1.0;
std::vector<TCutMark> MarksInPrintableArea(const std::vector<TCutMark>& marks, double left, double top, double right,
                                           double bottom);

// A "cutmarks" line of the mark, LineWidth 4.0, in the colour, added on top of the page.
TdtpShape& AddCutMark(TdtpPage& page, const TCutMark& mark, vcl::TColor color);

// The export copy's current page around a card of cardWidth x cardHeight (bleed included): the
// old marks and border removed, margins 10 mm, and with `cutmarks` the page 20 mm larger with the
// shapes moved into the border once, the white band "cutmarks4" and the visible "cutmarks3" and
// printed "cutmarks" pairs at the trim lines; without, the page of the card size with the moved
// shapes put back. Shapes are named "przes" (moved) or "nieprzes" (not moved).
void PrepareExportPage(TdtpPage& page, float cardWidth, float cardHeight, float bleed, bool cutmarks);

}  // namespace vistrel::printing
