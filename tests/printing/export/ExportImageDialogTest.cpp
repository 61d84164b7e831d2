// test-label: export
#include "printing/export/ExportImageDialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <filesystem>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

// The dialog shown as a user sees it: the controls reach the model and Save writes the picture.
TEST(ExportImageDialog, TheControlsDriveTheExport) {
  // The language files are opened before the dialog is built, because the cutmarks caption is
  // compared below with the text LangConstant gives.
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  TdtpDocument main;
  main.GetCurrentPage()->SetDocWidth(96);
  main.GetCurrentPage()->SetDocHeight(56);
  test::TempDir dir;
  std::string folder = dir.path().string();
  bool bleed = true;
  std::vector<std::string> errors;
  TExportImageHost host;
  host.GetShowBleed = [&] { return bleed; };
  host.SetShowBleed = [&](bool v) { bleed = v; };
  host.AskSaveFile = [&](const TExportSaveRequest&) { return dir.file("card.tif"); };
  host.ExportFolder = &folder;
  host.CardWidth = 96;
  host.CardHeight = 56;
  host.Bleed = 3;
  TExportImage dialog(main, host, [&](const std::string& e) { errors.push_back(e); });
  // The zero timer is set before Execute, since the dialog holds control until it closes: the
  // callback runs from its event loop, with the controls live, and the last click ends the run.
  QTimer::singleShot(0, &dialog, [&] {
    EXPECT_FALSE(dialog.sBitBtn8->isEnabled());
    EXPECT_FALSE(dialog.sBitBtn9->isEnabled());  // one side only
    EXPECT_TRUE(dialog.FDpi[1]->isChecked());
    EXPECT_EQ(dialog.Model().Dpi, 600);
    EXPECT_EQ(dialog.cutmarks->text().toStdString(), lang::LangConstant("ppDrawCutmarks"));
    dialog.cutmarks->click();
    // The cut marks widen the page by 10 mm on each side: 96 + 2 * 10 = 116.
    EXPECT_FLOAT_EQ(dialog.Model().Copy().GetCurrentPage()->GetDocWidth(), 116);
    dialog.FDpi[0]->click();
    EXPECT_EQ(dialog.Model().Dpi, 300);
    dialog.saveimage1Click();
    dialog.sBitBtn1->click();
  });
  dialog.Execute(600);
  EXPECT_TRUE(errors.empty());
  // Saving may switch the bleed display off for a while, but the host's flag must be back on by
  // the time the dialog has closed.
  EXPECT_TRUE(bleed);
  rtl::TFileStream in(dir.file("card.tif"), rtl::fmOpenRead);
  imaging::TIEBitmap picture;
  imaging::TIOParams params;
  imaging::LoadImageFromStream(in, picture, params);
  // With marks the page is 116 x 76 mm, and at 300 dpi 116 / 25.4 * 300 = 1370.08 and 76 / 25.4 *
  // 300 = 897.6, each rounded to the nearest pixel. The 600 the dialog started with would give
  // twice that.
  EXPECT_EQ(picture.GetWidth(), 1370);
  EXPECT_EQ(picture.GetHeight(), 898);
  EXPECT_EQ(params.DpiX, 300);
  EXPECT_EQ(dialog.Model().Copy().GetPageCount(), 0);  // the copy cleared on close
}

}  // namespace
}  // namespace vistrel::printing
