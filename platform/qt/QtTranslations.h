// Qt's own texts (its file, colour and page dialogs, its context menus) in the program's language,
// from the translations Qt ships (qt6-translations-l10n).
#pragma once

#include <QString>

#include <cstdint>

namespace vistrel::qt {

// Qt's name of a language the language files name by its Windows LCID; empty for English and for
// languages Qt is not asked about.
QString QtLocaleOfLcid(int32_t lcid);

// Qt's translations for that language from now on, in place of those of the language before;
// English and a language without Qt's translations leave Qt's texts English.
void UseQtTranslationsFor(int32_t lcid);

}  // namespace vistrel::qt
