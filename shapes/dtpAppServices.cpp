/*
 * Passes the kit's requests to the application through one process-wide set of hooks, and gives a
 * fixed answer where a hook is empty. Setting, resetting and the scope each replace the whole set,
 * never a single hook. There is no lock, so the set must not change while another thread makes a
 * call.
 */
#include "shapes/dtpAppServices.h"

#include <algorithm>

#include "docengine/model/dtpShapeDocument.h"

namespace vistrel {

namespace {

TdtpAppServices& Installed() {
  static TdtpAppServices services;
  return services;
}

}  // namespace

void SetAppServices(const TdtpAppServices& services) { Installed() = services; }

void ResetAppServices() { Installed() = TdtpAppServices{}; }

IdtpPageDocument* AppDocument() {
  const auto& hook = Installed().Document;
  return hook ? hook() : nullptr;
}

std::string AppBackgroundsFolder() {
  const auto& hook = Installed().BackgroundsFolder;
  return hook ? hook() : std::string();
}

int AppImageDpiDivisor() {
  const auto& hook = Installed().ImageDpiDivisor;
  // Held to 1..4: a hook answering 0 gives 1, and 9 gives 4.
  return hook ? std::clamp(hook(), 1, 4) : 1;
}

std::optional<std::string> AppOpenPicture(const std::string& initialFolder) {
  const auto& hook = Installed().OpenPicture;
  if (!hook) return std::nullopt;
  return hook(initialFolder);
}

std::optional<gr32::TRect> AppCropPicture(const TdtpCropDialogRequest& request) {
  const auto& hook = Installed().CropPicture;
  if (!hook || request.Picture == nullptr) return std::nullopt;
  return hook(request);
}

// At 12 dots per millimetre and divisor 2 this is 12 * 25.4 / 2 = 152.4 dpi.
float PictureLoadDpi(const IdtpShapeDocument* doc, int divisor) {
  // The render dpi as TdtpDocument::GetRenderDPI gives it, so that every caller sizes alike.
  return (doc ? doc->GetRenderDpm() * 25.4f : 300.0f) / static_cast<float>(std::max(1, divisor));
}

float PictureLoadDpi(const IdtpShapeDocument* doc) { return PictureLoadDpi(doc, AppImageDpiDivisor()); }

// FPrevious is copied before the body installs the new set; nested scopes must end in reverse
// order.
TdtpAppServicesScope::TdtpAppServicesScope(const TdtpAppServices& services)
    : FPrevious(Installed()) {
  SetAppServices(services);
}

TdtpAppServicesScope::~TdtpAppServicesScope() { SetAppServices(FPrevious); }

}  // namespace vistrel
