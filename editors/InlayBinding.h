// The rules of an effect inlay (TfrInlay): the bound effect, the hold while the inlay loads its
// controls, its document, the title indented once and the "Enabled"/"Disabled" label. No
// toolkit.
#pragma once

#include <functional>
#include <string>

namespace vistrel {
class TdtpDocument;
class TdtpEffect;
}  // namespace vistrel

namespace vistrel::editors {

class TInlayBinding {
 public:
  using TRefresh = std::function<void()>;
  // refresh is the inlay's UpdateFromEffect beyond the base part.
  explicit TInlayBinding(TRefresh refresh);
  TInlayBinding(const TInlayBinding&) = delete;
  TInlayBinding& operator=(const TInlayBinding&) = delete;

  // Binds the effect (or nil) and refreshes under the hold; a binding asked for during the
  // refresh runs once after it. The hold is off again whatever the refresh throws.
  void SetEffect(TdtpEffect* effect);
  TdtpEffect* Effect() const { return FEffect; }
  // The document of the effect's parent shape; nil without effect or parent.
  TdtpDocument* Document() const;
  // FUpdating: every change handler of an inlay returns at once while it is set.
  bool IsUpdating() const { return FUpdating; }

 private:
  TRefresh FRefresh;
  TdtpEffect* FEffect = nullptr;
  bool FUpdating = false;
  bool FRebindPending = false;
  TdtpEffect* FPendingEffect = nullptr;
};

// The title bar's caption with two blanks in front, put there once.
std::string IndentedInlayTitle(const std::string& caption);
// "Enabled" or "Disabled" in the current language; empty without an effect.
std::string InlayEnabledText(const TdtpEffect* effect);

}  // namespace vistrel::editors
