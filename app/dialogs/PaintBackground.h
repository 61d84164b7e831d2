// The skin's look for a thumbnail view: its wallpaper and colours, taken from what its parent
// paints behind it.
#pragma once

#include <QColor>
#include <QImage>

class QWidget;

namespace vistrel::app {

struct TThumbnailLook {
  QImage Wallpaper;        // the view's size
  QColor Background;       // of the view and of its thumbnails
  QColor ThumbnailBorder;  // the skin's font colour
  // Thumbnails are resampled smoothly (the nearest Qt has to Lanczos-3).
  Qt::TransformationMode Resample = Qt::SmoothTransformation;
};

// Prepares view for the skin (TfrmMain.PaintBackground). When its parent paints a picture, the
// part behind the view is the wallpaper and its pixel (100, 100) the background colour (the
// nearest pixel for a view that small); otherwise the wallpaper is filled with the parent's
// background colour. The colour goes to AppState().SkinBackColor and into the view's palette.
TThumbnailLook PaintBackground(QWidget& view);

}  // namespace vistrel::app
