/*
 * Lets the user choose an existing folder from a tree, by typing it or from a list of recent ones.
 * The tree's current index is the one record of the choice: typed text and recent entries both go
 * through SetPath, which moves that index. The tree's signal then runs sShellTreeView1Change,
 * which refreshes the edit and the OK button. SelectedPath reads the same index, so it gives the
 * answer once the dialog is accepted.
 */
#include "app/dialogs/PathDialogEx.h"

#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeView>

#include "platform/rtl/SysUtils.h"

namespace vistrel::app {

TPathDialogFormEx::TPathDialogFormEx(QWidget* parent) : QDialog(parent) {
  setFixedSize(441, 511);
  setModal(true);
  FModel = new QFileSystemModel(this);
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  FModel->setRootPath(QStringLiteral("/"));

  sPathEdit = new QLineEdit(this);
  sPathEdit->setObjectName(QStringLiteral("sPathEdit"));
  sPathEdit->setGeometry(8, 8, 425, 26);

  sShellTreeView1 = new QTreeView(this);
  sShellTreeView1->setObjectName(QStringLiteral("sShellTreeView1"));
  sShellTreeView1->setModel(FModel);
  sShellTreeView1->setRootIsDecorated(false);
  sShellTreeView1->setHeaderHidden(true);
  // Column 0 is the folder's name; size, type and date are hidden.
  for (int c = 1; c < FModel->columnCount(); ++c) sShellTreeView1->hideColumn(c);
  sShellTreeView1->setGeometry(8, 40, 425, 298);
  sShellTreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);

  sLastUsed1 = new QListWidget(this);
  sLastUsed1->setObjectName(QStringLiteral("sLastUsed1"));
  sLastUsed1->setGeometry(8, 346, 425, 118);

  sBitBtn3 = new QPushButton(QStringLiteral("Create"), this);
  sBitBtn3->setObjectName(QStringLiteral("sBitBtn3"));
  sBitBtn3->setEnabled(false);
  sBitBtn3->setGeometry(8, 474, 100, 28);
  sBitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  sBitBtn1->setObjectName(QStringLiteral("sBitBtn1"));
  sBitBtn1->setDefault(true);
  sBitBtn1->setGeometry(225, 474, 100, 28);
  sBitBtn2 = new QPushButton(QStringLiteral("Cancel"), this);
  sBitBtn2->setObjectName(QStringLiteral("sBitBtn2"));
  sBitBtn2->setGeometry(333, 474, 100, 28);

  // Must follow setModel, which creates the selection model; another setModel call would replace
  // that object and leave this connection behind.
  connect(sShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { sShellTreeView1Change(); });
  // textEdited fires for the user's typing but not for setText, so the text sShellTreeView1Change
  // writes does not come back here.
  connect(sPathEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    const std::string typed = text.trimmed().toStdString();
    if (!typed.empty() && rtl::DirectoryExists(typed)) {
      SetPath(typed);
    }
  });
  connect(sPathEdit, &QLineEdit::returnPressed, this, [this] {
    if (sBitBtn1->isEnabled()) sBitBtn1Click();
  });
  connect(sLastUsed1, &QListWidget::itemClicked, this,
          [this](QListWidgetItem* item) { sLastUsed1Click(sLastUsed1->row(item)); });
  connect(sBitBtn1, &QPushButton::clicked, this, [this] { sBitBtn1Click(); });
  connect(sBitBtn2, &QPushButton::clicked, this, [this] { sBitBtn2Click(); });
  // Nothing is selected yet, so this first call leaves the edit empty and OK disabled.
  sShellTreeView1Change();
}

void TPathDialogFormEx::SetPath(const std::string& path) {
  if (!rtl::DirectoryExists(path)) return;
  const QModelIndex index = FModel->index(QDir::cleanPath(QString::fromStdString(path)));
  if (!index.isValid()) return;
  // Setting the index that is already current emits no currentChanged, so the edit and OK then
  // stay as they are.
  sShellTreeView1->setCurrentIndex(index);
  sShellTreeView1->scrollTo(index);
}

std::string TPathDialogFormEx::SelectedPath() const {
  const QModelIndex index = sShellTreeView1->currentIndex();
  if (!index.isValid()) return {};
  return QDir::cleanPath(FModel->filePath(index)).toStdString();
}

// Replaces the whole list in the order given. Folders that no longer exist are listed too; the
// click checks for them.
void TPathDialogFormEx::SetRecentFolders(const std::vector<std::string>& lines) {
  sLastUsed1->clear();
  for (const std::string& line : lines) sLastUsed1->addItem(QString::fromStdString(line));
}

void TPathDialogFormEx::sShellTreeView1Change() {
  const std::string path = SelectedPath();
  // While a path is typed the edit keeps what the user typed.
  if (!sPathEdit->hasFocus()) sPathEdit->setText(QString::fromStdString(path));
  // The disk is asked as well, because a folder can vanish after the model has listed it.
  sBitBtn1->setEnabled(!path.empty() && rtl::DirectoryExists(path));
}

void TPathDialogFormEx::sLastUsed1Click(int row) {
  // QListWidget::row gives -1 for an item not in the list, and item() gives null for such a row.
  if (row < 0 || row >= sLastUsed1->count()) return;
  const std::string path = sLastUsed1->item(row)->text().toStdString();
  if (rtl::DirectoryExists(path)) SetPath(path);
}

// The tree offers no renaming, so no name is ever being edited when OK or Cancel is pressed.
void TPathDialogFormEx::sBitBtn1Click() { accept(); }

// The tree's selection stays as it was, so only the dialog's result tells Cancel from OK.
void TPathDialogFormEx::sBitBtn2Click() { reject(); }

}  // namespace vistrel::app
