// test-label: retouch
#include "editors/retouch/RetouchPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "docengine/document/dtpDocument.h"
#include "editors/FrameBinding.h"
#include "platform/rtl/SafeAssert.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "tests/editors/FrameFixture.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::editors {
namespace {

namespace fs = std::filesystem;

// The workshop, save dialog, message box and progress bar, scripted.
struct TFakeRetouchHost : IRetouchPathHost {
  // What RunWorkshop returns. With false the edited picture is still filled in, so a cancel test
  // also proves that a delivered result is ignored.
  bool Ok = true;
  // What the workshop does to the picture: the left half's alpha goes to 64.
  uint8_t Alpha = 64;
  std::string SaveAnswer;  // empty: the dialog is cancelled
  // True answers with the proposed name and leaves SaveAnswer unread; a test that wants another
  // name, or a cancelled dialog, sets this to false first.
  bool AnswerWithProposal = true;
  std::vector<std::string> Proposals;
  std::vector<std::string> Errors;
  // Progress positions in the order they arrive. An applied retouch gives 0, 1, 2, 4, 5, 0 and one
  // cancelled in the workshop gives a single 0.
  std::vector<int32_t> Steps;
  // Stays empty until RunWorkshop is called, which is how a test sees that the workshop never
  // opened.
  gr32::TBitmap32 Shown;
  TRetouchTool ShownTool = TRetouchTool::Paint;
  gr32::TBitmap32 Result;

  bool RunWorkshop(const gr32::TBitmap32& picture, TRetouchTool tool, gr32::TBitmap32& result) override {
    Shown.Assign(picture);
    ShownTool = tool;
    result.Assign(picture);
    // Integer halving: for the 48 x 32 pattern columns 0 to 23 get Alpha and 24 to 47 keep theirs.
    // The mask clears only the top byte, so with Alpha at 64 a pixel 0xFF102030 becomes
    // 0x40102030, its colour untouched.
    for (int32_t y = 0; y < result.GetHeight(); ++y)
      for (int32_t x = 0; x < result.GetWidth() / 2; ++x)
        result.SetPixel(x, y, (result.GetPixel(x, y) & 0x00FFFFFF) | uint32_t(Alpha) << 24);
    // Kept apart from the caller's bitmap, so that tests can compare the shape's picture with
    // exactly what the workshop handed over.
    Result.Assign(result);
    return Ok;
  }
  // The proposal is recorded before the answer is chosen, so a cancelled dialog still leaves one
  // entry and an empty list means that nobody was asked.
  std::string AskSaveFileName(const std::string& proposal) override {
    Proposals.push_back(proposal);
    if (AnswerWithProposal) return proposal;
    return SaveAnswer;
  }
  void ShowError(const std::string& message) override { Errors.push_back(message); }
  void Progress(int32_t position) override { Steps.push_back(position); }
  void SetBusy(bool) override {}
};

using test::SamePixels;

struct RetouchPathTest : ::testing::Test {
  test::TFrameFixture fx;
  TFrameBinding binding{[] {}};
  test::TempDir dir;
  TFakeRetouchHost host;
  TdtpCropBitmap* shape = nullptr;

  // The shape starts without a picture and the binding without a document. linkJpeg or
  // embedPattern supplies both; a test that calls neither sets the document itself.
  void SetUp() override { shape = fx.add<TdtpCropBitmap>("picture", 10, 10, 40, 30); }

  // A linked JPEG as the picture frame's "choose another picture" leaves it.
  std::string linkJpeg(const std::string& name) {
    gr32::TBitmap32 pattern;
    test::FillPattern(pattern, 48, 32);
    const std::string file = dir.file(name);
    SaveRetouchedPicture(pattern, file);
    shape->GetImage()->SetStorage(rsExternal);
    shape->GetImage()->LoadFromFile(file, 0, 0, 0);
    binding.SetDocument(&fx.doc);
    // Comes last, so that building the picture leaves no undo steps and a later count starts from
    // zero.
    fx.clearUndo();
    return file;
  }

  void embedPattern() {
    gr32::TBitmap32 pattern;
    test::FillPattern(pattern, 48, 32);
    shape->GetImage()->SetStorage(rsEmbedded);
    shape->GetImage()->SetBitmap(&pattern);
    binding.SetDocument(&fx.doc);
    fx.clearUndo();
  }

  // Undo on, and neither an undo step nor an update left open: one EndUpdate or EndUndo more
  // would fail.
  void expectDocumentBalanced() {
    EXPECT_TRUE(fx.doc.GetUndoEnabled());
    // Both calls below are meant to fail. The catcher counts their asserts, and a total of two
    // shows that each call tripped its own.
    rtl::TSafeAssertCatcher catcher;
    EXPECT_THROW(fx.doc.EndUpdate(), EVistrelError);
    EXPECT_THROW(fx.doc.EndUndo(), EVistrelError);
    EXPECT_EQ(catcher.Count(), 2);
  }
};

TEST(RetouchPathNames, ProposalAndRetouchedNames) {
  EXPECT_EQ(RetouchProposal("/pics/logo.jpg"), "/pics/rtk_logo.png");
  EXPECT_EQ(RetouchProposal("/pics/a.b.tif"), "/pics/rtk_a.b.png");
  EXPECT_EQ(RetouchProposal("/pics/noext"), "/pics/rtk_noext.png");
  EXPECT_TRUE(IsRetouchedFileName("/pics/rtk_logo.png"));
  // The prefix is the bare "rtk", without the underscore that a proposal adds. The two names below
  // show that it counts only at the start of the file name, not in a folder or further along.
  EXPECT_TRUE(IsRetouchedFileName("rtkfoo.png"));
  EXPECT_FALSE(IsRetouchedFileName("/rtk/logo.png"));
  EXPECT_FALSE(IsRetouchedFileName("/pics/art_rtk.png"));
}

TEST_F(RetouchPathTest, ALinkedJpegIsSavedAsRtkPngWithItsAlphaAndLinked) {
  const std::string logo = linkJpeg("logo.jpg");
  const auto before = test::PictureOf(*shape);
  const int32_t undos = fx.doc.GetUndoCount();

  EXPECT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Erase, host), TRetouchResult::Applied);
  const std::string rtk = dir.file("rtk_logo.png");
  // Compares the whole list, so a second question would fail here as well as a wrong name.
  ASSERT_EQ(host.Proposals, std::vector<std::string>{rtk});
  EXPECT_TRUE(SamePixels(host.Shown, *before));
  EXPECT_EQ(host.ShownTool, TRetouchTool::Erase);
  EXPECT_EQ(shape->GetImage()->GetFileName(), rtk);
  EXPECT_EQ(shape->GetImage()->GetStorage(), rsExternal);
  EXPECT_TRUE(SamePixels(*test::PictureOf(*shape), host.Result));
  EXPECT_EQ(host.Steps, (std::vector<int32_t>{0, 1, 2, 4, 5, 0}));
  EXPECT_TRUE(host.Errors.empty());
  EXPECT_TRUE(fs::exists(logo));
  // Applying a retouch adds no undo step, although the picture and its link have changed.
  EXPECT_EQ(fx.doc.GetUndoCount(), undos);
  expectDocumentBalanced();

  // PIL judges the file: RGBA, the left half at alpha 64, the right half opaque.
  const std::string python = test::PythonWith("PIL");
  // Only the outside check is skipped without PIL; everything above has already run.
  if (python.empty()) GTEST_SKIP() << "python3 PIL is missing";
  std::string out;
  // Column 3 lies in the changed half and column 40 in the untouched one. The expected colour is
  // pasted into the script as a Python tuple, so the script prints True only if the colour under
  // alpha 64 was stored unscaled.
  ASSERT_TRUE(test::RunCommand(python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                        "print(im.format, im.mode, im.size, im.getpixel((3, 5))[3], "
                                        "im.getpixel((40, 5))[3], im.getpixel((3, 5))[:3] == " +
                                        [&] {
                                          const gr32::TColor32 c = host.Result.GetPixel(3, 5);
                                          return "(" + std::to_string((c >> 16) & 0xFF) + ", " +
                                                 std::to_string((c >> 8) & 0xFF) + ", " +
                                                 std::to_string(c & 0xFF) + ")";
                                        }() + ")\" '" + rtk + "'",
                               out));
  EXPECT_EQ(out, "PNG RGBA (48, 32) 64 255 True\n");
}

TEST_F(RetouchPathTest, ASecondRetouchSavesOverTheRtkFileWithoutAsking) {
  linkJpeg("logo.jpg");
  ASSERT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Clone, host), TRetouchResult::Applied);
  const std::string rtk = dir.file("rtk_logo.png");
  const auto first = test::ReadFileBytes(rtk);
  // Emptied so that any entry after the second run can come only from that run.
  host.Proposals.clear();
  // Differs from the first run's 64, so the saved bytes and the alpha read back below must change
  // if the file is really rewritten.
  host.Alpha = 200;
  EXPECT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Clone, host), TRetouchResult::Applied);
  EXPECT_TRUE(host.Proposals.empty());
  EXPECT_EQ(shape->GetImage()->GetFileName(), rtk);
  EXPECT_NE(test::ReadFileBytes(rtk), first);
  EXPECT_EQ(test::PictureOf(*shape)->GetPixel(0, 0) >> 24, 200u);
  // Nothing but the one file beside the original.
  int32_t files = 0;
  // Each regular file adds 1. The two expected are logo.jpg and rtk_logo.png, so a leftover
  // temporary file would make it three.
  for (const auto& entry : fs::directory_iterator(dir.path())) files += entry.is_regular_file();
  EXPECT_EQ(files, 2);
}

TEST_F(RetouchPathTest, CancelInTheWorkshopChangesNothingAndLeavesNoUndoStep) {
  // Both passes share one fixture: the embedded pattern replaces the linked picture in the same
  // shape, so whatever the host recorded has to be cleared in between.
  for (bool linked : {true, false}) {
    SCOPED_TRACE(linked);
    if (linked) linkJpeg("logo.jpg");
    else embedPattern();
    const auto before = test::PictureOf(*shape);
    const std::string name = shape->GetImage()->GetFileName();
    host.Ok = false;
    host.Steps.clear();
    EXPECT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Retouch, host), TRetouchResult::Cancelled);
    EXPECT_TRUE(SamePixels(*test::PictureOf(*shape), *before));
    EXPECT_EQ(shape->GetImage()->GetFileName(), name);
    EXPECT_TRUE(host.Proposals.empty());
    EXPECT_FALSE(fs::exists(dir.file("rtk_logo.png")));
    EXPECT_EQ(fx.doc.GetUndoCount(), 0);
    // The bar is only set back to 0; none of the working steps is reported.
    EXPECT_EQ(host.Steps, std::vector<int32_t>{0});
    expectDocumentBalanced();
  }
}

TEST_F(RetouchPathTest, AFailedSaveShowsTheFileKeepsThePictureAndTheDocumentRecording) {
  linkJpeg("logo.jpg");
  const auto before = test::PictureOf(*shape);
  const std::string name = shape->GetImage()->GetFileName();
  // A folder nobody may write into, root included.
  const std::string target = "/proc/rtk_logo.png";
  host.AnswerWithProposal = false;
  host.SaveAnswer = target;
  EXPECT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Erase, host), TRetouchResult::SaveFailed);
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_NE(host.Errors[0].find(target), std::string::npos) << host.Errors[0];
  EXPECT_TRUE(SamePixels(*test::PictureOf(*shape), *before));
  EXPECT_EQ(shape->GetImage()->GetFileName(), name);
  EXPECT_EQ(fx.doc.GetUndoCount(), 0);
  expectDocumentBalanced();
  // The document records the next change as usual.
  shape->SetDocLeft(20);
  // linkJpeg cleared the undo list and the failed save added nothing, so a count above zero comes
  // from this move alone. It would stay at zero if recording had been left off.
  EXPECT_GT(fx.doc.GetUndoCount(), 0);
}

TEST_F(RetouchPathTest, ACancelledSaveDialogAppliesNothingEvenBesideAnOldRtkFile) {
  linkJpeg("logo.jpg");
  const std::string old = dir.file("rtk_logo.png");
  // At 5 x 5 the old file cannot be confused with the 48 x 32 pattern, so linking to it or writing
  // over it would show.
  test::WritePatternPng(old, 5, 5);
  const auto oldBytes = test::ReadFileBytes(old);
  const auto before = test::PictureOf(*shape);
  // SaveAnswer is still empty, so the dialog counts as cancelled.
  host.AnswerWithProposal = false;
  EXPECT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Erase, host), TRetouchResult::SaveCancelled);
  EXPECT_EQ(host.Proposals.size(), 1u);
  EXPECT_TRUE(SamePixels(*test::PictureOf(*shape), *before));
  EXPECT_EQ(shape->GetImage()->GetFileName(), dir.file("logo.jpg"));
  EXPECT_EQ(test::ReadFileBytes(old), oldBytes);
  expectDocumentBalanced();
}

TEST_F(RetouchPathTest, AnEmbeddedPictureIsTakenBackAtOnceWithItsCropRectangleKept) {
  embedPattern();
  shape->SetCropRect({4, 3, 30, 20});
  // Clears what setting the crop may have recorded, so the count at the end covers the retouch
  // alone.
  fx.clearUndo();
  EXPECT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Redeye, host), TRetouchResult::Applied);
  EXPECT_TRUE(host.Proposals.empty());
  EXPECT_TRUE(SamePixels(*test::PictureOf(*shape), host.Result));
  EXPECT_EQ(shape->GetCropRect(), (gr32::TRect{4, 3, 30, 20}));
  // The same steps as for a linked picture, though no file is asked for.
  EXPECT_EQ(host.Steps, (std::vector<int32_t>{0, 1, 2, 4, 5, 0}));
  EXPECT_EQ(fx.doc.GetUndoCount(), 0);
  expectDocumentBalanced();
}

TEST_F(RetouchPathTest, AShapeWithoutAPictureOpensNothing) {
  binding.SetDocument(&fx.doc);
  EXPECT_EQ(RetouchPicture(*shape, binding, TRetouchTool::Clone, host), TRetouchResult::NoPicture);
  EXPECT_TRUE(host.Shown.Empty());
  expectDocumentBalanced();
}

}  // namespace
}  // namespace vistrel::editors
