// The ten-up A4 sheet of 90 x 50 mm card cells that the print tests and benchmarks lay out: two
// columns, five rows, the card's content in "vlx1" only, so printing stamps it into the rest.
#pragma once

#include <memory>
#include <string>

#include "docengine/model/dtpPage.h"

namespace vistrel::test {

template <class TCard>
void BuildTenUpSheet(TdtpPage& sheet) {
  sheet.SetDocWidth(210);
  sheet.SetDocHeight(297);
  for (int32_t i = 0; i < 10; ++i) {
    auto cell = std::make_unique<TdtpPage>();
    TdtpPage* c = cell.get();
    sheet.ShapeAdd(std::move(cell));
    c->SetName("vlx" + std::to_string(i + 1));
    c->SetDocBounds(10 + (i % 2) * 100.0f, 15 + (i / 2) * 55.0f, 90, 50);
    if (i == 0) c->ShapeAdd(std::make_unique<TCard>());
  }
}

}  // namespace vistrel::test
