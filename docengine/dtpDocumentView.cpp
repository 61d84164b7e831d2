// The document control's page view: the mapping between millimetres and screen pixels, painting
// through the paint buffer, zoom, the scroll area, the rulers, the wheel and hot-zone scrolling.
#include "docengine/dtpDocument.h"

#include <cmath>

namespace vistrel {

TRect TdtpDocument::DocRectToScreen(TFloatPoint origin, TFloatPoint delta) const {
  const TFloatPoint a = DocToScreen(origin);
  const TFloatPoint b = DocToScreen(TFloatPoint{origin.X + delta.X, origin.Y + delta.Y});
  return TRect{static_cast<int32_t>(std::lround(a.X)), static_cast<int32_t>(std::lround(a.Y)),
               static_cast<int32_t>(std::lround(b.X)), static_cast<int32_t>(std::lround(b.Y))};
}

// Filled in with the page view work.
void TdtpDocument::AdjustScrollArea() {}
void TdtpDocument::UpdateRulers() {}
void TdtpDocument::ZoomWidth() { FZoomPercent = 100; }
void TdtpDocument::SetHotzoneScrolling(TdtpHZScrollingType v) { FHotzoneScrolling = v; }
void TdtpDocument::HotzoneStep() {}
void TdtpDocument::SetRulerTop(TdtpRsRuler* value) { FRulerTop = value; }
void TdtpDocument::SetRulerLeft(TdtpRsRuler* value) { FRulerLeft = value; }
void TdtpDocument::SetRulerCorner(TdtpRsRulerCorner* value) { FRulerCorner = value; }

}  // namespace vistrel
