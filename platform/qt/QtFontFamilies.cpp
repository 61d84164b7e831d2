#include "platform/qt/QtFontFamilies.h"

#include <QFontDatabase>

namespace vistrel::qt {

QString PlainFamilyName(const QString& family) {
  // Qt adds " [foundry]" only to a family that more than one foundry installs.
  const qsizetype open = family.lastIndexOf(QStringLiteral(" ["));
  if (open > 0 && family.endsWith(QLatin1Char(']'))) return family.left(open);
  return family;
}

QStringList FontFamilies() {
  QStringList families;
  for (const QString& family : QFontDatabase::families()) families << PlainFamilyName(family);
  families.removeDuplicates();
  families.sort(Qt::CaseInsensitive);
  return families;
}

}  // namespace vistrel::qt
