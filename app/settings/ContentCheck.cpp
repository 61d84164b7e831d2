/*
 * Decides whether the program can start from its content folder and words the message when it
 * cannot. The check goes from coarse to fine and stops at the first fault, because each test
 * relies on the one before: there is no use in looking for parts in a folder that cannot be
 * entered. The result carries the fault, the folder and the detail, and the message is later built
 * from those three in the language that was found for the user.
 */
#include "app/settings/ContentCheck.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/db/Database.h"
#include "platform/ini/IniFiles.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// What a start cannot do without; a build writes the seed and copies the languages.
const char* const kRequiredParts[] = {"lang/english.lng", "data/data2.ADB"};

// The texts the program holds itself, for a folder whose language files cannot be read.
struct TOwnText {
  // The same key finds the text here and in the content folder's language file.
  const char* Key;
  const char* English;
  const char* Polish;
};

// The folder fills the first placeholder and What the second, so a translation has to keep that
// order.
const TOwnText kOwnTexts[] = {
    {"contentMissing", "The program's content folder %s does not exist. Install the program again or set VISTREL_DATA_DIR to its content folder.",
     "Folder z zawartością programu %s nie istnieje. Zainstaluj program ponownie albo wskaż w VISTREL_DATA_DIR jego folder z zawartością."},
    {"contentUnreadable", "The program's content folder %s cannot be read. Check its permissions.",
     "Nie można odczytać folderu z zawartością programu %s. Sprawdź jego uprawnienia."},
    {"contentNotBuilt", "The folder %s is not a content folder of the program: %s is missing. Build the program's content or set VISTREL_DATA_DIR to the built content folder.",
     "Folder %s nie jest folderem z zawartością programu: brakuje %s. Zbuduj zawartość programu albo wskaż w VISTREL_DATA_DIR zbudowany folder z zawartością."},
    {"contentPaperDamaged", "The paper-format database of the program's content folder %s is damaged: %s. Install the program again.",
     "Baza formatów papieru w folderze z zawartością programu %s jest uszkodzona: %s. Zainstaluj program ponownie."},
};

const char* keyOf(TContentFault fault) {
  switch (fault) {
    case TContentFault::cfMissing: return "contentMissing";
    case TContentFault::cfUnreadable: return "contentUnreadable";
    case TContentFault::cfNotBuilt: return "contentNotBuilt";
    case TContentFault::cfPaperDamaged: return "contentPaperDamaged";
    case TContentFault::cfNone: break;
  }
  return "";
}

// Why the seed cannot serve; empty when it can.
std::string seedProblem(const std::string& seed) {
  try {
    db::TDatabase base;
    base.Open(seed, db::TOpenMode::omReadOnly);
    // Any answer other than "ok" becomes the reason shown to the user.
    const std::string check = base.IntegrityCheck();
    if (check != "ok") return check;
    for (const char* table : {"datavend", "dataname", "data2"})
      if (!base.TableExists(table)) return rtl::Format("it has no table \"%s\"", table);
  } catch (const EVistrelError& e) {
    // A seed that cannot be opened or queried gives a reason as well, so the check ends in a
    // message and not in an exception.
    return e.what();
  }
  return {};
}

// The language file of languageId in the folder's languages, laid over its English one.
bool loadLanguage(const std::string& folder, int32_t languageId) {
  const std::string langFolder = rtl::IncludeTrailingPathDelimiter(folder) + "lang";
  std::error_code ec;
  if (!fs::is_directory(langFolder, ec)) return false;
  // This moves the process-wide manager itself; ContentProblemText then reads its text from that
  // same manager.
  lang::TLangManager& manager = lang::LangManager();
  if (!manager.Open(langFolder)) return false;
  if (languageId == manager.LanguageId()) return true;
  for (const lang::TLanguageInfo& info : manager.ScanLanguages(langFolder))
    if (info.Id == languageId) return manager.LoadLanguage(info.FileName);
  return false;
}

}  // namespace

TContentCheck CheckContentFolder(const std::string& folder, const std::string& userPaperFile) {
  TContentCheck check;
  check.Folder = rtl::ExcludeTrailingPathDelimiters(folder);
  std::error_code ec;
  // With an error code passed in, a path that cannot be examined counts as no directory instead of
  // throwing.
  if (!fs::is_directory(check.Folder, ec)) {
    check.Fault = TContentFault::cfMissing;
    return check;
  }
  // On a directory, read permission allows listing it and execute permission allows reaching the
  // files in it, so both are needed.
  if (::access(check.Folder.c_str(), R_OK | X_OK) != 0) {
    check.Fault = TContentFault::cfUnreadable;
    return check;
  }
  const std::string base = rtl::IncludeTrailingPathDelimiter(check.Folder);
  for (const char* part : kRequiredParts) {
    // The loop goes on after a missing part so that What names them all: with both gone it is
    // "lang/english.lng, data/data2.ADB".
    if (fs::is_regular_file(base + part, ec)) continue;
    check.What += (check.What.empty() ? "" : ", ") + std::string(part);
  }
  if (!check.What.empty()) {
    check.Fault = TContentFault::cfNotBuilt;
    return check;
  }
  if (!fs::exists(userPaperFile, ec)) {
    check.What = seedProblem(printing::PaperSeedFile(base));
    if (!check.What.empty()) check.Fault = TContentFault::cfPaperDamaged;
  }
  return check;
}

int32_t UserLanguageId(const std::string& settingsFile) {
  std::error_code ec;
  if (fs::is_regular_file(settingsFile, ec)) {
    const ini::TMemIniFile settings(settingsFile);
    // Zero or a negative number counts as no choice and leaves the decision to the environment.
    if (const int32_t id = settings.ReadInteger("View", "Language2", 0); id > 0) return id;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // Unset and empty variables are passed over, and the first one with a value decides alone:
    // LC_ALL=C with LANG=pl_PL gives 1033.
    if (!value || !*value) continue;
    return std::string_view(value).substr(0, 2) == "pl" ? 1045 : 1033;
  }
  return 1033;
}

std::string ContentProblemText(const TContentCheck& check, int32_t languageId) {
  const std::string key = keyOf(check.Fault);
  const bool filed = loadLanguage(check.Folder, languageId) && lang::LangManager().HasConstant(key) &&
                     lang::LangManager().LanguageId() == languageId;
  std::string pattern;
  for (const TOwnText& own : kOwnTexts)
    if (key == own.Key) pattern = languageId == 1045 ? own.Polish : own.English;
  if (filed) pattern = lang::LangConstant(key);
  const std::optional<std::string> text = lang::FormatArgs(pattern, {check.Folder, check.What});
  // If the arguments cannot be put into the pattern, the bare pattern is still shown.
  return text ? *text : pattern;
}

}  // namespace vistrel::app
