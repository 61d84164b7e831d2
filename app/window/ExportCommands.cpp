/*
 * Puts the export commands into the menus and the print preview, and opens the dialogs behind
 * them. Image export builds a new dialog on each call, while the CMYK page and the CMYK dialog are
 * made on first use and kept. The application state carries the export folder and the chosen CMYK
 * source between them. AddMenus has to run before AddSecondMenus, which reuses its actions, and
 * CmykPage before the first CMYK export, because the dialog takes the page pointer once, when it
 * is built.
 */
#include "app/window/ExportCommands.h"

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include "app/AppState.h"
#include "app/dialogs/LangDialogs.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "editors/colour/ColorConverter.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "printing/cmyk/CmykExportDialog.h"
#include "printing/cmyk/CmykProofing.h"
#include "printing/cmyk/CmykPage.h"
#include "printing/export/ExportImageDialog.h"
#include "printing/paper/MainPaper.h"
#include "printing/sheets/PreviewSheets.h"

namespace vistrel::app {

namespace {

using qt::lc;
using qt::qs;

// Falls back to index 0 when the lookup throws, so that a message can still be shown while the
// language data is unusable.
int32_t language() {
  try {
    return lang::LangWarningIndex();
  } catch (const EVistrelError&) {
    return 0;
  }
}

// "Show Bleed" off while a page is exported, and back on every path.
struct TBleedOff {
  printing::TfrmMainPaper& Paper;
  // Held by reference, like Paper: both must outlive this object, which the members passed in by
  // CMYKExport1Click do.
  const std::function<void()>& Shown;
  bool Was;
  TBleedOff(printing::TfrmMainPaper& paper, const std::function<void()>& shown)
      : Paper(paper), Shown(shown), Was(paper.sCheckBox4) {
    // Was is already initialised when the body runs, so switching the box off here doesn't lose
    // the user's setting.
    Paper.sCheckBox4Click(false);
    if (Shown) Shown();
  }
  ~TBleedOff() {
    Paper.sCheckBox4Click(Was);
    if (Shown) Shown();
  }
};

}  // namespace

TExportCommands::TExportCommands(QWidget& window, TAppState& state, TdtpDocument& doc, printing::TfrmMainPaper& paper,
                                 std::function<std::string()> fileName, std::function<void()> showBleedShown)
    : FWindow(window),
      FState(state),
      FDoc(doc),
      FPaper(paper),
      FFileName(std::move(fileName)),
      FShowBleedShown(std::move(showBleedShown)) {
  // Pictures loaded from now on have their own colour profiles applied.
  imaging::SetColorManagement(true);
}

TExportCommands::~TExportCommands() = default;

void TExportCommands::showMessage(const std::string& message) { LangMessageDlg(message, mtWarning, mbOKOnly, 0, language()); }

// The actions start without text and get it from Retranslate, once at the end and again each time
// the menu is about to open, so a changed language shows at the next opening. The lambdas capture
// this with the window as their context, so this object must live as long as the actions can be
// triggered.
void TExportCommands::AddMenus(QMenu& file, QAction* before) {
  ExportAsImage1 = new QMenu(&file);
  ExportAsImage1->setObjectName("ExportAsImage1");
  N300DPI = ExportAsImage1->addAction(QString(), &FWindow, [this] { ExportAsImage(300); });
  N300DPI->setObjectName("N300DPI");
  N600DPI = ExportAsImage1->addAction(QString(), &FWindow, [this] { ExportAsImage(600); });
  N600DPI->setObjectName("N600DPI");
  N1200DPI = ExportAsImage1->addAction(QString(), &FWindow, [this] { ExportAsImage(1200); });
  N1200DPI->setObjectName("N1200DPI");
  file.insertMenu(before, ExportAsImage1);
  CMYKExport1 = new QAction(&file);
  CMYKExport1->setObjectName("CMYKExport1");
  QObject::connect(CMYKExport1, &QAction::triggered, &FWindow, [this] { CMYKExport1Click(); });
  // Both entries go in front of the same action, so the one inserted second, CMYK, stands below
  // the image submenu.
  file.insertAction(before, CMYKExport1);
  QObject::connect(&file, &QMenu::aboutToShow, &FWindow, [this] { Retranslate(); });
  Retranslate();
}

// Needs the three resolution actions from AddMenus, which are null until then. CMYK gets an action
// of its own here, which is why Retranslate sets that caption twice.
void TExportCommands::AddSecondMenus(QMenu& menu) {
  menu.addSeparator();
  ExportAsImage2 = menu.addMenu(QString());
  ExportAsImage2->setObjectName("ExportAsImage2");
  // The File menu's entries themselves: one action each, wherever it stands.
  ExportAsImage2->addActions({N300DPI, N600DPI, N1200DPI});
  CMYKExport2 = menu.addAction(QString(), &FWindow, [this] { CMYKExport1Click(); });
  CMYKExport2->setObjectName("CMYKExport2");
  QObject::connect(&menu, &QMenu::aboutToShow, &FWindow, [this] { Retranslate(); });
  Retranslate();
}

void TExportCommands::Retranslate() {
  // One test covers both pointers: AddSecondMenus sets the two before it calls Retranslate. The
  // same holds for ExportAsImage1 and the actions made with it.
  if (ExportAsImage2) {
    ExportAsImage2->setTitle(lc("acPageExportAsImage"));
    CMYKExport2->setText(lc("CMYKExport1.Caption"));
  }
  if (!ExportAsImage1) return;
  ExportAsImage1->setTitle(lc("acPageExportAsImage"));
  N300DPI->setText(lc("exportDpi300"));
  N600DPI->setText(lc("exportDpi600"));
  N1200DPI->setText(lc("exportDpi1200"));
  CMYKExport1->setText(lc("CMYKExport1.Caption"));
}

namespace {

// The colour dialogs' C, M, Y, K edits through the CMYK page's proofing settings as they are now.
class TProofingColorConverter : public editors::IColorConverter {
 public:
  explicit TProofingColorConverter(printing::TCmykPage* page) : FPage(page) {}
  // Reads the page's settings on each call, so a changed proofing choice counts from the next
  // conversion. Gives no value when the page is gone or the conversion reports failure.
  std::optional<editors::TCmykBytes> RgbToCmyk(editors::TRgbBytes rgb) override {
    editors::TCmykBytes out;
    if (!FPage || !printing::ProofRgbToCmyk(FPage->Settings(), rgb.R, rgb.G, rgb.B, out.C, out.M, out.Y, out.K))
      return std::nullopt;
    return out;
  }
  std::optional<editors::TRgbBytes> CmykToRgb(editors::TCmykBytes cmyk) override {
    editors::TRgbBytes out;
    if (!FPage || !printing::ProofCmykToRgb(FPage->Settings(), cmyk.C, cmyk.M, cmyk.Y, cmyk.K, out.R, out.G, out.B))
      return std::nullopt;
    return out;
  }

 private:
  // The converter is shared with the colour editors and may outlive the page; the pointer turns
  // null when the page is destroyed.
  QPointer<printing::TCmykPage> FPage;
};

}  // namespace

// The parent counts on the first call alone; later calls return the existing page and ignore it.
// Making the page also installs the converter that the colour dialogs use by default.
printing::TCmykPage& TExportCommands::CmykPage(QWidget* parent) {
  if (!FCmykPage) {
    FCmykPage = new printing::TCmykPage(FDoc, parent);
    editors::SetDefaultColorConverter(std::make_shared<TProofingColorConverter>(FCmykPage));
  }
  return *FCmykPage;
}

// Does nothing until the page exists and the user's folder is known, so it has to be called after
// both. Folder and file name are joined as they are, with no separator added.
void TExportCommands::RememberCmykChoice() {
  if (FCmykPage && !FState.LocalFolder.empty())
    FCmykPage->RememberIn(FState.LocalFolder + printing::kProofingChoiceFile);
}

void TExportCommands::DesignLoaded() {
  if (FCmykPage) FCmykPage->DesignLoaded();
}

void TExportCommands::ExportAsImage(int32_t dpi) {
  printing::TExportImageHost host;
  host.GetShowBleed = [this] { return FPaper.sCheckBox4; };
  host.SetShowBleed = [this](bool on) {
    FPaper.sCheckBox4Click(on);
    if (FShowBleedShown) FShowBleedShown();
  };
  // Passed by address, so a folder the dialog writes there lands in the application state and is
  // offered at the next export.
  host.ExportFolder = &FState.ExportFolder;
  host.DesignFileName = FFileName ? FFileName() : std::string();
  // The card size comes from the first page; a document without pages leaves the host's own
  // defaults.
  if (TdtpPage* first = FDoc.GetPages(0)) {
    host.CardWidth = first->GetDocWidth();
    host.CardHeight = first->GetDocHeight();
  }
  host.Bleed = FState.BleedMm;
  printing::TExportImage dialog(FDoc, std::move(host), [this](const std::string& m) { showMessage(m); }, &FWindow);
  dialog.Execute(dpi);
}

// Built once and then reused, so what is read here by value, such as the local folder, the page
// and the tool folder, is taken as it stands at the first call. Source and export folder go in as
// addresses and stay current.
printing::TExportCMYK& TExportCommands::cmykDialog() {
  if (!FCmyk) {
    printing::TCmykExportHost host;
    host.CmykExportSource = &FState.CmykExportSource;
    host.LocalFolder = FState.LocalFolder;
    host.ExportFolder = &FState.ExportFolder;
    host.MainDocument = &FDoc;
    host.Page = FCmykPage;
    host.ShowMessage = [this](const std::string& m) { showMessage(m); };
    if (const char* tools = std::getenv("VISTREL_CMYK_TOOLS")) host.ToolFolder = tools;
    FCmyk = new printing::TExportCMYK(std::move(host), &FWindow);
  }
  return *FCmyk;
}

void TExportCommands::CMYKExport1Click() {
  // exec blocks until the dialog closes, so this local keeps the bleed off for the whole export.
  TBleedOff bleed(FPaper, FShowBleedShown);
  // Set before exec because the dialog reads the source through the pointer it was given: 1 here
  // for the main document, 2 for the preview's sheets.
  FState.CmykExportSource = 1;
  cmykDialog().exec();
}

void TExportCommands::AddPreviewExports(printing::TPrintPreviewHost& host) {
  host.ExportSheetImage = [this](TdtpDocument& sheets, int32_t dpi) {
    // Taken when the button is pressed, so that the file name dialog opens over the modal window
    // then showing; null when there is none.
    QWidget* parent = QApplication::activeModalWidget();
    try {
      printing::ExportSheetAsImage(
          sheets, dpi,
          [parent](const printing::TExportSaveRequest& r) { return printing::AskExportFileName(parent, r); },
          FState.ExportFolder);
    } catch (const EVistrelError& e) {
      showMessage(lang::LangFormat("exportFailed", {std::string(e.what())}));
    }
  };
  host.ExportSheetCmyk = [this](TdtpDocument& sheets) {
    printing::TExportCMYK& dialog = cmykDialog();
    // The dialog is the same one the menu command uses, so the borrowed sheets are set just for
    // this run and cleared after it.
    dialog.Host().SheetDocument = &sheets;
    FState.CmykExportSource = 2;
    dialog.exec();
    dialog.Host().SheetDocument = nullptr;
  };
}

}  // namespace vistrel::app
