// The main window's export commands: File > "Export as Image..." with its three resolutions
// (N300DPIClick, N600DPIClick, N1200DPIClick), File > "CMYK Export" (CMYKExport1Click), the "CMYK"
// proofing page and the print preview's two export buttons; "Show Bleed" is off while a page is
// exported and comes back whatever happens.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace vistrel {
class TdtpDocument;
namespace printing {
class TCmykPage;
class TExportCMYK;
class TExportImage;
class TfrmMainPaper;
struct TPrintPreviewHost;
}  // namespace printing
}  // namespace vistrel

namespace vistrel::app {

class TAppState;

class TExportCommands {
 public:
  // fileName gives the open design's file name; showBleedShown re-shows the "Show Bleed" box.
  TExportCommands(QWidget& window, TAppState& state, TdtpDocument& doc, printing::TfrmMainPaper& paper,
                  std::function<std::string()> fileName, std::function<void()> showBleedShown);
  ~TExportCommands();

  // The two entries, inserted into the File menu before `before`.
  void AddMenus(QMenu& file, QAction* before);
  // The same entries ("Export as Image..." with its resolutions, "CMYK Export") at the end of a
  // second menu.
  void AddSecondMenus(QMenu& menu);
  void Retranslate();
  // The "CMYK" page, made once (its combos filled at the window's creation).
  printing::TCmykPage& CmykPage(QWidget* parent);
  // The "CMYK" page reads its last choice from the user's folder and keeps it there from now on.
  void RememberCmykChoice();
  // After a design has been loaded: the proofing page's command.
  void DesignLoaded();
  // The print preview's export buttons.
  void AddPreviewExports(printing::TPrintPreviewHost& host);

  void ExportAsImage(int32_t dpi);
  void CMYKExport1Click();

  QMenu* ExportAsImage1 = nullptr;
  QAction *N300DPI = nullptr, *N600DPI = nullptr, *N1200DPI = nullptr;
  QAction* CMYKExport1 = nullptr;
  QMenu* ExportAsImage2 = nullptr;
  QAction* CMYKExport2 = nullptr;

 private:
  void showMessage(const std::string& message);
  printing::TExportCMYK& cmykDialog();
  QWidget& FWindow;
  TAppState& FState;
  TdtpDocument& FDoc;
  printing::TfrmMainPaper& FPaper;
  std::function<std::string()> FFileName;
  std::function<void()> FShowBleedShown;
  printing::TCmykPage* FCmykPage = nullptr;
  printing::TExportCMYK* FCmyk = nullptr;
};

}  // namespace vistrel::app
