/*
 * Turns cursor ids into Qt cursors. An id with a resource name goes through a cache to a picture
 * file, and an id without one maps straight to a Qt shape. The cache lives for the whole run and
 * has no lock, so calls belong on the GUI thread, where Qt wants its pixmaps made as well.
 */
#include "platform/qt/QtCursors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <map>

#include "platform/rtl/ContentFolder.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::qt {
namespace {

Qt::CursorShape standardShape(vcl::TCursor id) {
  using namespace vcl;
  switch (id) {
    case crNone:
      return Qt::BlankCursor;
    case crCross:
      return Qt::CrossCursor;
    case crIBeam:
      return Qt::IBeamCursor;
    case crSizeNESW:
      return Qt::SizeBDiagCursor;
    case crSizeNS:
      return Qt::SizeVerCursor;
    case crSizeNWSE:
      return Qt::SizeFDiagCursor;
    case crSizeWE:
      return Qt::SizeHorCursor;
    case crUpArrow:
      return Qt::UpArrowCursor;
    case crHourGlass:
      return Qt::WaitCursor;
    case crDrag:
      return Qt::DragMoveCursor;
    case crNoDrop:
    case crNo:
      return Qt::ForbiddenCursor;
    case crAppStart:
      return Qt::BusyCursor;
    case crHandPoint:
      return Qt::PointingHandCursor;
    case crSizeAll:
      return Qt::SizeAllCursor;
    default:
      return Qt::ArrowCursor;
  }
}

// Leaves cursor untouched on failure, so the caller's preset value stands.
bool loadPictureCursor(const std::string& name, QCursor& cursor) {
  const QString file = QDir(ResourceFolder()).filePath("cursors/" + QString::fromStdString(name) + ".png");
  QImage image(file);
  if (image.isNull()) return false;
  int hotX = 0, hotY = 0;
  const QStringList hot = image.text("HotSpot").split(',');
  if (hot.size() == 2) {
    // The hot spot is kept inside the picture: with a 32 by 32 image, "40,5" becomes 31,5. Text
    // that is not a number converts to 0, and without exactly two parts the hot spot stays at the
    // top left corner.
    hotX = std::clamp(hot[0].toInt(), 0, image.width() - 1);
    hotY = std::clamp(hot[1].toInt(), 0, image.height() - 1);
  }
  cursor = QCursor(QPixmap::fromImage(image), hotX, hotY);
  return true;
}

}  // namespace

QString ResourceFolder() {
  return QString::fromStdString(rtl::ExcludeTrailingPathDelimiters(rtl::ProgramContentFolder()));
}

QCursor CursorForId(vcl::TCursor id) {
  const std::string name = vcl::ScreenCursorResource(id);
  if (name.empty()) return QCursor(standardShape(id));
  // Keyed by name too, so a cursor installed anew under the same id is read again.
  static std::map<std::pair<vcl::TCursor, std::string>, QCursor> cache;
  const auto key = std::make_pair(id, name);
  const auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  QCursor cursor(Qt::ArrowCursor);
  // The result is ignored on purpose: after a failed read the arrow is cached under this key, so
  // the file is not tried again for the same id and name.
  loadPictureCursor(name, cursor);
  cache.emplace(key, cursor);
  return cursor;
}

}  // namespace vistrel::qt
