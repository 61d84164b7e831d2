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
      if (QFileInfo::exists(file)) icon.addFile(file);
    }
    if (!icon.isNull()) break;
  }
  return icon;
}

}  // namespace vistrel::qt
