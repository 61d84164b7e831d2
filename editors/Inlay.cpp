/*
 * Builds the title bar and scroll box that effect inlays share, and refreshes them for the bound
 * effect. SetEffect goes to the binding, which calls back into the virtual UpdateFromEffect, where
 * a derived inlay loads its own controls after running this base part. A language change rewrites
 * the state label alone.
 */
#include "editors/Inlay.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "editors/FrameBase.h"

namespace vistrel::editors {

// The callback is stored here and first runs from SetEffect, which should wait until the derived
// inlay is built, or the virtual call would not reach its override.
TfrInlay::TfrInlay(QWidget* parent) : QWidget(parent), FBinding([this] { UpdateFromEffect(); }) {
  setObjectName("frInlay");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pnlEffectName = new QLabel(this);
  MakeFrameTitleBar(*pnlEffectName, "pnlEffectName");
  pnlEffectName->setForegroundRole(QPalette::BrightText);
  pnlEffectName->setMargin(2);
  pnlEffectName->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QFont font = pnlEffectName->font();
  font.setBold(true);
  font.setPixelSize(13);
  pnlEffectName->setFont(font);
  auto* titleRow = new QHBoxLayout(pnlEffectName);
  titleRow->setContentsMargins(4, 0, 6, 0);
  titleRow->addStretch(1);
  lbEnabled = new QLabel(pnlEffectName);
  lbEnabled->setObjectName("lbEnabled");
  lbEnabled->setFont(font);
  lbEnabled->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  QPalette enabledColour = lbEnabled->palette();
  enabledColour.setColor(QPalette::WindowText, QColor(0x3B, 0x5A, 0x82));
  lbEnabled->setPalette(enabledColour);
  titleRow->addWidget(lbEnabled);
  column->addWidget(pnlEffectName);

  // FContent gets its layout from this call; Content() dereferences it, so derived inlays can add
  // controls once this constructor is done.
  sPanel1 = MakeFrameScrollBox(this, FContent);
  column->addWidget(sPanel1, 1);
}

TfrInlay::~TfrInlay() = default;

void TfrInlay::SetTitle(const std::string& caption) { pnlEffectName->setText(QString::fromStdString(caption)); }

std::string TfrInlay::TitleText() const { return pnlEffectName->text().toStdString(); }

void TfrInlay::UpdateFromEffect() {
  lbEnabled->setText(QString::fromStdString(InlayEnabledText(Effect())));
  // Without an effect the title stays as it was, while the state label has just been emptied.
  if (!Effect()) return;
  SetTitle(IndentedInlayTitle(TitleText()));
}

void TfrInlay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange && Effect()) lbEnabled->setText(QString::fromStdString(InlayEnabledText(Effect())));
  QWidget::changeEvent(event);
}

}  // namespace vistrel::editors
