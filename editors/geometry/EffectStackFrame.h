// TfrEffect: the effect tab's frame for a shape with an effect list: the list of its effects with
// check marks, the available effects, Add, Remove, Up and Down, the style buttons, and below them
// the inlay of the selected effect. Built in code over TEffectStackRules.
#pragma once

#include <functional>
#include <memory>

#include "editors/FrameBase.h"
#include "editors/geometry/EffectStackRules.h"

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace vistrel::editors {

class TfrInlay;

class TfrEffect : public TfrEffectBase {
 public:
  TfrEffect(IFrameHost& host, QWidget* parent = nullptr);
  ~TfrEffect() override;

  TEffectStackRules& Rules() { return FRules; }
  QListWidget& Installed() { return *clbInstalled; }
  QListWidget& Available() { return *lbAvailable; }
  QToolButton& AddButton() { return *btnAddEffect; }
  QToolButton& RemoveButton() { return *btnRemoveEffect; }
  QToolButton& UpButton() { return *btnEffectUp; }
  QToolButton& DownButton() { return *btnEffectDn; }
  QPushButton& LoadStylesButton() { return *sButton1; }
  QPushButton& SaveButton() { return *styles; }
  TfrInlay* Inlay() const { return FInlayFrame.get(); }
  QWidget& EffectPanel() { return *pnlEffect; }

  // The style buttons' handlers (the text styles' own module installs them).
  std::function<void(TfrEffect&)> OnLoadStyles, OnSaveStyle;

  void btnAddEffectsClick();
  void btnRemovesEffectClick();
  void btnEffectUp2Click();
  void btnEffectDn2Click();
  void clbInstalledClick();
  void clbInstalledClickCheck();
  void FillInstalledEffects();
  void ShowInlay();

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  void FillAvailableEffects();
  void afterListChange();

  TEffectStackRules FRules;
  QLabel* Label1 = nullptr;
  QListWidget* clbInstalled = nullptr;
  QLabel* Label2 = nullptr;
  QListWidget* lbAvailable = nullptr;
  QToolButton* btnAddEffect = nullptr;
  QToolButton* btnRemoveEffect = nullptr;
  QToolButton* btnEffectUp = nullptr;
  QToolButton* btnEffectDn = nullptr;
  QPushButton* sButton1 = nullptr;
  QPushButton* styles = nullptr;
  QWidget* pnlEffect = nullptr;
  std::unique_ptr<TfrInlay> FInlayFrame;
  TInlayKind FInlayKind = TInlayKind::ikBase;
  bool FFilling = false;
};

}  // namespace vistrel::editors
