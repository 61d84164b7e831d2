#include "app/window/PrintPreviewCommand.h"

#include <memory>
#include <optional>

#include "app/AppState.h"
#include "app/browser/DesignBrowser.h"
#include "app/files/DesignFiles.h"
#include "docengine/document/dtpDocument.h"
#include "printing/PrintPreview.h"
#include "printing/SheetPrinter.h"

namespace vistrel::app {

void ShowPrintPreview(QWidget* parent, TAppState& state, printing::Tdatamod& paper, TdtpDocument& doc,
                      const std::function<void()>& closed,
                      const std::function<void(printing::TPrintPreviewHost&)>& addExports) {
  // Until the printer list comes, the one printer writes the sheets into the user's folder.
  static printing::TPdfSheetPrinter printer(state.LocalFolder + "Print.pdf");
  std::optional<TMainSuspension> suspension;
  printing::TPrintPreviewHost host;
  host.SuspendMainWindow = [&](bool on) {
    if (on && !suspension) suspension.emplace(state);
    if (!on) suspension.reset();
  };
  host.ChooseTemplate = [&state] {
    state.BrowserMode = "creator";
    return ChooseDesignInBrowser();
  };
  host.ReadDesign = [](TdtpDocument& target, const std::string& fileName) { ReadDesignFile(target, fileName); };
  if (addExports) addExports(host);
  printing::TfrmPrintPreview preview(state, paper, printer, std::move(host), parent);
  preview.Execute(doc);
  if (closed) closed();
}

}  // namespace vistrel::app
