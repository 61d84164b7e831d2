#include "app/files/DesignCommands.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "app/AppState.h"
#include "docengine/document/dtpDocument.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

// Save goes to Save As for a file that is read-only or whose attributes cannot be read.
bool canSaveOver(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return false;
  return (st.st_mode & S_IWUSR) != 0;
}

}  // namespace

TDesignCommands::TDesignCommands(TDesignFiles& files, IDesignCommandsHost& host) : FFiles(files), FHost(host) {}

int32_t TDesignCommands::AskSaveChanges() {
  const std::string& name = FFiles.FileName();
  const std::string shown = name.empty() ? lang::LangConstant("untitled") : rtl::ExtractFileName(name);
  return FHost.AskYesNoCancel(lang::LangFormat("save", {shown}), lang::LangWarningIndex());
}

bool TDesignCommands::ConfirmReplaceDesign() {
  if (!FFiles.Document().GetModified()) return true;
  switch (AskSaveChanges()) {
    case AnswerYes:
      return FileSave();
    case AnswerNo:
      return true;
    default:
      return false;
  }
}

bool TDesignCommands::LoadTemplates(const std::string& fileName) {
  FHost.ShowProjectSettings();
  try {
    FFiles.LoadDocument(fileName);
    // What could not be read is named, never left out silently; a save writes it back unchanged.
    if (const std::vector<std::string>& unread = FFiles.Document().GetLoadErrors(); !unread.empty()) {
      std::string text = lang::LangConstant("unreadparts");
      for (const std::string& part : unread) text += "\n" + part;
      FHost.ShowError(text);
    }
    return true;
  } catch (const EVistrelError& e) {
    // What File > New shows, at the current format's size, then the message; the damaged file
    // is no longer the design's name, so nothing is ever saved over it.
    showBlankDesign();
    FHost.PaperSelectionChanged();
    FHost.NewDesignMade();
    FFiles.Document().SetModified(false);
    FHost.ShowError(e.what());
    return false;
  }
}

void TDesignCommands::showBlankDesign() {
  TdtpDocument& doc = FFiles.Document();
  doc.ClearDoc();
  doc.UndoClear();
  doc.GetArchive().Clear();
  doc.SetPageCount(2);
  doc.SetCurrentPageIndex(0);
  doc.SetVisible(true);
  doc.SetModified(false);
  FFiles.SetFileName({});
}

bool TDesignCommands::openAsked(const std::string& fileName) {
  if (!LoadTemplates(fileName)) return false;
  FHost.PaperSelectionChanged();
  FFiles.Document().SetModified(false);
  return true;
}

void TDesignCommands::FileNew() {
  if (!ConfirmReplaceDesign()) return;
  TAppState& state = FFiles.State();
  // The welcome dialog hands the document back when it closes.
  state.MainTag = MainSuspendedTag;
  showBlankDesign();
  FHost.NewDesignMade();
}

void TDesignCommands::FileOpen() {
  if (!ConfirmReplaceDesign()) return;
  TAppState& state = FFiles.State();
  state.BrowserMode = "loadnew";
  std::string fileName;
  TOpenDialogRequest request{DesignFileFilter, state.TemplatesFolder};
  if (!FHost.PickFileToOpen(request, fileName) || fileName.empty()) return;
  openAsked(fileName);
}

void TDesignCommands::OpenRecent(const std::string& fileName) {
  if (!ConfirmReplaceDesign()) return;
  FFiles.State().BrowserMode.clear();
  openAsked(fileName);
}

bool TDesignCommands::FileSave() {
  const std::string name = FFiles.FileName();
  // A shipped design is saved under a name of the user's own, among the user's designs.
  if (IsProgramContent(FFiles.State().AppFolder, name))
    return saveAs(rtl::ExcludeTrailingPathDelimiters(FFiles.State().TemplatesFolder), rtl::ExtractFileName(name));
  if (name.empty() || !canSaveOver(name)) return FileSaveAs();
  try {
    FFiles.SaveDocument(name);
    return true;
  } catch (const rtl::EFCreateError& e) {
    std::string elsewhere;
    const std::string why = refusal(name, e.what(), elsewhere);
    // A folder that became read-only is said as such before Save As asks for another place.
    if (!elsewhere.empty()) FHost.ShowError(why);
    return saveAs(elsewhere);
  } catch (const EVistrelError&) {
    FHost.ShowError(SaveFileErrorText);
    return false;
  }
}

bool TDesignCommands::FileSaveAs() { return saveAs({}); }

bool TDesignCommands::saveAs(std::string startFolder, const std::string& proposedName) {
  for (;;) {
    const std::string& current = FFiles.FileName();
    TSaveDialogRequest request;
    request.Title = SaveAsTitle;
    if (request.Title.empty()) {
      request.Title = lang::LangConstant("acFileSaveAs.Caption");
      std::erase(request.Title, '&');
    }
    request.Filter = DesignFileFilter;
    request.DefaultExt = DesignFileExt;
    if (!startFolder.empty() && !proposedName.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(startFolder, ec);
      request.InitialFile = rtl::IncludeTrailingPathDelimiter(startFolder) + proposedName;
    } else if (!startFolder.empty())
      request.InitialFolder = startFolder;
    else if (current.empty())
      request.InitialFolder = FFiles.State().TemplatesFolder;
    else if (rtl::FileExists(current))
      request.InitialFile = current;
    std::string fileName;
    if (!FHost.PickFileToSave(request, fileName) || fileName.empty()) return false;
    try {
      FFiles.SaveDocument(fileName);
      return true;
    } catch (const rtl::EFCreateError& e) {
      // That name cannot be written: say why and ask for another.
      FHost.ShowError(refusal(fileName, e.what(), startFolder));
      continue;
    } catch (const EVistrelError&) {
      FHost.ShowError(SaveFileErrorText);
      return false;
    }
  }
}

std::string TDesignCommands::refusal(const std::string& fileName, const std::string& reason,
                                     std::string& elsewhere) const {
  elsewhere.clear();
  const std::string folder = rtl::ExcludeTrailingPathDelimiters(rtl::ExtractFilePath(fileName));
  if (!IsReadOnlyFolder(folder)) return reason;
  // The user's own folders first; the home folder when those cannot be written either.
  const TAppState& state = FFiles.State();
  const char* home = std::getenv("HOME");
  const std::string candidates[] = {rtl::ExcludeTrailingPathDelimiters(state.TemplatesFolder),
                                    ResolveAppFolders().DocumentsFolder, home ? home : ""};
  for (const std::string& candidate : candidates) {
    if (candidate.empty() || candidate == folder || !rtl::DirectoryExists(candidate) || IsReadOnlyFolder(candidate))
      continue;
    elsewhere = candidate;
    break;
  }
  if (elsewhere.empty()) return reason;
  return lang::LangFormat("strFolderReadOnly", {folder, elsewhere});
}

}  // namespace vistrel::app
