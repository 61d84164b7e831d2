/*
 * Keeps a list of recently used files in numbered keys of an ini section and mirrors it as items
 * in a menu. UpdateList puts a name at the front, writes the keys back and then has
 * UpdateParentMenu reread the ini and rebuild the items from FPosition on. The inserted actions
 * and the file names behind them are held in parallel, both in menu order, and a click is traced
 * back to its name through that order. A parent menu must be set before the menu can be built.
 */
#include "app/files/HistoryFiles.h"

#include <QApplication>

#include <algorithm>
#include <iostream>

#include "platform/ini/IniFiles.h"
#include "platform/qt/QtMessages.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

// The values of keys "1".."count", empty when missing, read in one pass over the section.
std::vector<std::string> numberedValues(const ini::TMemIniFile& ini, const std::string& section,
                                        int32_t count) {
  std::vector<std::string> values(static_cast<size_t>(count));
  std::vector<bool> seen(values.size());
  for (const auto& [key, value] : ini.ReadSectionValues(section)) {
    const auto n = rtl::TryStrToInt(key);
    // Only the plain spelling of a number counts, and the first of duplicate keys wins. With count
    // 3, the keys "2", "02" and "4" fill only index 1, from "2".
    if (!n || *n < 1 || *n > count || key != std::to_string(*n)) continue;
    const size_t i = static_cast<size_t>(*n - 1);
    if (seen[i]) continue;
    seen[i] = true;
    values[i] = value;
  }
  return values;
}

QString menuText(const std::string& text) {
  // A "&" of a file name is no shortcut mark.
  return QString::fromStdString(text).replace('&', "&&");
}

}  // namespace

THistoryFiles::THistoryFiles() = default;

THistoryFiles::~THistoryFiles() { removeItems(); }

void THistoryFiles::SetMaxItems(int32_t value) { FMaxItems = std::clamp(value, 1, 255); }

void THistoryFiles::errorBox(const std::string& message) {
  if (OnErrorBox) {
    OnErrorBox(message);
    return;
  }
  qt::ProgramMessage(QApplication::activeWindow(), qt::TMessageKind::mkError, qt::TMessageButtons::mbOK, message);
}

void THistoryFiles::removeItems() {
  // A click handler may reopen a file and so rebuild the menu from inside the click: the item
  // leaves the menu now and is freed once the click is over.
  for (const QPointer<QAction>& action : FInserted)
    if (action) {
      // The actions are children of the menu, so if the menu was destroyed first the guarded
      // pointer is null and this is skipped.
      if (FParentMenu) FParentMenu->removeAction(action);
      action->deleteLater();
    }
  FInserted.clear();
  FNumberOfItems = 0;
  FCount = 0;
  FItems.clear();
}

void THistoryFiles::SetParentMenu(QMenu* value) {
  // Must run while FParentMenu still names the old menu, or the items would stay in it.
  removeItems();
  FParentMenu = value;
  if (FParentMenu)
    FPosition = std::min<int32_t>(FPosition, static_cast<int32_t>(FParentMenu->actions().size()));
}

void THistoryFiles::SetPosition(int32_t value) {
  // With a menu, a position outside it is reported and the old one kept. Without one, only
  // negatives are corrected, to 0; SetParentMenu later applies the upper limit.
  if (FParentMenu && (value < 0 || value > FParentMenu->actions().size())) {
    errorBox("Position out of range");
    return;
  }
  FPosition = std::max(0, value);
}

std::string THistoryFiles::entryFor(const std::string& fileName) const {
  // The two parts are joined as they stand, so FLocalPath has to end with its separator.
  if (rtl::ExtractFilePath(fileName).empty()) return FLocalPath + fileName;
  return fileName;
}

void THistoryFiles::UpdateList(const std::string& fileName) {
  ini::TMemIniFile ini(FIniFile);
  FLoadNote = ini.LoadNote();
  if (!FLoadNote.empty()) std::cerr << "Vistrel: " << FLoadNote << std::endl;
  const std::string entry = entryFor(fileName);
  std::vector<std::string> list{entry};
  const std::vector<std::string> stored = numberedValues(ini, FIniKey, FMaxItems);
  for (const std::string& value : stored) {
    // The entry is already in front, so its older copy is dropped whatever its case. With
    // FMaxItems 3 and A, B, C stored, adding D gives D, A, B, C; adding B gives B, A, C.
    if (rtl::SameText(value, entry) || static_cast<int32_t>(list.size()) > FMaxItems ||
        rtl::Trim(value).empty())
      continue;
    list.push_back(value);
  }
  if (FSorted)
    std::stable_sort(list.begin(), list.end(),
                     [](const std::string& a, const std::string& b) { return rtl::CompareText(a, b) < 0; });
  while (static_cast<int32_t>(list.size()) < FMaxItems) list.emplace_back();
  // Up to MaxItems + 1 keys: the oldest beyond MaxItems stays as a reserve for hidden entries.
  for (size_t i = 0; i < list.size(); ++i) ini.WriteString(FIniKey, std::to_string(i + 1), list[i]);
  // Has to precede UpdateParentMenu, which opens the ini file afresh and would otherwise show the
  // old list.
  ini.UpdateFile();
  UpdateParentMenu();
}

void THistoryFiles::UpdateParentMenu() {
  if (!FParentMenu) {
    errorBox("ParentMenu not assigned");
    return;
  }
  const ini::TMemIniFile ini(FIniFile);
  FLoadNote = ini.LoadNote();
  removeItems();

  // One more than is shown, so that the reserve entry can move up when a file is missing.
  std::vector<std::string> values = numberedValues(ini, FIniKey, FMaxItems + 1);

  auto insert = [this](QAction* action) {
    const QList<QAction*> actions = FParentMenu->actions();
    // FNumberOfItems includes separators, so items land one after another: at position 2, after a
    // separator and one file, the next goes to index 4. Past the end, the null "before" makes Qt
    // append.
    const int32_t at = FPosition + FNumberOfItems;
    QAction* before = at < actions.size() ? actions[at] : nullptr;
    FParentMenu->insertAction(before, action);
    FInserted.emplace_back(action);
    ++FNumberOfItems;
  };

  bool topSeparator = false;
  for (int32_t n = 1; n <= FMaxItems; ++n) {
    std::string& value = values[static_cast<size_t>(n - 1)];
    // A missing file gives its place to the next ones; only the copy in memory moves.
    while (!value.empty() && FFileMustExist && !rtl::FileExists(value)) {
      // With FMaxItems 3 and A, B, C, D where B is gone, the pass at n = 2 leaves A, C, D and a
      // blank. Each pass blanks the last place, so the loop ends even if no file exists.
      for (int32_t i = n; i <= FMaxItems; ++i)
        values[static_cast<size_t>(i - 1)] = values[static_cast<size_t>(i)];
      values[static_cast<size_t>(FMaxItems)].clear();
    }
    if (value.empty()) continue;
    // Waits for the first file that is really shown, so an empty list leaves no stray separator.
    if ((FSeparator == sepTop || FSeparator == sepBoth) && !topSeparator) {
      auto* separator = new QAction(FParentMenu);
      separator->setSeparator(true);
      insert(separator);
      topSeparator = true;
    }
    std::string shown = value;
    if (!FShowFullPath || rtl::SameText(rtl::ExtractFilePath(value), FLocalPath))
      shown = rtl::ExtractFileName(value);
    QString caption = menuText(shown);
    if (FShowNumber) caption = "&" + QString::number(n) + " " + caption;
    auto* item = new QAction(caption, FParentMenu);
    item->setData(n);
    const std::string fileName = value;
    // The item is also the connection's context, so the connection ends with it and the captured
    // pointer can't outlive it.
    QObject::connect(item, &QAction::triggered, item, [this, item]() { clicked(item); });
    FItems.push_back(fileName);
    insert(item);
    // Called once the item is in the menu and in both lists, so the handler can adjust the
    // finished item.
    if (OnCreateItem) OnCreateItem(this, item, fileName);
    ++FCount;
  }
  if ((FSeparator == sepBottom || FSeparator == sepBoth) && FCount > 0) {
    auto* separator = new QAction(FParentMenu);
    separator->setSeparator(true);
    insert(separator);
  }
}

void THistoryFiles::clicked(QAction* item) {
  // An item already taken out by a rebuild but not yet freed isn't found here, and its click is
  // ignored.
  const auto it = std::find(FInserted.begin(), FInserted.end(), item);
  if (it == FInserted.end() || !OnClickHistoryItem) return;
  // Items() is in menu order: the item's place among the history items, separators aside.
  int32_t index = 0;
  for (auto p = FInserted.begin(); p != it; ++p)
    if (*p && !(*p)->isSeparator()) ++index;
  if (index >= static_cast<int32_t>(FItems.size())) return;
  // A copy, because the handler may call UpdateList, which empties FItems while the name is still
  // in use.
  const std::string fileName = FItems[static_cast<size_t>(index)];
  if (!fileName.empty()) OnClickHistoryItem(this, item, fileName);
}

}  // namespace vistrel::app
