// test-label: retouch
#include "editors/retouch/RetouchWorkshopRules.h"

#include <gtest/gtest.h>

#include "tests/editors/FrameFixture.h"

namespace vistrel::editors {
namespace {

// Every case gets a fresh TWorkshopTools, so no row can lean on what an earlier one pressed.
// Redeye has no row here, which is why the RedEye and Wand columns are false throughout: they
// check that those two boxes stay hidden for the painting tools.
TEST(RetouchWorkshopRules, EachToolShowsItsGroupsAndSetsItsMode) {
  struct TCase {
    TRetouchTool Tool;
    int32_t Mode;
    TPreviewMouse Mouse;
    bool Brush, Opacity, RedEye, Wand;
  };
  const TCase cases[] = {
      {TRetouchTool::Clone, pemclone, TPreviewMouse::BrushStrokes, true, true, false, false},
      {TRetouchTool::Erase, pemEraseLayer, TPreviewMouse::BrushStrokes, true, false, false, false},
      {TRetouchTool::Retouch, pemblur, TPreviewMouse::BrushStrokes, true, true, false, false},
      {TRetouchTool::Restore, pemhistory, TPreviewMouse::BrushStrokes, true, true, false, false},
      {TRetouchTool::Paint, pemcolor, TPreviewMouse::BrushStrokes, true, true, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Tool));
    TWorkshopTools tools;
    tools.DownButton(TRetouchTool::Restore);  // a mode other than every case's but restore's
    tools.DownButton(c.Tool);
    EXPECT_EQ(tools.Mode(), c.Mode);
    EXPECT_EQ(tools.Mouse(), c.Mouse);
    const TWorkshopVisibility v = tools.Visibility();
    EXPECT_EQ(v.BoxBrush, c.Brush);
    // The three brush controls are joined into one value. Since Brush is true in each row, all
    // three must be visible for the comparison to hold.
    EXPECT_EQ(v.Radius && v.Feather && v.BrushKind, c.Brush);
    EXPECT_EQ(v.Opacity, c.Opacity);
    EXPECT_EQ(v.BoxRedEye, c.RedEye);
    EXPECT_EQ(v.BoxWand, c.Wand);
    // A tool's own group shows for that tool alone. In the Retouch and Restore rows all three of
    // these comparisons expect false.
    EXPECT_EQ(v.ToolPaint, c.Tool == TRetouchTool::Paint);
    EXPECT_EQ(v.ToolErase, c.Tool == TRetouchTool::Erase);
    EXPECT_EQ(v.ToolClone, c.Tool == TRetouchTool::Clone);
  }
}

TEST(RetouchWorkshopRules, RedEyeKeepsTheLastModeAndSelectsCircles) {
  TWorkshopTools tools;
  // Clone is pressed first to leave a known mode behind. Redeye changes the mouse and the groups
  // but sets no mode of its own, so pemclone must survive the second press.
  tools.DownButton(TRetouchTool::Clone);
  tools.DownButton(TRetouchTool::Redeye);
  EXPECT_EQ(tools.Mode(), pemclone);
  EXPECT_EQ(tools.Mouse(), TPreviewMouse::CircleSelect);
  // The whole struct is compared, so a group left showing from Clone, such as the brush box, fails
  // the test as well as a missing red-eye box.
  TWorkshopVisibility want;
  want.ToolRedEye = want.BoxRedEye = true;
  EXPECT_EQ(tools.Visibility(), want);
}

TEST(RetouchWorkshopRules, EraseToolsOpenedWithTheBrushShowRadiusAndFeatherOnly) {
  TWorkshopTools tools;
  // No sub-tool is pressed here, so this checks the state the eraser opens in: the brush sub-tool,
  // without the opacity control.
  tools.DownButton(TRetouchTool::Erase);
  TWorkshopVisibility want;
  want.ToolErase = want.BoxBrush = want.Radius = want.Feather = want.BrushKind = true;
  EXPECT_EQ(tools.Visibility(), want);
  EXPECT_EQ(tools.EraseTool(), TEraseTool::Brush);
}

TEST(RetouchWorkshopRules, EraseSubToolsSwitchBetweenTheBrushAndTheSelectionBox) {
  struct TCase {
    TEraseTool Sub;
    TPreviewMouse Mouse;
    bool Wand, WandOnly;
  };
  // Wand tells whether the selection box replaces the brush box, and WandOnly whether the
  // tolerance and mode controls show in it. The lasso, for example, opens the box but leaves those
  // two controls hidden.
  const TCase cases[] = {
      {TEraseTool::MagicWand, TPreviewMouse::MagicWand, true, true},
      {TEraseTool::Lasso, TPreviewMouse::Lasso, true, false},
      {TEraseTool::Rectangle, TPreviewMouse::RectangleSelect, true, false},
      {TEraseTool::Circle, TPreviewMouse::CircleSelect, true, false},
      {TEraseTool::Brush, TPreviewMouse::BrushStrokes, false, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Sub));
    TWorkshopTools tools;
    tools.DownButton(TRetouchTool::Erase);
    tools.DownTERButton(c.Sub);
    EXPECT_EQ(tools.Mode(), pemEraseLayer);
    EXPECT_EQ(tools.Mouse(), c.Mouse);
    const TWorkshopVisibility v = tools.Visibility();
    EXPECT_EQ(v.BoxWand, c.Wand);
    // The two boxes exclude each other, so exactly one of them is visible for each sub-tool.
    EXPECT_EQ(v.BoxBrush, !c.Wand);
    EXPECT_EQ(v.WandTolerance, c.WandOnly);
    EXPECT_EQ(v.WandMode, c.WandOnly);
    EXPECT_TRUE(v.ToolErase);
  }
}

TEST(RetouchWorkshopRules, RetouchSubToolsSetTheirModesAndTheMainButtonTakesThePressedOne) {
  TWorkshopTools tools;
  tools.DownButton(TRetouchTool::Retouch);
  const TRetouchSubTool subs[] = {TRetouchSubTool::Blur,  TRetouchSubTool::Sharpen, TRetouchSubTool::Dodge,
                                  TRetouchSubTool::Burn,  TRetouchSubTool::Lighten, TRetouchSubTool::Darken};
  const int32_t modes[] = {pemblur, pemSharpen, pemdodge, pemburn, pemLighten, pemDarken};
  // The two arrays are paired by index and the bound is their common length, so a new sub-tool
  // needs an entry in both and a higher bound. The same tools object runs through the loop and
  // ends with Darken pressed, which the last check of the test relies on.
  for (int i = 0; i < 6; ++i) {
    tools.DownRTButton(subs[i]);
    EXPECT_EQ(tools.Mode(), modes[i]);
  }
  // Back from the eraser, the retouch tool paints with the sub-tool whose button stays pressed.
  tools.DownButton(TRetouchTool::Erase);
  tools.DownButton(TRetouchTool::Retouch);
  EXPECT_EQ(tools.Mode(), pemDarken);
}

TEST(RetouchWorkshopRules, ZoomStepsAndFit) {
  // From 100 a step is 50 either way. Near the ends the result is held: 50 goes down to 25 rather
  // than 0, 25 stays, and 980 goes to 1000 rather than 1030.
  EXPECT_EQ(ZoomIn(100), 150);
  EXPECT_EQ(ZoomOut(100), 50);
  EXPECT_EQ(ZoomOut(50), 25);
  EXPECT_EQ(ZoomOut(25), 25);
  EXPECT_EQ(ZoomIn(980), 1000);
  EXPECT_EQ(ClampZoom(3), 25);
  // 6000 x 4000 in 900 x 700: the width decides, below the bar's range.
  EXPECT_DOUBLE_EQ(FitZoom(6000, 4000, 900, 700), 15.0);
  // The smaller ratio wins so that the whole picture fits: 900 / 100 would allow 900 percent, but
  // 800 / 400 allows 200.
  EXPECT_DOUBLE_EQ(FitZoom(100, 400, 900, 800), 200.0);
  // An empty picture has no ratio to divide by, and the answer is then 100.
  EXPECT_DOUBLE_EQ(FitZoom(0, 0, 900, 800), 100.0);
}

TEST(RetouchWorkshopRules, ToolPanelByTheWindowHeight) {
  // The limit lies between 740 and 741. Up to 740 the panel has a scroll bar and is 290 wide; from
  // 741 the bar goes and the width drops by 20 to 270.
  EXPECT_EQ(ToolPanelLayout(700).Width, 290);
  EXPECT_TRUE(ToolPanelLayout(740).VerticalScrollBar);
  EXPECT_EQ(ToolPanelLayout(741).Width, 270);
  EXPECT_FALSE(ToolPanelLayout(741).VerticalScrollBar);
}

TEST(RetouchWorkshopRules, BlendModeOnlyForThePaintTool) {
  TWorkshopTools tools;
  tools.DownButton(TRetouchTool::Paint);
  EXPECT_EQ(StrokeBlendMode(tools, 5), 5);
  // A negative mode becomes 0 even for the paint tool; for Clone the chosen 5 is ignored and 0 is
  // used too.
  EXPECT_EQ(StrokeBlendMode(tools, -1), 0);
  tools.DownButton(TRetouchTool::Clone);
  EXPECT_EQ(StrokeBlendMode(tools, 5), 0);
}

TEST(RetouchPreviewMapping, ViewAndPictureMapBothWays) {
  TPreviewMapping m;
  m.SetPictureSize(1000, 800);
  m.SetViewSize(400, 300);
  // At 200 percent one picture pixel covers two view pixels. The scroll is counted in picture
  // pixels, so the view's corner shows picture point (100, 50).
  m.SetZoom(200);
  m.SetScroll(100, 50);
  EXPECT_EQ(m.ViewToPicture({0, 0}), (gr32::TPoint{100, 50}));
  // 100 + 201 / 2 is 200.5 and 50 + 3 / 2 is 51.5; both are rounded down to the pixel that covers
  // the point. Mapping back therefore gives that pixel's corner, (200, 2), and not (201, 3).
  EXPECT_EQ(m.ViewToPicture({201, 3}), (gr32::TPoint{200, 51}));
  EXPECT_EQ(m.PictureToView({200, 51}), (gr32::TPoint{200, 2}));
  // Scroll held to the picture: at most 1000 - 400 / 2 across.
  m.SetScroll(5000, -3);
  EXPECT_DOUBLE_EQ(m.ScrollX(), 800);
  EXPECT_DOUBLE_EQ(m.ScrollY(), 0);
  // A zoom keeps the picture point under the view's centre.
  m.SetScroll(300, 300);
  // The centre is at 300 + 200 / 2 = 400 across and 300 + 150 / 2 = 375 down. At 400 percent the
  // view covers 100 by 75 picture pixels, so the scroll has to move to 350 and 337.5 to keep it
  // there.
  const double cx = m.ViewToPictureX(200), cy = m.ViewToPictureY(150);
  m.SetZoom(400);
  EXPECT_NEAR(m.ViewToPictureX(200), cx, 1e-9);
  EXPECT_NEAR(m.ViewToPictureY(150), cy, 1e-9);
}

TEST(RetouchPreviewMapping, ASmallPictureIsCentred) {
  TPreviewMapping m;
  m.SetPictureSize(100, 50);
  m.SetViewSize(400, 300);
  m.SetZoom(100);
  // The spare room is split evenly: (400 - 100) / 2 across and (300 - 50) / 2 down.
  EXPECT_DOUBLE_EQ(m.OriginX(), 150);
  EXPECT_DOUBLE_EQ(m.OriginY(), 125);
  EXPECT_EQ(m.ViewToPicture({150, 125}), (gr32::TPoint{0, 0}));
  // A point left of the picture maps to a negative coordinate and is not held to 0, so callers can
  // tell it from the first column.
  EXPECT_EQ(m.ViewToPicture({149, 125}).X, -1);
}

TEST(RetouchPreview, PictureOverTheChessboardWithTheSelectionTinted) {
  gr32::TBitmap32 picture;
  picture.SetSize(4, 2);
  picture.Clear(0xFF102030);
  picture.SetPixel(1, 0, 0x00FFFFFF);  // transparent: the board shows
  picture.SetPixel(2, 0, 0x80000000);  // half black over the board
  gr32::TByteMap selection(4, 2);
  selection.SetValue(3, 1, 255);
  TPreviewMapping m;
  m.SetPictureSize(4, 2);
  m.SetViewSize(10, 4);
  // The origin is (10 - 4) / 2 across and (4 - 2) / 2 down, so each view pixel checked below is a
  // picture pixel moved by (3, 1). The selected pixel (3, 1) is thus at (6, 2) in the view.
  m.SetZoom(100);  // centred at (3, 1)
  gr32::TBitmap32 view;
  RenderPreview(picture, &selection, m, view);
  ASSERT_EQ(view.GetWidth(), 10);
  // Outside the picture the view is plain grey, with no chessboard.
  EXPECT_EQ(view.GetPixel(0, 0), 0xFF808080u);
  EXPECT_EQ(view.GetPixel(3, 1), 0xFF102030u);
  EXPECT_EQ(view.GetPixel(4, 1), 0xFFFFFFFFu);  // the light square
  // Alpha 0x80 is 128 of 255, so black over the white square leaves 255 - 128 = 127, which is
  // 0x7F.
  EXPECT_EQ(view.GetPixel(5, 1), 0xFF7F7F7Fu);
  // Only a change of colour is asked for, so the tint itself can be altered without touching this
  // test.
  EXPECT_NE(view.GetPixel(6, 2), 0xFF102030u);  // selected
  EXPECT_EQ(view.GetPixel(5, 2), 0xFF102030u);
  // Drawing a part keeps the rest as it was.
  picture.SetPixel(3, 1, 0xFF000000);
  const gr32::TRect part{6, 0, 10, 4};
  RenderPreview(picture, &selection, m, view, &part);
  // This pixel lies left of the part and must still hold what the full drawing put there.
  EXPECT_EQ(view.GetPixel(3, 1), 0xFF102030u);
  EXPECT_NE(view.GetPixel(6, 2), 0xFF102030u);
  // The colour is put back so that the last check can tell an untinted pixel from a tinted one.
  picture.SetPixel(3, 1, 0xFF102030);
  // A selection of another size is ignored, not read past its end.
  gr32::TByteMap other(2, 2);
  // The wrong-sized map is filled completely, so using any of its values would tint the picture.
  other.Clear(255);
  RenderPreview(picture, &other, m, view);
  EXPECT_EQ(view.GetPixel(6, 2), 0xFF102030u);
}

}  // namespace
}  // namespace vistrel::editors
