// Cursors by id for Qt: the platform's standard cursors map to Qt's shapes; the kit's installed
// screen cursors (InstallScreenCursor) are pictures cursors/<name>.png in the program's resource
// folder, with their hot spot in a "HotSpot" text chunk ("x,y").
#pragma once

#include <QCursor>
#include <QString>

#include "platform/vcl/Controls.h"

namespace vistrel::qt {

// The program's content folder (rtl::ProgramContentFolder), without the trailing "/".
QString ResourceFolder();

// The Qt cursor shown for id. An installed cursor whose picture cannot be read shows the arrow.
// Pictures are read once and kept.
QCursor CursorForId(vcl::TCursor id);

}  // namespace vistrel::qt
