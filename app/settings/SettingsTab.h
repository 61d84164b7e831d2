// The main window's Settings tab (tsUser): render, selection and grid settings, the language and
// skin switches and "Save settings". The window puts it in a tab captioned SettingsTabCaption(),
// and calls it while it is created (the language and skin steps) and when it closes
// (SaveSettings).
#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

#include "app/settings/AppLanguages.h"
#include "app/settings/SkinManager.h"
#include "app/settings/UserSettings.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;

namespace vistrel {
class TdtpDocument;
namespace editors {
class TsColorSelectEx;
}
}

namespace vistrel::app {

class THistoryFiles;

// " Settings " in the current language.
std::string SettingsTabCaption();

// The recent-files list's INI file, section (" ") and local path from the application state.
void AttachHistoryFiles(THistoryFiles& history, const TAppState& state);

class TSettingsTab : public QWidget {
  Q_OBJECT

 public:
  // settings, skins and languages are borrowed and outlive the tab.
  TSettingsTab(TUserSettings& settings, TSkinManager& skins, TAppLanguages& languages,
               QWidget* parent = nullptr);
  ~TSettingsTab() override;

  // The document the handlers change; borrowed, may be null.
  void SetDocument(TdtpDocument* document) { FDocument = document; }
  TdtpDocument* GetDocument() const { return FDocument; }
  // The window's actions acHelpersGrid and acSnapToGrid that sCheckBox1 and sCheckBox2 stand for:
  // a click triggers the action and the box follows the action's check. Borrowed.
  void SetGridActions(QAction* helpersGrid, QAction* snapToGrid);
  // Fills the controls of the window that ReadSettingsFromControls reads (sCheckBox4, the "inch"
  // radio); the tab fills its own.
  std::function<void(TSettingsControls& controls)> OnFillWindowControls;
  // Where an error of a handler goes (a render dpi that is no number); a message box unless set.
  std::function<void(const std::string& message)> OnError;

  // --- Creation of the main window ---
  // cbLanguage gets the languages of index 1 on; the captions are set again.
  void FillLanguages();
  // swgl gets every skin name.
  void FillSkins();
  // The defaults LoadSettings takes from the skin, the language and the tab's check box.
  TSettingsStartValues StartValues() const;
  // After LoadSettings: sCheckBox3 := ConnectDbAtStart; saturation -30 and hue SkinHue; the language
  // of LanguageId (LanguageCaption := its name) selected in cbLanguage; SkinThemeName selected in
  // swgl and switched to; the track bars show hue and saturation.
  void ApplyStartSettings();
  // LoadSettings with StartValues() (start values the window knows better may be given) and the
  // recent-files list attached when given.
  void LoadSettings(TSettingsStartValues start, THistoryFiles* history = nullptr);
  // The controls of this tab loaded from the document and the settings, handlers held meanwhile.
  void LoadControls();
  // edDefaultGridSize takes mm, held to its range 1.0..15.0, and its change handler runs, so the
  // held value reaches GridSizeOption and the document (as the window does at start).
  void ShowGridSize(float mm);
  // The controls ReadSettingsFromControls reads: this tab's and the window's.
  TSettingsControls Controls() const;
  // SaveSettings with Controls(); raises as TUserSettings::SaveSettings does (bestClick reports
  // the error instead).
  void SaveSettings();

  // --- Handlers (also called by the welcome dialog) ---
  void cbLanguageChange();
  void swglChange();
  void sTrackBar1Change();
  void sTrackBar2Change();
  void cbbResampleMethodChange();
  void rgMultiSelectMethodClick();
  void rgPerformanceClick();
  void edDefaultGridSizeChange();
  void edDefaultGridSizeExit();
  void edRenderDPIExit();
  void cpbDefaultGridCol2Change();
  void bestClick();

  // The captions in the current language.
  void Retranslate();
  bool IsUpdating() const { return FUpdating; }

  // The controls, named as in the window's form.
  QComboBox* cbbResampleMethod = nullptr;
  QGroupBox* rgMultiSelectMethod = nullptr;
  QButtonGroup* rgMultiSelectMethodItems = nullptr;
  QGroupBox* rgPerformance = nullptr;
  QButtonGroup* rgPerformanceItems = nullptr;
  QLabel* lbRenderDPI = nullptr;
  QLineEdit* edRenderDPI = nullptr;
  QLabel* lbDefaultGridSize = nullptr;
  QDoubleSpinBox* edDefaultGridSize = nullptr;
  QCheckBox* sCheckBox1 = nullptr;
  QCheckBox* sCheckBox2 = nullptr;
  QLabel* Label15 = nullptr;
  editors::TsColorSelectEx* cpbDefaultGridCol = nullptr;
  QCheckBox* sCheckBox3 = nullptr;
  QLabel* sLabel18 = nullptr;
  QComboBox* cbLanguage = nullptr;
  QLabel* sLabel19 = nullptr;
  QComboBox* swgl = nullptr;
  QLabel* lbHue = nullptr;
  QSlider* sTrackBar1 = nullptr;
  QLabel* lbSaturation = nullptr;
  QSlider* sTrackBar2 = nullptr;
  QPushButton* best = nullptr;

 signals:
  // Before and after a language switch: the window keeps and restores its paper labels, copies
  // its shared captions, sets its help item (HelpContentsCaption) and rebuilds its page tabs.
  void languageAboutToChange();
  void languageChanged();
  // After a skin switch (the welcome dialog repaints).
  void skinChanged();
  // After a selection or performance choice (TfrmMain.UpdateFrames).
  void framesNeedUpdate();
  // sCheckBox3 was clicked (the contacts panel's connect handler).
  void connectDatabaseClicked(bool checked);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void reportError(const std::string& message);

  TUserSettings& FSettings;
  TSkinManager& FSkins;
  TAppLanguages& FLanguages;
  TdtpDocument* FDocument = nullptr;
  QAction* FHelpersGrid = nullptr;
  QAction* FSnapToGrid = nullptr;
  bool FUpdating = false;
};

}  // namespace vistrel::app
