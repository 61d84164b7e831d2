// `Twelcome`, the start screen: the last designs as thumbnails, the card creator, Open, back to
// the editor, and the language and skin lists that mirror the main window's. Shown without
// modality and on top; the main window stays disabled and suspended while it shows. The rules are
// TWelcomeState's.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "app/dialogs/PaintBackground.h"
#include "app/wizard/WelcomeState.h"

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpacerItem;

namespace vistrel::app {

class THistoryFiles;
class TSettingsTab;
class TSkinManager;

// The dialog's view of the main window: its Settings tab's lists, the skin engine and the
// recent-file list. All borrowed.
class TMainWelcomeHost final : public IWelcomeHost {
 public:
  TMainWelcomeHost(QWidget& main, TSettingsTab& settings, TSkinManager& skins, THistoryFiles& history)
      : FMain(main), FSettings(settings), FSkins(skins), FHistory(history) {}
  void SetMainEnabled(bool enabled) override;
  std::vector<std::string> RecentFiles() const override;
  void RemoveRecent(int32_t index) override;
  int32_t MainLanguageIndex() const override;
  void SetMainLanguage(int32_t index) override;
  int32_t MainSkinIndex() const override;
  int32_t SkinCount() const override;
  void SetMainSkin(int32_t index) override;
  bool CurrentSkinIsPacked() const override;
  bool SkinningOn() const override;
  void SetSkinningOn() override;

 private:
  QWidget& FMain;
  TSettingsTab& FSettings;
  TSkinManager& FSkins;
  THistoryFiles& FHistory;
};

class Twelcome : public QDialog {
 public:
  // state, host and settings (whose language and skin lists and labels the dialog copies) are
  // borrowed and outlive the dialog. The start-up rules (TWelcomeState::FormCreate) are the main
  // window's, run when it is made.
  Twelcome(TAppState& state, IWelcomeHost& host, TSettingsTab& settings, QWidget* parent = nullptr);
  ~Twelcome() override;

  // After the dialog has closed: a recent design chosen, the Open button, the creator button.
  std::function<void(const std::string& fileName)> OnOpenRecent;
  std::function<void()> OnOpen;
  // The card creator; while unset the creator button is hidden.
  std::function<void()> OnCreator;
  // Opens the home page; the desktop's browser unless replaced (tests). Only web addresses reach it.
  std::function<void(const std::string&)> OpenAddress;
  // The skin colour found by sPanel1Paint, for the main window's panels.
  std::function<void(const TThumbnailLook&)> OnSkinColour;

  // Takes the skin's background behind the thumbnails into the view and SkinBackColor.
  void sPanel1Paint();
  // The captions in the current language (the label above the thumbnails, the buttons, the list
  // labels and the window caption).
  void Retranslate();
  // Hides and closes the dialog as every button does first.
  void CloseDialog();

  const TWelcomeState& State() const { return FState; }
  const TThumbnailLook& Look() const { return FLook; }
  // For the tests and the screenshots.
  QListWidget* Thumbnails() const { return ImageEnMView1; }
  QListWidget* History() const { return history; }
  QLabel* HoverPicture() const { return Image1; }
  QLabel* RecentLabel() const { return srecent1; }
  QPushButton* CreatorButton() const { return sBitBtn1; }
  QPushButton* OpenButton() const { return sBitBtn2; }
  QPushButton* BackButton() const { return sBitBtn3; }
  QComboBox* Languages() const { return cbLanguage; }
  QComboBox* Skins() const { return swgl; }
  QLabel* LanguageLabel() const { return sLabel18; }
  QLabel* SkinLabel() const { return sLabel19; }
  QLabel* Logo() const { return Image2; }
  QLabel* NameLogo() const { return Image3; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormShow();
  // The thumbnails, and the list and picture under them, where the layout keeps room for them.
  void placeView();
  void fillThumbnails();
  void fillHistory();
  void copyLists();
  void openEntry(const std::optional<std::string>& fileName);
  void historyMouseMove(const QPoint& at);
  void cbLanguageChange(int index);
  void swglChange(int index);
  void openHomePage();

  TAppState& FAppState;
  IWelcomeHost& FHost;
  TSettingsTab& FSettings;
  TWelcomeState FState;
  TThumbnailLook FLook;
  std::vector<QImage> FPictures;            // one for each thumbnail, before framing
  std::vector<std::string> FHistoryEntries;  // the recent entries the history lines stand for
  bool FOpen = false;  // shown and not yet closed
  QLabel* srecent1;
  QSpacerItem* FViewPlace;
  QListWidget* ImageEnMView1;
  QListWidget* history;
  QLabel* Image1;
  QPushButton* sBitBtn1;
  QPushButton* sBitBtn2;
  QPushButton* sBitBtn3;
  QLabel* sLabel18;
  QComboBox* cbLanguage;
  QLabel* sLabel19;
  QComboBox* swgl;
  QLabel* Image2;
  QLabel* Image3;
};

}  // namespace vistrel::app
