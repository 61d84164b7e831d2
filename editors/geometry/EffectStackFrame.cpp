/*
 * Frame for a shape's effect stack: a checkable list of installed effects, a list of effects to
 * add, and below them the inlay of the current effect. FRules holds the stack logic and the
 * selection; the widgets are a view refilled from it. A click runs through Guarded into a handler,
 * which changes FRules, refills the list and binds the inlay again. FFilling marks a refill, so
 * the signals it causes are not taken for user input.
 */
#include "editors/geometry/EffectStackFrame.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "editors/geometry/EffectInlays.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;

QToolButton* pictureButton(QWidget* parent, const char* name, QStyle::StandardPixmap picture) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(parent->style()->standardIcon(picture));
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// FRules takes the Binding() of the base, which is built first. The widgets get Qt parents and are
// freed with them.
TfrEffect::TfrEffect(IFrameHost& host, QWidget* parent) : TfrEffectBase(host, parent), FRules(Binding()) {
  setObjectName("frEffect");
  auto* lists = new QWidget(this);
  auto* grid = new QGridLayout(lists);
  grid->setContentsMargins(0, 0, 0, 0);
  Label1 = new QLabel(lists);
  Label1->setObjectName("Label1");
  Label2 = new QLabel(lists);
  Label2->setObjectName("Label2");
  clbInstalled = new QListWidget(lists);
  clbInstalled->setObjectName("clbInstalled");
  lbAvailable = new QListWidget(lists);
  lbAvailable->setObjectName("lbAvailable");
  for (QListWidget* list : {clbInstalled, lbAvailable}) list->setMinimumHeight(110);
  auto* buttons = new QWidget(lists);
  auto* column = new QVBoxLayout(buttons);
  column->setContentsMargins(0, 0, 0, 0);
  btnAddEffect = pictureButton(buttons, "btnAddEffect", QStyle::SP_ArrowLeft);
  btnRemoveEffect = pictureButton(buttons, "btnRemoveEffect", QStyle::SP_DialogDiscardButton);
  btnEffectUp = pictureButton(buttons, "btnEffectUp", QStyle::SP_ArrowUp);
  btnEffectDn = pictureButton(buttons, "btnEffectDn", QStyle::SP_ArrowDown);
  for (QToolButton* b : {btnAddEffect, btnRemoveEffect, btnEffectUp, btnEffectDn}) column->addWidget(b);
  column->addStretch(1);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 2);
  grid->addWidget(clbInstalled, 1, 0);
  grid->addWidget(buttons, 1, 1);
  grid->addWidget(lbAvailable, 1, 2);
  auto* styleRow = new QWidget(lists);
  auto* line = new QHBoxLayout(styleRow);
  line->setContentsMargins(0, 0, 0, 0);
  sButton1 = new QPushButton(styleRow);
  sButton1->setObjectName("sButton1");
  sButton1->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
  styles = new QPushButton(styleRow);
  styles->setObjectName("styles");
  styles->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
  line->addWidget(sButton1);
  line->addWidget(styles);
  line->addStretch(1);
  grid->addWidget(styleRow, 2, 0, 1, 3);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(2, 1);
  // Index 2 keeps the first two items of the base's content above the lists.
  Content().insertWidget(2, lists);

  // The list part on top at its own height; the inlay below takes the rest.
  ScrollBox().setFixedHeight(224);
  // With no scroll bar, content taller than the fixed height would be cut off, so a new row here
  // needs a larger height as well.
  ScrollBox().setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The cast is unchecked: the base must have given the frame a QVBoxLayout.
  auto* frameColumn = static_cast<QVBoxLayout*>(layout());
  frameColumn->setStretchFactor(&ScrollBox(), 0);
  pnlEffect = new QWidget(this);
  pnlEffect->setObjectName("pnlEffect");
  auto* effectColumn = new QVBoxLayout(pnlEffect);
  effectColumn->setContentsMargins(0, 0, 0, 0);
  frameColumn->addWidget(pnlEffect, 1);

  connect(btnAddEffect, &QToolButton::clicked, this, [this] { Guarded([this] { btnAddEffectsClick(); }); });
  connect(btnRemoveEffect, &QToolButton::clicked, this, [this] { Guarded([this] { btnRemovesEffectClick(); }); });
  connect(btnEffectUp, &QToolButton::clicked, this, [this] { Guarded([this] { btnEffectUp2Click(); }); });
  connect(btnEffectDn, &QToolButton::clicked, this, [this] { Guarded([this] { btnEffectDn2Click(); }); });
  // clear and setCurrentRow emit this signal too. Without the FFilling test, a refill would select
  // rows in FRules while the list is still being built.
  connect(clbInstalled, &QListWidget::currentRowChanged, this, [this](int) {
    if (!FFilling) Guarded([this] { clbInstalledClick(); });
  });
  // Setting an item's flags or check state emits itemChanged, so an unguarded refill would send a
  // half-filled list of checks to FRules.
  connect(clbInstalled, &QListWidget::itemChanged, this, [this](QListWidgetItem*) {
    if (!FFilling) Guarded([this] { clbInstalledClickCheck(); });
  });
  connect(sButton1, &QPushButton::clicked, this, [this] {
    if (OnLoadStyles) Guarded([this] { OnLoadStyles(*this); });
  });
  connect(styles, &QPushButton::clicked, this, [this] {
    if (OnSaveStyle) Guarded([this] { OnSaveStyle(*this); });
  });
  FillAvailableEffects();
  // Naming the class fixes which version runs during construction, whatever a derived class
  // overrides.
  TfrEffect::Retranslate();
}

// FInlayFrame goes before the QWidget base deletes its children. A deleted widget leaves its
// parent, so pnlEffect does not delete it again.
TfrEffect::~TfrEffect() = default;

void TfrEffect::Retranslate() {
  TfrEffectBase::Retranslate();
  Label1->setText(lc("freffect.Label1.Caption"));
  Label2->setText(lc("freffect.Label2.Caption"));
  sButton1->setText(lc("freffect.sButton1.Caption"));
  styles->setText(lc("freffect.styles.Caption"));
  // Set after the base's Retranslate, so the blank is what remains.
  Title().setText(" ");
  FillAvailableEffects();
  if (Binding().Document()) FillInstalledEffects();
}

// clear drops the current row, so it is read first and restored by index; this relies on the
// effects keeping their order.
void TfrEffect::FillAvailableEffects() {
  const int32_t row = lbAvailable->currentRow();
  lbAvailable->clear();
  for (const TAvailableEffect& effect : TEffectStackRules::AvailableEffects()) {
    auto* item = new QListWidgetItem(QString::fromStdString(effect.Label), lbAvailable);
    // The class pointer travels as an integer in the item's user data; btnAddEffectsClick casts it
    // back, so both casts must change together.
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(effect.Class)));
  }
  if (row >= 0) lbAvailable->setCurrentRow(row);
}

// FRules is the source for labels, checks and selection, so it must be up to date before this
// call. Saving a style is enabled by the same condition as removal.
void TfrEffect::FillInstalledEffects() {
  FFilling = true;
  clbInstalled->clear();
  for (const TEffectRow& row : FRules.Rows()) {
    auto* item = new QListWidgetItem(QString::fromStdString(row.Label), clbInstalled);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(row.Checked ? Qt::Checked : Qt::Unchecked);
  }
  clbInstalled->setCurrentRow(FRules.SelectedRow());
  FFilling = false;
  styles->setEnabled(FRules.CanRemove());
  btnRemoveEffect->setEnabled(FRules.CanRemove());
  btnEffectUp->setEnabled(FRules.CanMove());
  btnEffectDn->setEnabled(FRules.CanMove());
}

void TfrEffect::UpdateFromShapes() {
  TfrEffectBase::UpdateFromShapes();
  // Comes first, since the list and the inlay below are both read from FRules.
  FRules.Refresh();
  FillInstalledEffects();
  Title().setText(" ");
  ShowInlay();
}

// Replaces the inlay when the kind of effect changes and otherwise reuses it. Going from one
// shadow to another keeps the widget; going from shadow to blur builds a new one.
void TfrEffect::ShowInlay() {
  TdtpEffect* effect = FRules.CurrentEffect();
  const TInlayKind kind = InlayKindOf(effect);
  // Same class: the inlay is kept and only bound again, its holds and folders with it.
  if (!FInlayFrame || kind != FInlayKind) {
    // The assignment deletes the previous inlay, and Qt takes a deleted widget out of its layout.
    FInlayFrame = CreateInlay(kind, pnlEffect);
    FInlayKind = kind;
    pnlEffect->layout()->addWidget(FInlayFrame.get());
    if (auto* texture = dynamic_cast<TfrTextureInlay*>(FInlayFrame.get()))
      texture->OnLoadError = [this](const std::string& message) { Host().ReportFrameError(message); };
    if (auto* ours = dynamic_cast<TEffectInlay*>(FInlayFrame.get()))
      ours->OnError = [this](const std::string& message) { Host().ReportFrameError(message); };
  }
  // Binding can run queued writes, so it comes after the error handlers are set. They capture
  // this, which holds because the frame owns the inlay.
  BindInlay(*FInlayFrame, effect);
  FInlayFrame->setAutoFillBackground(true);
  FInlayFrame->show();
}

// The panel is hidden while the inlay is exchanged, so the steps between are not painted.
void TfrEffect::afterListChange() {
  FillInstalledEffects();
  pnlEffect->hide();
  ShowInlay();
  pnlEffect->show();
}

void TfrEffect::btnAddEffectsClick() {
  QListWidgetItem* chosen = lbAvailable->currentItem();
  // With no current item the class is null, and it is left to Add to answer with a refusal.
  const auto effectClass =
      chosen ? reinterpret_cast<TdtpEffectClass>(chosen->data(Qt::UserRole).value<quintptr>()) : nullptr;
  if (const auto added = FRules.Add(effectClass); added != TEffectStackRules::TAdded::Added) {
    // No effect chosen is a question of the information box; a full stack is a refusal.
    if (added == TEffectStackRules::TAdded::NoClass)
      Host().TellUser(TEffectStackRules::AddRefusal(added));
    else
      Host().ReportFrameError(TEffectStackRules::AddRefusal(added));
    return;
  }
  afterListChange();
}

// currentRow is -1 when no row is current and is passed on as it is. The list is refilled whatever
// Remove did.
void TfrEffect::btnRemovesEffectClick() {
  FRules.Remove(clbInstalled->currentRow());
  afterListChange();
}

// A move that FRules turns down returns false and leaves the list and inlay untouched.
void TfrEffect::btnEffectUp2Click() {
  if (FRules.MoveUp(clbInstalled->currentRow())) afterListChange();
}

void TfrEffect::btnEffectDn2Click() {
  if (FRules.MoveDown(clbInstalled->currentRow())) afterListChange();
}

// Refills nothing, because the list already shows the new row; only the selection in FRules and
// the inlay follow.
void TfrEffect::clbInstalledClick() {
  if (Binding().IsUpdating()) return;
  FRules.SelectRow(clbInstalled->currentRow());
  ShowInlay();
}

// Sends the checks of the whole list in row order: three rows with the second cleared give true,
// false, true.
void TfrEffect::clbInstalledClickCheck() {
  std::vector<bool> checks;
  for (int32_t i = 0; i < clbInstalled->count(); ++i) checks.push_back(clbInstalled->item(i)->checkState() == Qt::Checked);
  FRules.SetChecks(checks);
  FillInstalledEffects();
  // The kind is not worked out again here, so this relies on SetChecks leaving the same effect
  // current. No inlay exists before the first ShowInlay.
  if (FInlayFrame) BindInlay(*FInlayFrame, FRules.CurrentEffect());
}

}  // namespace vistrel::editors
