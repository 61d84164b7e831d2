// The handle style the application uses: round handles at the corners and edge midpoints and a
// green rotation handle 2 mm above the top edge.
#pragma once

#include "docengine/model/dtpHandles.h"

namespace vistrel {

class TdtpW2K3HandlePainter : public TdtpHandlePainter {
 public:
  // Ten handles: the corners are 0, 2, 4 and 6 (the "Photo" crop geometry relies on it), 8 the
  // rotation handle, 9 unused.
  void CreateBlockHandles() override;
  void PaintHandle(vcl::TCanvas& canvas, int32_t index) override;
  void PaintSelectionBorder(vcl::TCanvas& canvas) override;
};

}  // namespace vistrel
