// TExportCMYK: the "Export CMYK" dialog. It renders the main window's current page or the print
// preview's current sheet into the temporary RGB picture of a private folder and runs jpgicc or
// tificc on it, through a black-ink link of the chosen profiles, as a separate process, without
// blocking the dialog (the profile embedded afterwards when asked for); the tool's end is
// reported (exit code and error output), a missing tool names its package, and Close or a new
// export wait for a running tool before its input goes.
#pragma once

#include <QDialog>
#include <QProcess>
#include <functional>
#include <string>

#include "printing/cmyk/CmykExport.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSlider;

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::printing {

class TCmykPage;
class TProfileCombo;

// What the dialog needs of the application.
struct TCmykExportHost {
  int32_t* CmykExportSource = nullptr;   // 1 main page, 2 preview sheet, 0 none; cleared on close
  std::string LocalFolder;               // where the work folders are made
  std::string* ExportFolder = nullptr;   // start folder of the save dialog, updated by an export
  TdtpDocument* MainDocument = nullptr;
  TdtpDocument* SheetDocument = nullptr; // the print preview's sheets, while it is open
  TCmykPage* Page = nullptr;             // the main window's CMYK page, copied on every showing
  std::function<void(const std::string&)> ShowMessage;
  // The chosen file or empty (cancelled); the Qt save dialog when empty.
  std::function<std::string(bool tiff, const std::string& folder)> AskSaveFile;
  // Where the tools are looked for; empty: the program's PATH.
  std::string ToolFolder;
};

class TExportCMYK : public QDialog {
 public:
  explicit TExportCMYK(TCmykExportHost host, QWidget* parent = nullptr);
  ~TExportCMYK() override;

  TCmykExportHost& Host() { return FHost; }
  bool ToolRunning() const;
  // Waits (keeping the window alive) until a running tool has ended.
  void WaitForTool();

  QGroupBox* FFormat = nullptr;
  QRadioButton *FJpeg = nullptr, *FTiff = nullptr;  // sRadioGroup1
  TProfileCombo* srgbprofil = nullptr;
  TProfileCombo* scmykprofil = nullptr;
  QComboBox* sintent = nullptr;
  QCheckBox* sblackpoint = nullptr;
  QSlider* sTrackBar1 = nullptr;
  QLabel* squal = nullptr;
  QComboBox* sComboBox1 = nullptr;
  QCheckBox* semprof = nullptr;
  QPushButton* sButton1 = nullptr;
  QProgressBar* progsave = nullptr;
  QPushButton* sButton2 = nullptr;

  // Render (converted in process when the profiles make a link), ask for the target, and place the
  // picture there or start the tool.
  void sButton1Click();
  // Called when the export has ended, with what the user was told (empty when it converted).
  std::function<void(const std::string& message)> OnToolFinished;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void done(int result) override;
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();
  bool render(std::string& folder, const TCmykToolOptions& options, bool& converted);
  void toolEnded(int exitCode, QProcess::ExitStatus status);
  void toolFailedToStart();
  void report(const std::string& message);
  void finish();
  TCmykExportHost FHost;
  QProcess* FTool = nullptr;
  std::string FWorkFolder;
  std::string FTarget, FProgram;
  QGroupBox *FSpaces = nullptr, *FOptions = nullptr, *FJpegOptions = nullptr;
  QLabel *FFrom = nullptr, *FTo = nullptr, *FIntent = nullptr, *FDpi = nullptr, *FQuality = nullptr;
};

}  // namespace vistrel::printing
