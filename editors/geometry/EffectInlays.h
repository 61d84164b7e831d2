// The inlays of the effects of shapes/: the small editor the effect stack editor shows below its
// list for the selected effect. Each writes its effect through TInlayWriter, so one move, click
// or drag is one undo step. Schemes: A live, with the shape's quarter-resolution preview while a
// track bar is held; B live; C written when the track bar is let go; D direct.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editors/Inlay.h"
#include "editors/geometry/EffectStackRules.h"
#include "editors/geometry/InlayWrites.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;
class QToolButton;

namespace vistrel::editors {

class TsColorPanel;
class TsColorSelectEx;
class TmKnob;

// The base of the inlays below: the writer, the captions by language constant and the track
// bars with their spin edits.
class TEffectInlay : public TfrInlay {
 public:
  TEffectInlay(const char* formName, const char* titleConstant, QWidget* parent);

  // Binds the effect, then makes the writes its refresh asked for.
  void Bind(TdtpEffect* effect);
  TInlayWriter& Writer() { return FWriter; }

  enum class TScheme { A, B, C };
  struct TTrack {
    QLabel* Caption = nullptr;
    QLabel* Value = nullptr;  // may be nil
    QSlider* Bar = nullptr;
    QDoubleSpinBox* Spin = nullptr;  // may be nil
  };
  TTrack& Track(size_t index) { return *FTracks[index]; }
  // Where a failure the user should read goes (a message box in the window).
  std::function<void(const std::string& message)> OnError;

 protected:
  // The inlay's own part, run only for an effect of its class.
  virtual void RefreshEffect() = 0;
  virtual bool Edits(const TdtpEffect& effect) const = 0;
  void UpdateFromEffect() override;
  void changeEvent(QEvent* event) override;

  struct TSpinRange {
    double Min, Max, Step;
    int32_t Decimals;
  };
  // A labelled track bar; write gets the position; with a spin edit, toSpin and fromSpin map the
  // two. Scheme C writes on release and on key steps only.
  TTrack& addTrack(const char* name, const char* captionConstant, int32_t min, int32_t max, int32_t tick,
                   TScheme scheme, std::function<void(int32_t)> write, bool valueLabel = true,
                   std::optional<TSpinRange> spin = std::nullopt, std::function<double(int32_t)> toSpin = {},
                   std::function<int32_t(double)> fromSpin = {});
  // Shows the position on the bar and its spin edit, no event.
  void showTrack(TTrack& track, int32_t position, std::function<double(int32_t)> toSpin = {});
  // A caption kept in the current language.
  template <class W>
  W* captioned(W* widget, const char* constant) {
    FCaptions.emplace_back(widget, constant);
    setCaption(widget, constant);
    return widget;
  }
  QDoubleSpinBox* addSpin(const char* name, const char* captionConstant, TSpinRange range,
                          std::function<void(double)> write);
  // The azimuth row of the bevel and the motion blur: the knob applies its position when let go;
  // while it is held the label shows shown(position).
  TmKnob* addReleaseKnob(const char* captionConstant, int32_t min, int32_t max, QLabel*& angleLabel,
                         std::function<int32_t(int32_t)> shown, std::function<void(int32_t)> apply);
  // One write of the effect as class E; a refresh of this inlay follows it.
  template <class E, class F>
  void write(F&& f) {
    if (FWriter.WriteAs<E>(std::forward<F>(f))) Bind(Effect());
  }
  void setPreview(bool on);

  bool DontChange = false;

 private:
  static void setCaption(QWidget* widget, const char* constant);
  const char* FTitleConstant;
  TInlayWriter FWriter;
  std::vector<std::unique_ptr<TTrack>> FTracks;
  std::vector<std::pair<QWidget*, const char*>> FCaptions;
};

class TfrBrightContrInlay : public TEffectInlay {
 public:
  explicit TfrBrightContrInlay(QWidget* parent = nullptr);

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;
};

class TfrHslAdjustInlay : public TEffectInlay {
 public:
  explicit TfrHslAdjustInlay(QWidget* parent = nullptr);

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;
};

class TfrSepiaInlay : public TEffectInlay {
 public:
  explicit TfrSepiaInlay(QWidget* parent = nullptr);

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;
};

class TfrShadowInlay : public TEffectInlay {
 public:
  explicit TfrShadowInlay(QWidget* parent = nullptr);
  TmKnob& Knob() { return *mKnob1; }
  QDoubleSpinBox& Depth() { return *shsize; }
  QLabel& AngleLabel() { return *sLabAng1; }
  TsColorSelectEx& ColorButton() { return *cpbColor; }
  void mKnob1Change(int32_t k);

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  TsColorSelectEx* cpbColor = nullptr;
  QDoubleSpinBox* shsize = nullptr;
  TmKnob* mKnob1 = nullptr;
  QLabel* sLabAng1 = nullptr;
};

class TfrReflectInlay : public TEffectInlay {
 public:
  explicit TfrReflectInlay(QWidget* parent = nullptr);

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;
};

class TfrNoiseInlay : public TEffectInlay {
 public:
  explicit TfrNoiseInlay(QWidget* parent = nullptr);
  QCheckBox& Mono() { return *sMono1; }

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  QCheckBox* sMono1 = nullptr;
};

// Blur and Sharpen: one depth 0..20 written on release.
class TfrBlurInlay : public TEffectInlay {
 public:
  explicit TfrBlurInlay(QWidget* parent = nullptr, bool sharpen = false);

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  bool FSharpen;
};

class TfrSharpenInlay : public TfrBlurInlay {
 public:
  explicit TfrSharpenInlay(QWidget* parent = nullptr) : TfrBlurInlay(parent, true) {}
};

class TfrBevelInlay : public TEffectInlay {
 public:
  explicit TfrBevelInlay(QWidget* parent = nullptr);
  TmKnob& Knob() { return *mKnob1; }

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  TmKnob* mKnob1 = nullptr;
  QLabel* sLabAng1 = nullptr;
};

class TfrMotionBlurInlay : public TEffectInlay {
 public:
  explicit TfrMotionBlurInlay(QWidget* parent = nullptr);
  TmKnob& Knob() { return *mKnob1; }

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  TmKnob* mKnob1 = nullptr;
  QLabel* sLabAng1 = nullptr;
};

class TfrFrameInlay : public TEffectInlay {
 public:
  explicit TfrFrameInlay(QWidget* parent = nullptr);

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  QDoubleSpinBox* edFrameWidth = nullptr;
  QDoubleSpinBox* edFrameSpacing = nullptr;
  QDoubleSpinBox* edFrameRadius = nullptr;
  TsColorSelectEx* cpbFrameColor = nullptr;
  TsColorSelectEx* cpbFillColor = nullptr;
};

class TfrWhiteInlay : public TEffectInlay {
 public:
  explicit TfrWhiteInlay(QWidget* parent = nullptr);
  TsColorPanel& Panel() { return *sColorPanel1; }
  QRadioButton& Auto() { return *sRadioAuto1; }
  QRadioButton& AtColor() { return *sRadioColor1; }

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  QRadioButton* sRadioAuto1 = nullptr;
  QRadioButton* sRadioColor1 = nullptr;
  TsColorPanel* sColorPanel1 = nullptr;
};

class TfrTextureInlay : public TEffectInlay {
 public:
  explicit TfrTextureInlay(QWidget* parent = nullptr);
  // Loads a picture file into the texture; a missing or unreadable file leaves the texture as it
  // was and names the file in the answer (empty: loaded).
  std::string LoadTexture(const std::string& fileName);
  QGroupBox& OffsetGroup() { return *sGroupBox1; }
  QCheckBox& Tiled() { return *chbTiled; }
  QComboBox& Folders() { return *sComboBox1; }

  // Where the failure of a load goes (a message box in the window).
  std::function<void(const std::string& message)> OnLoadError;

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  void fillThumbnails();
  void loadChosen(const std::string& fileName);

  QComboBox* sComboBox1 = nullptr;
  QListWidget* ImageEnMTexture2 = nullptr;
  std::vector<QRadioButton*> FReplace;
  QCheckBox* chbTiled = nullptr;
  QGroupBox* sGroupBox1 = nullptr;
  QDoubleSpinBox* edOffsetX = nullptr;
  QDoubleSpinBox* edOffsetY = nullptr;
  QLineEdit* edTextureDpi = nullptr;
  std::string FShownFolder;
};

class TfrMaskInlay : public TEffectInlay {
 public:
  explicit TfrMaskInlay(QWidget* parent = nullptr);
  QCheckBox& Invert() { return *sInvert1; }

 protected:
  void RefreshEffect() override;
  bool Edits(const TdtpEffect& effect) const override;

 private:
  QCheckBox* sInvert1 = nullptr;
};

// The inlay of a kind; the base TfrInlay for kinds without an editor of their own. The gradient
// inlay comes from the factory installed here (its own module), until then the base.
using TInlayMaker = std::function<std::unique_ptr<TfrInlay>(QWidget* parent)>;
void SetGradientInlayMaker(TInlayMaker maker);
std::unique_ptr<TfrInlay> CreateInlay(TInlayKind kind, QWidget* parent);
// Binds any inlay, making the writes a refresh of ours asked for.
void BindInlay(TfrInlay& inlay, TdtpEffect* effect);

}  // namespace vistrel::editors
