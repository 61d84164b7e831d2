// The system clipboard behind the kit's TClipboard: while an object of this class lives, the kit's
// clipboard text is Qt's. Create it after the QApplication.
#pragma once

#include "platform/vcl/Clipbrd.h"

namespace vistrel::qt {

class TQtClipboard final : public vcl::TClipboardProvider {
 public:
  TQtClipboard();
  ~TQtClipboard() override;
  TQtClipboard(const TQtClipboard&) = delete;
  TQtClipboard& operator=(const TQtClipboard&) = delete;

  bool HasText() override;
  std::string GetText() override;
  void SetText(const std::string& text) override;

 private:
  vcl::TClipboardProvider* FPrevious;
};

}  // namespace vistrel::qt
