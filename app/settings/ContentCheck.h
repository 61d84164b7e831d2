// Whether the program's content folder can serve a start: it exists, can be read, was built (its
// languages and the paper-format seed are there) and its paper-format seed is sound; and the
// message that says, in the user's language, which folder and what is wrong. No toolkit.
#pragma once

#include <cstdint>
#include <string>

namespace vistrel::app {

enum class TContentFault { cfNone, cfMissing, cfUnreadable, cfNotBuilt, cfPaperDamaged };

struct TContentCheck {
  TContentFault Fault = TContentFault::cfNone;
  std::string Folder;  // the content folder checked
  std::string What;    // cfNotBuilt: the parts missing ("data/data2.ADB, lang/english.lng"); cfPaperDamaged: the reason
};

// The seed is checked only when userPaperFile (the user's own paper-format database, made from
// the seed at the first start) does not exist yet: afterwards the seed is not read at a start.
TContentCheck CheckContentFolder(const std::string& folder, const std::string& userPaperFile);

// The language the user chose (View.Language2 of settingsFile), else the one of the environment's
// locale (LC_ALL, LC_MESSAGES, LANG: 1045 for "pl"), else English (1033).
int32_t UserLanguageId(const std::string& settingsFile);

// The message for a fault: the content folder's own language file of languageId when it can be
// read and has the text, else the program's own text in Polish (1045) or English.
std::string ContentProblemText(const TContentCheck& check, int32_t languageId);

}  // namespace vistrel::app
