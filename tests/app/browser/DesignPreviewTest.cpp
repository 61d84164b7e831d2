// test-label: browser
// The picture open dialog's preview of design files: the thumbnail inside, read alone.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QLabel>

#include "app/files/DesignThumbnail.h"
#include "app/dialogs/PictureOpenDialog.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "tests/app/browser/BrowserFixtures.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Writes small design containers and plain JPEGs to a temporary folder and shows them one after
// another in a single preview pane. For each file it checks what ShowFile reports and whether the
// picture label holds a pixmap. For designs with a thumbnail it also loads the preview directly
// and compares its size with the one written.
std::vector<uint8_t> jpeg(int32_t width, int32_t height) { return test::JpegOf(width, height, 0x20A040); }

const auto container = test::WriteContainer;

TEST(DesignPreview, DesignsOfTheThreeKindsShowTheirThumbnailAndNothingElse) {
  test::TempDir dir;
  const auto thumb = jpeg(270, 150);
  container(dir.file("card.VSL"), {{"thumb", thumb}, {"page", std::vector<uint8_t>(4096, 1)}});
  container(dir.file("doc.nqt"), {{"thumb", jpeg(150, 270)}});
  container(dir.file("doc.LMT"), {{"thumb", jpeg(150, 150)}});
  container(dir.file("nothumb.vsl"), {{"page", {1, 2}}});
  // The same bytes are shown as photo.jpg but refused here: the extension decides how a file is
  // read, and a failed design is not retried as a picture.
  test::WriteFileBytes(dir.file("photo.vsl"), thumb);  // a JPEG under a design's name
  test::WriteFileBytes(dir.file("photo.jpg"), thumb);

  QFileDialog dialog;
  TPicturePreviewPane pane(dialog);
  auto* picture = pane.findChild<QLabel*>("PreviewPicture");
  ASSERT_NE(picture, nullptr);
  struct Row {
    const char* file;
    bool shown;
    int32_t width, height;
  };
  // A width of 0 marks rows whose size is not checked. The mixed case of the names shows that
  // extensions match in either case.
  const Row rows[] = {{"card.VSL", true, 270, 150}, {"doc.nqt", true, 150, 270}, {"doc.LMT", true, 150, 150},
                      {"nothumb.vsl", false, 0, 0}, {"photo.vsl", false, 0, 0},  {"photo.jpg", true, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.file);
    EXPECT_EQ(pane.ShowFile(QString::fromStdString(dir.file(r.file))), r.shown);
    // The pane is reused, so a file that cannot be shown must also clear the picture left by the
    // row before.
    EXPECT_EQ(!picture->pixmap().isNull(), r.shown);
    if (r.width == 0) continue;
    imaging::TIEBitmap bitmap;
    ASSERT_TRUE(LoadDocumentPreview(dir.file(r.file), bitmap));
    EXPECT_EQ(bitmap.GetWidth(), r.width);
    EXPECT_EQ(bitmap.GetHeight(), r.height);
  }
}

}  // namespace
}  // namespace vistrel::app
