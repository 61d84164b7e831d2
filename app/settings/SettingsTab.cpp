/*
 * Builds the user settings page and keeps its controls, the settings state, the open document, the
 * skin manager and the language list in step. The constructor creates and labels the controls; the
 * lists are filled later, ApplyStartSettings puts the stored choices into effect, and LoadControls
 * shows the document's values. From then on each handler passes a user's change to the state or
 * the object concerned. Since the code moves the same controls, it holds back their signals or
 * sets FUpdating so that its own changes are not taken for the user's. Document, grid actions and
 * callbacks may be absent, and are tested before use.
 */
#include "app/settings/SettingsTab.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/files/HistoryFiles.h"
#include "app/dialogs/LangDialogs.h"
#include "docengine/document/dtpDocument.h"
#include "editors/colour/ColorSelect.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

QString tr8(const std::string& text) { return QString::fromStdString(text); }
QString caption(const char* name) { return tr8(lang::LangConstant(name)); }

// The section the recent-files list keeps its entries in.
constexpr const char* kHistorySection = " ";

// Every window gets the language change, as a translator's installation would send it.
void retranslateAllWindows() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    QEvent event(QEvent::LanguageChange);
    // The event is sent, not posted, so each window has handled it before the call returns and it
    // can live on the stack. QWidget passes a language change on to its children, which is how it
    // also reaches this tab's changeEvent.
    QCoreApplication::sendEvent(w, &event);
  }
}

// The match ignores case. A text that is not in the list gives index -1, which leaves the box
// without a selection. Signals are held so that this does not count as a change.
void selectText(QComboBox* box, const std::string& text) {
  const QSignalBlocker hold(box);
  box->setCurrentIndex(box->findText(tr8(text), Qt::MatchFixedString));
}

}  // namespace

std::string SettingsTabCaption() { return " " + lang::LangConstant("tsUser.Caption") + " "; }

void AttachHistoryFiles(THistoryFiles& history, const TAppState& state) {
  history.SetIniFile(state.HistoryIniFile);
  history.SetIniKey(kHistorySection);
  history.SetLocalPath(state.LocalFolder);
}

TSettingsTab::TSettingsTab(TUserSettings& settings, TSkinManager& skins, TAppLanguages& languages,
                           QWidget* parent)
    : QWidget(parent), FSettings(settings), FSkins(skins), FLanguages(languages) {
  setObjectName("tsUser");
  build();
  // Has to follow build, because it writes into the widgets created there.
  Retranslate();
}

TSettingsTab::~TSettingsTab() = default;

void TSettingsTab::build() {
  const auto named = [](auto* w, const char* name) {
    w->setObjectName(name);
    return w;
  };

  auto* render = new QFormLayout;
  lbRenderDPI = named(new QLabel, "lbRenderDPI");
  edRenderDPI = named(new QLineEdit, "edRenderDPI");
  edRenderDPI->setMaximumWidth(90);
  render->addRow(lbRenderDPI, edRenderDPI);
  cbbResampleMethod = named(new QComboBox, "cbbResampleMethod");
  // The entries start empty and Retranslate fills them by position, so this count must agree with
  // its loop and with the 0 to 3 clamp in LoadControls.
  for (int i = 0; i < 4; ++i) cbbResampleMethod->addItem(QString());
  render->addRow(cbbResampleMethod);

  const auto radioGroup = [&](QGroupBox*& box, QButtonGroup*& items, const char* name) {
    box = named(new QGroupBox, name);
    items = new QButtonGroup(box);
    auto* layout = new QVBoxLayout(box);
    for (int i = 0; i < 2; ++i) {
      auto* radio = new QRadioButton;
      radio->setObjectName(QString::fromLatin1(name) + QString::number(i));
      // The id is the value the settings store, and LoadControls uses it to find the button again.
      items->addButton(radio, i);
      layout->addWidget(radio);
    }
  };
  radioGroup(rgMultiSelectMethod, rgMultiSelectMethodItems, "rgMultiSelectMethod");
  radioGroup(rgPerformance, rgPerformanceItems, "rgPerformance");

  auto* grid = new QFormLayout;
  lbDefaultGridSize = named(new QLabel, "lbDefaultGridSize");
  edDefaultGridSize = named(new QDoubleSpinBox, "edDefaultGridSize");
  edDefaultGridSize->setRange(kMinGridSize, kMaxGridSize);
  edDefaultGridSize->setSingleStep(0.5);
  edDefaultGridSize->setDecimals(1);
  edDefaultGridSize->setMaximumWidth(90);
  grid->addRow(lbDefaultGridSize, edDefaultGridSize);
  sCheckBox1 = named(new QCheckBox, "sCheckBox1");
  sCheckBox2 = named(new QCheckBox, "sCheckBox2");
  grid->addRow(sCheckBox1);
  grid->addRow(sCheckBox2);
  // Captions and effect come from the window's grid actions; without them the boxes stay hidden.
  sCheckBox1->setVisible(false);
  sCheckBox2->setVisible(false);
  Label15 = named(new QLabel, "Label15");
  cpbDefaultGridCol = named(new editors::TsColorSelectEx, "cpbDefaultGridCol");
  grid->addRow(Label15, cpbDefaultGridCol);
  // Hidden, as in the form; the document keeps its grid colour.
  Label15->hide();
  cpbDefaultGridCol->hide();
  sCheckBox3 = named(new QCheckBox, "sCheckBox3");

  auto* look = new QFormLayout;
  sLabel18 = named(new QLabel, "sLabel18");
  cbLanguage = named(new QComboBox, "cbLanguage");
  look->addRow(sLabel18, cbLanguage);
  sLabel19 = named(new QLabel, "sLabel19");
  swgl = named(new QComboBox, "swgl");
  look->addRow(sLabel19, swgl);
  lbHue = named(new QLabel, "lbHue");
  sTrackBar1 = named(new QSlider(Qt::Horizontal), "sTrackBar1");
  sTrackBar1->setRange(0, 360);
  look->addRow(lbHue, sTrackBar1);
  lbSaturation = named(new QLabel, "lbSaturation");
  sTrackBar2 = named(new QSlider(Qt::Horizontal), "sTrackBar2");
  sTrackBar2->setRange(-100, 100);
  {
    const QSignalBlocker hold(sTrackBar2);
    sTrackBar2->setValue(FSkins.GetSaturation());
  }
  look->addRow(lbSaturation, sTrackBar2);

  best = named(new QPushButton, "best");

  auto* left = new QVBoxLayout;
  left->addLayout(render);
  left->addWidget(rgMultiSelectMethod);
  left->addWidget(rgPerformance);
  left->addStretch();
  auto* right = new QVBoxLayout;
  right->addLayout(grid);
  right->addWidget(sCheckBox3);
  right->addSpacing(12);
  right->addLayout(look);
  right->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(best);
  auto* columns = new QHBoxLayout;
  columns->addLayout(left, 1);
  columns->addSpacing(16);
  columns->addLayout(right, 1);
  auto* top = new QVBoxLayout(this);
  top->addLayout(columns);
  top->addLayout(bottom);

  // Connected last, so that the ranges and first values set above do not run the handlers.
  // currentIndexChanged and valueChanged also fire when code changes the control, which is why
  // their handlers need FUpdating or a signal blocker.
  connect(cbbResampleMethod, &QComboBox::currentIndexChanged, this, [this] { cbbResampleMethodChange(); });
  // idClicked, like clicked and activated below, comes from the user's action and not from
  // setChecked or setCurrentIndex.
  connect(rgMultiSelectMethodItems, &QButtonGroup::idClicked, this, [this] { rgMultiSelectMethodClick(); });
  connect(rgPerformanceItems, &QButtonGroup::idClicked, this, [this] { rgPerformanceClick(); });
  connect(edRenderDPI, &QLineEdit::editingFinished, this, [this] { edRenderDPIExit(); });
  connect(edDefaultGridSize, &QDoubleSpinBox::valueChanged, this, [this] { edDefaultGridSizeChange(); });
  connect(edDefaultGridSize, &QDoubleSpinBox::editingFinished, this, [this] { edDefaultGridSizeExit(); });
  cpbDefaultGridCol->OnChange = [this] { cpbDefaultGridCol2Change(); };
  connect(sCheckBox3, &QCheckBox::clicked, this,
          [this](bool checked) { emit connectDatabaseClicked(checked); });
  connect(cbLanguage, &QComboBox::activated, this, [this] { cbLanguageChange(); });
  connect(swgl, &QComboBox::activated, this, [this] { swglChange(); });
  connect(sTrackBar1, &QSlider::valueChanged, this, [this] { sTrackBar1Change(); });
  connect(sTrackBar2, &QSlider::valueChanged, this, [this] { sTrackBar2Change(); });
  connect(best, &QPushButton::clicked, this, [this] { bestClick(); });
  connect(sCheckBox1, &QCheckBox::clicked, this, [this] {
    // The box only triggers the action. The action does the work, and its toggled signal sets the
    // box to the resulting state.
    if (FHelpersGrid) FHelpersGrid->trigger();
  });
  connect(sCheckBox2, &QCheckBox::clicked, this, [this] {
    if (FSnapToGrid) FSnapToGrid->trigger();
  });
}

void TSettingsTab::SetGridActions(QAction* helpersGrid, QAction* snapToGrid) {
  FHelpersGrid = helpersGrid;
  FSnapToGrid = snapToGrid;
  const auto follow = [this](QCheckBox* box, QAction* action) {
    // Without an action the box stays hidden, as build left it.
    if (!action) return;
    box->setVisible(true);
    box->setText(action->text());
    box->setChecked(action->isChecked());
    // The box is the context object, so the connection ends with it and the lambda cannot touch a
    // deleted box.
    connect(action, &QAction::toggled, box, [box](bool checked) {
      const QSignalBlocker hold(box);
      box->setChecked(checked);
    });
    // The box takes over the action's text whenever that changes, so Retranslate does not need to
    // set captions for these two boxes.
    connect(action, &QAction::changed, box, [box, action] { box->setText(action->text()); });
  };
  follow(sCheckBox1, helpersGrid);
  follow(sCheckBox2, snapToGrid);
}

void TSettingsTab::Retranslate() {
  // Replacing texts by position keeps the current selection, so a language change does not alter
  // the setting.
  for (int i = 0; i < 4; ++i)
    cbbResampleMethod->setItemText(i, caption(("cbbResampleMethod.Items." + std::to_string(i)).c_str()));
  rgMultiSelectMethod->setTitle(caption("rgMultiSelectMethod.Caption"));
  rgPerformance->setTitle(caption("rgPerformance.Caption"));
  for (int i = 0; i < 2; ++i) {
    rgMultiSelectMethodItems->button(i)->setText(
        caption(("rgMultiSelectMethod.Items." + std::to_string(i)).c_str()));
    rgPerformanceItems->button(i)->setText(caption(("rgPerformance.Items." + std::to_string(i)).c_str()));
  }
  lbRenderDPI->setText(caption("lbRenderDPI.Caption"));
  lbDefaultGridSize->setText(caption("lbDefaultGridSize.Caption"));
  Label15->setText(caption("Label15.Caption"));
  sCheckBox3->setText(caption("sCheckBox3.Caption"));
  sLabel18->setText(caption("sLabel18.Caption"));
  sLabel19->setText(caption("sLabel19.Caption"));
  lbHue->setText(caption("lbHue.Caption"));
  lbSaturation->setText(caption("lbSaturation.Caption"));
  best->setText(caption("best.Caption"));
  setWindowTitle(tr8(SettingsTabCaption()));
}

void TSettingsTab::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

void TSettingsTab::reportError(const std::string& message) {
  if (OnError)
    OnError(message);
  else
    LangMessageDlg(message, mtError, mbOKOnly, 0, lang::LangWarningIndex());
}

// --- Creation of the main window ---

void TSettingsTab::FillLanguages() {
  const QSignalBlocker hold(cbLanguage);
  cbLanguage->clear();
  // The names begin with language index 1, so row 0 is language 1; cbLanguageChange adds the one
  // back.
  for (const std::string& name : FLanguages.ListedNames()) cbLanguage->addItem(tr8(name));
  // The tab may have been built before the language files were read.
  Retranslate();
}

void TSettingsTab::FillSkins() {
  const QSignalBlocker hold(swgl);
  swgl->clear();
  for (const std::string& name : FSkins.GetSkinNames()) swgl->addItem(tr8(name));
  selectText(swgl, FSkins.GetSkinName());
}

TSettingsStartValues TSettingsTab::StartValues() const {
  TSettingsStartValues start;
  start.SkinThemeName = FSkins.GetSkinName();
  start.LanguageCaption = FLanguages.Name(1);
  start.LanguageId = FLanguages.CurrentId();
  start.SkinHue = FSkins.GetHueOffset();
  start.SkinSaturation = FSkins.GetSaturation();
  start.ConnectDbAtStart = sCheckBox3->isChecked();
  const TAppState& state = FSettings.State();
  start.ShowBleedsOption = state.ShowBleedsOption;
  start.CurrentPaperPrint = state.CurrentPaperPrint;
  if (OnFillWindowControls) {
    // The window writes its own state into this copy through the callback, and the bleeds flag is
    // the one value taken from it.
    TSettingsControls controls = Controls();
    start.ShowBleedsOption = controls.ShowBleeds;
  }
  return start;
}

void TSettingsTab::LoadSettings(TSettingsStartValues start, THistoryFiles* history) {
  FSettings.LoadSettings(start, FDocument);
  // Attached after the load, so the list gets the paths the state holds by then.
  if (history) AttachHistoryFiles(*history, FSettings.State());
}

void TSettingsTab::ApplyStartSettings() {
  TAppState& state = FSettings.State();
  {
    const QSignalBlocker hold(sCheckBox3);
    sCheckBox3->setChecked(state.ConnectDbAtStart);
  }
  // setChecked does not raise clicked, so the listeners are told here, also when the answer is no.
  emit connectDatabaseClicked(state.ConnectDbAtStart);

  // The stored saturation is written and read back, but a start begins at the engine's own.
  FSkins.SetSaturation(kStartSaturation);
  FSkins.SetHueOffset(state.SkinHue);

  // An ID that no language has leaves the current language in place.
  if (FLanguages.SwitchToId(state.LanguageId)) retranslateAllWindows();
  // The caption is taken from the language really in use. The built-in language has no row in the
  // box, so the box is then empty unless a file carries the same name.
  state.LanguageCaption = FLanguages.CurrentName();
  selectText(cbLanguage, state.LanguageCaption);

  // If the stored skin cannot be set, the state takes the name of the one in use, so the next save
  // does not repeat the bad name.
  if (!FSkins.SetSkinName(state.SkinThemeName)) state.SkinThemeName = FSkins.GetSkinName();
  selectText(swgl, FSkins.GetSkinName());

  // The sliders are set last and from the skin manager, so they show the values in force. With
  // their signals held, they do not write these back.
  const QSignalBlocker holdHue(sTrackBar1), holdSaturation(sTrackBar2);
  sTrackBar1->setValue(FSkins.GetHueOffset());
  sTrackBar2->setValue(FSkins.GetSaturation());
}

void TSettingsTab::LoadControls() {
  // The setters below still raise their signals; this flag makes the handlers return before they
  // write the half-loaded controls back to the document or the state.
  FUpdating = true;
  TAppState& state = FSettings.State();
  sCheckBox2->setChecked(state.SnapGridOption);
  if (FSnapToGrid) FSnapToGrid->setChecked(state.SnapGridOption);
  if (FDocument) {
    FDocument->SetSnapToGrid(state.SnapGridOption);
    edDefaultGridSize->setValue(FDocument->GetDefaultGridSize());
    cpbDefaultGridCol->SetColorValue(FDocument->GetDefaultGridColor());
    // Shown as a whole number: 299.7 appears as 300, while the document keeps its own value.
    edRenderDPI->setText(QString::number(static_cast<long long>(std::nearbyint(FDocument->GetRenderDPI()))));
  }
  // The box has four rows, so a stored 7 becomes 3 and -1 becomes 0.
  const int32_t resample = std::clamp(FSettings.FResampleMethod, 0, 3);
  cbbResampleMethod->setCurrentIndex(resample);
  // Set directly, because the box's handler does nothing while FUpdating is on.
  state.SetResampleIndex(resample);
  // An id without a button gives null, and the present choice then stays.
  if (auto* b = rgMultiSelectMethodItems->button(FSettings.FMultiSelectMethod)) b->setChecked(true);
  if (auto* b = rgPerformanceItems->button(FSettings.FPerformance)) b->setChecked(true);
  FUpdating = false;
}

void TSettingsTab::ShowGridSize(float mm) {
  {
    const QSignalBlocker hold(edDefaultGridSize);
    // NaN cannot be shown, so it becomes the smallest size. The box also limits the value to its
    // range and rounds it to one decimal.
    edDefaultGridSize->setValue(std::isnan(mm) ? kMinGridSize : mm);
  }
  // Called by hand because the signal was held. The document and the state thus get the value as
  // the box shows it, 2.3 for a given 2.34 if that is in range, and they get it even when the box
  // did not change.
  edDefaultGridSizeChange();
}

TSettingsControls TSettingsTab::Controls() const {
  const TAppState& state = FSettings.State();
  TSettingsControls controls;
  controls.SkinHue = sTrackBar1->value();
  controls.SkinSaturation = sTrackBar2->value();
  controls.ConnectDbAtStart = sCheckBox3->isChecked();
  controls.ShowBleeds = state.ShowBleedsOption;
  controls.UseInches = state.UseInches;
  // The action counts when there is one; the box is only its mirror.
  controls.SnapToGrid = FSnapToGrid ? FSnapToGrid->isChecked() : sCheckBox2->isChecked();
  // Runs last, so the window can replace any of the values collected above.
  if (OnFillWindowControls) OnFillWindowControls(controls);
  return controls;
}

void TSettingsTab::SaveSettings() { FSettings.SaveSettings(Controls(), FDocument); }

// --- Handlers ---

void TSettingsTab::cbLanguageChange() {
  // Sent before the switch, so listeners can still act while the old language is in force.
  emit languageAboutToChange();
  // Row 0 is language 1. With nothing selected, -1 becomes 0, the built-in language.
  const int32_t index = std::max(0, cbLanguage->currentIndex() + 1);
  if (FLanguages.SwitchToIndex(index)) retranslateAllWindows();
  TAppState& state = FSettings.State();
  // Read back from the language list and not from the box, so after a failed switch the state
  // still names the language in use. languageChanged is sent in that case too.
  state.LanguageCaption = FLanguages.CurrentName();
  state.LanguageId = FLanguages.CurrentId();
  emit languageChanged();
}

void TSettingsTab::swglChange() {
  const std::string name = swgl->currentText().toStdString();
  // A skin that cannot be set leaves the state alone and sends no signal.
  if (!FSkins.SetSkinName(name)) return;
  FSettings.State().SkinThemeName = FSkins.GetSkinName();
  // This skin gets a saturation of its own, applied before skinChanged so that listeners find the
  // final look.
  if (rtl::SameText(FSkins.GetSkinName(), kOffice2007SkinName)) FSkins.SetSaturation(kOffice2007Saturation);
  emit skinChanged();
}

void TSettingsTab::sTrackBar1Change() {
  // A slider that moves while the manager is changing the skin must not write its value back into
  // it.
  if (FSkins.IsChangingSkin()) return;
  FSkins.SetHueOffset(sTrackBar1->value());
}

void TSettingsTab::sTrackBar2Change() {
  if (FSkins.IsChangingSkin()) return;
  FSkins.SetSaturation(sTrackBar2->value());
}

void TSettingsTab::cbbResampleMethodChange() {
  if (FUpdating) return;
  // Without a selection the index is -1, which is stored as the first method.
  const int32_t index = std::max(0, cbbResampleMethod->currentIndex());
  FSettings.State().SetResampleIndex(index);
  FSettings.FResampleMethod = index;
}

void TSettingsTab::rgMultiSelectMethodClick() {
  if (FUpdating) return;
  const int32_t index = std::max(0, rgMultiSelectMethodItems->checkedId());
  // The upper limit keeps the cast within the two choices offered; with no button checked, the id
  // -1 has already become 0.
  if (FDocument) FDocument->SetMultiSelectMethod(static_cast<TMultiSelectMethodType>(std::min(index, 1)));
  FSettings.FMultiSelectMethod = index;
  emit framesNeedUpdate();
}

void TSettingsTab::rgPerformanceClick() {
  if (FUpdating) return;
  const int32_t index = std::max(0, rgPerformanceItems->checkedId());
  // Without a document the choice still goes into the settings below.
  if (FDocument) FDocument->SetPerformance(static_cast<TdtpDocPerformanceType>(std::min(index, 1)));
  FSettings.FPerformance = index;
  emit framesNeedUpdate();
}

void TSettingsTab::edDefaultGridSizeChange() {
  if (FUpdating) return;
  const auto value = static_cast<float>(edDefaultGridSize->value());
  // The size goes to the open document at once; the state keeps it even when no document is open.
  if (FDocument) FDocument->SetDefaultGridSize(value);
  FSettings.State().GridSizeOption = value;
}

void TSettingsTab::edDefaultGridSizeExit() { edDefaultGridSizeChange(); }

void TSettingsTab::edRenderDPIExit() {
  if (FUpdating) return;
  const QString text = edRenderDPI->text();
  bool ok = false;
  // The user's locale is tried first, so with a decimal comma "150,5" is read here, while "150.5"
  // may fail and go to the conversion below.
  double typed = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(typed)) {
    // "." is taken whatever the locale; anything else is the conversion error.
    try {
      typed = rtl::StrToFloat(text.toStdString());
    } catch (const EVistrelError& e) {
      reportError(e.what());
      // The typed text stays in the field for correction, and the document keeps its resolution.
      return;
    }
  }
  // Held to the range the stored resolution has: 0 or less would divide by zero, thousands would
  // ask for pages of gigabytes.
  const float dpi = ClampRenderDpi(typed);
  if (FDocument) FDocument->SetRenderDPI(dpi);
  // The comparison is between float and double, so besides clamped values it also catches a number
  // such as 150.1 that a float cannot hold exactly. Written with six digits, it reads 150.1 again.
  if (dpi != typed) {
    const QSignalBlocker hold(edRenderDPI);
    edRenderDPI->setText(QLocale().toString(static_cast<double>(dpi), 'g', 6));
  }
}

void TSettingsTab::cpbDefaultGridCol2Change() {
  if (FUpdating) return;
  if (FDocument) FDocument->SetDefaultGridColor(cpbDefaultGridCol->ColorValue());
}

void TSettingsTab::bestClick() {
  // Qt does not support exceptions leaving a slot, so a failed save becomes a message here.
  // SaveSettings itself lets them through to its other callers.
  try {
    SaveSettings();
  } catch (const EVistrelError& e) {
    reportError(e.what());
  }
}

}  // namespace vistrel::app
