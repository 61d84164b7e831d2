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

TContactsPanelLayout ContactsPanelLayoutFor(int32_t windowHeight, int32_t leftPanelWidth, int32_t panelWidth) {
  TContactsPanelLayout layout;
  const bool narrow = windowHeight <= kContactsRuleHeight && leftPanelWidth == kLeftPanelWide;
  const bool wide = !narrow && windowHeight >= kContactsRuleHeight && leftPanelWidth == kLeftPanelNarrow;
  if (!narrow && !wide) return layout;
  layout.Changed = true;
  layout.Narrow = narrow;
  layout.PanelDelta = narrow ? -20 : 20;
  layout.PanelWidth = panelWidth + layout.PanelDelta;
  layout.LeftPanelWidth = narrow ? kLeftPanelNarrow : kLeftPanelWide;
  const double base = narrow ? 502 : 522, edit = narrow ? 130 : 140, navigator = narrow ? 194 : 204;
  const double half = (layout.PanelWidth - base) / 2;
  const auto round = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
  layout.EditWidth = round(half + edit);
  layout.Edit15Width = round(half + 107);
  layout.LabelLeft = round(half + edit + 167);
  layout.RightEditLeft = round(half + edit + 237);
  layout.NavigatorLeft = round(half + edit + 170);
  layout.NavigatorWidth = round(half + navigator);
  return layout;
}

}  // namespace vistrel::app
