// The program's languages as the main window sees them: index 0 is the language built into the
// program (the English constants every other language lies over), indexes 1.. are the language
// files found, sorted by name. Switching goes through the process-wide language manager. No
// toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/lang/LangManager.h"

namespace vistrel::app {

// Language IDs the help item depends on.
inline constexpr int32_t kLanguagePolish = 1045;
inline constexpr int32_t kLanguageRomanian = 1048;

class TAppLanguages {
 public:
  // The folder "lang" inside appFolder when it exists, else appFolder itself, is scanned for
  // "*.lng" and its English file opened; the built-in language is current.
  void Scan(const std::string& appFolder);

  // The built-in language and every file: at least 1 once scanned.
  int32_t Count() const { return static_cast<int32_t>(FLanguages.size()); }
  // The name or ID of an index; empty or 0 out of range.
  std::string Name(int32_t index) const;
  int32_t Id(int32_t index) const;
  // The names cbLanguage lists: indexes 1 to Count - 1.
  std::vector<std::string> ListedNames() const;

  // Makes the language of index current (index 0: the built-in one). False, changing nothing, for
  // an index out of range or a file that cannot be read.
  bool SwitchToIndex(int32_t index);
  // Makes the first language with that ID current; false, changing nothing, when none has it.
  bool SwitchToId(int32_t id);

  int32_t CurrentIndex() const { return FCurrent; }
  std::string CurrentName() const { return Name(FCurrent); }
  int32_t CurrentId() const { return Id(FCurrent); }

 private:
  std::string FFolder;
  std::vector<lang::TLanguageInfo> FLanguages;  // [0] the built-in language (no file)
  int32_t FCurrent = 0;
};

// The caption of the help item acHelpContents for a language, or nothing when it is hidden (ID
// 1045). help1 is the caption of the Help1 menu. After a language switch ID 1048 keeps help1 as it
// is; every other ID (and 1048 at creation) gets help1 + " (english)".
std::optional<std::string> HelpContentsCaption(int32_t languageId, const std::string& help1,
                                               bool afterSwitch);

}  // namespace vistrel::app
