// The inlays of the decorations: shadow, bevel, motion blur (the three with a knob), frame, white
// balance, texture and mask.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "docengine/raster/dtpGraphics.h"
#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSelect.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/HSVBox.h"
#include "editors/geometry/EffectInlays.h"
#include "editors/geometry/InlayRules.h"
#include "editors/geometry/Knob.h"
#include "editors/geometry/TextureSources.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpFrameEffect.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/effects/dtpTextureEffect.h"

namespace vistrel::editors {
namespace {

QString formatted(const char* format, double value) { return QString::fromStdString(rtl::Format(format, value)); }
int32_t rounded(double v) { return static_cast<int32_t>(std::lround(v)); }

// The inlays' knob: 88 x 88, a red line.
TmKnob* makeKnob(QWidget* parent, int32_t min, int32_t max) {
  // The parent widget owns the knob, so callers keep only a plain pointer. The object name is
  // fixed because each inlay that calls this has a single knob.
  auto* knob = new TmKnob(parent);
  knob->setObjectName("mKnob1");
  knob->setFixedSize(88, 88);
  knob->SetMin(min);
  knob->SetMax(max);
  knob->SetFaceColor(Qt::red);
  knob->SetTickColor(QColor(0x80, 0, 0));
  return knob;
}

// Shows a value without firing valueChanged, so that a refresh does not run the handlers that
// write to the effect.
void setSpin(QDoubleSpinBox& spin, double value) {
  const QSignalBlocker hold(&spin);
  spin.setValue(value);
}

// Gives null both for no effect at all and for an effect of another type, so one test covers the
// two cases.
TdtpTextureEffect* textureOf(TdtpEffect* effect) { return dynamic_cast<TdtpTextureEffect*>(effect); }

}  // namespace

// Builds a knob whose value reaches the effect only when the mouse button is let go. A press sets
// DontChange, moves change just the label, and the release clears the flag and calls apply once.
// The shown function turns a knob position into the number on the label, while apply gets the raw
// position. Inlays that use this knob return early from RefreshEffect while DontChange is set.
TmKnob* TEffectInlay::addReleaseKnob(const char* captionConstant, int32_t min, int32_t max, QLabel*& angleLabel,
                                     std::function<int32_t(int32_t)> shown, std::function<void(int32_t)> apply) {
  auto* knobRow = new QWidget(this);
  auto* grid = new QGridLayout(knobRow);
  grid->setContentsMargins(0, 4, 0, 4);
  grid->addWidget(captioned(new QLabel(knobRow), captionConstant), 0, 0);
  // The label goes to the caller's member and to a local pointer; the handlers below copy the
  // pointer, since they outlive this call.
  QLabel* label = angleLabel = new QLabel(knobRow);
  label->setObjectName("sLabAng1");
  grid->addWidget(label, 1, 0, Qt::AlignTop);
  TmKnob* knob = makeKnob(knobRow, min, max);
  grid->addWidget(knob, 0, 1, 2, 1);
  grid->setColumnStretch(0, 1);
  Content().addWidget(knobRow);
  knob->OnMouseDown = [this](TmKnob&, Qt::MouseButtons, int32_t, int32_t) { DontChange = true; };
  knob->OnMouseMove = [label, shown](TmKnob& k, Qt::MouseButtons buttons, int32_t, int32_t) {
    // Without the left button the mouse is only passing over the knob, and the label keeps its
    // number.
    if (buttons & Qt::LeftButton) label->setText(QString::number(shown(k.GetPosition())));
  };
  knob->OnMouseUp = [this, label, shown, apply](TmKnob& k, Qt::MouseButtons, int32_t, int32_t) {
    // Cleared before the early return below: a release that comes during an update must still end
    // the drag, or later refreshes would go on being skipped.
    DontChange = false;
    if (Binding().IsUpdating()) return;
    label->setText(QString::number(shown(k.GetPosition())));
    if (Effect()) Effect()->NextUndoNoRepeatedPropertyChange();
    apply(k.GetPosition());
  };
  return knob;
}

// --- Shadow (scheme B, the knob writes on every move) ---------------------------------------------

TfrShadowInlay::TfrShadowInlay(QWidget* parent) : TEffectInlay("frShadowInlay", "frshadowinlay.Title", parent) {
  auto* colourRow = new QWidget(this);
  auto* colourLine = new QHBoxLayout(colourRow);
  colourLine->setContentsMargins(0, 2, 0, 2);
  colourLine->addWidget(captioned(new QLabel(colourRow), "frshadowinlay.Color"), 1);
  cpbColor = new TsColorSelectEx(colourRow);
  cpbColor->setObjectName("cpbColor");
  colourLine->addWidget(cpbColor);
  Content().addWidget(colourRow);
  cpbColor->OnChange = [this] {
    const vcl::TColor c = cpbColor->ColorValue();
    // A colour that RefreshEffect puts into the selector is not written back to the effect it came
    // from.
    if (!Binding().IsUpdating()) write<TdtpShadowEffect>([c](auto& e) { e.SetColor(c); });
  };
  // Positions 1 to 1000 stand for a blur up to 15: position 200 is 200 / 1000 * 15 = 3, and 3 in
  // the spin box goes back to 3 / 15 * 1000 = 200. The lowest position, 1, is a blur of 0.015.
  TTrack& blur = addTrack(
      "trbBlur", "frshadowinlay.Blur", 1, 1000, 50, TScheme::B,
      [this](int32_t p) { write<TdtpShadowEffect>([p](auto& e) { e.SetBlur(p / 1000.0f * 15); }); }, true,
      TSpinRange{0, 15, 0.5, 3}, [](int32_t p) { return p / 1000.0 * 15; }, [](double v) { return rounded(v / 15 * 1000); });
  // Starts the bar at a blur of 3; RefreshEffect replaces it with the value of the bound effect.
  blur.Bar->setValue(200);
  // Three scales meet here: the bar has 0 to 1000, the effect stores 0 to 2, and the spin box
  // shows percent up to 200. Position 700 is stored as 1.4 and shown as 140; typing 140 gives 140
  // / 2 / 100 * 1000 = 700 again.
  TTrack& intensity = addTrack(
      "trbIntensity", "frshadowinlay.Intensity", 0, 1000, 50, TScheme::B,
      [this](int32_t p) { write<TdtpShadowEffect>([p](auto& e) { e.SetIntensity(p / 1000.0f * 2); }); }, true,
      TSpinRange{0, 200, 10, 3}, [](int32_t p) { return p / 1000.0 * 2 * 100; },
      [](double v) { return rounded(v / 2 / 100 * 1000); });
  intensity.Bar->setValue(700);

  auto* knobRow = new QWidget(this);
  auto* grid = new QGridLayout(knobRow);
  grid->setContentsMargins(0, 4, 0, 4);
  grid->addWidget(captioned(new QLabel(knobRow), "frshadowinlay.Depth"), 0, 0);
  shsize = new QDoubleSpinBox(knobRow);
  shsize->setObjectName("shsize");
  // Tenths of DeltaS, up to what a shadow holds.
  shsize->setRange(0, std::round(TdtpShadowEffect::MaxScale * 10));
  shsize->setSingleStep(1);
  shsize->setDecimals(0);
  shsize->setMaximumWidth(90);
  grid->addWidget(shsize, 1, 0, Qt::AlignTop);
  mKnob1 = makeKnob(knobRow, -200, 200);
  grid->addWidget(mKnob1, 0, 1, 3, 1);
  sLabAng1 = new QLabel(knobRow);
  sLabAng1->setObjectName("sLabAng1");
  grid->addWidget(sLabAng1, 2, 0);
  grid->setColumnStretch(0, 1);
  Content().addWidget(knobRow);
  Content().addStretch(1);

  connect(shsize, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (Binding().IsUpdating() || DontChange) return;
    // The spin box counts tenths, so 25 is stored as a DeltaS of 2.5. RefreshEffect multiplies by
    // 10 to get back.
    write<TdtpShadowEffect>([v](auto& e) { e.SetDeltaS(static_cast<float>(v * 0.1)); });
  });
  mKnob1->OnChange = [this](TmKnob&, int32_t k) { mKnob1Change(k); };
  // This knob writes on each change of position, unlike the release knobs, so the press and the
  // release tell the writer where one drag begins and ends.
  mKnob1->OnMouseDown = [this](TmKnob&, Qt::MouseButtons, int32_t, int32_t) { Writer().BeginDrag(); };
  mKnob1->OnMouseUp = [this](TmKnob&, Qt::MouseButtons, int32_t, int32_t) { Writer().EndDrag(); };
}

bool TfrShadowInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpShadowEffect*>(&effect) != nullptr;
}

// Turns a knob position into a direction and stores both. DeltaA keeps the raw position, not the
// angle, so that RefreshEffect can put the knob back exactly where it stood; the angle is only for
// the label.
void TfrShadowInlay::mKnob1Change(int32_t k) {
  if (Binding().IsUpdating() || DontChange) return;
  const TShadowDirection d = ShadowDirection(k);
  sLabAng1->setText(QString::number(rounded(d.Angle)));
  // The three values of one move are one step.
  write<TdtpShadowEffect>([&d, k](auto& e) {
    e.SetDeltaX(static_cast<float>(d.X));
    e.SetDeltaY(static_cast<float>(d.Y));
    e.SetDeltaA(k);
  });
}

void TfrShadowInlay::RefreshEffect() {
  auto& e = static_cast<TdtpShadowEffect&>(*Effect());
  cpbColor->SetColorValue(e.GetColor());
  Track(0).Value->setText(formatted("%3.1f", e.GetBlur()));
  // Undoes the scale of the write handler: a blur of 3 gives 3 / 15 * 1000 = 200. The same factor
  // of 15 stands in the constructor, and the two have to change together.
  showTrack(Track(0), rounded(e.GetBlur() / 15 * 1000), [](int32_t p) { return p / 1000.0 * 15; });
  // The doubled percent sign prints a single one, so an intensity of 1.4 reads 140.0%.
  Track(1).Value->setText(formatted("%3.1f%%", e.GetIntensity() * 100));
  showTrack(Track(1), rounded(e.GetIntensity() / 2 * 1000), [](int32_t p) { return p / 1000.0 * 2 * 100; });
  // Starts from the stored position; the branch for older shadows below may replace it with one
  // worked out from the offsets.
  int32_t knob = e.GetDeltaA();
  if (IsLegacyShadow(e.GetDeltaS(), e.GetDeltaA())) {
    // From an older editor that set only the offsets: size and direction come from them, and
    // the shadow is stored the way this editor keeps it, after the refresh, where it stands.
    const TLegacyShadow legacy = ConvertLegacyShadow(e.GetDeltaX(), e.GetDeltaY());
    setSpin(*shsize, legacy.Depth);
    // The conversion does not always yield a direction. Without one the knob stays at the stored
    // DeltaA.
    if (legacy.DeltaA) knob = *legacy.DeltaA;
    // The lambda runs after this method has returned, so it holds its own copy of the converted
    // values and checks the type of the effect it is handed.
    Writer().WriteAfterRefresh([legacy](TdtpEffect& effect) {
      auto* s = dynamic_cast<TdtpShadowEffect*>(&effect);
      // A size beyond what a shadow holds stays in the older form, which draws the same.
      if (!s || legacy.DeltaS > TdtpShadowEffect::MaxScale) return;
      if (legacy.DeltaA) s->SetDeltaA(*legacy.DeltaA);
      s->SetDeltaS(static_cast<float>(legacy.DeltaS));
      // With a size of 0 the stored offsets are left as they are; only a real size brings
      // converted ones with it.
      if (legacy.DeltaS > 0) {
        s->SetDeltaX(static_cast<float>(legacy.DeltaX));
        s->SetDeltaY(static_cast<float>(legacy.DeltaY));
      }
    });
  } else {
    // DeltaS in tenths, the reverse of the spin box handler: 2.5 shows as 25. The rounding removes
    // float residue, as when a stored 0.3 times 10 comes out slightly above 3.
    setSpin(*shsize, std::round(e.GetDeltaS() * 10));
  }
  // The knob reports its new position to a handler that the refresh holds.
  mKnob1->SetPosition(knob);
  mKnob1->UpdatePositionAngle();
  // Taken from the knob and not from the local value, so the label gives the angle of the position
  // that the knob really holds.
  sLabAng1->setText(QString::number(rounded(ShadowDirection(mKnob1->GetPosition()).Angle)));
}

// --- Bevel (scheme C, the knob applies on release) -----------------------------------------------

TfrBevelInlay::TfrBevelInlay(QWidget* parent) : TEffectInlay("frBevelInlay", "frbevelinlay.Title", parent) {
  // The track captioned as size writes the effect's blur, one unit for each position.
  // RefreshEffect reads it back from GetBlur, so the two must stay on the same property.
  TTrack& size = addTrack(
      "trbDepth", "frbevelinlay.Size", 0, 100, 10, TScheme::C,
      [this](int32_t p) { write<TdtpBevelEffect>([p](auto& e) { e.SetBlur(p); }); }, false, TSpinRange{0, 100, 1, 0},
      [](int32_t p) { return static_cast<double>(p); }, [](double v) { return rounded(v); });
  size.Bar->setSingleStep(10);
  size.Bar->setPageStep(10);
  // The spin edit goes beyond the bar, which limits it to 10.
  addTrack("sDepth1", "frbevelinlay.Depth", 0, 10, 0, TScheme::B,
           [this](int32_t p) { write<TdtpBevelEffect>([p](auto& e) { e.SetDepth(p); }); }, false,
           TSpinRange{0, 1000, 1, 0}, [](int32_t p) { return static_cast<double>(p); }, [](double v) { return rounded(v); });
  // The elevation is stored as a float but edited in whole steps from 0 to 10.
  addTrack("sElevation1", "frbevelinlay.Smooth", 0, 10, 0, TScheme::B,
           [this](int32_t p) { write<TdtpBevelEffect>([p](auto& e) { e.SetElevation(static_cast<float>(p)); }); }, false,
           TSpinRange{0, 10, 1, 0}, [](int32_t p) { return static_cast<double>(p); }, [](double v) { return rounded(v); });
  // The knob runs over 0 to 360 and its position is the azimuth itself, so the label needs no
  // conversion.
  mKnob1 = addReleaseKnob("frbevelinlay.Azimuth", 0, 360, sLabAng1, [](int32_t k) { return k; }, [this](int32_t k) {
    write<TdtpBevelEffect>([k](auto& e) { e.SetAzimuth(static_cast<float>(k)); });
  });
  Content().addStretch(1);
}

bool TfrBevelInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpBevelEffect*>(&effect) != nullptr;
}

void TfrBevelInlay::RefreshEffect() {
  // While the knob is held down the whole refresh is skipped. Otherwise SetPosition below would
  // pull the knob back to the stored azimuth under the user's mouse, as the new one is written
  // only on release.
  if (DontChange) return;
  const auto& e = static_cast<const TdtpBevelEffect&>(*Effect());
  const auto same = [](int32_t p) { return static_cast<double>(p); };
  showTrack(Track(0), e.GetBlur(), same);
  // Has to come before the setSpin below, which puts the full depth back: for a stored depth of 50
  // the bar stops at its end, 10, while the spin box shows 50.
  showTrack(Track(1), e.GetDepth(), same);
  // A fraction in the stored elevation is rounded for display only: 2.4 shows as 2, and the effect
  // keeps 2.4 until the user changes the track.
  showTrack(Track(2), rounded(e.GetElevation()), same);
  // Beyond the bar the spin edit shows the stored depth.
  setSpin(*Track(1).Spin, e.GetDepth());
  mKnob1->SetPosition(rounded(e.GetAzimuth()));
  mKnob1->UpdatePositionAngle();
  sLabAng1->setText(QString::number(mKnob1->GetPosition()));
}

// --- Motion blur (scheme C, the knob applies on release) -----------------------------------------

TfrMotionBlurInlay::TfrMotionBlurInlay(QWidget* parent)
    : TEffectInlay("frMotionBlurInlay", "frmotionblurinlay.Title", parent) {
  // The depth is the bar position itself, a whole number from 0 to 20, stored as the effect's
  // blur.
  TTrack& depth = addTrack(
      "trbDepth", "frmotionblurinlay.Depth", 0, 20, 5, TScheme::C,
      [this](int32_t p) { write<TdtpMotionBlurEffect>([p](auto& e) { e.SetBlur(p); }); }, false,
      TSpinRange{0, 20, 1, 0}, [](int32_t p) { return static_cast<double>(p); }, [](double v) { return rounded(v); });
  depth.Bar->setSingleStep(5);
  depth.Bar->setPageStep(5);
  mKnob1 = addReleaseKnob("frmotionblurinlay.Azimuth", -200, 200, sLabAng1, MotionBlurAngle, [this](int32_t k) {
    // The effect keeps two forms of one direction: the angle and the knob position it came from.
    // Both go into one write so that they cannot disagree, and RefreshEffect reads the position
    // for the knob and the angle for the label.
    const int32_t a = MotionBlurAngle(k);
    write<TdtpMotionBlurEffect>([k, a](auto& e) {
      e.SetAzimuth(a);
      e.SetAzimuthK(k);
    });
  });
  Content().addStretch(1);
}

bool TfrMotionBlurInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpMotionBlurEffect*>(&effect) != nullptr;
}

void TfrMotionBlurInlay::RefreshEffect() {
  // As for the bevel, a refresh during a drag would set the knob back to the old position before
  // the release has written the new one.
  if (DontChange) return;
  const auto& e = static_cast<const TdtpMotionBlurEffect&>(*Effect());
  showTrack(Track(0), e.GetBlur(), [](int32_t p) { return static_cast<double>(p); });
  // The stored position is used here and not the angle, so no reverse of MotionBlurAngle is
  // needed.
  mKnob1->SetPosition(e.GetAzimuthK());
  mKnob1->UpdatePositionAngle();
  sLabAng1->setText(QString::number(e.GetAzimuth()));
}

// --- Frame (scheme D) ----------------------------------------------------------------------------

TfrFrameInlay::TfrFrameInlay(QWidget* parent) : TEffectInlay("frFrameInlay", "frframeinlay.Title", parent) {
  // One range for width, spacing and radius: 0 to 15 in steps of 0.5 with one decimal.
  const TSpinRange mm{0, 15, 0.5, 1};
  edFrameWidth = addSpin("edFrameWidth", "frframeinlay.Width", mm,
                         [this](double v) { write<TdtpFrameEffect>([v](auto& e) { e.SetFrameWidth(static_cast<float>(v)); }); });
  edFrameSpacing = addSpin("edFrameSpacing", "frframeinlay.Spacing", mm, [this](double v) {
    write<TdtpFrameEffect>([v](auto& e) { e.SetFrameSpacing(static_cast<float>(v)); });
  });
  edFrameRadius = addSpin("edFrameRadius", "frframeinlay.Radius", mm, [this](double v) {
    write<TdtpFrameEffect>([v](auto& e) { e.SetFrameRadius(static_cast<float>(v)); });
  });
  auto* colours = new QWidget(this);
  auto* line = new QHBoxLayout(colours);
  line->setContentsMargins(0, 2, 0, 2);
  line->addWidget(captioned(new QLabel(colours), "frframeinlay.Color"), 1);
  cpbFrameColor = new TsColorSelectEx(colours);
  cpbFrameColor->setObjectName("cpbFrameColor");
  cpbFillColor = new TsColorSelectEx(colours);
  cpbFillColor->setObjectName("cpbFillColor");
  line->addWidget(cpbFrameColor);
  line->addWidget(cpbFillColor);
  Content().addWidget(colours);
  // The frame and fill buttons work alike but write separate properties. Each reads its colour
  // first and writes it only outside an update, so showing the stored colours changes nothing.
  cpbFrameColor->OnChange = [this] {
    const vcl::TColor c = cpbFrameColor->ColorValue();
    if (!Binding().IsUpdating()) write<TdtpFrameEffect>([c](auto& e) { e.SetFrameColor(c); });
  };
  cpbFillColor->OnChange = [this] {
    const vcl::TColor c = cpbFillColor->ColorValue();
    if (!Binding().IsUpdating()) write<TdtpFrameEffect>([c](auto& e) { e.SetFillColor(c); });
  };
  addTrack("trbFillAlpha", "frframeinlay.Alpha", 0, 255, 0, TScheme::B, [this](int32_t p) {
    write<TdtpFrameEffect>([p](auto& e) { e.SetFillAlpha(static_cast<uint32_t>(p)); });
  });
  Content().addStretch(1);
}

bool TfrFrameInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpFrameEffect*>(&effect) != nullptr;
}

void TfrFrameInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpFrameEffect&>(*Effect());
  // setSpin is silent, so the three values can be shown one after another without a write in
  // between.
  setSpin(*edFrameWidth, e.GetFrameWidth());
  setSpin(*edFrameSpacing, e.GetFrameSpacing());
  setSpin(*edFrameRadius, e.GetFrameRadius());
  cpbFrameColor->SetColorValue(e.GetFrameColor());
  cpbFillColor->SetColorValue(e.GetFillColor());
  // Limited while still unsigned: a very large alpha, cast first, could turn negative and land at
  // the wrong end of the bar.
  showTrack(Track(0), static_cast<int32_t>(std::min<uint32_t>(e.GetFillAlpha(), 255)));
  // Set after showTrack so that the label has the last word and gives the stored number: an alpha
  // of 300 leaves the bar at 255 while the label reads 300.
  Track(0).Value->setText(QString::number(e.GetFillAlpha()));
}

// --- White balance (scheme D) --------------------------------------------------------------------

TfrWhiteInlay::TfrWhiteInlay(QWidget* parent) : TEffectInlay("frWhiteInlay", "frwhiteinlay.Title", parent) {
  sRadioAuto1 = captioned(new QRadioButton(this), "frwhiteinlay.Auto");
  sRadioAuto1->setObjectName("sRadioAuto1");
  sRadioColor1 = captioned(new QRadioButton(this), "frwhiteinlay.AtColor");
  sRadioColor1->setObjectName("sRadioColor1");
  // Of the panel only the picker shows, with the colour button that holds the colour.
  sColorPanel1 = new TsColorPanel(this);
  sColorPanel1->setObjectName("sColorPanel1");
  for (QWidget* part : std::initializer_list<QWidget*>{sColorPanel1->ColorPanel(), sColorPanel1->MainPal(),
                                                       sColorPanel1->sEditHex(), sColorPanel1->HexLabel()})
    part->hide();
  // Both parts are placed by hand inside the fixed 160 by 28 panel: the colour button ends at x =
  // 113, and the picker runs from 118 to 155 across and down to 26. Moving or widening one means
  // checking it against the other and against the fixed size.
  sColorPanel1->sColorSelect()->setGeometry(4, 6, 109, 16);
  sColorPanel1->sSpeedButton1()->setGeometry(118, 3, 37, 23);
  sColorPanel1->setMinimumSize(160, 28);
  sColorPanel1->setFixedSize(160, 28);
  Content().addWidget(sRadioAuto1);
  Content().addWidget(sRadioColor1);
  Content().addWidget(sColorPanel1);
  Content().addStretch(1);
  // clicked comes from the user and not from setChecked, so RefreshEffect can set the radio
  // buttons without starting these handlers.
  connect(sRadioAuto1, &QRadioButton::clicked, this, [this] {
    if (Binding().IsUpdating()) return;
    sColorPanel1->setEnabled(false);
    // For this effect the blur property holds the mode: 0 balances automatically, 1 balances to
    // the chosen colour. RefreshEffect reads it the same way.
    write<TdtpWhiteBalanceEffect>([](auto& e) { e.SetBlur(0); });
  });
  connect(sRadioColor1, &QRadioButton::clicked, this, [this] {
    if (Binding().IsUpdating()) return;
    sColorPanel1->setEnabled(true);
    write<TdtpWhiteBalanceEffect>([](auto& e) { e.SetBlur(1); });
  });
  // While the user picks, the screen shows the picture unbalanced; the effect is on again when
  // the pick ends, whether a colour came or not. Neither is a step of its own.
  const auto setOn = [this](bool on) {
    // Bind runs again only when the write reports success, so that the inlay then shows the effect
    // in its new state. The handlers below each keep a copy of setOn, since this local ends with
    // the constructor.
    if (Writer().WriteUnrecorded([on](TdtpEffect& e) { e.SetEnabled(on); })) Bind(Effect());
  };
  QToolButton* picker = sColorPanel1->sSpeedButton1();
  // pressed comes before clicked, so the picture is already unbalanced when the panel starts its
  // pick on the click.
  connect(picker, &QToolButton::pressed, this, [setOn] { setOn(false); });
  // After the panel's own handler: a pick that did not start (or ended at once) ends here.
  connect(picker, &QToolButton::clicked, this, [this, setOn] {
    // While a pick is running the effect has to stay off; OnPickEnd then turns it on.
    if (!sColorPanel1->IsPicking()) setOn(true);
  });
  sColorPanel1->OnPickEnd = [this, setOn](bool taken) {
    // The picked colour came while the pick ran, when the panel's changes are passed over.
    if (taken && !Binding().IsUpdating()) {
      // Written before setOn below, so that the balance comes back with the new colour and not
      // first with the old one.
      const vcl::TColor c = sColorPanel1->CurrentColor();
      write<TdtpWhiteBalanceEffect>([c](auto& e) { e.SetColor(c); });
    }
    setOn(true);
  };
  sColorPanel1->OnChange = [this] {
    // During a pick the colours under way are not stored; OnPickEnd writes the final one, and only
    // if it was taken.
    if (Binding().IsUpdating() || sColorPanel1->IsPicking()) return;
    const vcl::TColor c = sColorPanel1->CurrentColor();
    write<TdtpWhiteBalanceEffect>([c](auto& e) { e.SetColor(c); });
  };
}

bool TfrWhiteInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpWhiteBalanceEffect*>(&effect) != nullptr;
}

void TfrWhiteInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpWhiteBalanceEffect&>(*Effect());
  sColorPanel1->SetCurrentColor(e.GetColor());
  const QSignalBlocker a(sRadioAuto1), b(sRadioColor1);
  // Radio buttons with the same parent exclude each other, and the checked one cannot be unchecked
  // directly. Going from mode 1 to 0, the first call has no effect and the second checks the
  // automatic button, which clears the other. Going from 0 to 1, the first call does both.
  sRadioColor1->setChecked(e.GetBlur() == 1);
  sRadioAuto1->setChecked(e.GetBlur() == 0);
  // The colour matters only in mode 1, so the panel is disabled otherwise, just as the click
  // handlers do it.
  sColorPanel1->setEnabled(e.GetBlur() == 1);
}

// --- Texture (scheme D) --------------------------------------------------------------------------

TfrTextureInlay::TfrTextureInlay(QWidget* parent) : TEffectInlay("frTextureInlay", "frtextureinlay.Title", parent) {
  Content().addWidget(captioned(new QLabel(this), "frtextureinlay.Load"));
  sComboBox1 = new QComboBox(this);
  sComboBox1->setObjectName("sComboBox1");
  Content().addWidget(sComboBox1);
  ImageEnMTexture2 = new QListWidget(this);
  ImageEnMTexture2->setObjectName("ImageEnMTexture2");
  ImageEnMTexture2->setViewMode(QListView::IconMode);
  ImageEnMTexture2->setIconSize(QSize(48, 48));
  ImageEnMTexture2->setMinimumHeight(120);
  ImageEnMTexture2->setResizeMode(QListView::Adjust);
  Content().addWidget(ImageEnMTexture2);
  auto* buttons = new QWidget(this);
  auto* line = new QHBoxLayout(buttons);
  line->setContentsMargins(0, 2, 0, 2);
  auto* sBitBtn1 = captioned(new QPushButton(buttons), "frtextureinlay.Browse");
  sBitBtn1->setObjectName("sBitBtn1");
  auto* btnChange = captioned(new QPushButton(buttons), "frtextureinlay.Other");
  btnChange->setObjectName("btnChange");
  line->addWidget(sBitBtn1);
  line->addWidget(btnChange);
  Content().addWidget(buttons);

  auto* replaceRow = new QWidget(this);
  auto* replaceLine = new QHBoxLayout(replaceRow);
  replaceLine->setContentsMargins(0, 2, 0, 2);
  replaceLine->addWidget(captioned(new QLabel(replaceRow), "frtextureinlay.Replace"));
  // The position in these two lists is the value stored as Replace: red 0, green 1, blue 2, alpha
  // 3. Both must keep the same order, or a button would carry the wrong caption.
  const char* names[] = {"rbRed", "rbGreen", "rbBlue", "rbAlpha"};
  const char* captions[] = {"frtextureinlay.R", "frtextureinlay.G", "frtextureinlay.B", "frtextureinlay.Alpha"};
  for (int32_t i = 0; i < 4; ++i) {
    auto* rb = captioned(new QRadioButton(replaceRow), captions[i]);
    rb->setObjectName(names[i]);
    replaceLine->addWidget(rb);
    FReplace.push_back(rb);
    // The index is captured by value, so each button keeps its own number after the loop ends. No
    // update check is needed, because setChecked in RefreshEffect does not fire clicked.
    connect(rb, &QRadioButton::clicked, this, [this, i] { write<TdtpTextureEffect>([i](auto& e) { e.SetReplace(i); }); });
  }
  replaceLine->addStretch(1);
  Content().addWidget(replaceRow);
  chbTiled = captioned(new QCheckBox(this), "frtextureinlay.Tiled");
  chbTiled->setObjectName("chbTiled");
  Content().addWidget(chbTiled);
  connect(chbTiled, &QCheckBox::toggled, this, [this](bool on) {
    if (!Binding().IsUpdating()) write<TdtpTextureEffect>([on](auto& e) { e.SetTiled(on); });
  });

  sGroupBox1 = new QGroupBox(this);
  sGroupBox1->setObjectName("sGroupBox1");
  auto* grid = new QGridLayout(sGroupBox1);
  // Adds one labelled row to the group box and returns its spin box, which the group box owns.
  // Both offsets get the same limits, -10000 to 10000 with two decimals.
  const auto offset = [this, grid](int32_t row, const char* name, const char* caption) {
    grid->addWidget(captioned(new QLabel(sGroupBox1), caption), row, 0);
    auto* spin = new QDoubleSpinBox(sGroupBox1);
    spin->setObjectName(name);
    spin->setRange(-10000, 10000);
    spin->setSingleStep(1);
    spin->setDecimals(2);
    grid->addWidget(spin, row, 1);
    return spin;
  };
  edOffsetX = offset(0, "edOffsetX", "frtextureinlay.OffsetX");
  edOffsetY = offset(1, "edOffsetY", "frtextureinlay.OffsetY");
  grid->addWidget(captioned(new QLabel(sGroupBox1), "frtextureinlay.Dpi"), 2, 0);
  edTextureDpi = new QLineEdit(sGroupBox1);
  edTextureDpi->setObjectName("edTextureDpi");
  // For display only: RefreshEffect fills it in, and no handler reads it.
  edTextureDpi->setEnabled(false);
  grid->addWidget(edTextureDpi, 2, 1);
  Content().addWidget(sGroupBox1);
  Content().addStretch(1);
  connect(edOffsetX, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!Binding().IsUpdating()) write<TdtpTextureEffect>([v](auto& e) { e.SetOffsetX(static_cast<float>(v)); });
  });
  connect(edOffsetY, &QDoubleSpinBox::valueChanged, this, [this](double v) {
    if (!Binding().IsUpdating()) write<TdtpTextureEffect>([v](auto& e) { e.SetOffsetY(static_cast<float>(v)); });
  });

  connect(sComboBox1, &QComboBox::currentTextChanged, this, [this](const QString&) { fillThumbnails(); });
  connect(ImageEnMTexture2, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (item && !Binding().IsUpdating()) loadChosen(item->data(Qt::UserRole).toString().toStdString());
  });
  // Looked up once, while the inlay is being built, so the Browse source has to be set before then
  // for the button to be enabled. The click handler tests it again, as the shared sources can
  // change later.
  sBitBtn1->setEnabled(static_cast<bool>(TextureSources().Browse));
  connect(sBitBtn1, &QPushButton::clicked, this, [this] {
    if (Binding().IsUpdating() || !TextureSources().Browse) return;
    const std::string file = TextureSources().Browse();
    // An empty or vanished choice is no choice.
    if (!file.empty() && rtl::FileExists(file)) loadChosen(file);
  });
  connect(btnChange, &QPushButton::clicked, this, [this] {
    if (Binding().IsUpdating()) return;
    std::string file;
    if (TextureSources().OpenPicture) file = TextureSources().OpenPicture();
    // No test for the file here: LoadTexture makes it and reports a missing file through
    // OnLoadError.
    if (!file.empty()) loadChosen(file);
  });
}

bool TfrTextureInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpTextureEffect*>(&effect) != nullptr;
}

// Loads a picture file into the bound texture effect and returns an empty string, or else a
// translated message saying why it failed. The file is first checked for existence and decoded
// into a throwaway bitmap; only then does the write touch the effect. With no texture effect bound
// it does nothing and also returns an empty string, so an empty result alone does not prove that a
// texture was loaded.
std::string TfrTextureInlay::LoadTexture(const std::string& fileName) {
  TdtpTextureEffect* texture = textureOf(Effect());
  if (!texture) return {};
  if (!rtl::FileExists(fileName)) return lang::LangFormat("frtextureinlay.Missing", {fileName});
  try {
    // Decoded first: a file that is no picture must not replace the texture.
    rtl::TFileStream stream(fileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
    gr32::TBitmap32 probe;
    LoadPictureToBitmap32(probe, stream, 0, 0, 600);
    // A picture that decodes without an error but has no area is refused too.
    if (probe.GetWidth() <= 0 || probe.GetHeight() <= 0) throw EVistrelError("empty picture");
  } catch (const std::exception&) {
    return lang::LangFormat("frtextureinlay.NotPicture", {fileName});
  }
  // The decoded probe is not reused: the texture reads the file again by its name.
  write<TdtpTextureEffect>([&fileName](auto& e) { e.GetTexture().LoadFromFile(fileName); });
  return {};
}

void TfrTextureInlay::loadChosen(const std::string& fileName) {
  const std::string failure = LoadTexture(fileName);
  // Without an OnLoadError handler a failure passes silently and the old texture stays.
  if (!failure.empty() && OnLoadError) OnLoadError(failure);
}

void TfrTextureInlay::fillThumbnails() {
  // The two parts are joined with nothing between them, so the texture folder has to end with a
  // path separator.
  const std::string folder = TextureSources().Folder() + sComboBox1->currentText().toStdString();
  // With no name selected, or a folder that is gone, the thumbnails already shown stay.
  if (sComboBox1->currentText().isEmpty() || !QDir(QString::fromStdString(folder)).exists()) return;
  // Loading the pictures again would be wasted work when the folder has not changed. As long as it
  // stays the shown one, its files are not listed anew.
  if (folder == FShownFolder) return;
  FShownFolder = folder;
  ImageEnMTexture2->clear();
  const QDir dir(QString::fromStdString(folder));
  for (const QFileInfo& file : dir.entryInfoList({"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.gif", "*.tif", "*.tiff"},
                                                 QDir::Files, QDir::Name)) {
    // Building the item with the list as its parent adds it there and gives the list ownership.
    // The item has no text; the file name shows as its tool tip.
    auto* item = new QListWidgetItem(QIcon(file.absoluteFilePath()), QString(), ImageEnMTexture2);
    // The full path travels with the item, and the itemClicked handler takes it from here to load
    // the texture.
    item->setData(Qt::UserRole, file.absoluteFilePath());
    item->setToolTip(file.fileName());
  }
}

void TfrTextureInlay::RefreshEffect() {
  if (sComboBox1->count() == 0 && !TextureSources().Folder().empty()) {
    // Filling an empty combo box selects its first entry and would fire currentTextChanged. The
    // signal is held back, and the thumbnails are filled once by the call further down.
    const QSignalBlocker hold(sComboBox1);
    const QDir root(QString::fromStdString(TextureSources().Folder()));
    sComboBox1->addItems(root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name));
    if (sComboBox1->count() > 0) sComboBox1->setCurrentIndex(0);
  }
  // Covers the first refresh, whose combo box signals were blocked, and tries again on later ones
  // while the list is still empty.
  if (ImageEnMTexture2->count() == 0) fillThumbnails();
  const auto& e = static_cast<TdtpTextureEffect&>(*Effect());
  for (int32_t i = 0; i < 4; ++i) {
    const QSignalBlocker hold(FReplace[static_cast<size_t>(i)]);
    // A checked button in an exclusive group refuses to be unchecked, so the rule is lifted while
    // each button is set and restored afterwards. A stored value outside 0 to 3 then leaves all
    // four unchecked.
    FReplace[static_cast<size_t>(i)]->setAutoExclusive(false);
    FReplace[static_cast<size_t>(i)]->setChecked(e.GetReplace() == i);
    FReplace[static_cast<size_t>(i)]->setAutoExclusive(true);
  }
  {
    const QSignalBlocker hold(chbTiled);
    chbTiled->setChecked(e.GetTiled());
  }
  // Offsets and resolution apply to a tiled texture only. When it is not tiled the group is hidden
  // and its fields keep their old contents until tiling is on again.
  sGroupBox1->setVisible(e.GetTiled());
  if (e.GetTiled()) {
    setSpin(*edOffsetX, e.GetOffsetX());
    setSpin(*edOffsetY, e.GetOffsetY());
    // Converts dots per millimetre to dots per inch, with 25.4 mm to the inch: 11.811 gives
    // 299.9994, shown as 300.
    edTextureDpi->setText(QString::number(rounded(e.GetRenderDpm() * 25.4)));
  }
}

// --- Mask (scheme D) -----------------------------------------------------------------------------

TfrMaskInlay::TfrMaskInlay(QWidget* parent) : TEffectInlay("frMaskInlay", "frmaskinlay.Title", parent) {
  sInvert1 = captioned(new QCheckBox(this), "frmaskinlay.Invert");
  sInvert1->setObjectName("sInvert1");
  Content().addWidget(sInvert1);
  Content().addStretch(1);
  connect(sInvert1, &QCheckBox::toggled, this, [this](bool on) {
    if (Binding().IsUpdating()) return;
    if (Effect()) Effect()->NextUndoNoRepeatedPropertyChange();
    write<TdtpMaskEffect>([on](auto& e) {
      // Only the first mask is edited. An effect without masks returns null here and stays
      // unchanged.
      if (TdtpMask* mask = e.GetMasks(0)) mask->SetFlipAlphaChannel(on);
    });
  });
}

bool TfrMaskInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpMaskEffect*>(&effect) != nullptr;
}

void TfrMaskInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpMaskEffect&>(*Effect());
  const TdtpMask* mask = e.GetMasks(0);
  // With no mask there is nothing to invert, so the box is disabled, and below it is shown
  // unchecked without reading the null pointer.
  sInvert1->setEnabled(mask != nullptr);
  const QSignalBlocker hold(sInvert1);
  sInvert1->setChecked(mask && mask->GetFlipAlphaChannel());
}

// Returns the one set of texture sources for the whole program, created on the first call and kept
// until the program ends. It comes back by reference, so whatever a caller sets on it applies to
// all texture inlays.
TTextureSources& TextureSources() {
  static TTextureSources sources;
  return sources;
}

}  // namespace vistrel::editors
