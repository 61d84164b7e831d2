// test-label: pictureframe
// The picture frame's rules without a window: another picture keeping the place, files that
// cannot be read, the quarter turn (judged by ImageMagick too), the two managed effects and their
// positions, the tolerance label, the page background, and the logo binding.
#include "editors/pictures/PictureFrameRules.h"

#include <gtest/gtest.h>

#include "docengine/raster/dtpOrientation.h"
#include "shapes/dtpAppServices.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "tests/editors/FrameFixture.h"
#include "tests/editors/pictures/PictureTestSupport.h"

namespace vistrel::editors {
namespace {

// A document with a binding, the rules under test and a frame host, with both dialogs answered by
// lambdas. Members are constructed in the order they are declared, so binding and frameHost must
// stay above rules, which is built from them.
struct TPictureFixture : test::TFrameFixture {
  TStandaloneFrameHost frameHost;
  TFrameBinding binding{nullptr};
  TPictureFrameRules rules{binding, frameHost};
  std::string chosen;
  // Stands in for the two dialogs the rules ask for. The lambdas read the fixture's fields when
  // they are called, so a test may set or change the chosen file at any time before the click.
  TdtpAppServicesScope services{[this] {
    TdtpAppServices s;
    s.OpenPicture = [this](const std::string& folder) -> std::optional<std::string> {
      openedIn = folder;
      // An empty path plays the user cancelling the dialog.
      if (chosen.empty()) return std::nullopt;
      return chosen;
    };
    s.CropPicture = [this](const TdtpCropDialogRequest&) -> std::optional<gr32::TRect> {
      // The count lets a test tell a crop dialog that was never asked for from one whose answer
      // changed nothing.
      ++crops;
      return gr32::TRect{1, 1, 5, 5};
    };
    return s;
  }()};
  std::string openedIn;
  int32_t crops = 0;

  template <class T = TdtpCropBitmap>
  T* picture(const std::string& name = "P", int32_t w = 40, int32_t h = 20) {
    // The bounds are set again once the pattern is in, so each test starts at (12, 30) with 40 x
    // 20 whatever filling the shape did to them. The document is bound after the shape has been
    // added, and the undo list is cleared last so that steps() counts only what the test does.
    T* shape = add<T>(name, 12, 30, 40, 20);
    test::GivePattern(*shape, w, h);
    shape->SetDocBounds(12, 30, 40, 20);
    binding.SetDocument(&doc);
    clearUndo();
    return shape;
  }
};

TEST(PictureFrameRules, AnotherPictureKeepsThePlaceAndAspectAndResetsMirrorAndFlip) {
  test::TempDir dir;
  // Both settings are tried, because the shape's aspect lock must come through the change of
  // picture as it was, on or off.
  for (const bool aspect : {false, true}) {
    TPictureFixture f;
    auto* crop = f.picture();
    crop->SetPreserveAspect(aspect);
    crop->SetMirrored(true);
    crop->SetFlipped(true);
    f.frameHost.Folder = "/clips/";
    // The new picture is 90 pixels wide and the old one 40, so the width alone tells which of them
    // the shape holds.
    f.chosen = test::WritePatternPng(dir.file("new.png"), 90, 30);
    ASSERT_TRUE(f.rules.ChoosePicture());
    EXPECT_EQ(f.openedIn, "/clips/") << "a shape without a linked file starts in the clip-art folder";
    EXPECT_FLOAT_EQ(crop->GetDocLeft(), 12);
    EXPECT_FLOAT_EQ(crop->GetDocTop(), 30);
    EXPECT_EQ(crop->GetPreserveAspect(), aspect);
    EXPECT_EQ(crop->GetAdaptAspectToImage(), aspect);
    EXPECT_FALSE(crop->GetMirrored());
    EXPECT_FALSE(crop->GetFlipped());
    EXPECT_EQ(test::PictureOf(*crop)->GetWidth(), 90);
    // The host's folder has moved to that of the chosen file, with a slash at its end.
    EXPECT_EQ(f.frameHost.Folder, dir.path().string() + "/");
    f.chosen.clear();
    EXPECT_FALSE(f.rules.ChoosePicture()) << "cancelled";
    EXPECT_EQ(test::PictureOf(*crop)->GetWidth(), 90);
  }
}

TEST(PictureFrameRules, AFileThatCannotBeReadKeepsTheOldPictureAndNamesItself) {
  test::TempDir dir;
  std::vector<uint8_t> jpeg = test::PatternJpeg(64, 48);
  // Half a JPEG still starts like a proper one, so the damage is met only as the file is read
  // further. The other two cases are a text under a picture's name and a path whose file has been
  // removed.
  jpeg.resize(jpeg.size() / 2);
  test::WriteFileBytes(dir.file("cut.jpg"), jpeg);
  test::WriteFileBytes(dir.file("text.png"), {'h', 'e', 'l', 'l', 'o', '\n'});
  const std::string gone = test::WritePatternPng(dir.file("gone.png"), 10, 10);
  std::filesystem::remove(gone);
  for (const std::string& file : {dir.file("cut.jpg"), dir.file("text.png"), gone}) {
    TPictureFixture f;
    auto* crop = f.picture();
    crop->SetMirrored(true);
    // Mirroring is part of the set-up; clearing here keeps it out of the step counts below.
    f.clearUndo();
    const auto before = test::PictureOf(*crop);
    int32_t changes = 0;
    f.doc.OnShapeChanged = [&changes](TdtpDocument*, TdtpShape*) { ++changes; };
    f.chosen = file;
    // Each file must end in an EdtpError. A normal return is reported as a failure, and an
    // exception of another type is not caught here, so it fails the test too.
    try {
      f.rules.ChoosePicture();
      ADD_FAILURE() << file << " was taken";
    } catch (const EdtpError& e) {
      EXPECT_NE(std::string(e.what()).find("\"" + file + "\""), std::string::npos) << e.what();
    }
    EXPECT_TRUE(test::SamePixels(*test::PictureOf(*crop), *before)) << file;
    EXPECT_TRUE(crop->GetMirrored()) << "nothing was reset";
    EXPECT_EQ(f.steps(), 0);
    // The change was closed: the next one is a step of its own and reaches the document at once.
    f.binding.Change([](TdtpShape& shape) { shape.SetDocBounds(1, 2, 3, 4); });
    // Exactly one step shows that the failed choice left no record and that this change was not
    // swallowed by one still open.
    EXPECT_EQ(f.steps(), 1);
    EXPECT_GT(changes, 0);
    f.doc.Undo();
    EXPECT_EQ(f.steps(), 0);
  }
}

TEST(PictureFrameRules, FiveTurnsLeaveNinetyAndTheDefaultCropRectangle) {
  TPictureFixture f;
  auto* crop = f.picture("P", 40, 20);
  const auto expected = test::PictureOf(*crop);
  // The angle wraps after four turns: 270 goes to 0, and the fifth turn gives 90 again.
  const int32_t rotations[] = {90, 180, 270, 0, 90};
  for (int32_t turn = 0; turn < 5; ++turn) {
    f.rules.RotateClicked();
    EXPECT_EQ(crop->GetImageRotate(), rotations[turn]);
    // The expected bitmap is turned once per pass and never reset, so after turn n it has been
    // rotated n times, like the shape's picture. An error in one turn would therefore show in that
    // pass and not just at the end.
    RotateBitmapRight(*expected);
    EXPECT_TRUE(test::SamePixels(*test::PictureOf(*crop), *expected)) << "turn " << turn + 1;
    EXPECT_EQ(crop->GetCropRect(), crop->GetDefaultCropRect());
  }
  // An odd number of turns swaps the sides, so the 40 x 20 picture ends 20 wide. Each click is an
  // undo step of its own, which gives five.
  EXPECT_EQ(test::PictureOf(*crop)->GetWidth(), 20);
  EXPECT_EQ(f.steps(), 5);
}

TEST(PictureFrameRules, OneTurnEqualsImageMagicksRotate) {
  std::string out;
  // The shell returns the status of grep, the last command in the pipe, so a different program
  // named convert also leads to a skip.
  if (!test::RunCommand("convert -version 2>/dev/null | grep -q ImageMagick", out)) GTEST_SKIP() << "no ImageMagick";
  test::TempDir dir;
  TPictureFixture f;
  auto* crop = f.picture("P", 37, 23);
  // The picture has to be saved before RotateClicked, which changes the shape's own picture;
  // otherwise the judge would turn one that had been turned already.
  ASSERT_TRUE(test::WritePngWithLibpng(dir.file("before.png"), *test::PictureOf(*crop)));
  ASSERT_TRUE(test::RunCommand("convert '" + dir.file("before.png") + "' -rotate 90 '" + dir.file("after.png") + "'", out));
  f.rules.RotateClicked();
  TdtpBitmapShape judge;
  judge.LoadPictureFile(dir.file("after.png"), 0, 0, 0);
  const auto theirs = test::PictureOf(judge), ours = test::PictureOf(*crop);
  // The old height has become the width, which shows that ImageMagick did turn the picture before
  // the pixels are compared.
  ASSERT_EQ(theirs->GetWidth(), 23);
  EXPECT_TRUE(test::SamePixels(*ours, *theirs));
}

TEST(PictureFrameRules, RotateAndCropDoNothingForAPlainPicture) {
  TPictureFixture f;
  // The plain bitmap shape has neither a crop rectangle nor a turn for these buttons, so both
  // clicks must leave picture and undo list alone, and the crop dialog is not even opened.
  auto* plain = f.picture<TdtpBitmapShape>();
  const auto before = test::PictureOf(*plain);
  f.rules.RotateClicked();
  f.rules.CropClicked();
  EXPECT_TRUE(test::SamePixels(*test::PictureOf(*plain), *before));
  EXPECT_EQ(f.crops, 0);
  EXPECT_EQ(f.steps(), 0);
  EXPECT_FALSE(f.rules.Refresh(true).IsCrop);

  // The same click on a crop shape, for contrast. This fixture's dialog answers are set up after
  // those of the first, so the call is counted in g.
  TPictureFixture g;
  auto* crop = g.picture();
  g.rules.CropClicked();
  EXPECT_EQ(g.crops, 1);
  // This is the rectangle the fixture's crop dialog returns, taken over unchanged.
  EXPECT_EQ(crop->GetCropRect(), (gr32::TRect{1, 1, 5, 5}));
  EXPECT_EQ(g.steps(), 1);
}

TEST(PictureFrameRules, TheTransparentEffectStandsBehindARecipe) {
  for (const bool withRecipe : {false, true}) {
    TPictureFixture f;
    auto* crop = f.picture();
    if (withRecipe) f.rules.ApplyRecipe("Contrast;10;0;0\r\nContrast;10;0;0\r\n", true);
    // The expected index of the transparent effect: 0 when it stands alone, 1 when the recipe
    // holds the first place.
    const int32_t p = withRecipe ? 1 : 0;
    f.rules.TransparencyChanged(true, 0xFFFFFF, 125);
    ASSERT_EQ(crop->GetEffectCount(), p + 1);
    auto* trans = dynamic_cast<TdtpTransparentEffect*>(crop->GetEffects(p));
    ASSERT_NE(trans, nullptr) << "recipe " << withRecipe;
    EXPECT_EQ(trans->GetTolerance(), 125);
    EXPECT_EQ(trans->GetTransColor(), 0xFFFFFF);
    EXPECT_TRUE(trans->GetEnabled());
    // The same effect is written again, never a second one.
    f.rules.TransparencyChanged(false, 0x0000FF, -3);
    EXPECT_EQ(crop->GetEffectCount(), p + 1);
    EXPECT_FALSE(trans->GetEnabled());
    // The value is kept as given, below zero too; only the label is held at 0%.
    EXPECT_EQ(trans->GetTolerance(), -3);
    const TPictureFrameView view = f.rules.Refresh(false);
    EXPECT_EQ(view.Tolerance, -3);
    EXPECT_EQ(view.TransColor, 0x0000FF);
    EXPECT_EQ(view.ToleranceText, "0%");
    // No colour adjustment is reported when the shape has no recipe effect, even though it has a
    // transparent one.
    EXPECT_EQ(view.ColorAdjust, withRecipe);
  }
}

TEST(PictureFrameRules, ADragOfTheToleranceBarIsOneUndoStep) {
  TPictureFixture f;
  auto* crop = f.picture();
  // Creates the effect with tolerance 5 before the undo list is cleared, so the drag changes an
  // existing effect and undo has a value to return to.
  f.rules.TransparencyChanged(true, 0xFFFFFF, 5);
  f.clearUndo();
  // The three positions between BeginDrag and EndDrag are written to the shape as they come, but
  // they join into one step that leads from 5 to 125.
  f.binding.BeginDrag();
  for (int32_t position : {40, 90, 125}) EXPECT_EQ(f.rules.ToleranceChanged(position, false, true, 0xFFFFFF).has_value(), true);
  f.binding.EndDrag();
  auto* trans = dynamic_cast<TdtpTransparentEffect*>(crop->GetEffects(0));
  ASSERT_NE(trans, nullptr);
  EXPECT_EQ(trans->GetTolerance(), 125);
  EXPECT_EQ(f.steps(), 1);
  f.doc.Undo();
  // The effect is read through the pointer taken before the undo, so the step has to restore the
  // value in that same effect and not put another in its place.
  EXPECT_EQ(trans->GetTolerance(), 5);
}

TEST(PictureFrameRules, TheRecipeEffectStaysFirstAndFollowsColorAdjust) {
  TPictureFixture f;
  auto* crop = f.picture();
  // The transparent effect is added first and stands at index 0 until the recipe is applied. The
  // recipe must then go in front of it and push it to index 1, not be appended.
  f.rules.TransparencyChanged(true, 0, 5);
  f.rules.ApplyRecipe("HSV;10;0;0\r\nHSV;10;0;0\r\n", true);
  ASSERT_EQ(crop->GetEffectCount(), 2);
  auto* recipe = dynamic_cast<TdtpImageEnEffect*>(crop->GetEffects(0));
  ASSERT_NE(recipe, nullptr);
  EXPECT_NE(dynamic_cast<TdtpTransparentEffect*>(crop->GetEffects(1)), nullptr);
  // Passing false keeps the effect with its text and only disables it, so the view can still
  // return the recipe with the adjustment off.
  f.rules.ApplyRecipe(recipe->GetImageEnEffect(), false);
  EXPECT_FALSE(recipe->GetEnabled());
  EXPECT_EQ(crop->GetEffectCount(), 2);
  const TPictureFrameView view = f.rules.Refresh(false);
  EXPECT_FALSE(view.ColorAdjust);
  EXPECT_EQ(view.Recipe, "HSV;10;0;0\r\nHSV;10;0;0\r\n");
  // One step for the transparent effect, one for adding the recipe and one for disabling it.
  EXPECT_EQ(f.steps(), 3);
}

TEST(PictureFrameRules, ToleranceLabels) {
  // About 2.5 positions make one per cent, rounded to the nearest: position 1 is 0.4 and shows 0%,
  // position 2 is 0.8 and shows 1%, 125 shows 50%. Positions below zero show 0%, and 251 still
  // shows 100%.
  const std::pair<int32_t, const char*> cases[] = {{125, "50%"}, {251, "100%"}, {250, "100%"}, {-3, "0%"},
                                                   {0, "0%"},    {1, "0%"},     {2, "1%"},     {-5, "0%"}};
  for (const auto& [position, text] : cases) EXPECT_EQ(ToleranceLabel(position), text) << position;

  TPictureFixture f;
  auto* crop = f.picture();
  // With the second argument true there is no label and the shape is not touched. The same call
  // with false returns the label and adds the effect.
  EXPECT_EQ(f.rules.ToleranceChanged(125, true, true, 0), std::nullopt) << "an empty hex edit holds it";
  EXPECT_EQ(crop->GetEffectCount(), 0);
  EXPECT_EQ(f.rules.ToleranceChanged(125, false, true, 0), "50%");
  EXPECT_EQ(crop->GetEffectCount(), 1);
}

TEST(PictureFrameRules, TheBackgroundIsNeverAspectLockedAndHasNoDataFromTable) {
  TPictureFixture f;
  auto* other = f.add<TdtpCropBitmap>("P", 0, 0, 10, 10);
  auto* background = f.picture("tlo");
  // The lock is switched on directly, so the click below must actively clear it on the background;
  // merely skipping that shape would leave it on.
  background->SetPreserveAspect(true);
  f.binding.SetDocument(&f.doc);
  ASSERT_EQ(f.binding.ShapeCount(), 2);
  f.rules.PreserveAspectClicked(true);
  EXPECT_FALSE(background->GetPreserveAspect());
  EXPECT_TRUE(other->GetPreserveAspect());
  // The focus is set before the document is bound again, and the view then describes the
  // background, while the title still gives the number of bound shapes, 2.
  f.doc.SetFocusedShape(background);
  f.binding.SetDocument(&f.doc);
  const TPictureFrameView view = f.rules.Refresh(false);
  EXPECT_FALSE(view.DataTableVisible);
  EXPECT_FALSE(view.PreserveAspect);
  EXPECT_EQ(view.Title, "Add Image (2)");
}

TEST(PictureFrameRules, RefreshEnablesByThePictureAndReloadsThePreviewOnlyForAnotherFile) {
  test::TempDir dir;
  TPictureFixture f;
  // Added without a pattern, so this shape has no picture and the tools start out disabled.
  auto* empty = f.add<TdtpCropBitmap>("E", 0, 0, 10, 10);
  f.binding.SetDocument(&f.doc);
  TPictureFrameView view = f.rules.Refresh(true);
  EXPECT_FALSE(view.HasPicture);
  EXPECT_FALSE(view.ToolsEnabled);
  EXPECT_TRUE(empty->GetMustCacheFlag());
  EXPECT_TRUE(view.ReloadPreview);
  // The rules remember which file the last Refresh was for, so the order of these calls matters: a
  // repeat for the same file asks for no reload unless the caller says its preview is empty.
  EXPECT_FALSE(f.rules.Refresh(false).ReloadPreview);
  EXPECT_TRUE(f.rules.Refresh(true).ReloadPreview) << "an empty preview is always filled";
  // Loads the file without the dialog. The next Refresh reports the new file once, and the one
  // after it finds nothing changed.
  f.rules.LoadChosenPicture(test::WritePatternPng(dir.file("a.png"), 8, 8));
  view = f.rules.Refresh(false);
  EXPECT_TRUE(view.HasPicture);
  EXPECT_TRUE(view.ToolsEnabled);
  EXPECT_TRUE(view.ReloadPreview);
  EXPECT_FALSE(f.rules.Refresh(false).ReloadPreview);
}

TEST(PictureFrameRules, LogoBinding) {
  test::TempDir dir;
  // Disconnected: nothing.
  {
    TPictureFixture f;
    test::TFakeContacts contacts;
    contacts.IsConnected = false;
    struct THost : TStandaloneFrameHost {
      IContactsPanel* panel;
      IContactsPanel& Contacts() override { return *panel; }
    } host;
    host.panel = &contacts;
    // These rules share the fixture's binding but have a host of their own, so the contacts panel
    // can be replaced while shapes and undo stay with the fixture.
    TPictureFrameRules rules(f.binding, host);
    auto* crop = f.picture("P");
    rules.DataTableClicked(true);
    EXPECT_EQ(crop->GetName(), "P");
    EXPECT_EQ(crop->GetTag(), 0);
    EXPECT_EQ(contacts.Highlights, 0);
    EXPECT_EQ(f.steps(), 0);
    EXPECT_FALSE(rules.Refresh(false).DataTableEnabled);
  }
  struct THost : TStandaloneFrameHost {
    test::TFakeContacts contacts;
    IContactsPanel& Contacts() override { return contacts; }
  };
  // Connected: the focused shape is named and tagged, the edit highlighted, the logo loaded at
  // the shape's own size.
  {
    TPictureFixture f;
    THost host;
    TPictureFrameRules rules(f.binding, host);
    // The logo is 30 x 90 and the shape 33 x 22, so the height of 90 proves the logo was loaded,
    // and the unchanged bounds prove that its shape did not pass to the frame.
    host.contacts.Logo = test::WritePatternPng(dir.file("logo.png"), 30, 90);
    auto* crop = f.picture("P");
    crop->SetDocBounds(5, 6, 33, 22);
    f.clearUndo();
    rules.DataTableClicked(true);

    EXPECT_EQ(crop->GetName(), "sDBEdit15");
    EXPECT_EQ(crop->GetTag(), 1);
    EXPECT_EQ(host.contacts.Highlighted, (gr32::TRect{97, 197, 303, 224}));
    EXPECT_EQ(test::PictureOf(*crop)->GetHeight(), 90);
    EXPECT_FLOAT_EQ(crop->GetDocWidth(), 33);
    EXPECT_FLOAT_EQ(crop->GetDocHeight(), 22);
    EXPECT_TRUE(rules.Refresh(false).DataTableChecked);
    // Unticking takes back the tag and the highlight.
    rules.DataTableClicked(false);
    EXPECT_EQ(crop->GetTag(), 0);
    EXPECT_TRUE(host.contacts.Highlighted.IsEmpty());
  }
  // A logo that is gone or unreadable keeps the picture and is said once, naming the file.
  for (const std::string& logo : {dir.file("missing.png"), dir.file("bad.png")}) {
    // Two bytes that are no picture. The other path, missing.png, is never written, so the loop
    // covers an unreadable file and an absent one.
    test::WriteFileBytes(dir.file("bad.png"), {'n', 'o'});
    TPictureFixture f;
    THost host;
    TPictureFrameRules rules(f.binding, host);
    host.contacts.Logo = logo;
    auto* crop = f.picture("P");
    const auto before = test::PictureOf(*crop);
    try {
      rules.DataTableClicked(true);
      ADD_FAILURE() << logo;
    } catch (const EdtpError& e) {
      EXPECT_NE(std::string(e.what()).find(logo), std::string::npos);
    }
    EXPECT_TRUE(test::SamePixels(*test::PictureOf(*crop), *before));
    // The tag is still 1 after the exception, so a failed load does not undo the binding.
    EXPECT_EQ(crop->GetTag(), 1) << "the binding itself stands";
  }
}

}  // namespace
}  // namespace vistrel::editors
