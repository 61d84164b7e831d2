// The main window's action list and where it shows: the menus File, Insert, Edit, Shape (with
// "Align..."), Side, Tools, Database, View and Info, the tool bar with its "Add" drop-down, the
// left tool panel and the page view's context menu. Captions and hints come from the language
// files. Other modules add their own entries to a menu with AddMainMenuEntry.
#pragma once

#include <QObject>
#include <QString>

#include <map>
#include <string>

#include "app/window/ActionStates.h"
#include "app/window/MainLayout.h"

class QAction;
class QMainWindow;
class QMenu;
class QToolBar;
class QToolButton;
class QWidget;

namespace vistrel {
class TdtpDocument;
}

namespace vistrel::app {

class TClipboardExchange;
class TMainCommands;
struct TActionStates;

enum class TMainMenu { mmFile, mmInsert, mmEdit, mmShape, mmSide, mmTools, mmDatabase, mmView, mmInfo };

// The menu of the main window (nil before the actions are built).
QMenu* MainMenu(QMainWindow& window, TMainMenu menu);
// Adds another module's entry at the end of a menu (the window's File menu: before its last
// separator, above Exit); answers the action.
QAction* AddMainMenuEntry(QMainWindow& window, TMainMenu menu, QAction* action);

class TMainActions : public QObject {
 public:
  // fileMenu: the window's File menu, adopted; the menu bar's other menus (the Database menu of
  // the contacts exchange) keep their entries and are put in order.
  TMainActions(QMainWindow& window, TdtpDocument& doc, TMainCommands& commands, TClipboardExchange& clipboard,
               QMenu& fileMenu, QWidget& pageView);

  // The action by its name ("acUndo"); nil for an unknown name.
  QAction* Action(const std::string& name) const;
  QMenu* Menu(TMainMenu menu) const;
  QToolBar* ToolBar() const { return FToolBar; }
  QToolBar* LeftPanel() const { return FLeftPanel; }
  QMenu* PopupEdit() const { return FPopupEdit; }
  QMenu* ShapeAddMenu() const { return pmShapeAdd; }

  // The states UpdateActions computed, and the shape and align buttons' last commands.
  void ApplyStates(const TActionStates& states);
  // Every caption and hint in the current language; afterSwitch when the user switched it.
  void Retranslate(bool afterSwitch = false);
  // The commands' pictures drawn anew for the skin now applied.
  void RefreshGlyphs();
  // The tool bar and the left panel as the window's size has them.
  void ApplyLayout(const TMainLayout& layout);
  // The two print preview buttons: the tool bar's own (ToolButton21) and the captioned one
  // (sprintbuton); the layout shows one of them.
  QAction* PrintToolButton() const { return ToolButton21; }
  QAction* PrintButton() const { return sprintbuton; }
  // PopupEditChange, then the context menu at a global point.
  void ShowPopupEdit(const QPoint& globalPos);
  // Cut and Copy off while the background is focused.
  void PopupEditChange();

 private:
  QAction* make(const char* name, std::function<void()> run, const QString& shortcut = {});
  void buildMenus(QMenu& fileMenu);
  void buildToolBar();
  void buildLeftPanel();
  void buildPopup();
  void keyCommand(char16_t key);
  // The left panel as wide as its widest caption, whichever shape the shape button shows.
  void fixLeftPanelWidth();

  QMainWindow& FWindow;
  TdtpDocument& FDoc;
  TMainCommands& FCommands;
  TClipboardExchange& FClipboard;
  QWidget& FPageView;
  std::map<std::string, QAction*> FActions;
  std::map<TMainMenu, QMenu*> FMenus;
  QMenu* pmShapeAdd = nullptr;
  QMenu* FAlignMenu = nullptr;
  QMenu* FPopupAlign = nullptr;
  QMenu* FShapeDrop = nullptr;
  QMenu* FTextDrop = nullptr;
  QMenu* FBackgroundDrop = nullptr;
  QMenu* FPopupEdit = nullptr;
  QToolBar* FToolBar = nullptr;
  QToolBar* FLeftPanel = nullptr;
  QToolButton* tbAdd = nullptr;
  QAction* moretemplates1 = nullptr;
  QAction* Checkupdate1 = nullptr;
  QAction* ToolButton21 = nullptr;
  TActionStates FLastStates;
  QAction* FPrintAction = nullptr;  // the window's print preview
  // The buttons of the left panel by name (slmen1 ... slback), as the panel holds them.
  std::map<std::string, QAction*> FLeftInsertActions;
  QAction* sprintbuton = nullptr;
};

}  // namespace vistrel::app
