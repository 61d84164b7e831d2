// The contacts panel's two columns: where its edits, labels and navigator stand for a panel
// width. No toolkit.
#pragma once

#include <cstdint>

namespace vistrel::app {

// The contacts panel's two columns for a panel width (Panel3Resize): with d = (width - base) / 2,
// edits d + edit, the logo edit d + 107, the right labels at d + edit + 167, the right edits at
// d + edit + 237, the navigator at d + edit + 170 and d + navigator wide, each rounded half to
// even. The wide form has base 522, edit 140, navigator 204; the narrow one (the property frames'
// variant) 502, 130 and 194.
struct TContactsColumns {
  int32_t EditWidth = 0;       // sDBEdit1 .. sDBEdit14
  int32_t Edit15Width = 0;     // sDBEdit15
  int32_t LabelLeft = 0;       // sLabel10 .. sLabel16
  int32_t RightEditLeft = 0;   // edits 6, 7, 8, 9, 10, 13, 14
  int32_t NavigatorLeft = 0;   // sDBNavigator1
  int32_t NavigatorWidth = 0;
};
TContactsColumns ContactsColumnsFor(int32_t panelWidth, bool narrow = false);

}  // namespace vistrel::app
