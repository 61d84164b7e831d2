#include "platform/qt/ProgramIcon.h"

#include <QDir>
#include <QFileInfo>

#include "platform/qt/QtCursors.h"

namespace vistrel::qt {

QIcon ProgramIcon() {
  QIcon icon;
  const QDir content(ResourceFolder());
  for (const QString& theme : {content.filePath("icons/hicolor"), content.filePath("../icons/hicolor")}) {
    const QDir sizes(theme);
    for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QString file = sizes.filePath(size + "/apps/vistrel.png");
      // Named with its size ("48x48"), a picture is read only when that size is drawn; without
      // one, Qt reads every picture at once to learn it, a cost of every start.
      const QStringList side = size.split('x');
      const QSize named = side.size() == 2 ? QSize(side[0].toInt(), side[1].toInt()) : QSize();
      if (QFileInfo::exists(file)) icon.addFile(file, named);
    }
    if (!icon.isNull()) break;
  }
  return icon;
}

}  // namespace vistrel::qt
