// TfrInlay: the base of the small editors of one effect that the effect stack editor shows
// below its list: a title bar with the effect's name and its "Enabled"/"Disabled" state, and a
// scroll box for the inlay's controls. Built in code over TInlayBinding.
#pragma once

#include <QWidget>

#include <string>

#include "editors/InlayBinding.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vistrel::editors {

class TfrInlay : public QWidget {
 public:
  explicit TfrInlay(QWidget* parent = nullptr);
  ~TfrInlay() override;

  // Binds the effect (or nil) and refreshes the inlay under its hold.
  void SetEffect(TdtpEffect* effect) { FBinding.SetEffect(effect); }
  TdtpEffect* Effect() const { return FBinding.Effect(); }
  TdtpDocument* Document() const { return FBinding.Document(); }
  TInlayBinding& Binding() { return FBinding; }

  // The title the inlay's form gives (the effect's name); the refresh indents it once.
  void SetTitle(const std::string& caption);
  std::string TitleText() const;
  QLabel& EnabledLabel() { return *lbEnabled; }

 protected:
  // The base part: the indent and the enabled label; every inlay runs it first.
  virtual void UpdateFromEffect();
  QVBoxLayout& Content() { return *FContent; }
  void changeEvent(QEvent* event) override;

 private:
  TInlayBinding FBinding;
  QLabel* pnlEffectName = nullptr;
  QLabel* lbEnabled = nullptr;
  QScrollArea* sPanel1 = nullptr;
  QVBoxLayout* FContent = nullptr;
};

}  // namespace vistrel::editors
