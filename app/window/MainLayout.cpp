#include "app/window/MainLayout.h"

#include <algorithm>
#include <cmath>

namespace vistrel::app {

TMainLayout MainLayoutFor(int32_t width, int32_t height, int32_t panelHeight) {
  TMainLayout layout;
  // The step grows by 32 pixels for every 280 pixels of panel, up to 88.
  const double step = std::min(88.0, (std::max(panelHeight, 0) / 280.0 + 1) * 32);
  layout.InsertButtonHeight = static_cast<int32_t>(std::lround(step)) - 32;
  layout.Compact = height <= 750 || width <= 1020;
  if (layout.Compact) {
    layout.PrintToolButtonVisible = width < 816;
    layout.PrintButtonVisible = width >= 816;
    layout.ImageSize = 20;
    layout.BarHeight = 37;
    layout.ButtonHeight = 28;
    layout.ButtonWidth = 37;
  } else {
    layout.PrintToolButtonVisible = width <= 1030;
    layout.PrintButtonVisible = width > 1030;
  }
  layout.CalendarButtonVisible = height > 750;
  return layout;
}

}  // namespace vistrel::app
