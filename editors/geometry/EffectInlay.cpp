/*
 * Shared base of the effect inlays, with the factory and binder the frame uses. User input arrives
 * as Qt signals on track bars and spin edits; the handlers drop it while Binding() is updating and
 * otherwise hand it to the write callback given by the subclass. In the other direction, a refresh
 * puts the effect's values on the controls with their signals blocked, so showing a value does not
 * write it back. Bind joins the two by setting the effect and then running the writes queued in
 * FWriter.
 */
#include <QAbstractButton>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "docengine/model/dtpEffectShape.h"
#include "editors/geometry/EffectInlays.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {

// The base is built before FWriter, which takes its Binding(). titleConstant is kept as a pointer
// for later language changes, so it must outlive the inlay, as a string literal does. takeAt hands
// over the layout item without deleting it, hence the delete.
TEffectInlay::TEffectInlay(const char* formName, const char* titleConstant, QWidget* parent)
    : TfrInlay(parent), FTitleConstant(titleConstant), FWriter(Binding()) {
  setObjectName(formName);
  SetTitle(lang::LangConstant(titleConstant));
  // Each inlay ends its own column with a stretch, below its controls.
  delete Content().takeAt(Content().count() - 1);
}

// The queue runs after SetEffect has returned, not in the middle of a refresh. The write template
// calls this again after a successful write, so controls show what the effect holds.
void TEffectInlay::Bind(TdtpEffect* effect) {
  SetEffect(effect);
  FWriter.RunQueued();
}

// RefreshEffect can count on a non-null effect that Edits accepted.
void TEffectInlay::UpdateFromEffect() {
  TfrInlay::UpdateFromEffect();
  if (Effect() && Edits(*Effect())) RefreshEffect();
}

// QAbstractButton covers check boxes and radio buttons too. A widget of another kind is left
// without text and raises no error.
void TEffectInlay::setCaption(QWidget* widget, const char* constant) {
  const QString text = qt::lc(constant);
  if (auto* label = qobject_cast<QLabel*>(widget))
    label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(widget))
    button->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(widget))
    group->setTitle(text);
}

// FCaptions holds raw pointers, so a captioned widget must live as long as the inlay.
void TEffectInlay::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    SetTitle(lang::LangConstant(FTitleConstant));
    // The title was just reset from its constant, so the indent is applied once, not on top of an
    // earlier one.
    if (Effect()) SetTitle(IndentedInlayTitle(TitleText()));
    for (const auto& [widget, constant] : FCaptions) setCaption(widget, constant);
  }
  TfrInlay::changeEvent(event);
}

void TEffectInlay::setPreview(bool on) {
  TdtpEffectShape* shape = Effect() ? Effect()->GetParent() : nullptr;
  if (shape && shape->GetPreview() != on) shape->SetPreview(on);
}

TEffectInlay::TTrack& TEffectInlay::addTrack(const char* name, const char* captionConstant, int32_t min, int32_t max,
                                             int32_t tick, TScheme scheme, std::function<void(int32_t)> write,
                                             bool valueLabel, std::optional<TSpinRange> spin,
                                             std::function<double(int32_t)> toSpin,
                                             std::function<int32_t(double)> fromSpin) {
  // Held by pointer so that the returned reference, and those from Track, stay valid when FTracks
  // grows.
  auto track = std::make_unique<TTrack>();
  TTrack& t = *track;
  auto* row = new QWidget(this);
  auto* grid = new QGridLayout(row);
  grid->setContentsMargins(0, 2, 0, 2);
  t.Caption = captioned(new QLabel(row), captionConstant);
  grid->addWidget(t.Caption, 0, 0);
  if (valueLabel) {
    t.Value = new QLabel(row);
    // Swaps the first three characters of name for "lb": "xyzDepth" gives "lbDepth". The name must
    // have at least three characters.
    t.Value->setObjectName(QString("lb") + (name + 3));
    t.Value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(t.Value, 0, 1);
  }
  t.Bar = new QSlider(Qt::Horizontal, row);
  t.Bar->setObjectName(name);
  t.Bar->setRange(min, max);
  if (tick > 0) {
    t.Bar->setTickInterval(tick);
    t.Bar->setTickPosition(QSlider::TicksBelow);
  }
  grid->addWidget(t.Bar, 1, 0, 1, 2);
  if (spin) {
    t.Spin = new QDoubleSpinBox(row);
    t.Spin->setRange(spin->Min, spin->Max);
    t.Spin->setSingleStep(spin->Step);
    t.Spin->setDecimals(spin->Decimals);
    t.Spin->setMinimumWidth(76);
    grid->addWidget(t.Spin, 1, 2);
  }
  grid->setColumnStretch(0, 1);
  Content().addWidget(row);

  QSlider* bar = t.Bar;
  QDoubleSpinBox* spinBox = t.Spin;
  // Blocked, because the spin edit's own signal would set the bar again through fromSpin, and
  // rounding could move it.
  const auto follow = [spinBox, toSpin](int32_t p) {
    if (!spinBox || !toSpin) return;
    const QSignalBlocker hold(spinBox);
    spinBox->setValue(toSpin(p));
  };
  // Scheme C with the bar held from 5 to 8 shows 6, 7 and 8 in the spin edit and writes 8 once, on
  // release. A key step does not hold the bar down, so it is written here.
  connect(bar, &QSlider::valueChanged, this, [this, bar, scheme, write, follow](int value) {
    if (Binding().IsUpdating()) return;
    if (scheme == TScheme::C && bar->isSliderDown()) {
      // Held: the spin edit follows, the effect waits for the release.
      follow(value);
      return;
    }
    if (Effect()) Effect()->NextUndoNoRepeatedPropertyChange();
    write(value);
  });
  connect(bar, &QSlider::sliderPressed, this, [this, scheme] {
    FWriter.BeginDrag();
    if (scheme == TScheme::A) setPreview(true);
  });
  // The scheme C write comes before EndDrag, so it still falls inside the drag begun on press.
  connect(bar, &QSlider::sliderReleased, this, [this, bar, scheme, write] {
    if (scheme == TScheme::C && !Binding().IsUpdating()) {
      if (Effect()) Effect()->NextUndoNoRepeatedPropertyChange();
      write(bar->value());
    }
    FWriter.EndDrag();
    if (scheme == TScheme::A) setPreview(false);
  });
  // The spin edit does not write; it moves the bar, whose handler does. A value that maps to the
  // current position therefore writes nothing.
  if (spinBox && fromSpin)
    connect(spinBox, &QDoubleSpinBox::valueChanged, this, [this, bar, fromSpin](double v) {
      if (Binding().IsUpdating()) return;
      bar->setValue(fromSpin(v));
    });
  FTracks.push_back(std::move(track));
  return t;
}

void TEffectInlay::showTrack(TTrack& track, int32_t position, std::function<double(int32_t)> toSpin) {
  // A bar the user holds stays under the mouse.
  if (track.Bar->isSliderDown()) return;
  {
    const QSignalBlocker hold(track.Bar);
    track.Bar->setValue(position);
  }
  // Converts the bar's value, not position, because the bar clamps: on a range of 0 to 20,
  // position 25 shows as 20. DontChange holds back the spin edit alone; the bar has moved already.
  if (track.Spin && toSpin && !DontChange) {
    const QSignalBlocker hold(track.Spin);
    track.Spin->setValue(toSpin(track.Bar->value()));
  }
}

// Writes on each value change, typing included: entering 12 can write 1 and then 12.
QDoubleSpinBox* TEffectInlay::addSpin(const char* name, const char* captionConstant, TSpinRange range,
                                      std::function<void(double)> write) {
  auto* row = new QWidget(this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 2, 0, 2);
  line->addWidget(captioned(new QLabel(row), captionConstant), 1);
  auto* spin = new QDoubleSpinBox(row);
  spin->setObjectName(name);
  spin->setRange(range.Min, range.Max);
  spin->setSingleStep(range.Step);
  spin->setDecimals(range.Decimals);
  spin->setMinimumWidth(76);
  line->addWidget(spin);
  Content().addWidget(row);
  connect(spin, &QDoubleSpinBox::valueChanged, this, [this, write](double v) {
    if (Binding().IsUpdating()) return;
    write(v);
  });
  return spin;
}

// ---------------------------------------------------------------------------------------------

namespace {

// A local static is built on first use, so a maker can be installed even during static
// initialisation.
TInlayMaker& gradientMaker() {
  static TInlayMaker maker;
  return maker;
}

}  // namespace

void SetGradientInlayMaker(TInlayMaker maker) { gradientMaker() = std::move(maker); }

std::unique_ptr<TfrInlay> CreateInlay(TInlayKind kind, QWidget* parent) {
  switch (kind) {
    case TInlayKind::ikMask: return std::make_unique<TfrMaskInlay>(parent);
    case TInlayKind::ikBrightContr: return std::make_unique<TfrBrightContrInlay>(parent);
    case TInlayKind::ikHslAdjust: return std::make_unique<TfrHslAdjustInlay>(parent);
    case TInlayKind::ikSepia: return std::make_unique<TfrSepiaInlay>(parent);
    case TInlayKind::ikShadow: return std::make_unique<TfrShadowInlay>(parent);
    case TInlayKind::ikFrame: return std::make_unique<TfrFrameInlay>(parent);
    case TInlayKind::ikGradient:
      if (gradientMaker()) return gradientMaker()(parent);
      break;
    case TInlayKind::ikTexture: return std::make_unique<TfrTextureInlay>(parent);
    case TInlayKind::ikReflect: return std::make_unique<TfrReflectInlay>(parent);
    case TInlayKind::ikBlur: return std::make_unique<TfrBlurInlay>(parent);
    case TInlayKind::ikWhite: return std::make_unique<TfrWhiteInlay>(parent);
    case TInlayKind::ikNoise: return std::make_unique<TfrNoiseInlay>(parent);
    case TInlayKind::ikBevel: return std::make_unique<TfrBevelInlay>(parent);
    case TInlayKind::ikMotionBlur: return std::make_unique<TfrMotionBlurInlay>(parent);
    case TInlayKind::ikSharpen: return std::make_unique<TfrSharpenInlay>(parent);
    case TInlayKind::ikBase: break;
  }
  // Reached for ikBase and for ikGradient while no maker is installed.
  auto base = std::make_unique<TfrInlay>(parent);
  // The base form's caption is a single blank.
  base->SetTitle(" ");
  return base;
}

void BindInlay(TfrInlay& inlay, TdtpEffect* effect) {
  if (auto* ours = dynamic_cast<TEffectInlay*>(&inlay))
    ours->Bind(effect);
  else
    inlay.SetEffect(effect);
}

}  // namespace vistrel::editors
