// TAdjustDialog: the colour-adjustment dialog of the picture frame, our own stand-in for the image
// library's preview dialog. Six pages (contrast, HSV, HSL, RGB, equalise, gamma) over a
// screen-sized copy of the picture, the result shown live beside them; OK hands back the recipe
// (AdjustRecipe) that the recipe effect replays. Built in code; captions from the language layer.
#pragma once

#include <QDialog>

#include <optional>
#include <string>
#include <vector>

#include "editors/pictures/AdjustRecipe.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace vistrel::editors {

class TAdjustDialog : public QDialog {
 public:
  // picture is copied (shrunk to fit maxSide x maxSide when larger); recipe is the recipe effect's
  // present text, whose page steps the pages start from.
  TAdjustDialog(const gr32::TBitmap32& picture, const std::string& recipe, QWidget* parent = nullptr,
                int32_t maxSide = 1024);

  // The recipe as the pages stand now (AdjustRecipeText).
  std::string RecipeText() const;
  TAdjustValues Values() const;
  // Sets the pages' controls (held to their ranges) and the preview.
  void SetValues(const TAdjustValues& values);
  void SetPage(TAdjustPage page);
  // The copy the dialog works on and its result under the present recipe.
  const gr32::TBitmap32& Copy() const { return FCopy; }
  const gr32::TBitmap32& Result() const { return FResult; }
  QTabWidget& Pages() { return *FPages; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  QSpinBox* addValue(QWidget* page, int32_t row, const char* name, TAdjustRange range);
  void retranslate();
  void refreshPreview();

  gr32::TBitmap32 FCopy;
  gr32::TBitmap32 FResult;
  std::vector<std::string> FKept;
  bool FSetting = false;
  QTabWidget* FPages = nullptr;
  QLabel* FPreview = nullptr;
  QSpinBox *spContrast = nullptr, *spBrightness = nullptr;
  QSpinBox *spHsvHue = nullptr, *spHsvSaturation = nullptr, *spHsvValue = nullptr;
  QSpinBox *spHslHue = nullptr, *spHslSaturation = nullptr, *spHslLightness = nullptr;
  QSpinBox *spRed = nullptr, *spGreen = nullptr, *spBlue = nullptr;
  QSpinBox *spLow = nullptr, *spHigh = nullptr;
  QCheckBox* chbAutoEqualize = nullptr;
  QDoubleSpinBox* spGamma = nullptr;
  QCheckBox *chbGammaRed = nullptr, *chbGammaGreen = nullptr, *chbGammaBlue = nullptr;
  std::vector<std::pair<QLabel*, const char*>> FLabels;
  QPushButton* FOk = nullptr;
  QPushButton* FCancel = nullptr;
};

// Shows the dialog modally over parent; the recipe on OK, nothing when cancelled.
std::optional<std::string> RunAdjustDialog(const gr32::TBitmap32& picture, const std::string& recipe,
                                           QWidget* parent);

}  // namespace vistrel::editors
