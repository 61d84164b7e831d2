// The inlays of the colour adjustments and filters: brightness/contrast, HSL, sepia, reflection,
// noise, blur and sharpen.
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

#include "editors/geometry/EffectInlays.h"
#include "editors/geometry/InlayRules.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/effects/dtpReflectionEffect.h"

namespace vistrel::editors {
namespace {

QString formatted(const char* format, double value) { return QString::fromStdString(rtl::Format(format, value)); }
// Rounds to the nearest whole number, halves away from zero, where a plain cast would cut towards
// zero. A slider position of 290 is written as 290 / 1000.0f, a float just under 0.29; times 1000
// that is about 289.99999, which a cast would turn into 289 and this turns back into 290.
int32_t rounded(double v) { return static_cast<int32_t>(std::lround(v)); }

}  // namespace

// --- Brightness / Contrast (scheme A) ------------------------------------------------------------

TfrBrightContrInlay::TfrBrightContrInlay(QWidget* parent)
    : TEffectInlay("frBrightContrInlay", "frbrightcontrinlay.Title", parent) {
  // The bar works in positions from -1000 to 1000 and the effect in brightness values, so the
  // write, the spin box and RefreshEffect share BrightnessOfPosition and its inverse
  // PositionOfBrightness. Change one and the other has to follow, or the bar would move to another
  // place when the written value is shown again.
  addTrack("trbBrightness", "frbrightcontrinlay.Brightness", -1000, 1000, 100, TScheme::A,
           [this](int32_t p) { write<TdtpBrightContrEffect>([p](auto& e) { e.SetBrightness(static_cast<float>(BrightnessOfPosition(p))); }); },
           true, TSpinRange{-200, 200, 20, 3}, [](int32_t p) { return BrightnessOfPosition(p); },
           [](double v) { return PositionOfBrightness(v); });
  // Arranged like brightness, with its own pair of conversions. The spin box covers 0 to 4 in
  // steps of 0.1, while the bar keeps its -1000 to 1000 positions.
  addTrack("trbContrast", "frbrightcontrinlay.Contrast", -1000, 1000, 100, TScheme::A,
           [this](int32_t p) { write<TdtpBrightContrEffect>([p](auto& e) { e.SetContrast(static_cast<float>(ContrastOfPosition(p))); }); },
           true, TSpinRange{0, 4, 0.1, 3}, [](int32_t p) { return ContrastOfPosition(p); },
           [](double v) { return PositionOfContrast(v); });
  Content().addStretch(1);
}

// RefreshEffect casts the bound effect without a check, so it may run only for an effect that this
// test accepts.
bool TfrBrightContrInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpBrightContrEffect*>(&effect) != nullptr;
}

void TfrBrightContrInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpBrightContrEffect&>(*Effect());
  // Tracks are reached by the order of the addTrack calls in the constructor: 0 is brightness, 1
  // is contrast. A track inserted there shifts the indices here.
  Track(0).Value->setText(formatted("%3.1f", e.GetBrightness()));
  Track(1).Value->setText(formatted("%2.2f", e.GetContrast()));
  showTrack(Track(0), PositionOfBrightness(e.GetBrightness()), BrightnessOfPosition);
  showTrack(Track(1), PositionOfContrast(e.GetContrast()), ContrastOfPosition);
}

// --- HSL Adjustment (scheme A) -------------------------------------------------------------------

TfrHslAdjustInlay::TfrHslAdjustInlay(QWidget* parent) : TEffectInlay("frHslAdjustInlay", "frhsladjustinlay.Title", parent) {
  // The three values share one scale, a thousandth for each position: 250 on the bar is 0.25 in
  // the spin box, and 0.25 typed there goes back to 250.
  const auto toSpin = [](int32_t p) { return p / 1000.0; };
  const auto fromSpin = [](double v) { return rounded(v * 1000); };
  addTrack("trbHue", "frhsladjustinlay.Hue", -1000, 1000, 100, TScheme::A,
           [this](int32_t p) { write<TdtpHSLAdjustEffect>([p](auto& e) { e.SetHue(p / 1000.0f); }); }, true,
           TSpinRange{-1, 1, 0.1, 3}, toSpin, fromSpin);
  addTrack("trbSaturation", "frhsladjustinlay.Saturation", -1000, 1000, 100, TScheme::A,
           [this](int32_t p) { write<TdtpHSLAdjustEffect>([p](auto& e) { e.SetSaturation(p / 1000.0f); }); }, true,
           TSpinRange{-1, 1, 0.1, 3}, toSpin, fromSpin);
  addTrack("trbLightness", "frhsladjustinlay.Lightness", -1000, 1000, 100, TScheme::A,
           [this](int32_t p) { write<TdtpHSLAdjustEffect>([p](auto& e) { e.SetLightness(p / 1000.0f); }); }, true,
           TSpinRange{-1, 1, 0.1, 3}, toSpin, fromSpin);
  Content().addStretch(1);
}

bool TfrHslAdjustInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpHSLAdjustEffect*>(&effect) != nullptr;
}

void TfrHslAdjustInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpHSLAdjustEffect&>(*Effect());
  // The order has to match the addTrack calls in the constructor, since the loop below pairs each
  // value with the track of the same index.
  const double values[3] = {e.GetHue(), e.GetSaturation(), e.GetLightness()};
  for (size_t i = 0; i < 3; ++i) {
    Track(i).Value->setText(formatted("%3.3f", values[i]));
    // The inverse of the p / 1000.0f in the write handlers: a stored -0.4 puts the bar at -400.
    showTrack(Track(i), rounded(values[i] * 1000), [](int32_t p) { return p / 1000.0; });
  }
}

// --- Sepia (scheme A) ----------------------------------------------------------------------------

TfrSepiaInlay::TfrSepiaInlay(QWidget* parent) : TEffectInlay("frSepiaInlay", "frsepiainlay.Title", parent) {
  // Depth needs no scale: the bar position, the spin box value and the stored depth are the same
  // whole number from 0 to 255.
  TTrack& t = addTrack(
      "trbDepth", "frsepiainlay.Depth", 0, 255, 0, TScheme::A,
      [this](int32_t p) { write<TdtpSepiaEffect>([p](auto& e) { e.SetDepth(p); }); }, true, TSpinRange{0, 255, 5, 0},
      [](int32_t p) { return static_cast<double>(p); }, [](double v) { return rounded(v); });
  // Set after addTrack, so that these steps replace whatever the bar had from there.
  t.Bar->setSingleStep(12);
  t.Bar->setPageStep(50);
  Content().addStretch(1);
}

bool TfrSepiaInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpSepiaEffect*>(&effect) != nullptr;
}

void TfrSepiaInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpSepiaEffect&>(*Effect());
  Track(0).Value->setText(QString::number(e.GetDepth()));
  showTrack(Track(0), e.GetDepth(), [](int32_t p) { return static_cast<double>(p); });
}

// --- Reflection (scheme B) -----------------------------------------------------------------------

TfrReflectInlay::TfrReflectInlay(QWidget* parent) : TEffectInlay("frReflectInlay", "frreflectinlay.Title", parent) {
  // The range of 0 to 0 stands only until RefreshEffect sets the real one, which depends on the
  // height of the effect's parent. The three tracks write DeltaY, DeltaX and DeltaZ, in that
  // order, whatever their object names suggest.
  addTrack("trbHue", "frreflectinlay.ShiftY", 0, 0, 0, TScheme::B,
           [this](int32_t p) { write<TdtpReflectionEffect>([p](auto& e) { e.SetDeltaY(static_cast<float>(p)); }); });
  addTrack("trbSaturation", "frreflectinlay.Opacity", 1, 20, 0, TScheme::B,
           [this](int32_t p) { write<TdtpReflectionEffect>([p](auto& e) { e.SetDeltaX(p); }); });
  addTrack("trbLightness", "frreflectinlay.Size", 1, 100, 10, TScheme::B,
           [this](int32_t p) { write<TdtpReflectionEffect>([p](auto& e) { e.SetDeltaZ(p); }); });
  Content().addStretch(1);
}

bool TfrReflectInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpReflectionEffect*>(&effect) != nullptr;
}

void TfrReflectInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpReflectionEffect&>(*Effect());
  // An effect without a parent gets the range for a height of 0. The range is worked out again on
  // each refresh, so it follows a parent whose height has changed.
  const TTrackRange range = ReflectionShiftRange(e.GetParent() ? e.GetParent()->GetDocHeight() : 0);
  QSlider* shift = Track(0).Bar;
  {
    // A slider that gets a narrower range moves its value inside it and reports the change. With
    // the bar at 50 and a new maximum of 30 it would report 30, and a mere refresh could alter the
    // effect; the blocker holds that signal back.
    const QSignalBlocker hold(shift);
    shift->setRange(range.Min, range.Max);
    shift->setSingleStep(range.Step);
    shift->setPageStep(range.Step);
    shift->setTickInterval(range.Step);
    shift->setTickPosition(QSlider::TicksBelow);
  }
  Track(0).Value->setText(formatted("%3.3f", e.GetDeltaY()));
  Track(1).Value->setText(QString::number(e.GetDeltaX()));
  Track(2).Value->setText(QString::number(e.GetDeltaZ()));
  // Has to come after setRange, because a slider limits its value to the range it has: under the
  // initial 0 to 0 every shift would end up at 0.
  showTrack(Track(0), rounded(e.GetDeltaY()));
  showTrack(Track(1), e.GetDeltaX());
  showTrack(Track(2), e.GetDeltaZ());
}

// --- Noise (scheme B) ----------------------------------------------------------------------------

TfrNoiseInlay::TfrNoiseInlay(QWidget* parent) : TEffectInlay("frNoiseInlay", "frnoiseinlay.Title", parent) {
  // The amount is stored as the bar position itself, 0 to 400, so both conversions only change the
  // type.
  TTrack& t = addTrack(
      "trbDepth", "frnoiseinlay.Depth", 0, 400, 25, TScheme::B,
      [this](int32_t p) { write<TdtpNoiseEffect>([p](auto& e) { e.SetAmount(p); }); }, true, TSpinRange{0, 400, 1, 0},
      [](int32_t p) { return static_cast<double>(p); }, [](double v) { return rounded(v); });
  t.Bar->setSingleStep(25);
  t.Bar->setPageStep(5);
  sMono1 = captioned(new QCheckBox(this), "frnoiseinlay.Mono");
  sMono1->setObjectName("sMono1");
  Content().addWidget(sMono1);
  Content().addStretch(1);
  connect(sMono1, &QCheckBox::toggled, this, [this](bool on) {
    // toggled also fires when code changes the box, so a change made during a refresh is not
    // written back.
    if (Binding().IsUpdating()) return;
    if (Effect()) Effect()->NextUndoNoRepeatedPropertyChange();
    // Checked is stored as noise type 0 and unchecked as 1. RefreshEffect tests for 0, so a stored
    // type other than 0 shows as unchecked.
    write<TdtpNoiseEffect>([on](auto& e) { e.SetTypeNoise(on ? 0 : 1); });
  });
}

bool TfrNoiseInlay::Edits(const TdtpEffect& effect) const {
  return dynamic_cast<const TdtpNoiseEffect*>(&effect) != nullptr;
}

void TfrNoiseInlay::RefreshEffect() {
  const auto& e = static_cast<const TdtpNoiseEffect&>(*Effect());
  Track(0).Value->setText(QString::number(e.GetAmount()));
  showTrack(Track(0), e.GetAmount(), [](int32_t p) { return static_cast<double>(p); });
  // Setting the check mark would fire toggled, whose handler writes to the effect; the blocker
  // keeps the refresh one-way.
  const QSignalBlocker hold(sMono1);
  sMono1->setChecked(e.GetTypeNoise() == 0);
}

// --- Blur and Sharpen (scheme C) -----------------------------------------------------------------

TfrBlurInlay::TfrBlurInlay(QWidget* parent, bool sharpen)
    : TEffectInlay(sharpen ? "frSharpenInlay" : "frBlurInlay", sharpen ? "frsharpeninlay.Title" : "frblurinlay.Title",
                   parent),
      FSharpen(sharpen) {
  TTrack& t = addTrack(
      "trbDepth", "frblurinlay.Depth", 0, 20, 5, TScheme::C,
      [this](int32_t p) {
        // One class serves two effects, and FSharpen, fixed at construction, tells them apart.
        // This handler, Edits and RefreshEffect must branch on it alike: if Edits accepted the
        // other type, the static_cast in RefreshEffect would read an object of the wrong class.
        if (FSharpen)
          write<TdtpSharpenEffect>([p](auto& e) { e.SetSharpen(p); });
        else
          write<TdtpBlurEffect>([p](auto& e) { e.SetBlur(p); });
      },
      true, TSpinRange{0, 20, 1, 0}, [](int32_t p) { return static_cast<double>(p); }, [](double v) { return rounded(v); });
  t.Bar->setSingleStep(5);
  t.Bar->setPageStep(5);
  Content().addStretch(1);
}

bool TfrBlurInlay::Edits(const TdtpEffect& effect) const {
  // Each variant accepts only its own effect, so a sharpen inlay refuses a blur although the two
  // look the same to the user.
  if (FSharpen) return dynamic_cast<const TdtpSharpenEffect*>(&effect) != nullptr;
  return dynamic_cast<const TdtpBlurEffect*>(&effect) != nullptr;
}

void TfrBlurInlay::RefreshEffect() {
  // Both effects hold their depth as a whole number on the same 0 to 20 bar, so only the getter
  // differs and the rest of the refresh is shared.
  const int32_t depth = FSharpen ? static_cast<const TdtpSharpenEffect&>(*Effect()).GetSharpen()
                                 : static_cast<const TdtpBlurEffect&>(*Effect()).GetBlur();
  Track(0).Value->setText(QString::number(depth));
  showTrack(Track(0), depth, [](int32_t p) { return static_cast<double>(p); });
}

}  // namespace vistrel::editors
