/*
 * Keeps at most one Qt translator installed, chosen by Windows LCID and replaced on each language
 * change.
 */
#include "platform/qt/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vistrel::qt {

QString QtLocaleOfLcid(int32_t lcid) {
  switch (lcid) {
    case 1045: return "pl";
    case 1031: return "de";
    case 1036: return "fr";
    case 1029: return "cs";
    default: return {};
  }
}

void UseQtTranslationsFor(int32_t lcid) {
  static QTranslator* current = nullptr;
  // Removal comes before the early return below, so going from 1045 to an unmapped LCID still
  // drops the Polish texts.
  if (current) {
    QCoreApplication::removeTranslator(current);
    delete current;
    current = nullptr;
  }
  const QString locale = QtLocaleOfLcid(lcid);
  if (locale.isEmpty() || !QCoreApplication::instance()) return;
  auto* translator = new QTranslator(QCoreApplication::instance());
  if (translator->load("qtbase_" + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
      QCoreApplication::installTranslator(translator)) {
    // Remembered only once installed, so the next call removes exactly what Qt holds.
    current = translator;
    return;
  }
  delete translator;
}

}  // namespace vistrel::qt
