#include "platform/qt/ProgramIcon.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "platform/qt/LazyIcon.h"
#include "platform/qt/QtCursors.h"

namespace vistrel::qt {

QIcon ProgramIcon() {
  const QDir content(ResourceFolder());
  for (const QString& theme : {content.filePath("icons/hicolor"), content.filePath("../icons/hicolor")}) {
    const QDir sizes(theme);
    std::vector<TLazyIconPicture> pictures;
    for (const QString& size : sizes.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QString file = sizes.filePath(size + "/apps/vistrel.png");
      // Its size from its folder's name ("48x48"): a picture is read only when that size is
      // drawn, not at every start.
      const QStringList side = size.split('x');
      const QSize named = side.size() == 2 ? QSize(side[0].toInt(), side[1].toInt()) : QSize();
      if (named.isValid() && !named.isEmpty() && QFileInfo::exists(file))
        pictures.push_back({named, [file] { return QPixmap(file); }});
    }
    if (!pictures.empty()) return LazyIcon(std::move(pictures));
  }
  return {};
}

}  // namespace vistrel::qt
