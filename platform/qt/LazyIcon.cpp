/*
 * Backs a QIcon with an engine that knows its pictures' sizes from the start but calls a picture's
 * maker only when that picture is painted or asked for as a pixmap. Both paths pick a picture by
 * size, make it if needed and let the resulting plain QIcon do the drawing. The list of pictures
 * is shared by an engine and its clones, so what one makes the others find ready.
 */
#include "platform/qt/LazyIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <memory>

namespace vistrel::qt {
namespace {

struct TPicture {
  TLazyIconPicture Source;
  // The made picture as an icon of its own, which gives the disabled and selected looks.
  QIcon Made;
};

class TLazyIconEngine final : public QIconEngine {
 public:
  explicit TLazyIconEngine(std::shared_ptr<std::vector<TPicture>> pictures) : FPictures(std::move(pictures)) {}
  QIconEngine* clone() const override { return new TLazyIconEngine(FPictures); }
  QString key() const override { return QStringLiteral("vistrel-lazy"); }
  // Not null as soon as there are sizes, even before a picture is made.
  bool isNull() override { return FPictures->empty(); }
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    if (TPicture* picture = serving(rect.size())) made(*picture).paint(painter, rect, Qt::AlignCenter, mode, state);
  }
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    TPicture* picture = serving(size);
    return picture ? made(*picture).pixmap(size, mode, state) : QPixmap();
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    const TPicture* picture = serving(size);
    if (!picture) return {};
    const QSize own = picture->Source.Size;
    // Never larger than the picture itself: a 48x48 picture gives 32x32 when 32x32 is asked for
    // and stays 48x48 for 64x64.
    return own.width() <= size.width() && own.height() <= size.height() ? own : own.scaled(size, Qt::KeepAspectRatio);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    QList<QSize> sizes;
    for (const TPicture& picture : *FPictures) sizes.append(picture.Source.Size);
    return sizes;
  }

 private:
  // With squares of 16, 32 and 48 pixels, 24 is served by 32 and 64 by 48. Of equal areas the
  // first in the list wins; null only when the list is empty.
  TPicture* serving(const QSize& size) {
    TPicture* covering = nullptr;
    TPicture* largest = nullptr;
    for (TPicture& picture : *FPictures) {
      const QSize own = picture.Source.Size;
      if (own.width() >= size.width() && own.height() >= size.height() &&
          (!covering || own.width() * own.height() < covering->Source.Size.width() * covering->Source.Size.height()))
        covering = &picture;
      if (!largest || own.width() * own.height() > largest->Source.Size.width() * largest->Source.Size.height())
        largest = &picture;
    }
    return covering ? covering : largest;
  }
  static QIcon& made(TPicture& picture) {
    if (picture.Made.isNull() && picture.Source.Make) {
      picture.Made = QIcon(picture.Source.Make());
      // Made once, even when it came out empty.
      picture.Source.Make = nullptr;
    }
    return picture.Made;
  }

  std::shared_ptr<std::vector<TPicture>> FPictures;
};

}  // namespace

QIcon LazyIcon(std::vector<TLazyIconPicture> pictures) {
  auto shared = std::make_shared<std::vector<TPicture>>();
  for (TLazyIconPicture& picture : pictures) shared->push_back({std::move(picture), QIcon()});
  return QIcon(new TLazyIconEngine(std::move(shared)));
}

}  // namespace vistrel::qt
