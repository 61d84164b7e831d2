#include "app/dialogs/PictureOpenDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <memory>
#include <exception>

#include "app/dialogs/LangDialogs.h"
#include "app/files/DesignThumbnail.h"
#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/raster/dtpGraphics.h"
#include "platform/gr32/GR32.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"
#include "platform/qt/QtControlHost.h"
#include "platform/qt/QtStrings.h"
#include "platform/rtl/Streams.h"

namespace vistrel::app {

namespace {

constexpr int32_t kPreviewSide = 200;

bool isDelimiter(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string DropTrailingPathDelimiter(const std::string& folder) {
  if (folder.size() < 2 || !isDelimiter(folder.back())) return folder;
  if (folder[folder.size() - 2] == ':') return folder;
  return folder.substr(0, folder.size() - 1);
}

namespace {

std::string LocalisedRasterOpenFilter() {
  // The kit names its two groups in English; the user reads them in the program's language.
  std::string filter = GetRasterOpenFilter();
  const auto rename = [&filter](const std::string& english, const char* constant) {
    const std::string shown = lang::LangConstant(constant);
    // With no language loaded the constant comes back as its own name: the English stays.
    if (const size_t at = filter.find(english + "|"); at != std::string::npos && !shown.empty() && shown != constant)
      filter.replace(at, english.size(), shown);
  };
  rename("Graphic formats", "graphicFormats");
  rename("All Formats (*.*)", "allFormats");
  return filter;
}

}  // namespace

TOpenImageEnDialog::TOpenImageEnDialog(QWidget* owner) : FOwner(owner) {}

void TOpenImageEnDialog::SetInitialDir(const std::string& value) { FInitialDir = DropTrailingPathDelimiter(value); }

bool TOpenImageEnDialog::Execute() {
  QFileDialog dialog(FOwner, qt::lc("strOpenPicture"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  LangFileDialogTexts(dialog);
  if (FAutoSetFilter) FFilter = LocalisedRasterOpenFilter();
  const QStringList filters = qt::FileFilterToQt(FFilter).split(";;", Qt::SkipEmptyParts);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    if (FFilterIndex >= 1 && FFilterIndex <= filters.size()) dialog.selectNameFilter(filters[FFilterIndex - 1]);
  }
  if (!FInitialDir.empty()) dialog.setDirectory(QString::fromStdString(FInitialDir));
  if (!FFileName.empty()) dialog.selectFile(QString::fromStdString(FFileName));

  QWidget* pane = FPreviewFactory ? FPreviewFactory(dialog) : new TPicturePreviewPane(dialog);
  // Qt's size leaves the file list a sliver once the pane is beside it.
  if (pane) dialog.resize(std::max(dialog.width(), 840), std::max(dialog.height(), 480));
  if (pane) {
    // Qt's own dialog lays itself out on a grid; the pane takes a column of its own on the right.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
      grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    else
      pane->setParent(&dialog);
  }

  // Qt tells the pane of a file pointed at in the list, not of a name typed: a typed name that
  // names a file is shown as well, and one that names none clears the pane.
  if (pane) {
    if (auto* typed = dialog.findChild<QLineEdit*>("fileNameEdit")) {
      auto shown = std::make_shared<QString>();
      QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [shown](const QString& path) { *shown = path; });
      QObject::connect(typed, &QLineEdit::textChanged, &dialog, [&dialog, shown](const QString& text) {
        QString path = text.trimmed().isEmpty() ? QString() : dialog.directory().absoluteFilePath(text.trimmed());
        if (!QFileInfo(path).isFile()) path.clear();
        if (path != *shown) emit dialog.currentChanged(path);
      });
    }
  }

  // A file chosen before is the pane's first picture, as if the user had pointed at it.
  if (pane && !FFileName.empty() && !dialog.selectedFiles().isEmpty())
    emit dialog.currentChanged(dialog.selectedFiles().front());

  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.front().isEmpty()) return false;
  FFileName = chosen.front().toStdString();
  const qsizetype index = filters.indexOf(dialog.selectedNameFilter());
  if (index >= 0) FFilterIndex = int32_t(index) + 1;
  return true;
}

TPicturePreviewPane::TPicturePreviewPane(QFileDialog& dialog)
    : QWidget(&dialog),
      FPicture(new QLabel),
      FDetails(new QLabel(this)),
      FZoom(new QComboBox(this)),
      FSwitch(new QCheckBox(this)) {
  setObjectName("PicturePreviewPane");
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("PreviewView");
  scroll->setFixedSize(kPreviewSide + 4, kPreviewSide + 4);
  scroll->setAlignment(Qt::AlignCenter);
  scroll->setWidget(FPicture);
  scroll->setWidgetResizable(false);
  FPicture->setAlignment(Qt::AlignCenter);
  FPicture->setObjectName("PreviewPicture");
  FDetails->setObjectName("PreviewDetails");
  FDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FZoom->setObjectName("PreviewZoom");
  FZoom->addItem(qt::lc("pvZoomFit"), 0);
  for (int percent : {25, 50, 100, 200, 400}) FZoom->addItem(QString("%1%").arg(percent), percent);
  FSwitch->setObjectName("PreviewSwitch");
  FSwitch->setText(qt::lc("pvPreview"));
  FSwitch->setChecked(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FSwitch);
  layout->addWidget(scroll);
  layout->addWidget(FZoom);
  layout->addWidget(FDetails);
  layout->addStretch();
  connect(&dialog, &QFileDialog::currentChanged, this, [this](const QString& path) { ShowFile(path); });
  connect(FZoom, &QComboBox::currentIndexChanged, this, [this] { showPicture(); });
  connect(FSwitch, &QCheckBox::toggled, this, [this] { ShowFile(FFile); });
  clearPicture();
}

bool TPicturePreviewPane::IsShowingPicture() const { return !FPicture->pixmap().isNull(); }

void TPicturePreviewPane::clearPicture() {
  FImage = QImage();
  FPicture->clear();
  FPicture->resize(kPreviewSide, kPreviewSide);
  FDetails->clear();
  FZoom->setEnabled(false);
}

void TPicturePreviewPane::showPicture() {
  if (FImage.isNull()) return;
  const int percent = FZoom->currentData().toInt();
  const QImage shown = percent > 0 ? FImage.scaled(FImage.size() * percent / 100, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                   : FImage.scaled(kPreviewSide - 4, kPreviewSide - 4, Qt::KeepAspectRatio,
                                                   Qt::SmoothTransformation);
  FPicture->setPixmap(QPixmap::fromImage(shown));
  FPicture->resize(std::max(shown.width(), kPreviewSide), std::max(shown.height(), kPreviewSide));
}

bool TPicturePreviewPane::ShowFile(const QString& fileName) {
  FFile = fileName;
  clearPicture();
  if (!FSwitch->isChecked() || fileName.isEmpty() || !QFileInfo(fileName).isFile()) return false;
  gr32::TBitmap32 bitmap;
  QString type;
  const bool document = IsThumbnailDocument(fileName.toStdString());
  if (document) {
    // A design shows the thumbnail inside it, read alone; a file that is no container shows nothing.
    imaging::TIEBitmap thumb;
    if (!LoadDocumentPreview(fileName.toStdString(), thumb)) return false;
    IEBitmapToBitmap32(thumb, bitmap);
    type = "JPEG";
  } else if (imaging::FileTypeFromExtension(fileName.toStdString()) == imaging::TIOFileType::ioRAW) {
    try {
      // A camera's file shows the preview the camera stored in it, or a half-size development:
      // developing 24 megapixels whole for a glance takes seconds.
      rtl::TFileStream file(fileName.toStdString(), rtl::fmOpenRead);
      imaging::TIEBitmap picture;
      imaging::TIOParams params;
      params.TargetWidth = params.TargetHeight = kPreviewSide;
      params.JpegScale = imaging::TJpegScale::jsAutoCalc;
      params.PreviewWillDo = true;
      imaging::LoadImageFromStream(file, picture, params, imaging::TIOFileType::ioRAW);
      IEBitmapToBitmap32(picture, bitmap);
    } catch (const std::exception&) {
      return false;
    }
    type = QFileInfo(fileName).suffix().toUpper();
  } else {
    try {
      // Decoded shrunk to about the pane's size: 200 pixels at 300 dpi.
      TdtpImageFiler filer;
      filer.SetFileName(fileName.toStdString());
      filer.SetDocumentWidth(kPreviewSide * 25.4f / 300);
      filer.SetDocumentHeight(kPreviewSide * 25.4f / 300);
      filer.SetDocumentResolution(300);
      filer.LoadDib(&bitmap);
    } catch (const std::exception&) {
      // Not a picture we read: the pane stays empty, the dialog goes on.
      return false;
    }
    type = QFileInfo(fileName).suffix().toUpper();
  }
  if (bitmap.Empty()) return false;
  QImage image(bitmap.GetWidth(), bitmap.GetHeight(), QImage::Format_ARGB32);
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
    std::memcpy(image.scanLine(y), bitmap.GetScanLine(y), size_t(bitmap.GetWidth()) * 4);
  FImage = image;
  FZoom->setEnabled(true);
  showPicture();
  const qint64 bytes = QFileInfo(fileName).size();
  FDetails->setText(QString("%1 x %2 %3\n%4\n%5 KB")
                        .arg(bitmap.GetWidth())
                        .arg(bitmap.GetHeight())
                        .arg(qt::lc("pvPixels"))
                        .arg(type)
                        .arg((bytes + 1023) / 1024));
  return true;
}

}  // namespace vistrel::app
