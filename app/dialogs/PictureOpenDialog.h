// The picture open dialog: Qt's own file dialog (not the platform's, so that it can hold a pane)
// with the picture formats of the raster registry as its name filters and a preview pane beside
// the file list.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;

namespace vistrel::app {

class TOpenImageEnDialog {
 public:
  // Makes the pane shown beside the file list when the dialog opens; the file dialog owns what it
  // answers (nil: no pane). The pane follows the dialog's currentChanged signal itself.
  using TPreviewPaneFactory = std::function<QWidget*(QFileDialog& dialog)>;

  // owner (not owned, may be nil) is the parent of the shown dialog.
  explicit TOpenImageEnDialog(QWidget* owner = nullptr);

  // The folder the dialog starts in. A trailing path delimiter is dropped unless it follows a
  // drive colon or is all there is ("/").
  const std::string& GetInitialDir() const { return FInitialDir; }
  void SetInitialDir(const std::string& value);
  // True: Execute rebuilds Filter from the raster registry's open filter, replacing any text set.
  bool GetAutoSetFilter() const { return FAutoSetFilter; }
  void SetAutoSetFilter(bool value) { FAutoSetFilter = value; }
  // Kept for callers; the picture layer reads no video, so no video filter is ever offered.
  bool GetShowAVI() const { return FShowAVI; }
  void SetShowAVI(bool value) { FShowAVI = value; }
  // The language index of the dialog's own texts; kept for callers (Qt's dialog has its own).
  int32_t GetMsgLanguage() const { return FMsgLanguage; }
  void SetMsgLanguage(int32_t value) { FMsgLanguage = value; }
  // "Description|masks|Description|masks...", masks separated by ";".
  const std::string& GetFilter() const { return FFilter; }
  void SetFilter(const std::string& value) { FFilter = value; }
  // 1-based; the filter chosen when Execute ends.
  int32_t GetFilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int32_t value) { FFilterIndex = value; }
  // The chosen file after Execute; a name set before is preselected and previewed.
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& value) { FFileName = value; }
  // Replaces the picture preview with another module's pane (the design browser's, say); an
  // empty factory brings the picture preview back.
  void SetPreviewPane(TPreviewPaneFactory factory) { FPreviewFactory = std::move(factory); }

  // Shows the modal dialog; true when the user chose a file.
  bool Execute();

 private:
  QWidget* FOwner;
  std::string FInitialDir;
  bool FAutoSetFilter = true;
  bool FShowAVI = true;
  int32_t FMsgLanguage = 0;
  std::string FFilter;
  int32_t FFilterIndex = 1;
  std::string FFileName;
  TPreviewPaneFactory FPreviewFactory;
};

// The picture preview pane: the file under the dialog's cursor decoded through the raster
// registry (a design by the thumbnail inside it) and shown fitted into the pane or at a zoom, with
// its details (pixel size, type, file size); a check box switches the preview off.
// Nothing for a folder or a file that cannot be read: the details go empty and the zoom is off.
class TPicturePreviewPane : public QWidget {
 public:
  explicit TPicturePreviewPane(QFileDialog& dialog);
  // Shows fileName (empty clears the pane); answers whether a picture is shown.
  bool ShowFile(const QString& fileName);
  bool IsShowingPicture() const;
  QLabel& Details() const { return *FDetails; }
  QComboBox& Zoom() const { return *FZoom; }
  QCheckBox& PreviewSwitch() const { return *FSwitch; }

 private:
  void showPicture();
  void clearPicture();

  QLabel* FPicture;
  QLabel* FDetails;
  QComboBox* FZoom;
  QCheckBox* FSwitch;
  QImage FImage;
  QString FFile;
};

// The initial folder as the dialog takes it (see SetInitialDir).
std::string DropTrailingPathDelimiter(const std::string& folder);

}  // namespace vistrel::app
