/*
 * Shares the width beyond a base figure equally between the two columns and rounds each position
 * once, after adding its offset.
 */
#include "app/contacts/ContactsColumns.h"

#include <cmath>

namespace vistrel::app {

TContactsColumns ContactsColumnsFor(int32_t panelWidth, bool narrow) {
  const double base = narrow ? 502 : 522, edit = narrow ? 130 : 140, navigator = narrow ? 194 : 204;
  const double half = (panelWidth - base) / 2;
  // nearbyint under the default rounding mode: halves to even.
  const auto round = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
  TContactsColumns columns;
  // At a wide panel of 1001, half is 239.5: EditWidth 379.5 becomes 380, Edit15Width 346.5 becomes
  // 346.
  columns.EditWidth = round(half + edit);
  columns.Edit15Width = round(half + 107);
  columns.LabelLeft = round(half + edit + 167);
  columns.RightEditLeft = round(half + edit + 237);
  columns.NavigatorLeft = round(half + edit + 170);
  columns.NavigatorWidth = round(half + navigator);
  return columns;
}

}  // namespace vistrel::app
