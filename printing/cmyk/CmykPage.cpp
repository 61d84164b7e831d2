/*
 * Gathers the user's colour choices into one TProofingSettings and has them applied to the
 * document. A user's action goes through run, which stores the choice and then calls
 * ProofingSettingChanged; a loaded design goes through DesignLoaded, which stores nothing. The
 * profile combos stay empty until readProfiles has filled them, so Settings and remember call it
 * before they take the paths, and a stored profile can be selected only after it. The index of the
 * intent combo is itself the intent number.
 */
#include "printing/cmyk/CmykPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "platform/ini/IniFiles.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "printing/cmyk/IccProfiles.h"

namespace vistrel::printing {

namespace {

using qt::lc;
using qt::qs;

// RememberIn, selectRemembered and remember share this section; under another name the choices
// already stored would no longer be found.
constexpr const char* kChoiceSection = "CMYK";

}  // namespace

TProfileCombo::TProfileCombo(const char* name, uint32_t signatures, QWidget* parent)
    : QComboBox(parent), FSignatures(signatures) {
  setObjectName(name);
  // The width follows the 24 characters below and not the longest item, so a long profile
  // description cannot widen the page.
  setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  setMinimumContentsLength(24);
}

// The object name decides whether ListProfiles returns RGB or CMYK profiles, so a combo under a
// name unknown to it stays empty. With no items the index becomes -1 and SelectedFile returns an
// empty path.
void TProfileCombo::Fill(const std::vector<std::string>& folders) {
  clear();
  const std::vector<TProfileItem> items = ListProfiles(objectName().toStdString(), FSignatures, folders);
  // The path rides along as the item's data; the user sees the description (and, for a description
  // another profile shares, the file name beside it).
  for (size_t i = 0; i < items.size(); ++i) addItem(qs(" " + ProfileCaption(items, i)), qs(items[i].Path));
  setCurrentIndex(DefaultProfileIndex(items));
}

std::string TProfileCombo::SelectedFile() const {
  if (currentIndex() < 0) return {};
  return currentData().toString().toStdString();
}

bool TProfileCombo::SelectFile(const std::string& path) {
  // An empty path means that nothing was stored, so it goes straight to "not found" without a
  // search.
  const int index = path.empty() ? -1 : findData(qs(path));
  if (index < 0) return false;
  setCurrentIndex(index);
  return true;
}

void TProfileCombo::mousePressEvent(QMouseEvent* event) {
  QComboBox::mousePressEvent(event);
  if (OnClicked) OnClicked();
}

// Also serves to translate the items anew: the index is saved before clear drops it and set again
// afterwards. A combo that was empty has index -1 and starts at 0, the perceptual intent.
void FillIntentCombo(QComboBox& combo) {
  const int index = combo.currentIndex();
  combo.clear();
  for (const char* name : {"cmykPerceptual", "cmykRelative", "cmykSaturation", "cmykAbsolute"}) combo.addItem(lc(name));
  combo.setCurrentIndex(index < 0 ? 0 : index);
}

TCmykPage::TCmykPage(TdtpDocument& doc, QWidget* parent) : QWidget(parent), FDoc(doc) {
  setObjectName("stscmyk");
  auto* column = new QVBoxLayout(this);
  Proofing = new QCheckBox(this);
  Proofing->setObjectName("Proofing");
  column->addWidget(Proofing);
  FSpaces = new QGroupBox(this);
  auto* spaces = new QFormLayout(FSpaces);
  srgbprofilnew = new TProfileCombo("srgbprofilnew", RgbProfileMask, FSpaces);
  scmykprofilnew = new TProfileCombo("scmykprofilnew", CmykProfileMask, FSpaces);
  FFrom = new QLabel(FSpaces);
  FTo = new QLabel(FSpaces);
  spaces->addRow(FFrom, srgbprofilnew);
  spaces->addRow(FTo, scmykprofilnew);
  column->addWidget(FSpaces);
  FOptions = new QGroupBox(this);
  auto* options = new QFormLayout(FOptions);
  sintentnew = new QComboBox(FOptions);
  sintentnew->setObjectName("sintentnew");
  FIntent = new QLabel(FOptions);
  options->addRow(FIntent, sintentnew);
  sblackpointnew = new QCheckBox(FOptions);
  sblackpointnew->setObjectName("sblackpointnew");
  options->addRow(sblackpointnew);
  column->addWidget(FOptions);
  sProgressCmyk = new QProgressBar(this);
  sProgressCmyk->setObjectName("sProgressCmyk");
  sProgressCmyk->setTextVisible(false);
  sProgressCmyk->hide();
  column->addWidget(sProgressCmyk);
  column->addStretch(1);
  FillIntentCombo(*sintentnew);
  Retranslate();

  // clicked and activated come only from the user's actions, not from setChecked or
  // setCurrentIndex. Filling the combos or reading the settings file therefore neither starts a
  // run nor writes the file.
  connect(Proofing, &QCheckBox::clicked, this, [this] { run(true); });
  connect(sblackpointnew, &QCheckBox::clicked, this, [this] { run(false); });
  connect(scmykprofilnew, &QComboBox::activated, this, [this] { run(false); });
  connect(sintentnew, &QComboBox::activated, this, [this] { run(false); });
  // A press on this combo already runs with the profile selected at that moment; choosing an item
  // runs again with the new one.
  srgbprofilnew->OnClicked = [this] { run(false); };
  connect(srgbprofilnew, &QComboBox::activated, this, [this] { run(false); });
}

// Const because Settings is const and may be the first to need the lists; hence the mutable flag.
// The stored choice is selected last, since Fill sets the default item.
void TCmykPage::readProfiles() const {
  if (FProfilesRead) return;
  FProfilesRead = true;
  const std::vector<std::string> folders = ColourFolders();
  srgbprofilnew->Fill(folders);
  scmykprofilnew->Fill(folders);
  selectRemembered();
}

void TCmykPage::selectRemembered() const {
  if (FIniFile.empty()) return;
  const ini::TMemIniFile file(FIniFile);
  srgbprofilnew->SelectFile(file.ReadString(kChoiceSection, "RgbProfile", ""));
  scmykprofilnew->SelectFile(file.ReadString(kChoiceSection, "CmykProfile", ""));
}

TProofingSettings TCmykPage::Settings() const {
  readProfiles();
  TProofingSettings s;
  s.Proofing = Proofing->isChecked();
  // A combo without a selection reports -1, which would be no valid intent, so it counts as 0.
  s.Intent = std::max(0, sintentnew->currentIndex());
  s.RgbProfile = srgbprofilnew->SelectedFile();
  s.CmykProfile = scmykprofilnew->SelectedFile();
  s.BlackPoint = sblackpointnew->isChecked();
  return s;
}

// Position 0 starts a run and a negative one ends it. Qt keeps override cursors on a stack, so
// each 0 needs exactly one negative call after it, or the wait cursor stays. The function holds
// this page's pointer and must not outlive it.
TProofingProgress TCmykPage::progress() {
  return [this](int32_t position, int32_t maximum) {
    if (position < 0) {
      sProgressCmyk->hide();
      QApplication::restoreOverrideCursor();
      return;
    }
    if (position == 0) {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // A page without shapes reports a maximum of 0, and a range of 0 to 0 would turn the bar
      // into a busy indicator; hence at least 1.
      sProgressCmyk->setRange(0, std::max(maximum, 1));
      sProgressCmyk->show();
    }
    sProgressCmyk->setValue(position);
  };
}

// The choice is stored even when proofing is off and ProofingSettingChanged then leaves the
// document alone.
void TCmykPage::run(bool togglingProofing) {
  remember();
  ProofingSettingChanged(FDoc, Settings(), togglingProofing, progress());
}

void TCmykPage::RememberIn(const std::string& iniFile) {
  FIniFile = iniFile;
  if (iniFile.empty()) return;
  // Before the lists are read there is nothing to select from; readProfiles then does this later,
  // using the name just kept.
  if (FProfilesRead) selectRemembered();
  const ini::TMemIniFile file(iniFile);
  const int32_t intent = file.ReadInteger(kChoiceSection, "Intent", 0);
  // The stored number may be anything: with four items, 2 is taken as it is, while 7 or -1 falls
  // back to 0.
  sintentnew->setCurrentIndex(intent >= 0 && intent < sintentnew->count() ? intent : 0);
  sblackpointnew->setChecked(file.ReadBool(kChoiceSection, "BlackPoint", false));
}

void TCmykPage::remember() const {
  if (FIniFile.empty()) return;
  // Without this, a change made before the lists were filled would overwrite the stored profile
  // paths with empty ones.
  readProfiles();
  try {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(FIniFile).parent_path(), ec);
    ini::TMemIniFile file(FIniFile);
    file.WriteString(kChoiceSection, "RgbProfile", srgbprofilnew->SelectedFile());
    file.WriteString(kChoiceSection, "CmykProfile", scmykprofilnew->SelectedFile());
    file.WriteInteger(kChoiceSection, "Intent", std::max(0, sintentnew->currentIndex()));
    file.WriteBool(kChoiceSection, "BlackPoint", sblackpointnew->isChecked());
    file.UpdateFile();
  } catch (const EVistrelError&) {
    // A choice that cannot be kept is chosen again next time; the proofing goes on.
  }
}

void TCmykPage::DesignLoaded() { ProofingAfterLoad(FDoc, Settings(), progress()); }

void TCmykPage::Retranslate() {
  Proofing->setText(lc("cmykProofing"));
  FSpaces->setTitle(lc("cmykColorSpaces"));
  FFrom->setText(lc("cmykFromRgb"));
  FTo->setText(lc("cmykToCmyk"));
  FOptions->setTitle(lc("cmykConversion"));
  FIntent->setText(lc("cmykIntent"));
  sblackpointnew->setText(lc("cmykBlackPoint"));
  // The intent names are items and not a label, so they are refilled; the selected intent survives
  // that.
  FillIntentCombo(*sintentnew);
}

void TCmykPage::showEvent(QShowEvent* event) {
  readProfiles();
  QWidget::showEvent(event);
}

void TCmykPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QWidget::changeEvent(event);
}

}  // namespace vistrel::printing
