// The ten-up A4 sheet of 90 x 50 mm card cells that the print tests and benchmarks lay out: two
// columns, five rows, the card's content in "vlx1" only, so printing stamps it into the rest.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "docengine/model/dtpPage.h"

namespace vistrel::test {

// Where the cells lie on the sheet, in mm: the first cell's corner and the pitch between cells.
struct TTenUpGrid {
  float Left = 10, Top = 15, StepX = 100, StepY = 55, Width = 90, Height = 50;
};

// addCard puts the card's shapes into the first cell.
inline void BuildTenUpSheet(TdtpPage& sheet, const TTenUpGrid& grid, const std::function<void(TdtpPage&)>& addCard) {
  sheet.SetDocWidth(210);
  sheet.SetDocHeight(297);
  for (int32_t i = 0; i < 10; ++i) {
    auto cell = std::make_unique<TdtpPage>();
    TdtpPage* c = cell.get();
    sheet.ShapeAdd(std::move(cell));
    c->SetName("vlx" + std::to_string(i + 1));
    c->SetDocBounds(grid.Left + (i % 2) * grid.StepX, grid.Top + (i / 2) * grid.StepY, grid.Width, grid.Height);
    if (i == 0) addCard(*c);
  }
}

template <class TCard>
void BuildTenUpSheet(TdtpPage& sheet) {
  BuildTenUpSheet(sheet, {}, [](TdtpPage& cell) { cell.ShapeAdd(std::make_unique<TCard>()); });
}

}  // namespace vistrel::test
