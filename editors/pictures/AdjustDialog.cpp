/*
 * Lets the user set picture corrections on six tabs and hands them back as recipe text, leaving
 * the picture itself alone. The constructor makes a reduced copy, splits the recipe into values
 * and kept lines, and builds the controls. A change in any control ends in refreshPreview, which
 * applies the current RecipeText to the copy and shows the result. RunAdjustDialog returns that
 * same text after OK, so the caller gets the recipe that was previewed.
 */
#include "editors/pictures/AdjustDialog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "editors/pictures/PicturePreview.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"

namespace vistrel::editors {
namespace {

using qt::lc;

constexpr int32_t kPreviewSide = 320;

// In the order in which the constructor adds the pages, because retranslate pairs captions and
// tabs by index.
constexpr const char* kPageCaptions[kAdjustPageCount] = {
    "adjustdialog.Contrast", "adjustdialog.HSV", "adjustdialog.HSL",
    "adjustdialog.RGB",      "adjustdialog.Equalize", "adjustdialog.Gamma"};

QWidget* newPage(QTabWidget& pages, const char* name) {
  auto* page = new QWidget(&pages);
  page->setObjectName(name);
  auto* grid = new QGridLayout(page);
  // Column 1 holds the sliders, which take the spare width; labels and edits keep their own.
  grid->setColumnStretch(1, 1);
  // The caption stays empty until retranslate fills it.
  pages.addTab(page, QString());
  return page;
}

}  // namespace

// Controls get their starting values before their signals are connected. This matters because
// refreshPreview reads every control through Values(), and most of those pointers are not set
// until the last page is built. SetValues therefore comes near the end and draws the first
// preview.
TAdjustDialog::TAdjustDialog(const gr32::TBitmap32& picture, const std::string& recipe, QWidget* parent,
                             int32_t maxSide)
    : QDialog(parent) {
  setObjectName("AdjustDialog");
  MakeScreenCopy(picture, maxSide, maxSide, FCopy);
  const TAdjustRecipe parsed = ParseAdjustRecipe(recipe);
  // Lines that are not turned into values are set aside here, and RecipeText passes them on again,
  // so editing does not lose them.
  FKept = parsed.KeptLines;

  auto* layout = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  layout->addLayout(row);
  FPages = new QTabWidget(this);
  FPages->setObjectName("Pages");
  // Every page's tab in sight, in the longer Polish captions too.
  FPages->setUsesScrollButtons(false);
  FPages->setMinimumWidth(380);
  row->addWidget(FPages, 1);
  FPreview = new QLabel(this);
  FPreview->setObjectName("Preview");
  FPreview->setFixedSize(kPreviewSide, kPreviewSide);
  FPreview->setFrameShape(QFrame::StyledPanel);
  row->addWidget(FPreview);

  QWidget* contrast = newPage(*FPages, "pgContrast");
  spContrast = addValue(contrast, 0, "adjustdialog.lbContrast", kContrastRange);
  spBrightness = addValue(contrast, 1, "adjustdialog.lbBrightness", kBrightnessRange);
  QWidget* hsv = newPage(*FPages, "pgHSV");
  spHsvHue = addValue(hsv, 0, "adjustdialog.lbHue", kHueRange);
  spHsvSaturation = addValue(hsv, 1, "adjustdialog.lbSaturation", kPercentRange);
  spHsvValue = addValue(hsv, 2, "adjustdialog.lbValue", kPercentRange);
  QWidget* hsl = newPage(*FPages, "pgHSL");
  spHslHue = addValue(hsl, 0, "adjustdialog.lbHue", kHueRange);
  spHslSaturation = addValue(hsl, 1, "adjustdialog.lbSaturation", kPercentRange);
  spHslLightness = addValue(hsl, 2, "adjustdialog.lbLightness", kPercentRange);
  QWidget* rgb = newPage(*FPages, "pgRGB");
  spRed = addValue(rgb, 0, "adjustdialog.lbRed", kChannelRange);
  spGreen = addValue(rgb, 1, "adjustdialog.lbGreen", kChannelRange);
  spBlue = addValue(rgb, 2, "adjustdialog.lbBlue", kChannelRange);
  QWidget* equalize = newPage(*FPages, "pgEqualize");
  spLow = addValue(equalize, 0, "adjustdialog.lbLow", kLevelRange);
  spHigh = addValue(equalize, 1, "adjustdialog.lbHigh", kLevelRange);
  chbAutoEqualize = new QCheckBox(equalize);
  chbAutoEqualize->setObjectName("chbAutoEqualize");
  static_cast<QGridLayout*>(equalize->layout())->addWidget(chbAutoEqualize, 2, 0, 1, 3);
  QWidget* gamma = newPage(*FPages, "pgGamma");
  {
    auto* grid = static_cast<QGridLayout*>(gamma->layout());
    auto* label = new QLabel(gamma);
    FLabels.emplace_back(label, "adjustdialog.lbGamma");
    auto* slider = new QSlider(Qt::Horizontal, gamma);
    // The slider counts in hundredths, as it knows whole numbers only: 125 stands for a gamma of
    // 1.25.
    slider->setRange(int(kGammaMin * 100), int(kGammaMax * 100));
    slider->setValue(100);
    spGamma = new QDoubleSpinBox(gamma);
    spGamma->setObjectName("spGamma");
    spGamma->setRange(kGammaMin, kGammaMax);
    spGamma->setDecimals(2);
    spGamma->setSingleStep(0.05);
    spGamma->setValue(1.0);
    connect(slider, &QSlider::valueChanged, spGamma, [this](int v) { spGamma->setValue(v / 100.0); });
    connect(spGamma, &QDoubleSpinBox::valueChanged, slider, [slider](double v) {
      // The slider follows the edit silently; otherwise its own valueChanged would write the value
      // back into the edit.
      const QSignalBlocker hold(slider);
      // Rounded, not cut: 1.15 * 100 is slightly below 115 in floating point, and a plain int()
      // would put the slider at 114.
      slider->setValue(int(std::lround(v * 100)));
    });
    connect(spGamma, &QDoubleSpinBox::valueChanged, this, [this] { refreshPreview(); });
    grid->addWidget(label, 0, 0);
    grid->addWidget(slider, 0, 1);
    grid->addWidget(spGamma, 0, 2);
    int32_t r = 1;
    // Walks over the addresses of the fields, so the loop itself fills them; the boxes land in
    // rows 1 to 3 under the gamma slider, across all three columns.
    for (QCheckBox** box : {&chbGammaRed, &chbGammaGreen, &chbGammaBlue}) {
      *box = new QCheckBox(gamma);
      (*box)->setChecked(true);
      grid->addWidget(*box, r++, 0, 1, 3);
    }
    chbGammaRed->setObjectName("chbGammaRed");
    chbGammaGreen->setObjectName("chbGammaGreen");
    chbGammaBlue->setObjectName("chbGammaBlue");
  }
  for (QCheckBox* box : {chbAutoEqualize, chbGammaRed, chbGammaGreen, chbGammaBlue})
    connect(box, &QCheckBox::toggled, this, [this] { refreshPreview(); });
  // Row 5 lies below the last row in use on every page (gamma goes down to row 3), so it takes up
  // the spare height and the controls stay at the top.
  for (int32_t p = 0; p < kAdjustPageCount; ++p)
    static_cast<QGridLayout*>(FPages->widget(p)->layout())->setRowStretch(5, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  FOk = new QPushButton(this);
  FOk->setObjectName("btnOK");
  FOk->setDefault(true);
  FCancel = new QPushButton(this);
  FCancel->setObjectName("btnCancel");
  buttons->addWidget(FOk);
  buttons->addWidget(FCancel);
  layout->addLayout(buttons);
  connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);

  // Gives the first preview, by way of refreshPreview, whether or not a value differs from its
  // start.
  SetValues(parsed.Values);
  retranslate();
}

// Adds one row of label, slider and edit to a page and returns the edit, which is the control that
// counts: Values() reads it and the preview listens to it, while the slider merely drives and
// follows it. Row 1 of "pgHSV" gets the edit name "spHSV1". The label is stored with its caption's
// key for retranslate.
QSpinBox* TAdjustDialog::addValue(QWidget* page, int32_t row, const char* name, TAdjustRange range) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
  auto* label = new QLabel(page);
  FLabels.emplace_back(label, name);
  auto* slider = new QSlider(Qt::Horizontal, page);
  slider->setRange(range.Min, range.Max);
  auto* spin = new QSpinBox(page);
  // The name tells the page's own edit from the next page's of the same caption.
  spin->setObjectName(QString(page->objectName()).replace("pg", "sp") + QString::number(row));
  spin->setRange(range.Min, range.Max);
  // Zero where the range allows it, otherwise the nearer end: a range of 1 to 10 would start at 1.
  const int32_t start = std::clamp(0, range.Min, range.Max);
  slider->setValue(start);
  spin->setValue(start);
  connect(slider, &QSlider::valueChanged, spin, &QSpinBox::setValue);
  connect(spin, &QSpinBox::valueChanged, slider, [slider](int v) {
    // Without this the slider would answer the edit's change with a signal of its own. One drag
    // thus goes from slider to edit, quietly back, and on to a single preview.
    const QSignalBlocker hold(slider);
    slider->setValue(v);
  });
  connect(spin, &QSpinBox::valueChanged, this, [this] { refreshPreview(); });
  grid->addWidget(label, row, 0);
  grid->addWidget(slider, row, 1);
  grid->addWidget(spin, row, 2);
  return spin;
}

// Reads all the controls afresh, so there is no second copy of the values to keep in step. The
// clamp is the same one SetValues applies on the way in.
TAdjustValues TAdjustDialog::Values() const {
  TAdjustValues v;
  v.Contrast = spContrast->value();
  v.Brightness = spBrightness->value();
  v.HsvHue = spHsvHue->value();
  v.HsvSaturation = spHsvSaturation->value();
  v.HsvValue = spHsvValue->value();
  v.HslHue = spHslHue->value();
  v.HslSaturation = spHslSaturation->value();
  v.HslLightness = spHslLightness->value();
  v.Red = spRed->value();
  v.Green = spGreen->value();
  v.Blue = spBlue->value();
  v.EqualizeLow = spLow->value();
  v.EqualizeHigh = spHigh->value();
  v.AutoEqualize = chbAutoEqualize->isChecked();
  v.Gamma = spGamma->value();
  v.GammaRed = chbGammaRed->isChecked();
  v.GammaGreen = chbGammaGreen->isChecked();
  v.GammaBlue = chbGammaBlue->isChecked();
  return ClampAdjustValues(v);
}

void TAdjustDialog::SetValues(const TAdjustValues& values) {
  const TAdjustValues v = ClampAdjustValues(values);
  {
    // One preview for all of them.
    FSetting = true;
    // While FSetting is true refreshPreview returns at once. Otherwise each changed control, up to
    // eighteen of them, would draw a preview of a half-set mixture.
    spContrast->setValue(v.Contrast);
    spBrightness->setValue(v.Brightness);
    spHsvHue->setValue(v.HsvHue);
    spHsvSaturation->setValue(v.HsvSaturation);
    spHsvValue->setValue(v.HsvValue);
    spHslHue->setValue(v.HslHue);
    spHslSaturation->setValue(v.HslSaturation);
    spHslLightness->setValue(v.HslLightness);
    spRed->setValue(v.Red);
    spGreen->setValue(v.Green);
    spBlue->setValue(v.Blue);
    spLow->setValue(v.EqualizeLow);
    spHigh->setValue(v.EqualizeHigh);
    chbAutoEqualize->setChecked(v.AutoEqualize);
    spGamma->setValue(v.Gamma);
    chbGammaRed->setChecked(v.GammaRed);
    chbGammaGreen->setChecked(v.GammaGreen);
    chbGammaBlue->setChecked(v.GammaBlue);
    FSetting = false;
  }
  // Called outright, since the signals above were ignored and controls that already had their
  // value sent none.
  refreshPreview();
}

// The enum's number is used as the tab index, so TAdjustPage has to keep the order in which the
// constructor adds the pages.
void TAdjustDialog::SetPage(TAdjustPage page) { FPages->setCurrentIndex(static_cast<int>(page)); }

// Joins the kept lines with the current values; both the preview and the dialog's result come from
// here.
std::string TAdjustDialog::RecipeText() const { return AdjustRecipeText({FKept, Values()}); }

void TAdjustDialog::refreshPreview() {
  if (FSetting) return;
  // Always starts from the untouched copy and writes to FResult, so successive edits do not pile
  // up on each other.
  ApplyAdjustRecipe(FCopy, RecipeText(), FResult);
  // 316 pixels, four less than the label's fixed side, leaves room for its frame.
  FPreview->setPixmap(ChessboardPreview(FResult, kPreviewSide - 4, kPreviewSide - 4, true));
}

// Sets all visible text in one place, so it serves both the constructor and a later change of
// language. FLabels keeps each label with its key, as one key may belong to several labels:
// "lbHue" is on the HSV and the HSL page.
void TAdjustDialog::retranslate() {
  setWindowTitle(lc("adjustdialog.Caption"));
  for (int32_t p = 0; p < kAdjustPageCount; ++p) FPages->setTabText(p, lc(kPageCaptions[p]));
  for (const auto& [label, name] : FLabels) label->setText(lc(name));
  chbAutoEqualize->setText(lc("adjustdialog.chbAutoEqualize"));
  // The gamma boxes share their captions with the channel labels of the RGB page.
  chbGammaRed->setText(lc("adjustdialog.lbRed"));
  chbGammaGreen->setText(lc("adjustdialog.lbGreen"));
  chbGammaBlue->setText(lc("adjustdialog.lbBlue"));
  FOk->setText(lc("dlgok"));
  FCancel->setText(lc("dlgcancel"));
}

void TAdjustDialog::changeEvent(QEvent* event) {
  // Qt sends this event when the language changes while the dialog is open; values and preview are
  // not touched.
  if (event->type() == QEvent::LanguageChange) retranslate();
  QDialog::changeEvent(event);
}

// Runs the dialog modally. Cancel or closing gives nullopt, which a caller can tell from an
// accepted recipe, whatever its text.
std::optional<std::string> RunAdjustDialog(const gr32::TBitmap32& picture, const std::string& recipe,
                                           QWidget* parent) {
  // The copy is as large as the screen the dialog opens on.
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  // The longer side counts, so a 1920 x 1080 screen gives 1920; without a screen 1024 is used. The
  // next line keeps the limit from falling below 256.
  const int32_t side = screen ? std::max(screen->size().width(), screen->size().height()) : 1024;
  TAdjustDialog dialog(picture, recipe, parent, std::max<int32_t>(side, 256));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.RecipeText();
}

}  // namespace vistrel::editors
