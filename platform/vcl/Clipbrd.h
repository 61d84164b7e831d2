// The system clipboard as the kit sees it: Unicode text only. The window layer installs a
// provider that talks to the real clipboard; without one, the text stays inside the process, so
// the kit and its tests work without a display.
#pragma once

#include <string>

namespace vistrel::vcl {

class TClipboardProvider {
 public:
  virtual ~TClipboardProvider() = default;
  virtual bool HasText() = 0;
  virtual std::string GetText() = 0;
  virtual void SetText(const std::string& text) = 0;
};

class TClipboard {
 public:
  // Whether the clipboard holds text now.
  bool HasText();
  // The clipboard text (UTF-8); empty when it holds none.
  std::string GetAsText();
  void SetAsText(const std::string& text);

  // The provider is not owned; nil returns to the in-process text.
  void SetProvider(TClipboardProvider* provider) { FProvider = provider; }
  TClipboardProvider* GetProvider() const { return FProvider; }

 private:
  TClipboardProvider* FProvider = nullptr;
  std::string FText;
  bool FHasText = false;
};

// The process-wide clipboard.
TClipboard& Clipboard();

}  // namespace vistrel::vcl
