// test-label: retouch
// The picture frame's retouch group offscreen: a linked "logo.jpg" goes through the workshop (Exit,
// then OK after an erase stroke) and the save dialog's answer, and ends linked to its rtk PNG.
#include "editors/retouch/RetouchFrameTools.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QToolButton>

#include <filesystem>

#include "editors/pictures/PictureFrame.h"
#include "editors/retouch/RetouchPathHost.h"
#include "editors/retouch/RetouchWorkshop.h"
#include "tests/editors/FrameFixture.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/editors/retouch/RetouchInput.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::editors {
namespace {

TEST(RetouchFrameTools, ALinkedPictureIsRetouchedIntoItsRtkPngThroughTheFramesGroup) {
  test::TFrameFixture f;
  test::TempDir dir;
  auto* crop = f.add<TdtpCropBitmap>("logo", 0, 0, 30, 20);
  const std::string logo = dir.file("logo.jpg");
  test::WriteFileBytes(logo, test::PatternJpeg(48, 32));
  // The storage is set before loading, so that the picture is taken in as a link to the file.
  crop->GetImage()->SetStorage(rsExternal);
  crop->GetImage()->LoadFromFile(logo, 0, 0, 0);
  const std::unique_ptr<gr32::TBitmap32> before = test::PictureOf(*crop);
  // The maker must be in place before the frame is built, or the frame would have no retouch
  // group.
  InstallRetouchTools();
  TStandaloneFrameHost host;
  TfrBitmapShape frame(host);
  frame.SetDocument(&f.doc);
  ASSERT_NE(frame.RetouchGroup(), nullptr);
  auto* eraseButton = frame.RetouchGroup()->findChild<QToolButton*>("tbtn_3");
  ASSERT_NE(eraseButton, nullptr);
  std::vector<std::string> proposals;
  // Returning the proposal unchanged stands for a user who accepts the suggested name; the list
  // shows how often the question came.
  SetRetouchSaveAnswer([&](const std::string& proposal) {
    proposals.push_back(proposal);
    return proposal;
  });

  // Exit: nothing changes, nothing is asked.
  SetRetouchWorkshopDriver([](TRDworkshop1& w) { w.findChild<QPushButton*>("btn_close")->click(); });
  // The driver presses the workshop's button while this click is still running, so the results can
  // be checked on the next line.
  eraseButton->click();
  EXPECT_TRUE(proposals.empty());
  EXPECT_TRUE(test::SamePixels(*test::PictureOf(*crop), *before));

  gr32::TBitmap32 layer;
  SetRetouchWorkshopDriver([&](TRDworkshop1& w) {
    EXPECT_EQ(w.Tools().Tool(), TRetouchTool::Erase);
    QApplication::processEvents();
    test::PreviewStroke(w, {{10, 10}, {20, 10}, {30, 10}});
    // Copied here because the workshop is only at hand inside the driver, and before OK is
    // pressed.
    layer.Assign(w.Layer());
    w.findChild<QPushButton*>("btn_ok")->click();
  });
  eraseButton->click();
  // The driver and the answer hold references to locals of this test, so they are removed before
  // it ends.
  SetRetouchWorkshopDriver(nullptr);
  SetRetouchSaveAnswer(nullptr);
  SetRetouchGroupMaker(nullptr);
  const std::string rtk = dir.file("rtk_logo.png");
  // Just one proposal, from the OK run. A PNG beside the JPEG is needed because erased pixels have
  // alpha 0, which JPEG cannot store.
  EXPECT_EQ(proposals, std::vector<std::string>{rtk});
  EXPECT_EQ(crop->GetImage()->GetFileName(), rtk);
  EXPECT_TRUE(std::filesystem::exists(rtk));
  EXPECT_EQ(layer.GetPixel(20, 10) >> 24, 0u);
  EXPECT_TRUE(test::SamePixels(*test::PictureOf(*crop), layer));
  EXPECT_TRUE(host.LastError.empty()) << host.LastError;
}

}  // namespace
}  // namespace vistrel::editors
