// The list of recently opened and saved designs: kept in an INI file (keys "1", "2", ... of one
// section, newest first) and shown as numbered items of a parent menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace vistrel::app {

enum TSeparatorStyle { sepNone, sepTop, sepBottom, sepBoth };

class THistoryFiles {
 public:
  using THistoryItemEvent =
      std::function<void(THistoryFiles* sender, QAction* item, const std::string& fileName)>;

  THistoryFiles();
  // Removes its items from the parent menu.
  ~THistoryFiles();
  THistoryFiles(const THistoryFiles&) = delete;
  THistoryFiles& operator=(const THistoryFiles&) = delete;

  // 1..255; other values are brought into that range.
  int32_t GetMaxItems() const { return FMaxItems; }
  void SetMaxItems(int32_t value);
  // The INI section.
  const std::string& GetIniKey() const { return FIniKey; }
  void SetIniKey(const std::string& value) { FIniKey = value; }
  const std::string& GetIniFile() const { return FIniFile; }
  void SetIniFile(const std::string& value) { FIniFile = value; }
  // A folder with its trailing "/": put in front of bare file names.
  const std::string& GetLocalPath() const { return FLocalPath; }
  void SetLocalPath(const std::string& value) { FLocalPath = value; }
  bool GetShowFullPath() const { return FShowFullPath; }
  void SetShowFullPath(bool value) { FShowFullPath = value; }
  // Borrowed; a menu destroyed first counts as none.
  QMenu* GetParentMenu() const { return FParentMenu; }
  // Takes the items out of the old menu; a position past the new menu's end is cut to it.
  void SetParentMenu(QMenu* value);
  // Index in the parent menu where the items start. A value past the parent's item count shows
  // "Position out of range" and keeps the old one.
  int32_t GetPosition() const { return FPosition; }
  void SetPosition(int32_t value);
  TSeparatorStyle GetSeparator() const { return FSeparator; }
  void SetSeparator(TSeparatorStyle value) { FSeparator = value; }
  bool GetFileMustExist() const { return FFileMustExist; }
  void SetFileMustExist(bool value) { FFileMustExist = value; }
  bool GetSorted() const { return FSorted; }
  void SetSorted(bool value) { FSorted = value; }
  bool GetShowNumber() const { return FShowNumber; }
  void SetShowNumber(bool value) { FShowNumber = value; }

  THistoryItemEvent OnClickHistoryItem;
  THistoryItemEvent OnCreateItem;
  // The platform's error box; a modal Qt box unless set (tests set it).
  std::function<void(const std::string& message)> OnErrorBox;

  // Merges fileName into the list, writes the INI file, then rebuilds the menu. EFCreateError when
  // the file cannot be written; the old file then stays as it was.
  void UpdateList(const std::string& fileName);
  // Rebuilds the history items of the parent menu from the INI file; "ParentMenu not assigned"
  // without a menu.
  void UpdateParentMenu();

  // The file of every history item, in menu order.
  const std::vector<std::string>& Items() const { return FItems; }
  int32_t Count() const { return FCount; }
  // Why the INI file last read was taken as empty, or empty.
  const std::string& LoadNote() const { return FLoadNote; }

 private:
  void removeItems();
  void errorBox(const std::string& message);
  void clicked(QAction* item);
  std::string entryFor(const std::string& fileName) const;

  int32_t FMaxItems = 5;
  std::string FIniKey;
  std::string FIniFile;
  std::string FLocalPath;
  bool FShowFullPath = true;
  QPointer<QMenu> FParentMenu;
  int32_t FPosition = 0;
  TSeparatorStyle FSeparator = sepNone;
  bool FFileMustExist = true;
  bool FSorted = false;
  bool FShowNumber = true;

  std::vector<std::string> FItems;
  std::vector<QPointer<QAction>> FInserted;  // the items and separators we put in the menu
  int32_t FNumberOfItems = 0;
  int32_t FCount = 0;
  std::string FLoadNote;
};

}  // namespace vistrel::app
