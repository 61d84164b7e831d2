// TExportImage: the "Export as Image" dialog over TExportImageModel: a picture of the export copy's
// current side on a dark ground, "Cutmarks", the resolution, the side buttons, Save and Close. Also
// the picture save dialog both exports share.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "printing/export/ExportImage.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace vistrel::printing {

// The picture save dialog: PNG, TIFF, JPEG (preselected, the third entry), BMP, PDF and
// PostScript, asking before it overwrites; the chosen name gets the entry's extension when it has
// none we write. Empty when cancelled.
std::string AskExportFileName(QWidget* parent, const TExportSaveRequest& request);

class TExportImage : public QDialog {
 public:
  // host's AskSaveFile may be left empty: AskExportFileName then asks. showError tells the user
  // of a failure (the application's message box).
  TExportImage(TdtpDocument& mainDoc, TExportImageHost host, std::function<void(const std::string&)> showError,
               QWidget* parent = nullptr);
  ~TExportImage() override;

  // N300DPIClick, N600DPIClick, N1200DPIClick: the resolution, 300, 600 or 1200 dpi, chosen, then
  // shown modally.
  int Execute(int32_t dpi);
  TExportImageModel& Model() { return *FModel; }

  QLabel* DocumentSave1 = nullptr;  // the picture of the copy's side
  QProgressBar* sg1 = nullptr;
  QCheckBox* cutmarks = nullptr;
  QGroupBox* sRadioGroup1 = nullptr;
  QRadioButton* FDpi[3] = {};
  QLabel* sLabel2 = nullptr;
  QPushButton *sBitBtn8 = nullptr, *sBitBtn9 = nullptr;
  QPushButton* saveimage1 = nullptr;
  QPushButton* sBitBtn1 = nullptr;

  void saveimage1Click();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;
  void changeEvent(QEvent* event) override;

 private:
  void Retranslate();
  void showSide();
  std::unique_ptr<TExportImageModel> FModel;
  std::function<void(const std::string&)> FShowError;
};

}  // namespace vistrel::printing
