// test-label: view
#include "platform/qt/ProgramIcon.h"

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include "tests/support/QtTestApp.h"

namespace vistrel::qt {
namespace {

// Each picture is named with its size and read when drawn: every size is there and draws itself.
TEST(ProgramIcon, OffersEverySizeOfTheContentTreeAndDrawsIt) {
  const QIcon icon = ProgramIcon();
  const QList<QSize> sizes = icon.availableSizes();
  for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    SCOPED_TRACE(side);
    EXPECT_TRUE(sizes.contains(QSize(side, side)));
    const QImage drawn = icon.pixmap(QSize(side, side)).toImage();
    ASSERT_EQ(drawn.size(), QSize(side, side));
    EXPECT_GT(qAlpha(drawn.pixel(side / 2, side / 2)), 0);
  }
}

}  // namespace
}  // namespace vistrel::qt
