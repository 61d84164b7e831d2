/*
 * Works out where the program's content, the user's data and the documents lie, and fills the
 * process-wide state from the result. ResolveAppFolders asks an environment function for each
 * variable and falls back to places below the home folder; StartMainWindow takes the three
 * folders, derives the other paths from them and sets up paper and unit values. It must run before
 * the path fields of the shared AppState object are used. FindAllFiles stands apart and lists
 * matching subfolders from disk.
 */
#include "app/AppState.h"

#include <fnmatch.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/rtl/ContentFolder.h"
#include "platform/rtl/DecimalRound.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {

editors::TDisplayUnits TAppState::FrameUnits() const {
  editors::TDisplayUnits units;
  units.Factor = static_cast<double>(rtl::SingleAsDecimal(UnitFactor));
  units.Decimals = UnitDecimals;
  units.Step = static_cast<double>(rtl::SingleAsDecimal(UnitStep));
  // Written as a negation so that NaN, like a zero or negative factor, becomes 1.0; a plain test
  // for <= 0 would let NaN through.
  if (!(units.Factor > 0)) units.Factor = 1.0;
  return units;
}

namespace {

namespace fs = std::filesystem;

std::string withSlash(const std::string& path) { return rtl::IncludeTrailingPathDelimiter(path); }


bool isAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string homeFolder(const TEnvironment& env) {
  const std::string home = env("HOME");
  return isAbsolute(home) ? rtl::ExcludeTrailingPathDelimiters(home) : std::string("/");
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a line XDG_DOCUMENTS_DIR="$HOME/..." or "/...".
std::string documentsFromUserDirs(const std::string& configHome, const std::string& home) {
  const std::string file = configHome + "/user-dirs.dirs";
  std::error_code ec;
  if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > 64 * 1024 || ec) return {};
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string_view prefix = "XDG_DOCUMENTS_DIR=\"";
    // The match is exact from the first column, so commented or indented lines are passed over;
    // the first match decides, even when its value turns out unusable.
    if (line.rfind(prefix, 0) != 0) continue;
    const size_t end = line.find('"', prefix.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(prefix.size(), end - prefix.size());
    // $HOME is replaced only as a whole path component: with home "/home/u", "$HOME/Docs" becomes
    // "/home/u/Docs", while "$HOMES/Docs" stays as it is and fails the absolute-path test.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/'))
      value = home + value.substr(5);
    return isAbsolute(value) ? rtl::ExcludeTrailingPathDelimiters(value) : std::string();
  }
  return {};
}

std::string programContentFolder(const TEnvironment& env) {
  return rtl::ContentFolderFor(env("VISTREL_DATA_DIR"), rtl::ExecutableFolder());
}

}  // namespace

std::string ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::string(value) : std::string();
}

TAppFolders ResolveAppFolders(const TEnvironment& env) {
  TAppFolders folders;
  folders.AppFolder = programContentFolder(env);
  const std::string home = homeFolder(env);

  const std::string own = env("VISTREL_HOME");
  if (!own.empty()) {
    folders.LocalFolder = withSlash(own);
  } else {
    std::string dataHome = env("XDG_DATA_HOME");
    if (!isAbsolute(dataHome)) dataHome = home + "/.local/share";
    folders.LocalFolder = withSlash(rtl::ExcludeTrailingPathDelimiters(dataHome)) + "Orvane/Vistrel/";
  }

  std::string documents = env("XDG_DOCUMENTS_DIR");
  if (!isAbsolute(documents)) {
    std::string configHome = env("XDG_CONFIG_HOME");
    if (!isAbsolute(configHome)) configHome = home + "/.config";
    documents = documentsFromUserDirs(rtl::ExcludeTrailingPathDelimiters(configHome), home);
  }
  if (documents.empty()) documents = home + "/Documents";
  folders.DocumentsFolder = rtl::ExcludeTrailingPathDelimiters(documents);
  return folders;
}

void TAppState::StartMainWindow(const TAppFolders& folders) {
  // These two come first because the content and data paths below are joined to them and rely on
  // their trailing "/".
  AppFolder = withSlash(folders.AppFolder);
  LocalFolder = withSlash(folders.LocalFolder);
  TemplatesFolder = folders.DocumentsFolder + "/Vistrel templates/";
  BackgroundsFolder = AppFolder + "backgrounds";
  ClipartsFolder = AppFolder + "cliparts";
  ExportFolder = folders.DocumentsFolder;
  SkinsFolder = AppFolder + "skins";
  DataFolder = LocalFolder + "data";
  HistoryIniFile = LocalFolder + "history.ini";
  // The window starts out suspended, so MainHandlerRuns answers false for the document handlers
  // until MainTag changes.
  MainTag = MainSuspendedTag;
  ApplyPaperDefaults();
  EmuPerUnit = kEmuPerMillimetre * UnitFactor;
  SelectUnit(UseInches ? TDisplayUnit::duInch : TDisplayUnit::duMillimetre);
}

// Index 0 gives 4 and index 3 gives 1; -5 is held to 0 and 9 to 3, so the divisor cannot reach
// zero.
void TAppState::SetResampleIndex(int32_t index) { ImageDpiDivisor = 4 - std::clamp(index, 0, 3); }

bool TAppState::MainHandlerRuns(TMainHandler handler) const {
  if (!IsMainSuspended()) return true;
  switch (handler) {
    case TMainHandler::mhDocumentChanged:
    case TMainHandler::mhDocumentShapeChanged:
    case TMainHandler::mhDocumentProgress:
    case TMainHandler::mhDocumentSaveAdditionalInfo:
      return false;
    default:
      return true;
  }
}

TAppState& AppState() {
  static TAppState state;
  return state;
}

void FindAllFiles(const std::string& path, int32_t attr, std::vector<std::string>& list) {
  if ((attr & faDirectory) == 0) return;
  // Splits at the last slash: "/a/b/c*" searches "/a/b/" for "c*"; without a slash the current
  // folder is searched.
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
  const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    // A separate error code, so that an entry whose type cannot be read is skipped without ending
    // the listing.
    std::error_code dirEc;
    if (!it->is_directory(dirEc)) continue;
    // "*.*" means every name, as the platform's searches have it.
    if (pattern != "*.*" && ::fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
    found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  // Only the new names are sorted; whatever list already held stays in front of them.
  list.insert(list.end(), found.begin(), found.end());
}

}  // namespace vistrel::app
