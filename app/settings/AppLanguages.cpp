/*
 * Builds the list of selectable languages from a folder and moves the process-wide language
 * manager between them. Scan has to run first, since the lookups and both switch methods work on
 * the list it fills. A switch asks the manager for the language and, once that succeeds, records
 * the index and brings Qt's own translations in line.
 */
#include "app/settings/AppLanguages.h"

#include <filesystem>

#include "platform/qt/QtTranslations.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {

void TAppLanguages::Scan(const std::string& appFolder) {
  std::error_code ec;
  const std::string langFolder = rtl::IncludeTrailingPathDelimiter(appFolder) + "lang";
  const std::string folder = std::filesystem::is_directory(langFolder, ec) ? langFolder : appFolder;
  FFolder = folder;
  lang::TLangManager& manager = lang::LangManager();
  manager.Open(folder);
  FLanguages.clear();
  // Taken right after Open, before another language is laid over the English file. This entry has
  // no file, which is why SwitchToIndex treats index 0 apart.
  FLanguages.push_back({std::string(), manager.LanguageName(), manager.LanguageId()});
  for (auto& info : manager.ScanLanguages(folder)) FLanguages.push_back(std::move(info));
  FCurrent = 0;
}

std::string TAppLanguages::Name(int32_t index) const {
  if (index < 0 || index >= Count()) return {};
  return FLanguages[static_cast<size_t>(index)].Name;
}

int32_t TAppLanguages::Id(int32_t index) const {
  if (index < 0 || index >= Count()) return 0;
  return FLanguages[static_cast<size_t>(index)].Id;
}

std::vector<std::string> TAppLanguages::ListedNames() const {
  std::vector<std::string> names;
  for (int32_t i = 1; i < Count(); ++i) names.push_back(Name(i));
  return names;
}

bool TAppLanguages::SwitchToIndex(int32_t index) {
  if (index < 0 || index >= Count()) return false;
  lang::TLangManager& manager = lang::LangManager();
  if (index == 0) {
    // The built-in language is the English file alone, with nothing laid over it, as the scan read it.
    if (!manager.UseEnglish()) return false;
  } else if (!manager.LoadLanguage(FLanguages[static_cast<size_t>(index)].FileName)) {
    return false;
  }
  FCurrent = index;
  qt::UseQtTranslationsFor(manager.LanguageId());
  return true;
}

bool TAppLanguages::SwitchToId(int32_t id) {
  // The lowest index wins when several languages share an ID, so the built-in one comes before a
  // file with its ID.
  for (int32_t i = 0; i < Count(); ++i)
    if (Id(i) == id) return SwitchToIndex(i);
  return false;
}

std::optional<std::string> HelpContentsCaption(int32_t languageId, const std::string& help1,
                                               bool afterSwitch) {
  if (languageId == kLanguagePolish) return std::nullopt;
  if (afterSwitch && languageId == kLanguageRomanian) return help1;
  return help1 + " (english)";
}

}  // namespace vistrel::app
