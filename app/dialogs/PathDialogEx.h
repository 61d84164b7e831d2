// The folder chooser of the design browser's "Change folder": a folder tree with the recently used
// template folders under it.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QFileSystemModel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeView;

namespace vistrel::app {

class TPathDialogFormEx : public QDialog {
 public:
  explicit TPathDialogFormEx(QWidget* parent = nullptr);

  // Moves the tree to the folder (nothing for a path that is no folder).
  void SetPath(const std::string& path);
  // The tree's selected folder, without a trailing "/" (but for "/"); empty when none.
  std::string SelectedPath() const;
  void SetRecentFolders(const std::vector<std::string>& lines);

  void sShellTreeView1Change();
  // The recent entry at row moves the tree when it names a folder that exists.
  void sLastUsed1Click(int row);
  void sBitBtn1Click();
  void sBitBtn2Click();

  // The folder as a path that can be typed; the tree follows a typed folder that exists.
  QLineEdit* sPathEdit = nullptr;
  QTreeView* sShellTreeView1 = nullptr;
  QListWidget* sLastUsed1 = nullptr;
  QPushButton* sBitBtn1 = nullptr;  // OK
  QPushButton* sBitBtn2 = nullptr;  // Cancel
  QPushButton* sBitBtn3 = nullptr;  // Create, never used

 private:
  QFileSystemModel* FModel = nullptr;
};

}  // namespace vistrel::app
