// What the picture shapes need of the application shell: the design being edited, the folder
// picture dialogs start in, the picture divisor, a picture open dialog and the crop dialog. The
// application installs the hooks once at start-up; until it does, the kit runs without a window:
// no document, an empty folder, divisor 1, and both dialogs answer "cancelled".
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/gr32/GR32Types.h"

namespace vistrel {

namespace gr32 {
class TBitmap32;
}
class IdtpPageDocument;
class IdtpShapeDocument;
class TdtpEffectShape;
class TdtpMaskEffect;

// What the crop dialog is shown with. Everything is borrowed for the length of the call.
struct TdtpCropDialogRequest {
  // The whole picture (straight-alpha 0xAARRGGBB); the dialog shows a copy.
  const gr32::TBitmap32* Picture = nullptr;
  // The band's starting place in picture pixels; it may reach beyond the picture.
  gr32::TRect CropRect;
  // How far the band may leave the picture on each side, in picture pixels.
  int32_t Scale = 0;
  // The shape being cropped and its first mask effect (nil when it has none) for the preview.
  const TdtpEffectShape* Shape = nullptr;
  TdtpMaskEffect* Mask = nullptr;
  // The localised captions of the form and of its OK button.
  std::string Caption;
  std::string OkCaption;
};

struct TdtpAppServices {
  // The main window's document; nil when there is none.
  std::function<IdtpPageDocument*()> Document;
  // The folder the background picture dialogs start in (UTF-8); the caller never changes it.
  std::function<std::string()> BackgroundsFolder;
  // 1 to 4: a picture chosen in a dialog loads at the render DPI x 2 / divisor.
  std::function<int()> ImageDpiDivisor;
  // A modal picture open dialog starting in the folder: the chosen file, or nothing.
  std::function<std::optional<std::string>(const std::string& initialFolder)> OpenPicture;
  // The modal crop dialog: the new crop rectangle in picture pixels, or nothing when cancelled.
  std::function<std::optional<gr32::TRect>(const TdtpCropDialogRequest& request)> CropPicture;
};

// Installs the hooks (copied); a hook left empty keeps its window-free answer. Called from the
// main thread before any window opens, and by tests.
void SetAppServices(const TdtpAppServices& services);
// Back to the window-free answers.
void ResetAppServices();

// The calls the kit makes; each takes the installed hook or its window-free answer.
IdtpPageDocument* AppDocument();
std::string AppBackgroundsFolder();
// Always 1..4: an installed hook answering outside that range is held to it.
int AppImageDpiDivisor();
std::optional<std::string> AppOpenPicture(const std::string& initialFolder);
std::optional<gr32::TRect> AppCropPicture(const TdtpCropDialogRequest& request);

// The dpi a loaded picture is sized at: the document's render dpi / the image-dpi divisor, a
// divisor below 1 taken as 1; without a document, 300 dpi / the divisor.
float PictureLoadDpi(const IdtpShapeDocument* doc, int divisor);
// The same with the installed divisor (AppImageDpiDivisor).
float PictureLoadDpi(const IdtpShapeDocument* doc);

// Installs hooks for a scope and puts the previous ones back at its end (tests, nested shells).
class TdtpAppServicesScope {
 public:
  explicit TdtpAppServicesScope(const TdtpAppServices& services);
  ~TdtpAppServicesScope();
  TdtpAppServicesScope(const TdtpAppServicesScope&) = delete;
  TdtpAppServicesScope& operator=(const TdtpAppServicesScope&) = delete;

 private:
  TdtpAppServices FPrevious;
};

}  // namespace vistrel
