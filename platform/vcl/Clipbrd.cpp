/*
 * Routes each clipboard call to the installed provider, or else to text held in the process, which
 * stays as it was while a provider is set.
 */
#include "platform/vcl/Clipbrd.h"

namespace vistrel::vcl {

bool TClipboard::HasText() { return FProvider ? FProvider->HasText() : FHasText; }

std::string TClipboard::GetAsText() {
  if (FProvider) return FProvider->GetText();
  return FHasText ? FText : std::string();
}

void TClipboard::SetAsText(const std::string& text) {
  if (FProvider) {
    FProvider->SetText(text);
    return;
  }
  FText = text;
  FHasText = true;
}

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}

}  // namespace vistrel::vcl
