// The application's side of what the crop picture asks of the shell: the main window's document,
// backgrounds folder and picture divisor as the window hands them over, and the picture open
// dialog and the crop dialog as Qt dialogs.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "shapes/dtpAppServices.h"

namespace vistrel::app {

// Installs the kit's application services once at start-up, before any window opens: the Document,
// BackgroundsFolder and ImageDpiDivisor hooks of shell (the main window's; an empty one keeps the
// kit's window-free answer) and the two dialogs of this module, shown over owner (borrowed; it may
// go first, the dialogs then have no parent). Any OpenPicture or CropPicture hook of shell is
// replaced.
void InstallCropPictureServices(QWidget* owner, TdtpAppServices shell);

// The hooks' dialogs, for the shell and the tests: the picture open dialog in initialFolder, with
// the registry's filter and without video files; the crop dialog on the request's picture.
std::optional<std::string> ShowPictureOpenDialog(QWidget* owner, const std::string& initialFolder);
std::optional<gr32::TRect> ShowCropPictureDialog(QWidget* owner, const TdtpCropDialogRequest& request);

}  // namespace vistrel::app
