/*
 * Shows the export dialog over a TExportImageModel and asks for the file to write. The constructor
 * hands the model a host whose progress callback drives this dialog's bar, and the widgets only
 * pass clicks on to the model and then redraw the preview. Each showing loads a fresh copy of the
 * design into the model, and closing clears it again, so the preview and the save both work on
 * that copy. Preview and export share TPageBandRenderer, so the picture on screen comes from the
 * same rendering as the file, at fewer pixels.
 */
#include "printing/export/ExportImageDialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "printing/sheets/CutMarks.h"
#include "printing/sheets/SheetLayout.h"

namespace vistrel::printing {

namespace {

using qt::lc;
using qt::qs;

// Width in pixels of the box the preview is fitted into; its height is 0.6 of this, 336.
constexpr int kPreviewSide = 560;
// The resolutions of the radio buttons, top to bottom.
constexpr int32_t kDpis[] = {300, 600, 1200};

// Constant is the language key of the entry's text. Extension keeps its dot, which is cut off
// where Qt is given a suffix and kept where it is appended to a name.
struct TFilter {
  const char* Constant;
  const char* Patterns;
  const char* Extension;
};
// JPEG is the third entry, the one preselected.
constexpr TFilter kFilters[] = {{"exportPngFilter", "*.png", ".png"},   {"exportTiffFilter", "*.tif *.tiff", ".tif"},
                                {"exportJpegFilter", "*.jpg *.jpeg", ".jpg"}, {"exportBmpFilter", "*.bmp", ".bmp"},
                                {"exportPdfFilter", "*.pdf", ".pdf"},   {"exportPsFilter", "*.ps *.eps", ".ps"}};

}  // namespace

// Runs the save dialog modally and returns the chosen path, or an empty string on cancel, which
// the model takes as "nothing to export".
std::string AskExportFileName(QWidget* parent, const TExportSaveRequest& request) {
  QStringList filters;
  // Built in the order of kFilters, so an index found in this list also picks the matching table
  // entry below.
  for (const TFilter& f : kFilters) filters << lc(f.Constant) + " (" + f.Patterns + ")";
  QFileDialog dialog(parent, lc("exportSaveTitle"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog, qEnvironmentVariableIsSet("VISTREL_TEST_EVENTS"));
  dialog.setNameFilters(filters);
  dialog.selectNameFilter(filters[2]);
  dialog.setDefaultSuffix(qs(request.DefaultExtension).mid(1));
  if (!request.Folder.empty()) dialog.setDirectory(qs(request.Folder));
  if (!request.ProposedName.empty()) dialog.selectFile(qs(request.ProposedName));
  // Keeps the suffix in step with the chosen type: picking the PDF entry makes a bare "card"
  // become "card.pdf". The list is captured by value, and an unlisted filter leaves the suffix
  // alone.
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
    const qsizetype i = filters.indexOf(filter);
    if (i >= 0) dialog.setDefaultSuffix(QString(kFilters[i].Extension).mid(1));
  });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  std::string name = dialog.selectedFiles().first().toStdString();
  // The writer picks its format from the extension, so a name that gives none gets the selected
  // filter's added to its end, not swapped in; JPEG stands in when the filter is not found.
  if (ExportFormatOfFile(name) == TExportFormat::efUnknown) {
    const qsizetype i = filters.indexOf(dialog.selectedNameFilter());
    name += kFilters[i >= 0 ? i : 2].Extension;
  }
  return name;
}

// The host's callbacks must be set before it is moved into the model. They capture this dialog and
// use sg1, which is created further down, so no export may run until construction is complete.
TExportImage::TExportImage(TdtpDocument& mainDoc, TExportImageHost host,
                           std::function<void(const std::string&)> showError, QWidget* parent)
    : QDialog(parent), FShowError(std::move(showError)) {
  setObjectName("ExportImage");
  if (!host.AskSaveFile) host.AskSaveFile = [this](const TExportSaveRequest& r) { return AskExportFileName(this, r); };
  host.Progress = [this](int32_t percent) {
    sg1->setValue(percent);
    // Lets the bar repaint during an export that runs on this same thread, while holding back
    // clicks and keys that could re-enter the model.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  FModel = std::make_unique<TExportImageModel>(mainDoc, std::move(host));
  auto* row = new QHBoxLayout(this);
  DocumentSave1 = new QLabel(this);
  DocumentSave1->setObjectName("DocumentSave1");
  DocumentSave1->setAlignment(Qt::AlignCenter);
  DocumentSave1->setMinimumSize(kPreviewSide + 20, kPreviewSide * 2 / 3);
  DocumentSave1->setStyleSheet("background-color: #606060;");  // Shape1's dark ground
  row->addWidget(DocumentSave1, 1);
  auto* side = new QVBoxLayout;
  row->addLayout(side);
  cutmarks = new QCheckBox(this);
  cutmarks->setObjectName("cutmarks");
  side->addWidget(cutmarks);
  sRadioGroup1 = new QGroupBox(this);
  sRadioGroup1->setObjectName("sRadioGroup1");
  auto* dpis = new QVBoxLayout(sRadioGroup1);
  auto* group = new QButtonGroup(this);
  for (int i = 0; i < 3; ++i) {
    FDpi[i] = new QRadioButton(sRadioGroup1);
    // The button's id is its index in kDpis, which the idClicked handler relies on.
    group->addButton(FDpi[i], i);
    dpis->addWidget(FDpi[i]);
  }
  FDpi[0]->setChecked(true);
  side->addWidget(sRadioGroup1);
  sLabel2 = new QLabel(this);
  side->addWidget(sLabel2);
  auto* sides = new QHBoxLayout;
  sBitBtn8 = new QPushButton("<", this);
  sBitBtn8->setObjectName("sBitBtn8");
  sBitBtn9 = new QPushButton(">", this);
  sBitBtn9->setObjectName("sBitBtn9");
  sides->addWidget(sBitBtn8);
  sides->addWidget(sBitBtn9);
  side->addLayout(sides);
  side->addStretch(1);
  sg1 = new QProgressBar(this);
  sg1->setObjectName("sg1");
  sg1->setRange(0, 100);
  sg1->setValue(0);
  side->addWidget(sg1);
  saveimage1 = new QPushButton(this);
  saveimage1->setObjectName("saveimage1");
  side->addWidget(saveimage1);
  sBitBtn1 = new QPushButton(this);
  sBitBtn1->setObjectName("sBitBtn1");
  side->addWidget(sBitBtn1);

  connect(cutmarks, &QCheckBox::toggled, this, [this](bool on) {
    FModel->SetCutmarks(on);
    showSide();
  });
  // idClicked comes from user clicks alone, not from setChecked, so code that checks a button must
  // set Dpi itself.
  connect(group, &QButtonGroup::idClicked, this, [this](int id) { FModel->Dpi = kDpis[id]; });
  connect(sBitBtn8, &QPushButton::clicked, this, [this] {
    FModel->PreviousSide();
    showSide();
  });
  connect(sBitBtn9, &QPushButton::clicked, this, [this] {
    FModel->NextSide();
    showSide();
  });
  connect(saveimage1, &QPushButton::clicked, this, [this] { saveimage1Click(); });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { reject(); });
  Retranslate();
}

TExportImage::~TExportImage() = default;

// A dpi outside kDpis is still used for the export, but the radio buttons then keep their earlier
// choice.
int TExportImage::Execute(int32_t dpi) {
  FModel->Dpi = dpi;
  for (int i = 0; i < 3; ++i)
    if (kDpis[i] == dpi) FDpi[i]->setChecked(true);
  return exec();
}

void TExportImage::Retranslate() {
  setWindowTitle(lc("acPageExportAsImage").remove("..."));
  cutmarks->setText(lc("ppDrawCutmarks"));
  sRadioGroup1->setTitle(lc("exportDpi"));
  FDpi[0]->setText(lc("exportDpi300"));
  FDpi[1]->setText(lc("exportDpi600"));
  FDpi[2]->setText(lc("exportDpi1200"));
  sLabel2->setText(lc("exportSelectSide"));
  sBitBtn8->setToolTip(lc("exportPrevSide"));
  sBitBtn9->setToolTip(lc("exportNextSide"));
  saveimage1->setText(lc("acFileSave.Caption").remove('&'));
  sBitBtn1->setText(lc("ppClose"));
}

void TExportImage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) Retranslate();
  QDialog::changeEvent(event);
}

// The dialog is disabled under a wait cursor while the design is copied, and both are undone
// before an error is shown. After an error the preview is not drawn.
void TExportImage::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  Retranslate();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setEnabled(false);
  try {
    // Set before FormShow, which lays out the page's border from this value; the check box keeps
    // its state between showings and sends no signal by itself here.
    FModel->SetCutmarks(cutmarks->isChecked());
    FModel->FormShow();
  } catch (const EVistrelError& e) {
    setEnabled(true);
    QApplication::restoreOverrideCursor();
    if (FShowError) FShowError(e.what());
    return;
  }
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  showSide();
}

// Closing by button or by accept and reject ends here, so the copy of the design is released each
// time; the next showEvent loads it anew.
void TExportImage::done(int result) {
  FModel->FormClose();
  DocumentSave1->clear();
  QDialog::done(result);
}

void TExportImage::showSide() {
  sBitBtn8->setEnabled(FModel->PreviousEnabled());
  sBitBtn9->setEnabled(FModel->NextEnabled());
  TdtpPage* page = FModel->Copy().GetCurrentPage();
  // Written as a negated comparison so that a NaN size is turned away too, before the divisions
  // below.
  if (!page || !(page->GetDocWidth() > 0) || !(page->GetDocHeight() > 0)) return;
  // The smaller ratio wins so both sides fit: a 100 x 50 mm page gives min(5.6, 6.72) = 5.6, about
  // 560 x 280 pixels.
  const double scale = std::min(kPreviewSide / double(page->GetDocWidth()), kPreviewSide * 0.6 / page->GetDocHeight());
  const int w = std::max(1, int(page->GetDocWidth() * scale)), h = std::max(1, int(page->GetDocHeight() * scale));
  QImage image(w, h, QImage::Format_RGB888);
  try {
    TPageBandRenderer bands(*page, w, h);
    // Copied row by row because QImage pads its scan lines to four bytes, and because Row's buffer
    // is valid only until the next call.
    for (int y = 0; y < h; ++y) std::memcpy(image.scanLine(y), bands.Row(y), size_t(w) * 3);
  } catch (const EVistrelError&) {
    image.fill(Qt::white);
  }
  // The render shows the printed marks; the dialog keeps its thin ones.
  for (int32_t i = 0; i < page->GetShapeCount(); ++i)
    if (page->GetShapes(i)->GetName() == CutMarkName) page->GetShapes(i)->SetVisible(false);
  DocumentSave1->setPixmap(QPixmap::fromImage(image));
}

// The failure text is kept until the dialog is enabled and the cursor restored, so the message
// appears over a usable window. A cancelled save returns false without throwing and shows nothing.
void TExportImage::saveimage1Click() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setEnabled(false);
  sg1->setValue(0);
  std::string failure;
  try {
    FModel->Save();
  } catch (const EVistrelError& e) {
    failure = e.what();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  if (!failure.empty() && FShowError) FShowError(lang::LangFormat("exportFailed", {failure}));
}

}  // namespace vistrel::printing
