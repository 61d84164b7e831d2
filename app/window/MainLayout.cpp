/*
 * Turns window and panel sizes into pixel sizes and visibility flags by fixed thresholds, keeping
 * no state: the contacts rule learns the current layout only from the left panel width passed in.
 */
#include "app/window/MainLayout.h"

#include <algorithm>
#include <cmath>

#include "app/contacts/ContactsColumns.h"

namespace vistrel::app {

TMainLayout MainLayoutFor(int32_t width, int32_t height, int32_t panelHeight) {
  TMainLayout layout;
  // The step grows by 32 pixels for every 280 pixels of panel, up to 88.
  const double step = std::min(88.0, (std::max(panelHeight, 0) / 280.0 + 1) * 32);
  // Runs from 0 to 56: a panel 280 high gives 64 - 32 = 32, and from 490 up the cap holds it at
  // 56.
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
    // Sizes keep the struct's defaults here.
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
  // Everything but Changed is then zero too, so check Changed before applying widths.
  if (!narrow && !wide) return layout;
  layout.Changed = true;
  layout.Narrow = narrow;
  layout.PanelDelta = narrow ? -20 : 20;
  layout.PanelWidth = panelWidth + layout.PanelDelta;
  // The left panel gains the 20 pixels the contacts panel loses, and the reverse; below 740,
  // passing 295 back in changes nothing more.
  layout.LeftPanelWidth = narrow ? kLeftPanelNarrow : kLeftPanelWide;
  const TContactsColumns columns = ContactsColumnsFor(layout.PanelWidth, narrow);
  layout.EditWidth = columns.EditWidth;
  layout.Edit15Width = columns.Edit15Width;
  layout.LabelLeft = columns.LabelLeft;
  layout.RightEditLeft = columns.RightEditLeft;
  layout.NavigatorLeft = columns.NavigatorLeft;
  layout.NavigatorWidth = columns.NavigatorWidth;
  return layout;
}

}  // namespace vistrel::app
