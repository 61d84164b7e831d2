#include "app/window/MainWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMimeData>
#include <QStatusBar>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/browser/BrowserListing.h"
#include "app/browser/DesignBrowser.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "editors/geometry/TextureSources.h"
#include "app/settings/AppLanguages.h"
#include "app/contacts/ContactsPanel.h"
#include "app/contacts/DataModule.h"
#include "app/contacts/ExchangeDialogs.h"
#include "app/files/DesignCommands.h"
#include "app/files/DesignFiles.h"
#include "app/files/HistoryFiles.h"
#include "app/dialogs/LangDialogs.h"
#include "app/window/QtDesignCommandsHost.h"
#include "app/settings/SettingsTab.h"
#include "app/settings/SkinManager.h"
#include "app/settings/UserSettings.h"
#include "app/window/ExportCommands.h"
#include "printing/cmyk/CmykPage.h"
#include "app/window/FrameHosting.h"
#include "app/window/Layers.h"
#include "app/window/ClipboardExchange.h"
#include "app/window/MainSeams.h"
#include "app/window/MainActions.h"
#include "app/window/MainCommands.h"
#include "app/window/MainWiring.h"
#include "app/window/PrintPreviewCommand.h"
#include "app/window/Creator.h"
#include "app/wizard/CreatorRules.h"
#include "app/wizard/Welcome.h"
#include "app/window/RetouchServices.h"
#include "app/window/RulerFrame.h"
#include "app/window/TestEvents.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "editors/colour/ColorDialog.h"
#include "editors/gradients/GradientInlay.h"
#include "editors/gradients/GradientSources.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/EventCounter.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtHotKeys.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/MainPaper.h"
#include "printing/paper/PaperSettingsWidgets.h"
#include "platform/lang/LangManager.h"
#include "printing/paper/FormatEditorDialog.h"

namespace vistrel::app {
namespace {

using qt::qs;

// The fade-in: alpha steps of 20 every millisecond; above 234 it is opaque.
constexpr int32_t kFadeStep = 20;
constexpr int32_t kFadeLast = 234;
// Window opacity needs a windowing system; the offscreen and minimal platforms have none.
bool opacityAllowed() {
  const QString platform = QGuiApplication::platformName();
  return platform != "offscreen" && platform != "minimal";
}

void setOpacity(QWidget& window, double opacity) {
  if (opacityAllowed()) window.setWindowOpacity(opacity);
}

// Delivers the layout requests pending, and those their settling asks for in turn, until none is
// left. Left to the event loop, each level of the side panel's nested tab pages settled in a pass of
// its own, after the window's first paint, and each repainted the whole panel again.
void settleLayouts() {
  qt::TEventCounter requests(QEvent::LayoutRequest);
  qApp->installEventFilter(&requests);
  for (int pass = 0; pass < 64; ++pass) {
    const int seen = requests.Count;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (requests.Count == seen) break;
  }
  qApp->removeEventFilter(&requests);
}

// The recent designs of the File menu.
constexpr int32_t kHistoryItems = 10;

// The layers binding as the commands see it. Its rows run front-most first and it refreshes every
// row from the page at once, so a row count that no longer pairs with the page reads as none (the
// commands then rebuild) and the first row's update refreshes them all.
class TLayerRowsSeam final : public ILayerRows {
 public:
  TLayerRowsSeam(TLayersBinding& binding, TLayerList& list) : FBinding(binding), FList(list) {}
  int32_t RowCount() const override { return FBinding.Paired() ? FList.Count() : -1; }
  void Rebuild() override {
    if (!FBinding.Updating()) FBinding.Rebuild();
  }
  void SetRow(int32_t index, const TLayerRowState&) override {
    if (index == 0) FBinding.RefreshStates();
  }

 private:
  TLayersBinding& FBinding;
  TLayerList& FList;
};

// "rama1" over the contact edit named "sDBEdit<n>".
class TContactFrameSeam final : public IContactFrame {
 public:
  explicit TContactFrameSeam(TContactsPanel& panel) : FPanel(panel) {}
  bool ShowOver(const std::string& editName) override {
    const std::string prefix = "sDBEdit";
    int32_t number = 0;
    if (editName.size() > prefix.size() && editName.size() <= prefix.size() + 2 && editName.starts_with(prefix))
      for (char c : editName.substr(prefix.size())) number = c >= '0' && c <= '9' ? number * 10 + (c - '0') : -1000;
    if (number < 1 || number > 15) {
      Hide();
      return false;
    }
    const gr32::TRect r = FPanel.FieldRect(number);
    FPanel.Highlight({r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2});
    return true;
  }
  void Hide() override { FPanel.Highlight({}); }

 private:
  TContactsPanel& FPanel;
};

// The CMYK page's proofing choices as they stand.
class TProofingSeam final : public IProofingSettings {
 public:
  explicit TProofingSeam(printing::TCmykPage& page) : FPage(&page) {}
  bool TabVisible() const override { return FPage != nullptr; }
  // The check alone: asking for the profiles would list them all.
  bool Proofing() const override { return FPage && FPage->Proofing->isChecked(); }
  int32_t IntentIndex() const override { return FPage ? FPage->Settings().Intent : 0; }
  std::string RgbProfile() const override { return FPage ? FPage->Settings().RgbProfile : std::string(); }
  std::string CmykProfile() const override { return FPage ? FPage->Settings().CmykProfile : std::string(); }
  bool BlackPointCompensation() const override { return FPage && FPage->Settings().BlackPoint; }

 private:
  QPointer<printing::TCmykPage> FPage;
};

}  // namespace

TfrmMain::TfrmMain(TDataModule& data, std::vector<std::string> args, TAppState& state, QWidget* parent)
    : QMainWindow(parent), FState(state), datamod(data), FArgs(std::move(args)) {
  setObjectName("frmMain");
  setMinimumSize(MainMinWidth, MainMinHeight);
  // Every note of the frames, the printing and the pickers in the program's own box.
  InstallProgramMessageBox();
  FDocument = std::make_unique<TdtpDocument>();
  // The application's document controls show a dark grey around the page, as the creator's does.
  FDocument->SetColor(static_cast<int32_t>(kCreatorPreviewColor));
  FPaper = std::make_unique<printing::TfrmMainPaper>(FState, datamod.Paper);
  FPaper->SetDocument(FDocument.get());
  FLanguages = std::make_unique<TAppLanguages>();
  FSkins = std::make_unique<TSkinManager>();
  FSettings = std::make_unique<TUserSettings>(FState);
  HistoryFiles = std::make_unique<THistoryFiles>();
  TDesignFileSteps steps;
  steps.AddRecentFile = [this](const std::string& fileName) {
    try {
      HistoryFiles->UpdateList(fileName);
    } catch (const EVistrelError& e) {
      std::fprintf(stderr, "vistrel: the recent files were not updated: %s\n", e.what());
    }
  };
  steps.ReadSettingsFromControls = [this] { FSettings->ReadSettingsFromControls(FSettingsTab->Controls(), FDocument.get()); };
  steps.ApplySettingsToDocument = [this] { FSettings->ApplySettingsToDocument(*FDocument); };
  steps.ShowDesignSettings = [this] {
    showDesignSettings();
    if (FExports) FExports->DesignLoaded();
  };
  steps.RefreshWindow = [this] { RefreshWindow(); };
  FFiles = std::make_unique<TDesignFiles>(*FDocument, FState, std::move(steps));
  FCommandsHost = std::make_unique<TQtDesignCommandsHost>(this);
  FCommandsHost->OnShowProjectSettings = [this] { showProjectSettings(); };
  FCommandsHost->OnPaperSelectionChanged = [this] { paperSelectionChanged(); };
  FCommandsHost->OnNewDesignMade = [this] { newDesignMade(); };
  FCommands = std::make_unique<TDesignCommands>(*FFiles, *FCommandsHost);
  fadetimer = new QTimer(this);
  fadetimer->setInterval(1);
  connect(fadetimer, &QTimer::timeout, this, [this] { fadetimerTimer(); });
  // The widgets take their captions as they are built: the language files are read first.
  FLanguagesFolder = ResolveAppFolders().AppFolder;
  FLanguages->Scan(FLanguagesFolder);
  try {
    buildWindow();
    FormCreate();
  } catch (...) {
    // No destructor runs for a window that failed to start, yet its widgets hold the document
    // and the controllers: they go first, as they do at the end.
    releaseParts();
    throw;
  }
}

TfrmMain::~TfrmMain() { releaseParts(); }

void TfrmMain::releaseParts() {
  fadetimer->stop();
  // It reads the Settings tab and the recent files.
  welcome.reset();
  FWiring.reset();
  editors::TextureSources() = {};
  editors::GradientSources().SaveFileName = FPlainSaveFileName;
  // The frames hold shapes of the document: they go before it.
  FDocument->OnSelectionChanged = nullptr;
  FDocument->OnFocusShape = nullptr;
  FDocument->OnShapeChanged = nullptr;
  FDocument->OnDocumentChanged = nullptr;
  FDocument->OnShapeListChanged = nullptr;
  FDocument->OnShapeDestroy = nullptr;
  FFrames.reset();
  if (Panel3) Panel3->SetDocument(nullptr);
  if (FLayerRows) FLayerRows->SetDocument(nullptr);
  // The widgets show the controllers below: they go first.
  delete takeCentralWidget();
  HistoryFiles.reset();
  if (FPaper) FPaper->SetDocument(nullptr);
}

void TfrmMain::buildWindow() {
  auto* central = new QWidget(this);
  auto* row = new QHBoxLayout(central);
  row->setContentsMargins(4, 4, 4, 4);

  auto* pageColumn = new QWidget(central);
  auto* column = new QVBoxLayout(pageColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  sTabPages1 = new QTabBar(pageColumn);
  sTabPages1->setObjectName("sTabPages1");
  sTabPages1->setDrawBase(false);
  sTabPages1->setExpanding(false);
  column->addWidget(sTabPages1);
  FViewParent.SetBounds(0, 0, 4096, 4096);
  FDocument->SetBounds(0, 0, 640, 480);
  FRulerFrame = new TRulerFrame(*FDocument, pageColumn);
  FView = &FRulerFrame->PageView();
  column->addWidget(FRulerFrame, 1);
  FDocument->SetParent(&FViewParent);
  row->addWidget(pageColumn, 1);
  buildLayersAndContacts(*pageColumn);
  connect(sTabPages1, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index < FDocument->GetPageCount() && index != FDocument->GetCurrentPageIndex()) {
      FDocument->SetCurrentPageIndex(index);
      FDocument->ZoomPage();
    }
  });

  pcEdit = new QTabWidget(central);
  pcEdit->setObjectName("pcEdit");
  pcEdit->setFixedWidth(480);
  tsShape = new QWidget(pcEdit);
  tsShape->setObjectName("tsShape");
  tsEffect = new QWidget(pcEdit);
  tsEffect->setObjectName("tsEffect");
  pcEdit->addTab(tsShape, QString());
  pcEdit->addTab(tsEffect, QString());
  pcEdit->addTab(tsLayer, QString());
  FFrames = std::make_unique<TFrameHosting>(FState, *tsShape, *tsEffect);
  FFrames->SetContactsPanel(Panel3);
  FFrames->SetPictureFolderRef(&FState.ClipartsFolder);
  FFrames->OnContactsLayout = [this](const TContactsPanelLayout& layout) { Panel3->SetNarrow(layout.Narrow); };
  FFrames->SetDocument(FDocument.get());
  FFrames->OnRebind = [this] {
    UpdateActions();
    UpdateFrames();
  };
  FFrames->OnShapeTabCaption = [] { return lang::LangConstant("tsShape.Caption"); };
  FFrames->OnWindowHeight = [this] { return height(); };
  // The texture inlay's pictures: the program's textures, the browser in its texture mode, the
  // picture open dialog.
  editors::TextureSources().TexturesFolder = [this] { return FState.AppFolder + "textures/"; };
  editors::TextureSources().Browse = [this] {
    FState.BrowserMode = "textury";
    Form11().SelectedTextureFile.clear();
    Form11().exec();
    return Form11().SelectedTextureFile;
  };
  editors::TextureSources().OpenPicture = [this] {
    TOpenImageEnDialog dialog(this);
    return dialog.Execute() ? dialog.GetFileName() : std::string();
  };
  // Gradient presets and text styles: the shipped folders and the user's own, where Save writes.
  editors::InstallGradientInlay();
  editors::GradientSources().ShippedGradients = [this] { return ShippedContent(FState.AppFolder, "gradients"); };
  editors::GradientSources().UserGradients = [this] { return FState.LocalFolder + "gradients/"; };
  editors::GradientSources().UserStyles = [this] { return FState.LocalFolder + "styles/"; };
  // Styles and gradients are saved through the program's own Save As dialog, in the user's language.
  FPlainSaveFileName = editors::GradientSources().SaveFileName;
  editors::GradientSources().SaveFileName = [this](const std::string&, const std::string& folder,
                                                    const std::string& extension) {
    TSaveDialogRequest request;
    request.Title = lang::LangConstant("acFileSaveAs.Caption");
    std::erase(request.Title, '&');
    // The name carries its pattern, as Qt lists by the pattern in the parentheses.
    const std::string kind = lang::LangConstant(extension == "vsy" ? "styleFiles" : "gradientFiles");
    request.Filter = kind + " (*." + extension + ")|*." + extension;
    request.DefaultExt = extension;
    request.InitialFolder = folder;
    std::string fileName;
    return FCommandsHost->PickFileToSave(request, fileName) ? fileName : std::string();
  };
  editors::GradientSources().SampleFace = [this] {
    const std::string own = FState.LocalFolder + "face.jpg";
    return rtl::FileExists(own) ? own : ShippedContent(FState.AppFolder, "face.jpg");
  };
  editors::GradientSources().ChooseStyle = [this] {
    FState.BrowserMode = "style";
    Form11().SelectedStyleFile.clear();
    Form11().exec();
    return Form11().SelectedStyleFile;
  };
  editors::GradientSources().SaveProgress = [this](int32_t step) {
    if (FDocument->OnProgress) FDocument->OnProgress(FDocument.get(), ptSaveFile, step, 10, float(step) / 10);
  };
  // The save reports nine steps of ten: the progress window never sees its end.
  editors::GradientSources().SaveEnded = [this] {
    if (FWiring) FWiring->EndProgress();
  };
  tsUser = new QWidget(pcEdit);
  tsUser->setObjectName("tsUser");
  auto* userLayout = new QVBoxLayout(tsUser);
  tcpaper = new QTabWidget(tsUser);
  tcpaper->setObjectName("tcpaper");
  tspaper = new printing::TPaperSettingsPage(*FPaper, datamod.Paper, FState, tcpaper);
  tspaper->setObjectName("tspaper");
  tcpaper->addTab(tspaper, QString());
  // The format editor is made when first opened.
  tspaper->OnChangeLayout = [this] {
    if (!AddFormat1) buildFormatEditor();
    AddFormat1->Execute();
  };
  FSettingsTab = new TSettingsTab(*FSettings, *FSkins, *FLanguages, tcpaper);
  FSettingsTab->setObjectName("tsSettings");
  FSettingsTab->SetDocument(FDocument.get());
  FSettingsTab->OnFillWindowControls = [this](TSettingsControls& controls) {
    controls.ShowBleeds = FPaper->sCheckBox4;
    controls.UseInches = FPaper->sRadioButton1;
  };
  tcpaper->addTab(FSettingsTab, QString());
  // The export commands and the CMYK proofing page.
  FExports = std::make_unique<TExportCommands>(
      *this, FState, *FDocument, *FPaper, [this] { return FFiles->FileName(); }, [this] { tspaper->Refresh(); });
  tcpaper->addTab(&FExports->CmykPage(tcpaper), qs(lang::LangConstant("cmykPageCaption")));
  userLayout->addWidget(tcpaper);
  pcEdit->addTab(tsUser, qs(SettingsTabCaption()));
  row->addWidget(pcEdit);
  connect(FSettingsTab, &TSettingsTab::languageChanged, this, [this] {
    retranslateEditTabs();
    BuildPageTabs();
    retranslateFileMenu();
    tcpaper->setTabText(tcpaper->indexOf(&FExports->CmykPage(tcpaper)), qs(lang::LangConstant("cmykPageCaption")));
    FWiring->Actions().Retranslate(true);
  });
  FFrames->OnReloadSettings = [this] { FSettingsTab->LoadControls(); };
  // A unit switch changes what the shape frame shows.
  FPaper->OnChanged = [this, shown = FPaper->OnChanged] {
    if (shown) shown();
    FFrames->RequestRebind();
  };
  // Applying the page size shows the page where it is set.
  FPaper->OnShowSettingsTab = [this] { showProjectSettings(); };
  // The frames hold shapes that the switch would retranslate under them.
  connect(FSettingsTab, &TSettingsTab::languageAboutToChange, this, [this] { FDocument->ClearSelection(); });
  connect(pcEdit, &QTabWidget::currentChanged, this, [this](int index) { pcEditChange(index); });
  setCentralWidget(central);
  FFilePanel = new QLabel(this);
  FFilePanel->setObjectName("FilePanel");
  statusBar()->addPermanentWidget(FFilePanel);
  hookDocumentEvents();
  readClipboardOffer();
  // Paste follows what another program puts on the clipboard at once, not at the next re-binding.
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    readClipboardOffer();
    UpdateActions();
  });
  buildFileMenu();
  // Contacts export and import: the two entries of the Database menu, then "Delete all records".
  QMenu* database = AddContactsExchangeMenu(*menuBar(), datamod, this);
  database->addSeparator();
  Deleteallrecords1 = database->addAction(qs(lang::LangConstant("Deleteallrecords1.Caption")), this,
                                          [this] { Panel3->Deleteallrecords1Click(); });
  Deleteallrecords1->setObjectName("Deleteallrecords1");
  connect(database, &QMenu::aboutToShow, this,
          [this] { Deleteallrecords1->setText(qs(lang::LangConstant("Deleteallrecords1.Caption"))); });
  connect(FSettingsTab, &TSettingsTab::connectDatabaseClicked, this,
          [this](bool checked) { Panel3->ApplyConnectSetting(checked); });
  // The commands, menus and tool bars, and the page view's events.
  FWiring = std::make_unique<TMainWiring>(TWiredParts{
      *this, *FDocument, FState, *FPaper, *File1, *FView, *sTabPages1, *FFrames, *pcEdit, *tsShape,
      [this] { UpdateActions(); }, [this] { RefreshWindow(); }, [this] { BuildPageTabs(); },
      [this](const std::string& fileName) { OpenForwardedFile(fileName); }});
  FLayerSeam = std::make_unique<TLayerRowsSeam>(*FLayerRows, *FLayerList);
  FContactSeam = std::make_unique<TContactFrameSeam>(*Panel3);
  FProofingSeam = std::make_unique<TProofingSeam>(FExports->CmykPage(tcpaper));
  FWiring->SetLayerRows(FLayerSeam.get());
  FWiring->SetContactFrame(FContactSeam.get());
  FWiring->SetProofing(FProofingSeam.get());
  FWiring->LayersTabShowing = [this] { return layersActive(); };
  FWiring->Commands().LoadingSettings = [this] { return FSettingsTab->IsUpdating(); };
  FRulerFrame->Install(FWiring->Commands());
  if (QMenu* side = MainMenu(*this, TMainMenu::mmSide)) FExports->AddSecondMenus(*side);
  InstallRetouchServices(*this);
}

void TfrmMain::buildLayersAndContacts(QWidget& pageColumn) {
  // The contacts panel below the page view.
  Panel3 = new TContactsPanel(datamod, &pageColumn);
  Panel3->SetDocument(FDocument.get());
  pageColumn.layout()->addWidget(Panel3);
  Panel3->OnClearSelection = [this] { FDocument->ClearSelection(); };
  Panel3->OnRebuildLayers = [this] { rebuildLayersIfActive(); };
  Panel3->OnWindowEnabled = [this] { return isEnabled(); };
  Panel3->OnImageDpiDivisor = [this] { return FState.ImageDpiDivisor; };
  Panel3->OnStatus = [this](const std::string& text) { statusBar()->showMessage(qs(text), 10000); };
  Panel3->OnMessage = [this](const std::string& text) { tellUser({text}); };
  Panel3->OnReselectFocused = [this] {
    TdtpShape* focused = FDocument->GetFocusedShape();
    if (!FView->hasFocus() || !focused || !focused->GetSelected()) return;
    focused->SetSelected(false);
    focused->SetSelected(true);
  };

  // The Layers tab of the edit panel.
  tsLayer = new QWidget(this);
  tsLayer->setObjectName("tsLayer");
  FLayerList = std::make_unique<TLayerList>();
  TLayerCaptions captions;
  captions.Text = [](const std::string& key) { return lang::LangConstant(key); };
  FLayerRows = std::make_unique<TLayersBinding>(*FLayerList, std::move(captions));
  FLayerRows->SetDocument(FDocument.get());
  FLayerRows->OnUpdateActions = [this] { UpdateActions(); };
  FLayerRows->OnDocumentChanged = [this] {
    FDocument->SetModified(true);
    FFrames->RequestRebind();
  };
  FLayerRows->OnHighlightEdit = [this](int32_t edit) {
    if (edit == 0) {
      Panel3->Highlight({});
      return;
    }
    gr32::TRect r = Panel3->FieldRect(edit);
    Panel3->Highlight({r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2});
  };
  const auto restack = [this](void (TdtpDocument::*command)()) {
    return [this, command] {
      (FDocument.get()->*command)();
      rebuildLayersIfActive();
      UpdateActions();
    };
  };
  Layers = new TLayers(*FLayerRows,
                       {restack(&TdtpDocument::MoveToBackground), restack(&TdtpDocument::MoveBack),
                        restack(&TdtpDocument::MoveFront), restack(&TdtpDocument::MoveToForeground)},
                       tsLayer);
  auto* layerColumn = new QVBoxLayout(tsLayer);
  layerColumn->setContentsMargins(0, 0, 0, 0);
  layerColumn->addWidget(Layers);
}

bool TfrmMain::layersActive() const { return pcEdit && tsLayer && pcEdit->currentWidget() == tsLayer; }

void TfrmMain::rebuildLayersIfActive() {
  if (layersActive() && !FLayerRows->Updating()) FLayerRows->Rebuild();
}

void TfrmMain::buildFormatEditor() {
  auto language = [] {
    try {
      return lang::LangWarningIndex();
    } catch (const EVistrelError&) {
      return 0;
    }
  };
  printing::TFormatEditorHost host;
  host.AskYesNo = [language](const std::string& question) {
    return LangMessageDlg(question, mtConfirmation, mbYesNo, 0, language()) == mrYes;
  };
  host.ShowMessage = [language](const std::string& message) {
    LangMessageDlg(message, mtWarning, mbOKOnly, 0, language());
  };
  host.DocumentChanged = [this] {
    FDocument->SetModified(true);
    FDocument->DoDocumentChanged();
  };
  host.ApplyFormat = [this] { FPaper->sdblselectClick(); };
  host.RefillVendors = [this] { tspaper->FillVendors(); };
  host.MainVendors = [this] {
    std::vector<std::string> vendors;
    for (int i = 0; i < tspaper->cbbDefaultPageSize->count(); ++i)
      vendors.push_back(tspaper->cbbDefaultPageSize->itemText(i).toStdString());
    return vendors;
  };
  AddFormat1 = new printing::TAddFormat1(FState, datamod.Paper, std::move(host), this);
}

void TfrmMain::retranslateFileMenu() {
  File1->setTitle(qs(lang::LangConstant("File1.Caption")));
  acFileNew->setText(qs(lang::LangConstant("acFileNew.Caption")));
  acFileOpen->setText(qs(lang::LangConstant("acFileOpen.Caption")));
  acFileNew->setToolTip(qs(lang::LangConstant("acFileNew.Hint")));
  acFileOpen->setToolTip(qs(lang::LangConstant("acFileOpen.Hint")));
  acFileSave->setText(qs(lang::LangConstant("acFileSave.Caption")));
  acFileSaveAs->setText(qs(lang::LangConstant("acFileSaveAs.Caption")));
  acFileSave->setToolTip(qs(lang::LangConstant("acFileSave.Hint")));
  acFileSaveAs->setToolTip(qs(lang::LangConstant("acFileSaveAs.Hint")));
  acFileExit->setText(qs(lang::LangConstant("acExit.Caption")));
  acprintpreview->setText(qs(lang::LangConstant("ppPrintPreview")));
}

void TfrmMain::buildFileMenu() {
  File1 = menuBar()->addMenu(tr("&File"));
  File1->setObjectName("File1");
  acFileNew = File1->addAction(tr("&New"), this, [this] { acFileNewExecute(); });
  acFileNew->setShortcut(QKeySequence::New);
  acFileNew->setObjectName("acFileNew");
  acFileOpen = File1->addAction(tr("&Open..."), this, [this] { acFileOpenExecute(); });
  acFileOpen->setShortcut(QKeySequence::Open);
  acFileOpen->setObjectName("acFileOpen");
  acFileSave = File1->addAction(tr("&Save"), this, [this] { acFileSaveExecute(); });
  acFileSave->setShortcut(QKeySequence::Save);
  acFileSave->setObjectName("acFileSave");
  acFileSaveAs = File1->addAction(tr("Save As..."), this, [this] { acFileSaveAsExecute(); });
  acFileSaveAs->setObjectName("acFileSaveAs");
  acFileSaveAs->setShortcut(QKeySequence("Ctrl+Shift+S"));
  acprintpreview = File1->addAction(qs(lang::LangConstant("ppPrintPreview")), this, [this] { acprintpreviewExecute(); });
  acprintpreview->setObjectName("acprintpreview");
  acprintpreview->setShortcut(QKeySequence::Print);
  // In the language chosen meanwhile.
  connect(File1, &QMenu::aboutToShow, this, [this] { acprintpreview->setText(qs(lang::LangConstant("ppPrintPreview"))); });
  FExports->AddMenus(*File1, nullptr);
  File1->addSeparator();
  // The recent designs come in here, between the two separators.
  File1->addSeparator();
  acFileExit = File1->addAction(tr("E&xit"), this, [this] { close(); });
  acFileExit->setObjectName("acFileExit");
  acFileExit->setShortcut(QKeySequence::Quit);
  retranslateFileMenu();
  HistoryFiles->SetMaxItems(kHistoryItems);
  HistoryFiles->SetFileMustExist(true);
  HistoryFiles->SetParentMenu(File1);
  HistoryFiles->SetPosition(8);
  HistoryFiles->OnClickHistoryItem = [this](THistoryFiles*, QAction*, const std::string& fileName) {
    FCommands->OpenRecent(fileName);
  };
}

void TfrmMain::FormCreate() {
  // Silent until the first showing; the document's handlers see the Tag.
  FDocument->SetIsUndoing(false);
  // PrintScreen and Ctrl+PrintScreen reach no other program while the window runs.
  FHotKeys = std::make_unique<qt::TPrintScreenHotKeys>();
  if (FHotKeys->Register())
    ReportTestEvent("hot keys held");
  else if (opacityAllowed())
    std::fprintf(stderr, "vistrel: %s\n", FHotKeys->Note().c_str());
  // Unit state, folders, the paper fall-backs and the suspended Tag.
  FState.CutMarkType = 1;
  FState.CardWidth = FState.CardHeight = FState.CardWidth100 = FState.CardHeight100 = 0;
  FState.InsertingShape = false;
  FState.StartMainWindow(ResolveAppFolders());
  // Colour dialogs list the user's own palettes beside the program's.
  editors::SetUserPaletteFolder(FState.LocalFolder + "palettes");
  // The CMYK page's last choice, from the user's folder.
  FExports->RememberCmykChoice();
  // The first Open shows the shipped templates.
  CopyShippedContentForUser(FState);
  FState.DesignStorage = std::make_unique<TsdStorage>();

  // Read once a start: the window's constructor read this folder already.
  if (FState.AppFolder != FLanguagesFolder) FLanguages->Scan(FState.AppFolder);
  FSettingsTab->FillLanguages();

  FSkins->SetSkinDirectory(FState.SkinsFolder);
  FSkins->Activate();
  FSettingsTab->FillSkins();
  QApplication::setApplicationName("Vistrel");

  // The contacts, the paper formats and the update package; an error here ends the start.
  FNotes = datamod.Open(FState.DataFolder, printing::PaperSeedFile(FState.AppFolder));
  tspaper->FillVendors();

  // A new design.
  FDocument->New();
  FDocument->SetPageCount(2);
  FDocument->DisableUndo();
  FDocument->SetShowMargins(false);
  FDocument->GetPages(0)->SetName("Front");
  FDocument->GetPages(1)->SetName("Back");
  FDocument->SetFontEmbedding(true);
  FDocument->SetOptimizedPrinting(true);

  TSettingsStartValues start = FSettingsTab->StartValues();
  start.ShowBleedsOption = FPaper->sCheckBox4;
  start.BleedSpinValue = static_cast<float>(FPaper->spinbleed.Value);
  if (datamod.Paper.IsOpen() && !datamod.Paper.dbf12->IsEmpty()) {
    try {
      start.CurrentPaperPrint = datamod.Paper.dbf12->AsString("NAME");
    } catch (const EVistrelError&) {
    }
  }
  FSettingsTab->LoadSettings(start, HistoryFiles.get());
  try {
    HistoryFiles->UpdateParentMenu();
  } catch (const EVistrelError& e) {
    std::fprintf(stderr, "vistrel: the recent files cannot be shown: %s\n", e.what());
  }
  FSettingsTab->ApplyStartSettings();
  retranslateEditTabs();
  // The menus and tool bars in the language the settings chose, their pictures for its skin.
  retranslateFileMenu();
  FWiring->Retranslate();
  FWiring->Actions().RefreshGlyphs();

  // Bleed, unit, grid and render resolution.
  FState.BleedMm = 0;
  FPaper->sCheckBox4 = false;
  FPaper->sRadioButton2Click();
  if (FState.UseInches) FPaper->sRadioButton1Click();
  FState.GridSizeOption = std::clamp(FState.GridSizeOption, 1.0f, 15.0f);
  FDocument->SetHelperMethod(FState.ShowGridOption ? TdtpHelperMethodType::hmGrid : TdtpHelperMethodType::hmNone);
  FDocument->SetSnapToGrid(FState.SnapGridOption);
  FDocument->SetDefaultGridSize(FState.GridSizeOption);
  FDocument->SetRenderDPI(FSettings->FRenderDpi);
  FSettingsTab->LoadControls();
  FPaper->spinbleed.Value = FState.BleedMm * kEmuPerMillimetre / FState.EmuPerUnit;
  FPaper->spinbleedChange();

  FState.ApplyPaperDefaults();
  FPaper->svendor = FState.CurrentVendor;
  FPaper->spaper = FState.CurrentPaperModel;

  FDocument->SetRenderDPI(DefaultRenderDpi);
  FDocument->SetModified(false);
  BuildPageTabs();
  RefreshWindow();
  // The welcome's start-up rules (the main window suspended, a first start's skin) run with the
  // window; the dialog itself is made when it is first shown.
  FWelcomeHost = std::make_unique<TMainWelcomeHost>(*this, *FSettingsTab, *FSkins, *HistoryFiles);
  TWelcomeState(FState, *FWelcomeHost).FormCreate();
  connect(FSettingsTab, &TSettingsTab::skinChanged, this, [this] {
    // The welcome's look gives the rulers their colours too.
    Welcome().sPanel1Paint();
    FWiring->Actions().RefreshGlyphs();
  });
}

Twelcome& TfrmMain::Welcome() {
  if (!welcome) buildWelcome();
  return *welcome;
}

void TfrmMain::buildWelcome() {
  // No parent: a disabled main window would disable it too.
  welcome = std::make_unique<Twelcome>(FState, *FWelcomeHost, *FSettingsTab);
  welcome->OnOpenRecent = [this](const std::string& fileName) { FCommands->OpenRecent(fileName); };
  welcome->OnOpen = [this] { acFileOpenExecute(); };
  welcome->OnCreator = [this] { Creator().exec(); };
  welcome->OnSkinColour = [this](const TThumbnailLook& look) {
    FRulerFrame->SetColours(look.Background, QApplication::palette().color(QPalette::WindowText));
  };
}

void TfrmMain::showWelcome() {
  // The tests that drive the main window on a screen start without it.
  if (std::getenv("VISTREL_TEST_NO_WELCOME")) {
    FState.MainTag = 0;
    return;
  }
  Twelcome& dialog = Welcome();
  dialog.show();
  dialog.raise();
  dialog.activateWindow();
  ReportTestEvent("welcome");
}

void TfrmMain::BuildPageTabs() {
  const QSignalBlocker block(sTabPages1);
  while (sTabPages1->count() > 0) sTabPages1->removeTab(0);
  for (int32_t i = 0; i < FDocument->GetPageCount(); ++i) sTabPages1->addTab(qs(lang::LangConstant(i == 1 ? "ppBack" : "ppFront")));
  sTabPages1->setCurrentIndex(FDocument->GetCurrentPageIndex());
}

Tcreator& TfrmMain::Creator() {
  return CreatorOf({*this, FState, datamod, *FDocument, *FPaper, *tspaper, *Panel3, *FProofingSeam,
                    [this](const std::string& fileName) { return LoadTemplates(fileName); },
                    [this] { RefreshWindow(); },
                    [this] {
                      BuildPageTabs();
                      UpdateCaption();
                      UpdateActions();
                      UpdateFrames();
                    }});
}

void TfrmMain::RefreshWindow() {
  // A design loaded or made shows the current contact.
  if (Panel3) Panel3->daneztabeli();
  rebuildLayersIfActive();
  BuildPageTabs();
  UpdateCaption();
  UpdateActions();
  UpdateFrames();
}

// --- Property frames ---------------------------------------------------------------------------

void TfrmMain::hookDocumentEvents() {
  // Every change asks for one re-binding after the event, never inside a refresh or a write, and
  // for one repaint of the whole page view: a turned or undone shape leaves handles and grounds
  // outside its new bounds.
  const auto rebind = [this] {
    FFrames->RequestRebind();
    if (FRepaintQueued) return;
    FRepaintQueued = true;
    QTimer::singleShot(0, this, [this] {
      FRepaintQueued = false;
      FDocument->Invalidate();
    });
  };
  FDocument->OnSelectionChanged = [this, rebind](TdtpDocument*) {
    rebind();
    // A paste, an Undo or a delete leaves other shapes than the rows name.
    if (layersActive() && !FLayerRows->Updating() && !FLayerRows->Paired()) FLayerRows->Rebuild();
  };
  FDocument->OnFocusShape = [this, rebind](TdtpDocument*, TdtpShape*) {
    rebind();
    if (layersActive()) FLayerRows->RefreshStates();
  };
  FDocument->OnShapeListChanged = [this, rebind](TdtpDocument*) {
    rebind();
    rebuildLayersIfActive();
  };
  FDocument->OnShapeChanged = [this, rebind](TdtpDocument*, TdtpShape*) {
    if (FState.MainHandlerRuns(TMainHandler::mhDocumentShapeChanged)) rebind();
  };
  FDocument->OnDocumentChanged = [this, rebind](TdtpDocument*) {
    if (FState.MainHandlerRuns(TMainHandler::mhDocumentChanged)) rebind();
  };
  FDocument->OnShapeDestroy = [this](TdtpDocument*, TdtpShape* shape) { FFrames->ShapeDestroyed(shape); };
}

void TfrmMain::retranslateEditTabs() {
  pcEdit->setTabText(pcEdit->indexOf(tsUser), qs(SettingsTabCaption()));
  tcpaper->setTabText(tcpaper->indexOf(tspaper), qs(lang::LangConstant("tspaper.Caption")));
  tcpaper->setTabText(tcpaper->indexOf(FSettingsTab), qs(lang::LangConstant("tsSettings.Caption")));
  pcEdit->setTabText(pcEdit->indexOf(tsShape), qs(" " + lang::LangConstant("tsShape.Caption") + "      "));
  pcEdit->setTabText(pcEdit->indexOf(tsEffect), qs("  " + lang::LangConstant("tsEffect.Caption") + "       "));
  pcEdit->setTabText(pcEdit->indexOf(tsLayer), qs(" " + lang::LangConstant("tsLayer.Caption") + " "));
}

void TfrmMain::changeEvent(QEvent* event) {
  // The start switches the language after the window is built.
  if (event->type() == QEvent::LanguageChange && pcEdit) {
    retranslateEditTabs();
    BuildPageTabs();
    retranslateFileMenu();
  }
  QMainWindow::changeEvent(event);
}

void TfrmMain::UpdateFrames() { FFrames->UpdateFrames(); }

void TfrmMain::UpdateCaption() {
  const TMainCaption caption = MainCaptionFor(FFiles->FileName());
  FFilePanel->setText(qs(caption.FilePanel));
  setWindowTitle(qs(caption.Caption));
}

void TfrmMain::UpdateActions() {
  TActionInputs inputs;
  inputs.SnapGridOption = FState.SnapGridOption;
  inputs.Clipboard = FClipboardOffer;
  FActionStates = ComputeActionStates(*FDocument, inputs);
  acFileSave->setEnabled(FActionStates.FileSave);
  if (FWiring) FWiring->ApplyStates(FActionStates);
}

void TfrmMain::readClipboardOffer() {
  // Read when the clipboard changes, not at every re-binding: asking the clipboard's owner costs
  // a round trip.
  try {
    const QMimeData* offer = QGuiApplication::clipboard()->mimeData();
    if (FDocument->HasClipboardData() || (offer && offer->hasFormat(kSelectionMimeType)))
      FClipboardOffer = TClipboardOffer::coKitData;
    else if (offer && offer->hasImage())
      FClipboardOffer = TClipboardOffer::coPicture;
    else
      FClipboardOffer = offer && offer->hasText() ? TClipboardOffer::coText : TClipboardOffer::coNothing;
  } catch (const std::exception&) {
    FClipboardOffer = TClipboardOffer::coUnreadable;
  }
}

void TfrmMain::pcEditChange(int index) {
  QWidget* tab = pcEdit->widget(index);
  if (tab == tsLayer) FLayerRows->Rebuild();
  if ((tab == tsShape || tab == tsEffect) && FDocument->GetSelectionCount() > 0) {
    TdtpDocument::TDisableUndoGuard quiet(*FDocument);
    FDocument->SetFocusedShape(FDocument->GetSelection(0));
    const QSignalBlocker hold(pcEdit);
    pcEdit->setCurrentWidget(tab);
  }
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShownOnce) return;
  FShownOnce = true;
  // Transparent at once; the rest once the window is on the screen.
  setOpacity(*this, 0.0);
  QTimer::singleShot(0, this, [this] { FormShow(); });
}

void TfrmMain::paintEvent(QPaintEvent* event) {
  FPainted = FShownOnce;
  QMainWindow::paintEvent(event);
}

void TfrmMain::FormShow() {
  ReportTestEvent("shown");
  if (!FArgs.empty()) {
    FState.MainTag = 0;
    // Only the first name: the others of a first start are not opened.
    if (LoadTemplates(FArgs.front())) ReportTestEvent("loaded " + FArgs.front());
  }
  FState.MainTag = 0;
  tspaper->FillVendors();
  FPaper->sdblselectClick();
  FDocument->SetModified(false);
  FDocument->ZoomPage();

  FAlpha = 0;
  fFadeType = ftIn;
  fadetimer->start();

  FDocument->EnableUndo();
  FDocument->UndoClear();
  FDocument->SetUndoEnabled(true);
  // The first paint shows what the changes above laid out, rather than a paint for each level of it.
  settleLayouts();
}

void TfrmMain::fadetimerTimer() {
  if (fFadeType == ftIn) {
    FAlpha += kFadeStep;
    if (FAlpha > kFadeLast) FAlpha = 255;
    setOpacity(*this, FAlpha / 255.0);
    if (FAlpha < 255) return;
    fadetimer->stop();
    FFadedIn = true;
    // Whole on the screen when the fade-in ends, as the tests' screenshots expect.
    if (!FPainted) repaint();
    ReportTestEvent("faded in");
    FWiring->ReportPagePlace();
    tellUser(FNotes);
    FNotes.clear();
    if (FArgs.empty()) showWelcome();
  } else {
    FAlpha = std::max(0, FAlpha - kFadeStep);
    setOpacity(*this, FAlpha / 255.0);
    if (FAlpha == 0) fadetimer->stop();
  }
}

void TfrmMain::tellUser(const std::vector<std::string>& notes) {
  if (notes.empty()) return;
  std::string text;
  for (const std::string& note : notes) text += (text.empty() ? "" : "\n") + note;
  LangMessageDlg(text, mtWarning, mbOKOnly, 0, MessageLanguage());
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TfrmMain::FormResize() {
  if (!FWiring) return;
  TMainActions& actions = FWiring->Actions();
  FLayout = MainLayoutFor(width(), height(), actions.LeftPanel()->height());
  actions.ApplyLayout(FLayout);
  if (FDocument) FDocument->ZoomPage();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

bool TfrmMain::FormCloseQuery() {
  FDocument->ClearSelection();
  const std::string cmykBatch = FState.LocalFolder + "tocmyk.bat";
  if (rtl::FileExists(cmykBatch)) rtl::DeleteFile(cmykBatch);
  if (!FDocument->GetModified()) return true;
  switch (AskSaveChanges()) {
    case mrYes:
      // A save that did not happen keeps the window open, so nothing is lost.
      return FCommands->FileSave();
    case mrNo:
      return true;
    default:
      return false;
  }
}

void TfrmMain::FormClose() {
  if (FClosing) return;
  FClosing = true;
  if (FHotKeys) FHotKeys->Unregister();
  try {
    FSettingsTab->SaveSettings();
  } catch (const EVistrelError& e) {
    LangMessageDlg(e.what(), mtWarning, mbOKOnly, 0, MessageLanguage());
  }
  FState.DesignStorage.reset();
}

int32_t TfrmMain::AskSaveChanges() { return FCommands->AskSaveChanges(); }

bool TfrmMain::LoadTemplates(const std::string& fileName) { return FCommands->LoadTemplates(fileName); }

void TfrmMain::acFileNewExecute() { FCommands->FileNew(); }

void TfrmMain::acFileOpenExecute() { FCommands->FileOpen(); }

void TfrmMain::acFileSaveExecute() { FCommands->FileSave(); }

void TfrmMain::acFileSaveAsExecute() { FCommands->FileSaveAs(); }

void TfrmMain::acprintpreviewExecute() {
  if (!FView->isVisible()) return;
  ShowPrintPreview(this, FState, datamod.Paper, *FDocument, [this] { FPaper->sdblselectClick(); },
                   [this](printing::TPrintPreviewHost& host) { FExports->AddPreviewExports(host); });
}

void TfrmMain::showProjectSettings() {
  pcEdit->setCurrentWidget(tsUser);
  tcpaper->setCurrentWidget(tspaper);
}

void TfrmMain::paperSelectionChanged() {
  tspaper->FillVendors();
  FPaper->sdblselectClick();
}

void TfrmMain::newDesignMade() {
  FDocument->GetPages(0)->SetName("Front");
  FDocument->GetPages(1)->SetName("Back");
  BuildPageTabs();
  FDocument->ZoomPage();
  FDocument->SetModified(false);
  pcEdit->setCurrentWidget(tsUser);
  RefreshWindow();
  // It hands the document back when it closes.
  showWelcome();
}

void TfrmMain::showDesignSettings() {
  FPaper->spinbleed.Value = FState.BleedMm / FState.UnitFactor;
  FPaper->spinbleedChange();
  if (FPaper->svendor.empty()) FPaper->svendor = printing::StandardVendor;
  if (FPaper->spaper.empty())
    FPaper->spaper = StandardFormatName(FDocument->GetPageWidth(), FDocument->GetPageHeight(), FState.UnitDecimals);
  FPaper->sCheckBox4 = FState.DocShowBleeds == "TAK";
  tspaper->FillVendors();
}

bool TfrmMain::dialogShowing() const {
  if (QApplication::activeModalWidget()) return true;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget != this && widget->isVisible() && qobject_cast<QDialog*>(widget)) return true;
  return false;
}

void TfrmMain::bringToFront() {
  // Back as it was before: maximised stays maximised.
  if (isMinimized()) setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void TfrmMain::OpenForwardedFile(const std::string& fileName) {
  // The user is busy with a dialog, the start dialog among them: the name is not opened.
  if (dialogShowing()) {
    ReportTestEvent("ignored " + fileName);
    return;
  }
  ReportTestEvent("open " + fileName);
  bringToFront();
  FCommands->OpenRecent(fileName);
  ReportTestEvent("file " + FFiles->FileName());
}

void TfrmMain::WMActivateInstance() {
  if (dialogShowing()) return;
  ReportTestEvent("activate");
  bringToFront();
}

}  // namespace vistrel::app
