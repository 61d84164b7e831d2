// The picture previews of the picture frame and the adjustment dialog: a picture over a chessboard,
// fitted into a box.
#pragma once

#include <QPixmap>

#include "platform/gr32/GR32.h"

namespace vistrel::editors {

// A width x height pixmap: the chessboard of 8-pixel squares, the picture centred over it, shrunk
// to fit (and enlarged to fit when enlarge is set), proportions kept.
QPixmap ChessboardPreview(const gr32::TBitmap32& bitmap, int32_t width, int32_t height, bool enlarge);

}  // namespace vistrel::editors
