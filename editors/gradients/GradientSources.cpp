/*
 * Holds the program-wide callbacks behind the gradient galleries and style saving, and does the
 * folder work around them. The set is made on first use with just SaveFileName filled in. Each
 * gallery fill calls the folder callbacks again, so a changed folder shows at the next fill.
 */
#include "editors/gradients/GradientSources.h"

#include <QDir>
#include <QFileDialog>
#include <QListWidget>

#include <filesystem>

namespace vistrel::editors {

std::vector<std::string> TGradientSources::Galleries() const {
  std::vector<std::string> folders;
  // Shipped comes before user here, and the thumbnails appear in that order. An unset callback or
  // an empty name is skipped.
  for (const auto* source : {&ShippedGradients, &UserGradients})
    if (*source)
      if (std::string folder = (*source)(); !folder.empty()) folders.push_back(std::move(folder));
  return folders;
}

TGradientSources& GradientSources() {
  static TGradientSources sources = [] {
    TGradientSources s;
    s.SaveFileName = [](const std::string& filter, const std::string& folder, const std::string& extension) {
      QFileDialog dialog(nullptr, QString(), QString::fromStdString(folder), QString::fromStdString(filter));
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setDefaultSuffix(QString::fromStdString(extension));
      if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
      return dialog.selectedFiles().front().toStdString();
    };
    return s;
  }();
  return sources;
}

void FillGradientGallery(QListWidget& view) {
  view.clear();
  for (const std::string& folder : GradientSources().Galleries()) {
    const QDir dir(QString::fromStdString(folder));
    for (const QFileInfo& file : dir.entryInfoList({"*.jpg"}, QDir::Files, QDir::Name)) {
      auto* item = new QListWidgetItem(QIcon(file.absoluteFilePath()), QString(), &view);
      // The item has no text, so the path kept here is what tells a picked thumbnail's file.
      item->setData(Qt::UserRole, file.absoluteFilePath());
      item->setToolTip(file.completeBaseName());
    }
  }
}

std::string MadeUserFolder(const std::function<std::string()>& folder) {
  if (!folder) return {};
  std::string name = folder();
  if (name.empty()) return {};
  // With an error code a failure does not throw, and the name is returned all the same.
  std::error_code ec;
  std::filesystem::create_directories(name, ec);
  if (name.back() != '/') name += '/';
  return name;
}

}  // namespace vistrel::editors
