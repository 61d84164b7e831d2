// The main window TfrmMain from its creation to its closing: the folders, languages, skin,
// databases and settings of a start, the default design in the page view (the kit's document
// control in a Qt host) with its page tabs, the paper-format and Settings tabs, the File menu,
// the fade-in of the first showing, the adaptive layout, the hand-over of a second start, and
// closing with the save question and the settings written.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "app/window/ActionStates.h"
#include "app/window/MainLayout.h"
#include "platform/vcl/Controls.h"

class QAction;
class QLabel;
class QMenu;
class QTabBar;
class QTabWidget;
class QTimer;

namespace vistrel {
class TdtpDocument;
namespace qt {
class TPrintScreenHotKeys;
class TQtControlHost;
}
namespace printing {
class TAddFormat1;
class TfrmMainPaper;
class TPaperSettingsPage;
}  // namespace printing
}  // namespace vistrel

namespace vistrel::app {

class TAppLanguages;
class TContactsPanel;
class TDataModule;
class TLayerList;
class TLayers;
class TLayersBinding;
class TDesignCommands;
class TDesignFiles;
class TExportCommands;
class TFrameHosting;
class TMainWiring;
class ILayerRows;
class IContactFrame;
class IProofingSettings;
class THistoryFiles;
class TQtDesignCommandsHost;
class TRulerFrame;
class TSettingsTab;
class TSkinManager;
class TUserSettings;
class TMainWelcomeHost;
class Tcreator;
class Twelcome;

// Where the fade-in stands.
enum TFadeType { ftIn, ftOut };

class TfrmMain : public QMainWindow {
 public:
  // The creation (FormCreate). datamod is borrowed and opened here; args are the names of the
  // command line, of which the first showing opens the first.
  TfrmMain(TDataModule& datamod, std::vector<std::string> args, TAppState& state = AppState(),
           QWidget* parent = nullptr);
  ~TfrmMain() override;

  TdtpDocument& Document() { return *FDocument; }
  TDesignCommands& Commands() { return *FCommands; }
  TDesignFiles& Files() { return *FFiles; }
  printing::TfrmMainPaper& Paper() { return *FPaper; }
  TUserSettings& Settings() { return *FSettings; }
  qt::TQtControlHost& PageView() { return *FView; }
  QTabBar& PageTabs() { return *sTabPages1; }
  QMenu& FileMenu() { return *File1; }
  // True once the fade-in of the first showing has ended.
  bool FadedIn() const { return FFadedIn; }
  // The layout last applied.
  const TMainLayout& Layout() const { return FLayout; }
  // The property frames of the Shape and Effect tabs.
  TFrameHosting& Frames() { return *FFrames; }
  QTabWidget& EditPanel() { return *pcEdit; }
  QWidget& ShapeTab() { return *tsShape; }
  QWidget& EffectTab() { return *tsEffect; }
  QAction& SaveAction() { return *acFileSave; }
  // The Layers tab and the contacts panel.
  QWidget& LayerTab() { return *tsLayer; }
  TLayers& LayersPanel() { return *Layers; }
  TLayersBinding& LayerRows() { return *FLayerRows; }
  TContactsPanel& ContactsPanel() { return *Panel3; }
  QAction& DeleteAllRecordsAction() { return *Deleteallrecords1; }
  // The command states UpdateActions last computed.
  const TActionStates& ActionStates() const { return FActionStates; }
  // The commands, menus, tool bars and the page view's events.
  TMainWiring& Wiring() { return *FWiring; }
  // What the card creator reads: the databases, the paper tab and the CMYK page's proofing.
  TDataModule& Data() { return datamod; }
  printing::TPaperSettingsPage& PaperPage() { return *tspaper; }
  IProofingSettings& Proofing() { return *FProofingSeam; }
  // PrintScreen and Ctrl+PrintScreen, held from the creation until the closing.
  const qt::TPrintScreenHotKeys& HotKeys() const { return *FHotKeys; }
  // The welcome dialog, made the first time it is asked for.
  Twelcome& Welcome();
  // The card creator, made the first time it is asked for.
  Tcreator& Creator();

  // --- Frames, commands and caption ---
  void UpdateCaption();
  void UpdateActions();
  void UpdateFrames();
  // UpdateCaption, UpdateActions, UpdateFrames.
  void RefreshWindow();

  // --- A second start (the running instance's side) ---
  // Opens one handed-over design, unless a dialog of the program (the start dialog too) shows:
  // then the name is not opened at all.
  void OpenForwardedFile(const std::string& fileName);
  // Restores, shows, raises and activates the window, unless a dialog is showing.
  void WMActivateInstance();

  // --- Designs ---
  // Every opening from outside the window: the project settings, then the design.
  bool LoadTemplates(const std::string& fileName);
  void acFileNewExecute();
  void acFileOpenExecute();
  void acFileSaveExecute();
  void acFileSaveAsExecute();
  // File > Print preview (Ctrl+P), only while the page view is shown.
  void acprintpreviewExecute();
  // The save question (6 Yes, 7 No, 2 Cancel).
  int32_t AskSaveChanges();
  // The page tabs: "Back" for index 1, "Front" for every other page.
  void BuildPageTabs();

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void FormCreate();
  void FormShow();
  // FormCloseQuery: false keeps the window open.
  bool FormCloseQuery();
  void FormClose();
  void FormResize();
  void fadetimerTimer();
  void buildWindow();
  // What the destructor frees before the members go: the widgets over the document first.
  void releaseParts();
  void buildFileMenu();
  void showProjectSettings();
  void paperSelectionChanged();
  void newDesignMade();
  void showDesignSettings();
  void hookDocumentEvents();
  void pcEditChange(int index);
  void retranslateEditTabs();
  void buildLayersAndContacts(QWidget& pageColumn);
  bool layersActive() const;
  // The rows anew while the Layers tab shows.
  void rebuildLayersIfActive();
  void readClipboardOffer();
  bool dialogShowing() const;
  // The captions of the File menu in the current language.
  void retranslateFileMenu();
  void bringToFront();
  void tellUser(const std::vector<std::string>& notes);
  // The welcome dialog: made when first shown (after the fade-in or File > New), not with the window,
  // so that the start does not pay for it.
  void buildWelcome();
  void showWelcome();

  TAppState& FState;
  TDataModule& datamod;
  std::vector<std::string> FArgs;

  std::unique_ptr<TdtpDocument> FDocument;
  vcl::TControl FViewParent;
  qt::TQtControlHost* FView = nullptr;
  // The page view inside it, with the rulers.
  TRulerFrame* FRulerFrame = nullptr;
  QTabBar* sTabPages1 = nullptr;
  QTabWidget* pcEdit = nullptr;
  QWidget* tsShape = nullptr;
  QWidget* tsEffect = nullptr;
  QWidget* tsUser = nullptr;
  QWidget* tsLayer = nullptr;
  std::unique_ptr<TLayerList> FLayerList;
  std::unique_ptr<TLayersBinding> FLayerRows;
  TLayers* Layers = nullptr;
  TContactsPanel* Panel3 = nullptr;
  QAction* Deleteallrecords1 = nullptr;
  QTabWidget* tcpaper = nullptr;
  printing::TPaperSettingsPage* tspaper = nullptr;
  std::unique_ptr<printing::TfrmMainPaper> FPaper;
  // The paper-format editor, made once; "Change Layout" shows it.
  printing::TAddFormat1* AddFormat1 = nullptr;
  void buildFormatEditor();

  std::unique_ptr<TAppLanguages> FLanguages;
  std::string FLanguagesFolder;  // the folder the languages were read from
  std::unique_ptr<TSkinManager> FSkins;
  std::unique_ptr<TUserSettings> FSettings;
  TSettingsTab* FSettingsTab = nullptr;
  std::unique_ptr<THistoryFiles> HistoryFiles;
  std::unique_ptr<TDesignFiles> FFiles;
  std::unique_ptr<TQtDesignCommandsHost> FCommandsHost;
  std::unique_ptr<TDesignCommands> FCommands;
  std::unique_ptr<TExportCommands> FExports;
  std::unique_ptr<TFrameHosting> FFrames;
  std::unique_ptr<TMainWiring> FWiring;
  // The commands' views of the layers list, the contact highlight and the proofing choices.
  std::unique_ptr<ILayerRows> FLayerSeam;
  std::unique_ptr<IContactFrame> FContactSeam;
  std::unique_ptr<IProofingSettings> FProofingSeam;
  TActionStates FActionStates;
  TClipboardOffer FClipboardOffer = TClipboardOffer::coNothing;
  QLabel* FFilePanel = nullptr;  // the status bar's file-name panel

  QMenu* File1 = nullptr;
  QAction *acFileNew = nullptr, *acFileOpen = nullptr, *acFileSave = nullptr, *acFileSaveAs = nullptr,
          *acFileExit = nullptr, *acprintpreview = nullptr;

  QTimer* fadetimer = nullptr;
  TFadeType fFadeType = ftIn;
  int32_t FAlpha = 0;
  bool FShownOnce = false;
  bool FFadedIn = false;
  // Painted since it was first shown: the end of the fade-in then needs no paint of its own.
  bool FPainted = false;
  bool FClosing = false;
  bool FRepaintQueued = false;
  std::unique_ptr<qt::TPrintScreenHotKeys> FHotKeys;
  // The style and gradient save dialog before the window put its own in place.
  std::function<std::string(const std::string&, const std::string&, const std::string&)> FPlainSaveFileName;
  TMainLayout FLayout;
  std::vector<std::string> FNotes;  // what the start has to tell the user once shown
  std::unique_ptr<TMainWelcomeHost> FWelcomeHost;
  std::unique_ptr<Twelcome> welcome;
};

}  // namespace vistrel::app
