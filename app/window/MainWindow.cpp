#include "app/window/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QResizeEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/browser/BrowserListing.h"
#include "app/settings/AppLanguages.h"
#include "app/contacts/DataModule.h"
#include "app/files/DesignCommands.h"
#include "app/files/DesignFiles.h"
#include "app/files/HistoryFiles.h"
#include "app/dialogs/LangDialogs.h"
#include "app/files/QtDesignCommandsHost.h"
#include "app/settings/SettingsTab.h"
#include "app/settings/SkinManager.h"
#include "app/settings/UserSettings.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/rtl/SysUtils.h"
#include "printing/MainPaper.h"
#include "printing/PaperSettingsWidgets.h"

namespace vistrel::app {
namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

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

// The recent designs of the File menu.
constexpr int32_t kHistoryItems = 10;

}  // namespace

void ReportTestEvent(const std::string& event) {
  static const bool enabled = std::getenv("VISTREL_TEST_EVENTS") != nullptr;
  if (!enabled) return;
  std::fprintf(stdout, "%s\n", event.c_str());
  std::fflush(stdout);
}

TfrmMain::TfrmMain(TDataModule& data, std::vector<std::string> args, TAppState& state, QWidget* parent)
    : QMainWindow(parent), FState(state), datamod(data), FArgs(std::move(args)) {
  setObjectName("frmMain");
  setMinimumSize(MainMinWidth, MainMinHeight);
  FDocument = std::make_unique<TdtpDocument>();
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
  steps.ShowDesignSettings = [this] { showDesignSettings(); };
  steps.RefreshWindow = [this] { refreshWindow(); };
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
  FLanguages->Scan(ResolveAppFolders().AppFolder);
  buildWindow();
  FormCreate();
}

TfrmMain::~TfrmMain() {
  fadetimer->stop();
  // The widgets show the controllers below: they go first.
  delete takeCentralWidget();
  HistoryFiles.reset();
  FPaper->SetDocument(nullptr);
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
  FView = new qt::TQtControlHost(*FDocument, pageColumn);
  FView->setObjectName("Document");
  column->addWidget(FView, 1);
  FDocument->SetParent(&FViewParent);
  row->addWidget(pageColumn, 1);
  connect(sTabPages1, &QTabBar::currentChanged, this, [this](int index) {
    if (index >= 0 && index < FDocument->GetPageCount() && index != FDocument->GetCurrentPageIndex()) {
      FDocument->SetCurrentPageIndex(index);
      FDocument->ZoomPage();
    }
  });

  pcEdit = new QTabWidget(central);
  pcEdit->setObjectName("pcEdit");
  pcEdit->setFixedWidth(480);
  tsUser = new QWidget(pcEdit);
  tsUser->setObjectName("tsUser");
  auto* userLayout = new QVBoxLayout(tsUser);
  tcpaper = new QTabWidget(tsUser);
  tcpaper->setObjectName("tcpaper");
  tspaper = new printing::TPaperSettingsPage(*FPaper, datamod.Paper, FState, tcpaper);
  tspaper->setObjectName("tspaper");
  tcpaper->addTab(tspaper, tr("Project settings"));
  FSettingsTab = new TSettingsTab(*FSettings, *FSkins, *FLanguages, tcpaper);
  FSettingsTab->setObjectName("tsSettings");
  FSettingsTab->SetDocument(FDocument.get());
  FSettingsTab->OnFillWindowControls = [this](TSettingsControls& controls) {
    controls.ShowBleeds = FPaper->sCheckBox4;
    controls.UseInches = FPaper->sRadioButton1;
  };
  tcpaper->addTab(FSettingsTab, tr("User Preferences"));
  userLayout->addWidget(tcpaper);
  pcEdit->addTab(tsUser, qs(SettingsTabCaption()));
  row->addWidget(pcEdit);
  connect(FSettingsTab, &TSettingsTab::languageChanged, this, [this] {
    pcEdit->setTabText(pcEdit->indexOf(tsUser), qs(SettingsTabCaption()));
    BuildPageTabs();
    retranslateFileMenu();
  });
  setCentralWidget(central);
  buildFileMenu();
}

void TfrmMain::retranslateFileMenu() {
  File1->setTitle(qs(lang::LangConstant("File1.Caption")));
  acFileNew->setText(qs(lang::LangConstant("acFileNew.Caption")));
  acFileOpen->setText(qs(lang::LangConstant("acFileOpen.Caption")));
  acFileSave->setText(qs(lang::LangConstant("acFileSave.Caption")));
  acFileSaveAs->setText(qs(lang::LangConstant("acFileSaveAs.Caption")));
  acFileExit->setText(qs(lang::LangConstant("acExit.Caption")));
}

void TfrmMain::buildFileMenu() {
  File1 = menuBar()->addMenu(tr("&File"));
  File1->setObjectName("File1");
  acFileNew = File1->addAction(tr("&New"), this, [this] { acFileNewExecute(); });
  acFileNew->setShortcut(QKeySequence::New);
  acFileOpen = File1->addAction(tr("&Open..."), this, [this] { acFileOpenExecute(); });
  acFileOpen->setShortcut(QKeySequence::Open);
  acFileSave = File1->addAction(tr("&Save"), this, [this] { acFileSaveExecute(); });
  acFileSave->setShortcut(QKeySequence::Save);
  acFileSaveAs = File1->addAction(tr("Save As..."), this, [this] { acFileSaveAsExecute(); });
  File1->addSeparator();
  // The recent designs come in here, between the two separators.
  File1->addSeparator();
  acFileExit = File1->addAction(tr("E&xit"), this, [this] { close(); });
  acFileExit->setShortcut(QKeySequence::Quit);
  retranslateFileMenu();
  HistoryFiles->SetMaxItems(kHistoryItems);
  HistoryFiles->SetFileMustExist(true);
  HistoryFiles->SetParentMenu(File1);
  HistoryFiles->SetPosition(5);
  HistoryFiles->OnClickHistoryItem = [this](THistoryFiles*, QAction*, const std::string& fileName) {
    FCommands->OpenRecent(fileName);
  };
}

void TfrmMain::FormCreate() {
  // Silent until the first showing; the document's handlers see the Tag.
  FDocument->SetIsUndoing(false);
  // Unit state, folders, the paper fall-backs and the suspended Tag.
  FState.CutMarkType = 1;
  FState.CardWidth = FState.CardHeight = FState.CardWidth100 = FState.CardHeight100 = 0;
  FState.InsertingShape = false;
  FState.StartMainWindow(ResolveAppFolders());
  // The first Open shows the shipped templates.
  CopyShippedContentForUser(FState);
  FState.DesignStorage = std::make_unique<TsdStorage>();

  FLanguages->Scan(FState.AppFolder);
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
  pcEdit->setTabText(pcEdit->indexOf(tsUser), qs(SettingsTabCaption()));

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
  refreshWindow();
}

void TfrmMain::BuildPageTabs() {
  const QSignalBlocker block(sTabPages1);
  while (sTabPages1->count() > 0) sTabPages1->removeTab(0);
  for (int32_t i = 0; i < FDocument->GetPageCount(); ++i) sTabPages1->addTab(i == 1 ? tr("Back") : tr("Front"));
  sTabPages1->setCurrentIndex(FDocument->GetCurrentPageIndex());
}

void TfrmMain::refreshWindow() {
  BuildPageTabs();
  setWindowTitle("Vistrel");
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (FShownOnce) return;
  FShownOnce = true;
  // Transparent at once; the rest once the window is on the screen.
  setOpacity(*this, 0.0);
  QTimer::singleShot(0, this, [this] { FormShow(); });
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
}

void TfrmMain::fadetimerTimer() {
  if (fFadeType == ftIn) {
    FAlpha += kFadeStep;
    if (FAlpha > kFadeLast) FAlpha = 255;
    setOpacity(*this, FAlpha / 255.0);
    if (FAlpha < 255) return;
    fadetimer->stop();
    FFadedIn = true;
    // The start dialog would open here when no file was given; it is not part of this window yet.
    repaint();
    ReportTestEvent("faded in");
    tellUser(FNotes);
    FNotes.clear();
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
  QMessageBox::warning(this, "Vistrel", qs(text));
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TfrmMain::FormResize() {
  // The window has no insert panel and no tool bar yet: the rule is kept for them.
  FLayout = MainLayoutFor(width(), height(), 0);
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
  try {
    FSettingsTab->SaveSettings();
  } catch (const EVistrelError& e) {
    QMessageBox::warning(this, "Vistrel", qs(e.what()));
  }
  FState.DesignStorage.reset();
}

int32_t TfrmMain::AskSaveChanges() { return FCommands->AskSaveChanges(); }

bool TfrmMain::LoadTemplates(const std::string& fileName) { return FCommands->LoadTemplates(fileName); }

void TfrmMain::acFileNewExecute() { FCommands->FileNew(); }

void TfrmMain::acFileOpenExecute() { FCommands->FileOpen(); }

void TfrmMain::acFileSaveExecute() { FCommands->FileSave(); }

void TfrmMain::acFileSaveAsExecute() { FCommands->FileSaveAs(); }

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
  refreshWindow();
  // The welcome dialog would hand the document back when it closes; there is none yet.
  FState.MainTag = 0;
}

void TfrmMain::showDesignSettings() {
  FPaper->spinbleed.Value = FState.BleedMm / FState.UnitFactor;
  FPaper->spinbleedChange();
  if (FPaper->svendor.empty()) FPaper->svendor = printing::StandardVendor;
  if (FPaper->spaper.empty()) {
    auto shown = [this](float mm) {
      std::string text = rtl::Format("%.*f", std::clamp(FState.UnitDecimals, 0, 10), double(mm));
      std::replace(text.begin(), text.end(), '.', ',');
      return text;
    };
    FPaper->spaper = "Standard " + shown(FDocument->GetPageWidth()) + "x" + shown(FDocument->GetPageHeight());
  }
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
  if (isMinimized()) showNormal();
  if (!isVisible()) show();
  raise();
  activateWindow();
}

void TfrmMain::OpenForwardedFile(const std::string& fileName) {
  if (dialogShowing()) {
    FForwardedWaiting.push_back(fileName);
    if (!FForwardedTimer) {
      FForwardedTimer = new QTimer(this);
      FForwardedTimer->setInterval(200);
      connect(FForwardedTimer, &QTimer::timeout, this, [this] {
        if (dialogShowing()) return;
        FForwardedTimer->stop();
        const std::vector<std::string> waiting = std::move(FForwardedWaiting);
        FForwardedWaiting.clear();
        for (const std::string& name : waiting) OpenForwardedFile(name);
      });
    }
    FForwardedTimer->start();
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
