/*
 * Runs one print preview from start to finish: it loads the printer setup, fills two sets of
 * callbacks that give the preview its dialogs, design browser and design reader, shows the window
 * and then tells the caller. All objects are locals, and the callbacks refer to some of them, so
 * their order of declaration matters: the printer and the suspension are declared before the
 * preview and are destroyed after it.
 */
#include "app/window/PrintPreviewCommand.h"

#include <memory>
#include <optional>

#include <QWidget>

#include "app/AppState.h"
#include "app/browser/DesignBrowser.h"
#include "app/dialogs/LangDialogs.h"
#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "editors/colour/ColorDialog.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtPrinterQueues.h"
#include "printing/print/PreviewPrinting.h"
#include "printing/print/PrinterSetup.h"
#include "printing/print/PrintPreview.h"
#include "printing/sheets/SheetPrinter.h"

namespace vistrel::app {

void ShowPrintPreview(QWidget* parent, TAppState& state, printing::Tdatamod& paper, TdtpDocument& doc,
                      const std::function<void()>& closed,
                      const std::function<void(printing::TPrintPreviewHost&)>& addExports) {
  // The queues as they are now; the remembered printer and its settings from printers.ini.
  printing::TPrinterSetup printer(qt::InstalledPrinterQueues(), state.LocalFolder + "printers.ini");
  printer.LoadCurrentPrinter();
  printer.LoadPrinterSettings();
  // A damaged file is told, not passed over: the printer starts from its own defaults.
  if (!printer.LoadNote().empty()) LangMessageDlg(printer.LoadNote(), mtWarning, mbOKOnly, 0, MessageLanguage());
  // The export folder wins over the local folder. A missing slash is added, so "/home/a" gives
  // "/home/a/Vistrel.pdf"; with both folders empty the bare file name is left.
  std::string folder = state.ExportFolder.empty() ? state.LocalFolder : state.ExportFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  printer.FileName = folder + "Vistrel.pdf";
  std::optional<TMainSuspension> suspension;
  printing::TPrintPreviewHost host;
  // Can be called twice with the same value: a second "on" keeps the suspension already held, and
  // "off" without one does nothing. A suspension still held when the function returns ends with
  // the local variable.
  host.SuspendMainWindow = [&](bool on) {
    if (on && !suspension) suspension.emplace(state);
    if (!on) suspension.reset();
  };
  host.ChooseTemplate = [&state] {
    state.BrowserMode = "creator";
    return ChooseDesignInBrowser();
  };
  host.ReadDesign = [](TdtpDocument& target, const std::string& fileName) { ReadDesignFile(target, fileName); };
  host.ShowError = [](const std::string& message) { LangMessageDlg(message, mtWarning, mbOKOnly, 0, MessageLanguage()); };
  // The sides as the main window's page tabs name them.
  host.SideCaption = [](int32_t side) { return lang::LangConstant(side == 1 ? "ppBack" : "ppFront"); };
  // The window arrives as an untyped pointer and must have been a QWidget pointer, or null, when
  // it was passed. An empty result means the dialog was cancelled, which differs from choosing the
  // current colour again.
  host.ChooseColour = [](vcl::TColor current, void* window) -> std::optional<vcl::TColor> {
    editors::TsColorDialogEx dialog;
    dialog.SetColor(current);
    if (!dialog.Execute(static_cast<QWidget*>(window))) return std::nullopt;
    return dialog.GetColor();
  };
  // Runs after the standard callbacks are set, so it may replace them, and before the host is
  // moved into the preview, after which changes here would have no effect.
  if (addExports) addExports(host);
  printing::TfrmPrintPreview preview(state, paper, printer, std::move(host), parent);
  printing::TPreviewPrintingHost printingHost;
  printingHost.MainCaption = [parent] { return parent ? parent->windowTitle().toStdString() : std::string(); };
  printingHost.ShowMessage = [](const std::string& text) {
    LangMessageDlg(text, mtInformation, mbOKOnly, 0, lang::LangWarningIndex());
  };
  printingHost.ShowError = [](const std::string& message) {
    LangMessageDlg(message, mtError, mbOKOnly, 0, MessageLanguage());
  };
  printingHost.Confirm = [](const std::string& question) {
    return LangMessageDlg(question, mtConfirmation, mbYesNo, 0, lang::LangWarningIndex()) == mrYes;
  };
  new printing::TPreviewPrinting(preview, printer, std::move(printingHost));
  preview.Execute(doc);
  // Called after the preview has closed but before the locals are destroyed, so the preview object
  // and a suspension not yet ended still exist while it runs.
  if (closed) closed();
}

}  // namespace vistrel::app
