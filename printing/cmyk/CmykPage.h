// The main window's "CMYK" page (stscmyk): the proofing check, the RGB and CMYK profile combos,
// the intent, black point compensation and the progress of a run; each change runs the proofing
// commands of CmykProofing over the main document. Its settings are the CMYK export's defaults
// and the colour dialog's profile pair. The profile combos are filled when first needed (the page
// shown, its settings asked for): listing the installed profiles opens each and builds transforms,
// a quarter of a start's work that the first window does not need.
#pragma once

#include <QComboBox>
#include <QWidget>

#include "printing/cmyk/CmykProofing.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;

namespace vistrel::printing {

// A profile combo: each item shows a profile's description and carries its path as data.
class TProfileCombo : public QComboBox {
 public:
  TProfileCombo(const char* name, uint32_t signatures, QWidget* parent = nullptr);
  // The items of the colour folders (FillCombo), the list's default item selected (the first
  // printing CMYK or sRGB profile, else the first).
  void Fill(const std::vector<std::string>& folders);
  // SelectedFile: the selected item's path; empty when none is selected.
  std::string SelectedFile() const;
  // Selects the item of that path; false, the selection kept, when there is none.
  bool SelectFile(const std::string& path);
  // Every click, also one that only opens the list.
  std::function<void()> OnClicked;

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  uint32_t FSignatures;
};

// The four intent items, in the order of their ICC numbers.
void FillIntentCombo(QComboBox& combo);

// The file in the per-user folder that keeps the page's choice.
inline constexpr const char* kProofingChoiceFile = "proofing.ini";

class TCmykPage : public QWidget {
 public:
  TCmykPage(TdtpDocument& doc, QWidget* parent = nullptr);

  TProofingSettings Settings() const;
  // After a design has been loaded.
  void DesignLoaded();
  // The profiles, intent and black point compensation chosen last are read from the settings
  // file iniFile (a profile no longer installed leaves the default) and written there on every
  // change; an empty name remembers nothing.
  void RememberIn(const std::string& iniFile);

  QCheckBox* Proofing = nullptr;
  TProfileCombo* srgbprofilnew = nullptr;
  TProfileCombo* scmykprofilnew = nullptr;
  QComboBox* sintentnew = nullptr;
  QCheckBox* sblackpointnew = nullptr;
  QProgressBar* sProgressCmyk = nullptr;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Fills the profile combos once, the remembered choice selected.
  void readProfiles() const;
  void selectRemembered() const;
  mutable bool FProfilesRead = false;
  void Retranslate();
  void run(bool togglingProofing);
  void remember() const;
  std::string FIniFile;
  TProofingProgress progress();
  TdtpDocument& FDoc;
  QGroupBox *FSpaces = nullptr, *FOptions = nullptr;
  QLabel *FFrom = nullptr, *FTo = nullptr, *FIntent = nullptr;
};

}  // namespace vistrel::printing
