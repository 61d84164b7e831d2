// The file commands of the main window: New, Open, Save, Save As, opening a recent or forwarded
// design, and the question about unsaved changes. No toolkit: the questions, file pickers and
// messages go through IDesignCommandsHost (TQtDesignCommandsHost shows Qt's).
#pragma once

#include <cstdint>
#include <string>

#include "app/files/DesignFiles.h"

namespace vistrel::app {

// The Save As dialog's request.
struct TSaveDialogRequest {
  std::string Title;           // the caption of the Save As action
  std::string Filter;          // "Vistrel   (*.vsl)|*.vsl|"
  std::string DefaultExt;      // ".vsl"
  std::string InitialFolder;   // TemplatesFolder for an untitled design, else empty
  std::string InitialFile;     // the current file name when that file exists, else empty
};
// The Open dialog's request (until the design browser takes its place).
struct TOpenDialogRequest {
  std::string Filter;  // the same filter as Save As
  std::string InitialFolder;
};

// The answers of the save question, as the message boxes' modal results.
inline constexpr int32_t AnswerYes = 6, AnswerNo = 7, AnswerCancel = 2;

inline constexpr const char* DesignFileFilter = "Vistrel   (*.vsl)|*.vsl|";
inline constexpr const char* DesignFileExt = ".vsl";
inline constexpr const char* SaveFileErrorText = "save file error !!!";

class IDesignCommandsHost {
 public:
  virtual ~IDesignCommandsHost() = default;
  // A warning with Yes, No and Cancel in the message boxes' language row; answers AnswerYes,
  // AnswerNo or AnswerCancel.
  virtual int32_t AskYesNoCancel(const std::string& text, int32_t langIndex) = 0;
  // False when cancelled; the dialog asks before overwriting.
  virtual bool PickFileToSave(const TSaveDialogRequest& request, std::string& fileName) = 0;
  virtual bool PickFileToOpen(const TOpenDialogRequest& request, std::string& fileName) = 0;
  virtual void ShowError(const std::string& message) = 0;

  // The main window's steps around the commands; nothing by default.
  // Before any opening from outside: the Settings tab and its "Project settings" page.
  virtual void ShowProjectSettings() {}
  // After a design was opened by a command: the paper-format selection runs (sdblselectClick).
  virtual void PaperSelectionChanged() {}
  // File New: the document was cleared to "Front" and "Back"; rebuild the page tabs, show the
  // Settings tab, refresh the window and show the welcome dialog (which ends the suspension).
  virtual void NewDesignMade() {}
};

class TDesignCommands {
 public:
  TDesignCommands(TDesignFiles& files, IDesignCommandsHost& host);

  TDesignFiles& Files() { return FFiles; }

  // The save question: "save" formatted with the file name (without folder), or with no name
  // the text without its "%s"; answers AnswerYes, AnswerNo or AnswerCancel.
  int32_t AskSaveChanges();
  // The ask-then-open pattern: true to go on (nothing modified, No, or Yes and the save done),
  // false for Cancel or a Save that did not happen.
  bool ConfirmReplaceDesign();

  // The shell's ways of opening a design from outside (creator, welcome dialog, command line,
  // second instance): the project settings page, then LoadDocument. A failure is shown through
  // the host; answers whether the design was read.
  bool LoadTemplates(const std::string& fileName);

  void FileNew();
  void FileOpen();
  // False when the design was not saved (cancelled or failed; a failure has been shown).
  bool FileSave();
  bool FileSaveAs();
  // The recent-files menu and forwarded files: ask, BrowserMode emptied, LoadTemplates.
  void OpenRecent(const std::string& fileName);

  // The Save As dialog's title; empty: the caption of the Save As action in the current language.
  std::string SaveAsTitle;

 private:
  bool openAsked(const std::string& fileName);
  // Save As, starting in startFolder when it is given.
  bool saveAs(std::string startFolder, const std::string& proposedName = {});
  // Why fileName could not be created, in the user's words; for a read-only folder also where to
  // save instead (elsewhere).
  std::string refusal(const std::string& fileName, const std::string& reason, std::string& elsewhere) const;
  // A blank two-page design without a name, as File > New leaves it.
  void showBlankDesign();

  TDesignFiles& FFiles;
  IDesignCommandsHost& FHost;
};

}  // namespace vistrel::app
