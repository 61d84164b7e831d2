// The frames of the text variants over TfrTextBaseShape: TfrPolygonText (glyph-outline and
// projective texts: the text, the symbol dialog, stacking, the calendar's Year and Month lists),
// TfrCurvedText, TfrWavyText and TfrMemoShape. Built in code over TextVariantRules.
#pragma once

#include <QLocale>

#include <array>
#include <string>
#include <vector>

#include "editors/text/TextFrames.h"
#include "editors/text/TextVariantRules.h"

class QComboBox;
class QPlainTextEdit;
class QSlider;

namespace vistrel::editors {

// The twelve stand-alone long month names of a locale, as a calendar shows a month alone
// (Polish "styczeń", not "stycznia").
std::vector<std::string> LocaleMonthNames(const QLocale& locale);

class TfrPolygonText : public TfrTextBaseShape {
 public:
  TfrPolygonText(IFrameHost& host, QWidget* parent = nullptr);

  TPolygonTextRules& PolygonRules() { return FRules; }
  QLineEdit& Text() { return *edText; }
  TDecimalSpinEdit& Gap() { return *odstep; }
  QComboBox& Years() { return *sComboYear1; }
  QComboBox& Months() { return *sComboMonth1; }
  // The symbol dialog's insertion: the byte's character appended to the text.
  void mxSymbolDlg1InsertSymbol(uint8_t code);

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  void symbolbuttonClick();
  void odstepChange(std::optional<double> value);

  TPolygonTextRules FRules;
  QLineEdit* edText = nullptr;
  QLabel* lblGap = nullptr;
  TDecimalSpinEdit* odstep = nullptr;
  QWidget* pnlGap = nullptr;
  QComboBox* sComboYear1 = nullptr;
  QComboBox* sComboMonth1 = nullptr;
};

class TfrCurvedText : public TfrPolygonText {
 public:
  TfrCurvedText(IFrameHost& host, QWidget* parent = nullptr);

  TCurvedTextRules& CurveRules() { return FRules; }
  QSlider& TrackBar() { return *sTrackBar1; }
  TDecimalSpinEdit& Angle() { return *sDecimalSpinEdit11; }
  QCheckBox& Perspective() { return *chbPerspective; }

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;

 private:
  void showAngle(std::optional<double> shows);

  TCurvedTextRules FRules;
  QGroupBox* sGroupBox4 = nullptr;
  QLabel* Label13 = nullptr;
  QSlider* sTrackBar1 = nullptr;
  TDecimalSpinEdit* sDecimalSpinEdit11 = nullptr;
  QCheckBox* chbPerspective = nullptr;
};

class TfrWavyText : public TfrPolygonText {
 public:
  TfrWavyText(IFrameHost& host, QWidget* parent = nullptr);

  TWavyTextRules& WaveRules() { return FRules; }
  TDecimalSpinEdit& WaveEdit(TWaveEdit edit) { return *FEdits[static_cast<size_t>(edit)]; }
  // Whether the edit is marked as holding no number.
  bool Marked(TWaveEdit edit) const;

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;
  // A wave edit marks a text that is no number itself.
  bool PutsBackApplied(const TDecimalSpinEdit& field) const override;

 private:
  void editExit(TWaveEdit edit);
  void upDownClick(TWaveEdit edit, bool up);

  TWavyTextRules FRules;
  QGroupBox* sGroupBox4 = nullptr;
  std::array<QLabel*, 5> FLabels{};  // Wavelength, Amplitude, Shift, X, Y
  std::array<TDecimalSpinEdit*, kWaveEditCount> FEdits{};
};

class TfrMemoShape : public TfrTextBaseShape {
 public:
  TfrMemoShape(IFrameHost& host, QWidget* parent = nullptr);

  TMemoRules& MemoRules() { return FRules; }
  QPlainTextEdit& Text() { return *reText; }
  QCheckBox& AutoSize() { return *chbAutoSize; }
  QCheckBox& WordWrap() { return *chbWordWrap; }
  TDecimalSpinEdit& LineHeight() { return *sLineHeightEdit1; }
  // The memo's lines as one text, joined by CR LF.
  std::u16string EditText() const;

 protected:
  void UpdateFromShapes() override;
  void Retranslate() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void lineHeightChange(std::optional<double> value);

  TMemoRules FRules;
  QPlainTextEdit* reText = nullptr;
  QCheckBox* chbAutoSize = nullptr;
  QCheckBox* chbWordWrap = nullptr;
  QLabel* lblLineHeight = nullptr;
  TDecimalSpinEdit* sLineHeightEdit1 = nullptr;
  QComboBox* cbbAlignment = nullptr;
  bool FRefreshing = false;
};

}  // namespace vistrel::editors
