// Icons whose pictures are made only when something draws them: a start sets dozens of icons on
// commands that sit in menus it never opens, and Qt's own icons read every picture they are given
// at once.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <functional>
#include <vector>

namespace vistrel::qt {

// One size of a lazy icon and how its picture is made (once, at its first use).
struct TLazyIconPicture {
  QSize Size;
  std::function<QPixmap()> Make;
};

// An icon of these sizes. A size asked for is served by the smallest picture that covers it, else
// by the largest; the disabled and selected looks are the style's, as for any icon. Sizes and
// measures are answered without making a picture. Copies share the pictures made.
QIcon LazyIcon(std::vector<TLazyIconPicture> pictures);

}  // namespace vistrel::qt
