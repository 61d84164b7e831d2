// The program's own icon for its windows, read from the hicolor pictures it ships.
#pragma once

#include <QIcon>

namespace vistrel::qt {

// Every size of icons/hicolor/<n>x<n>/apps/vistrel.png in the content folder (the build tree) or
// beside it (installed: share/icons next to share/vistrel). Empty when neither holds one.
QIcon ProgramIcon();

}  // namespace vistrel::qt
