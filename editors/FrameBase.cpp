/*
 * Builds the common body of the property panels and carries changes between controls and shapes.
 * SetDocument binds the selection, and the binding calls UpdateFromShapes to load the controls; a
 * click goes the other way, through Guarded and Binding().Change, to the bound shapes. An applied
 * number field is checked later, from the event loop, by binding again and comparing what the
 * field then shows with what was typed. Exceptions in handlers end as messages at the host.
 */
#include "editors/FrameBase.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "docengine/model/dtpShape.h"
#include "editors/DecimalSpinEdit.h"
#include "editors/ShapeFrameRules.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::editors {
namespace {

using qt::lc;

}  // namespace

QScrollArea* MakeFrameScrollBox(QWidget* parent, QVBoxLayout*& content) {
  auto* box = new QScrollArea(parent);
  box->setObjectName("sPanel1");
  box->setWidgetResizable(true);
  box->setFrameShape(QFrame::NoFrame);
  box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* inner = new QWidget(box);
  inner->setObjectName("sPanel1Content");
  content = new QVBoxLayout(inner);
  content->setContentsMargins(6, 6, 6, 6);
  content->setSpacing(6);
  // The stretch stays last and pushes the controls to the top, so controls are inserted by index
  // before it; one added after it would sit at the bottom.
  content->addStretch(1);
  box->setWidget(inner);
  return box;
}

void MakeFrameTitleBar(QWidget& bar, const char* name) {
  bar.setObjectName(name);
  bar.setFixedHeight(25);
  bar.setAutoFillBackground(true);
  bar.setBackgroundRole(QPalette::Mid);
}

// The binding just stores the callback here. No refresh runs during construction, when a
// descendant's UpdateFromShapes could not be reached and its controls would not exist.
TfrBase::TfrBase(IFrameHost& host, QWidget* parent)
    : QWidget(parent), FHost(host), FBinding([this] { UpdateFromShapes(); }) {
  setObjectName("frBase");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  pnlTitle = new QWidget(this);
  MakeFrameTitleBar(*pnlTitle, "pnlTitle");
  auto* titleRow = new QHBoxLayout(pnlTitle);
  titleRow->setContentsMargins(6, 0, 6, 0);
  lblTitle = new QLabel(pnlTitle);
  lblTitle->setObjectName("lblTitle");
  QFont font = lblTitle->font();
  font.setBold(true);
  font.setPixelSize(16);
  lblTitle->setFont(font);
  lblTitle->setForegroundRole(QPalette::WindowText);
  titleRow->addWidget(lblTitle);
  column->addWidget(pnlTitle);

  sPanel1 = MakeFrameScrollBox(this, FContent);
  sPanel1->installEventFilter(this);
  column->addWidget(sPanel1, 1);
}

TfrBase::~TfrBase() = default;

void TfrBase::SetDocument(TdtpDocument* document) { FBinding.SetDocument(document); }

void TfrBase::FieldApplied(TDecimalSpinEdit& field, const std::string& typed, const std::string& before) {
  if (!PutsBackApplied(field) || ShapeCount() == 0) return;
  // Posted after the window's own re-binding, which the write asked for first.
  QTimer::singleShot(0, this, [this, edit = QPointer<TDecimalSpinEdit>(&field), typed, before] {
    // The field may have been deleted before the timer fired, which the QPointer shows as null.
    // The frame itself needs no such test: as the timer's context object, its deletion cancels the
    // call.
    if (!edit || !Document()) return;
    Guarded([this] { SetDocument(Document()); });
    // New typing since then makes the text in the edit a different entry, which says nothing about
    // the one being checked.
    if (edit->Typing()) return;
    const std::optional<double> wanted = ParseDecimalText(typed);
    const std::optional<double> shown = edit->Value();
    const int32_t decimals = edit->Decimals();
    // Compared as text in the field's own decimals, so a typed 1.5 matches a shown 1.50. If 500
    // was typed over 10.00 and the shapes hold 100, the texts differ, but the field no longer
    // shows 10.00 and no message comes. If it still shows 10.00, the value was refused.
    if (wanted && shown && DecimalText(*wanted, decimals) == DecimalText(*shown, decimals)) return;
    // A value the shapes took in their own way (a limit, a rounding) shows as they hold it.
    if (edit->Text() != before) return;
    FHost.ReportFrameError(lang::LangFormat("fieldRefused", {typed}));
  });
}

// Catches what derives from std::exception; anything else thrown passes through.
void TfrBase::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    FHost.ReportFrameError(e.what());
  }
}

void TfrBase::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

bool TfrBase::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sPanel1 && event->type() == QEvent::Resize) sPanel1Resize();
  return QWidget::eventFilter(watched, event);
}

void TfrBase::sPanel1Resize() {
  // Asking the host or switching the scroll bar policy can resize the panel again; the nested
  // event is dropped here, or the two could call each other without end.
  if (dntch) return;
  TFlagHold hold(dntch);
  switch (FHost.FramePanelResized()) {
    case TFrameScrollBar::fsbShown: sPanel1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); break;
    case TFrameScrollBar::fsbHidden: sPanel1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded); break;
    case TFrameScrollBar::fsbUnchanged: break;
  }
}

TfrEffectBase::TfrEffectBase(IFrameHost& host, QWidget* parent) : TfrBase(host, parent) {
  setObjectName("frEffectBase");
  chbMirrored = new QCheckBox(this);
  chbMirrored->setObjectName("chbMirrored");
  chbFlipped = new QCheckBox(this);
  chbFlipped->setObjectName("chbFlipped");
  Content().insertWidget(0, chbMirrored);
  Content().insertWidget(1, chbFlipped);
  connect(chbMirrored, &QCheckBox::clicked, this, [this] { Guarded([this] { chbMirroredClick(); }); });
  connect(chbFlipped, &QCheckBox::clicked, this, [this] { Guarded([this] { chbFlippedClick(); }); });
  // Named with its class because virtual calls in a constructor do not reach descendants; a
  // descendant sets its own captions in its own constructor.
  TfrEffectBase::Retranslate();
}

void TfrEffectBase::Retranslate() {
  TfrBase::Retranslate();
  chbMirrored->setText(lc("chbMirrored.Caption"));
  chbFlipped->setText(lc("chbFlipped.Caption"));
  Title().setText(QString::fromStdString(EffectFrameTitle(ShapeCount())));
}

void TfrEffectBase::UpdateFromShapes() {
  TfrBase::UpdateFromShapes();
  // With nothing bound the boxes and the title keep their last state.
  if (ShapeCount() == 0) return;
  Title().setText(QString::fromStdString(EffectFrameTitle(ShapeCount())));
  const TdtpShape& first = *GetShapes(0);
  // setChecked emits toggled when the state changes; the blockers keep a listener from taking this
  // loading for a user's change.
  const QSignalBlocker holdMirrored(chbMirrored), holdFlipped(chbFlipped);
  chbMirrored->setChecked(first.GetMirrored());
  chbFlipped->setChecked(first.GetFlipped());
}

void TfrEffectBase::chbMirroredClick() {
  // Every bound shape gets the state the box now shows, so a mixed selection becomes uniform
  // instead of each shape flipping its own value.
  const bool value = chbMirrored->isChecked();
  Binding().Change([value](TdtpShape& shape) { shape.SetMirrored(value); });
}

void TfrEffectBase::chbFlippedClick() {
  const bool value = chbFlipped->isChecked();
  Binding().Change([value](TdtpShape& shape) { shape.SetFlipped(value); });
}

}  // namespace vistrel::editors
