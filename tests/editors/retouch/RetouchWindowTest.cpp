// test-label: retouch
#include "editors/retouch/RetouchWorkshop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/editors/FrameFixture.h"
#include "tests/editors/retouch/RetouchInput.h"
#include "tests/editors/pictures/PictureTestSupport.h"
#include "tests/support/QtInput.h"
#include "tests/support/TestSupport.h"
#include "tests/support/QtTestApp.h"

namespace vistrel::editors {
namespace {

// Both colours are opaque, and tests compare whole pixels, so a change of alpha alone would also
// be noticed.
constexpr gr32::TColor32 kBlue = 0xFF2040C0;
constexpr gr32::TColor32 kGreen = 0xFF30A040;

// Blue on the left half, green on the right.
void twoHalves(gr32::TBitmap32& b, int32_t w = 120, int32_t h = 90) {
  b.SetSize(w, h);
  // At the default 120 x 90 columns 0 to 59 are blue and 60 to 119 green; the points in the tests
  // rely on that border.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) b.SetPixel(x, y, x < w / 2 ? kBlue : kGreen);
}

using test::SamePixels;

struct RetouchWindowTest : ::testing::Test {
  gr32::TBitmap32 picture;
  std::unique_ptr<TRDworkshop1> w;
  std::vector<std::string> messages;

  void SetUp() override {
    twoHalves(picture);
    // Set before the workshop is built, so messages land in the list instead of a box that would
    // wait for a click. The function holds this fixture's address, so TearDown has to take it out
    // again.
    SetRetouchMessageBox([this](const std::string& m, bool) { messages.push_back(m); });
    w = std::make_unique<TRDworkshop1>();
    w->SetPicture(picture);
  }
  void TearDown() override {
    // The window goes first, while the message function is still in place; only then is the
    // function removed, before the fixture it points to is gone.
    w.reset();
    SetRetouchMessageBox(nullptr);
  }

  // PreviewMouse turns picture points into view points through the workshop's mapping, so mouse
  // tests call this first to have the window laid out and its pending events handled.
  void showFitted() {
    w->show();
    QApplication::processEvents();
    QApplication::processEvents();
  }

  // Finds a control by object name and type, and gives null when none matches both.
  template <class T = QWidget>
  T* child(const char* name) {
    return w->findChild<T*>(name);
  }
  bool shown(const char* name) {
    QWidget* c = child(name);
    EXPECT_NE(c, nullptr) << name;
    // Asks whether the control would show with the window, so it also works before the window is
    // on screen. A missing name fails the test above instead of passing for a hidden control,
    // which matters wherever false is expected.
    return c && c->isVisibleTo(w.get());
  }

  void mouse(QEvent::Type type, gr32::TPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = {}) {
    test::PreviewMouse(*w, type, at, buttons, mods);
  }
  void stroke(std::initializer_list<gr32::TPoint> points) { test::PreviewStroke(*w, points); }
  void click(const char* name) { child<QAbstractButton>(name)->click(); }
};

TEST_F(RetouchWindowTest, OpeningWithEraseToolsShowsRadiusAndFeatherOnly) {
  w->DownButton(TRetouchTool::Erase);
  showFitted();
  EXPECT_TRUE(shown("ToolErase"));
  EXPECT_TRUE(shown("BoxBrush"));
  EXPECT_TRUE(shown("RadiusBar"));
  EXPECT_TRUE(shown("SpinEdit_BrushRadius"));
  EXPECT_TRUE(shown("FeatherBar"));
  EXPECT_TRUE(shown("SpinEdit_BrushFeather"));
  EXPECT_FALSE(shown("OpacityBar"));
  EXPECT_FALSE(shown("SpinEdit_BrushOpacity"));
  EXPECT_FALSE(shown("BoxWand"));
  EXPECT_FALSE(shown("ToolPaint"));
  EXPECT_FALSE(shown("BoxRedEye"));
  EXPECT_TRUE(child<QAbstractButton>("tbtn_3")->isChecked());
  // Nothing chose a sub-tool here, so this is the one that Erase opens with.
  EXPECT_TRUE(child<QAbstractButton>("tbtn_er3")->isChecked());
  // The magic wand swaps the brush box for the selection box with its tolerance.
  click("tbtn_er1");
  EXPECT_FALSE(shown("BoxBrush"));
  EXPECT_TRUE(shown("BoxWand"));
  EXPECT_TRUE(shown("MagicTolBar"));
  click("tbtn_er4");
  // The selection box stays for this tool, but the tolerance, which only the wand needs, goes
  // away.
  EXPECT_FALSE(shown("MagicTolBar"));
  EXPECT_TRUE(shown("sSpeedButton1"));
}

TEST_F(RetouchWindowTest, ACloneStrokeWithoutASourceShowsTheMessageAndPaintsNothing) {
  w->DownButton(TRetouchTool::Clone);
  showFitted();
  stroke({{90, 45}, {100, 45}});
  // A press, a move and a release together give one message. It is an ASSERT because the next line
  // reads the first entry.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], CloneSourceMessage());
  EXPECT_TRUE(SamePixels(w->Layer(), picture));
  EXPECT_FALSE(child<QPushButton>("btn_undo")->isEnabled());

  // Ctrl-click takes the source in the blue half; the stroke in the green half copies it.
  mouse(QEvent::MouseButtonPress, {20, 45}, Qt::LeftButton, Qt::ControlModifier);
  mouse(QEvent::MouseButtonRelease, {20, 45}, Qt::NoButton, Qt::ControlModifier);
  // The stroke starts 70 columns to the right of the source, so pixel (92, 45) is copied from (22,
  // 45), inside the blue half. Without the copy it would stay green.
  stroke({{90, 45}, {95, 45}});
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(w->Layer().GetPixel(92, 45), kBlue);
  // 35 rows above the stroke and out of the brush's reach.
  EXPECT_EQ(w->Layer().GetPixel(90, 10), kGreen);
}

TEST_F(RetouchWindowTest, APaintStrokeByMouseWithUndoAndRedo) {
  w->DownButton(TRetouchTool::Paint);
  showFitted();
  EXPECT_TRUE(shown("ToolPaint"));
  EXPECT_TRUE(shown("OpacityBar"));
  stroke({{20, 45}, {60, 45}, {100, 45}});
  // A point in the middle of the stroke, painted in the colour and at the strength the workshop
  // starts with.
  EXPECT_EQ(w->Layer().GetPixel(60, 45), gr32::clRed32);
  EXPECT_EQ(w->Layer().GetPixel(30, 5), kBlue);
  auto* undo = child<QPushButton>("btn_undo");
  auto* redo = child<QPushButton>("btn_redo");
  EXPECT_TRUE(undo->isEnabled());
  EXPECT_FALSE(redo->isEnabled());
  undo->click();
  EXPECT_TRUE(SamePixels(w->Layer(), picture));
  // One undo took back all three points and emptied the list, so a whole stroke counts as one
  // step.
  EXPECT_FALSE(undo->isEnabled());
  EXPECT_TRUE(redo->isEnabled());
  redo->click();
  EXPECT_EQ(w->Layer().GetPixel(60, 45), gr32::clRed32);
}

TEST_F(RetouchWindowTest, TheMagicWandWithAutoApplyErasesTheClickedRegion) {
  w->DownButton(TRetouchTool::Erase);
  showFitted();
  click("tbtn_er1");
  // With this on, the click erases what it selects and no separate apply is needed.
  child<QCheckBox>("AutoApply")->setChecked(true);
  mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {10, 10}, Qt::NoButton);
  // Well away from the click at (10, 10) but in the same blue area, so the whole region was erased
  // and not just a spot. Green differs from blue by more than the tolerance and stays.
  EXPECT_EQ(w->Layer().GetPixel(20, 40) >> 24, 0u);
  EXPECT_EQ(w->Layer().GetPixel(100, 40), kGreen);
}

TEST_F(RetouchWindowTest, ABrushToolDropsTheSelectionARectangleMade) {
  w->DownButton(TRetouchTool::Erase);
  showFitted();
  click("tbtn_er4");
  mouse(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton);
  mouse(QEvent::MouseMove, {40, 30}, Qt::LeftButton);
  mouse(QEvent::MouseButtonRelease, {40, 30}, Qt::NoButton);
  // Must hold before the tool changes, or the last check would pass without a selection ever
  // having existed.
  ASSERT_TRUE(w->Engine().Selection().HasSelection());
  // The middle of the dragged rectangle, so it does not depend on how the edges are rounded.
  EXPECT_EQ(w->Engine().Selection().At(25, 20), 255);
  click("tbtn_2");
  EXPECT_FALSE(w->Engine().Selection().HasSelection());
}

TEST_F(RetouchWindowTest, ABrushFileIsTakenOrRefusedWithTheBrushLeftAtDefault) {
  test::TempDir dir;
  showFitted();
  w->DownButton(TRetouchTool::Paint);
  auto* fromFile = child<QAbstractButton>("rbFromFile");
  auto* byDefault = child<QAbstractButton>("rbDefault");
  const std::string damaged = dir.file("damaged.png");
  // Starts as a PNG does but breaks off two bytes after "IHDR", so looking at the start of the
  // file is not enough to refuse it.
  test::WriteFileBytes(damaged, {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R', 1, 2});
  std::string answer = damaged;
  // Holds answer by reference: each later change to it decides what the next click on the file
  // button receives.
  w->OnChooseBrushFile = [&] { return answer; };
  fromFile->click();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(byDefault->isChecked());
  // Cancelled: back to "Default" without a word.
  answer.clear();
  fromFile->click();
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(byDefault->isChecked());
  // A 64 x 64 picture is taken, and later strokes paint through it.
  const std::string brush = dir.file("brush.png");
  gr32::TBitmap32 black;
  black.SetSize(64, 64);
  black.Clear(gr32::clBlack32);
  ASSERT_TRUE(test::WritePngWithLibpng(brush, black));
  answer = brush;
  fromFile->click();
  // Still the single message from the damaged file; neither the cancel nor the good brush added
  // one.
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_TRUE(fromFile->isChecked());
  stroke({{30, 45}, {31, 45}});
  EXPECT_EQ(w->Engine().Brush().Picture.get() != nullptr, true);
  // The brush file is black, yet the pixel turns red: the picture shapes the dab and the paint
  // colour fills it.
  EXPECT_EQ(w->Layer().GetPixel(30, 45), gr32::clRed32);
}

TEST_F(RetouchWindowTest, OkEndsTheModalLoopAfterItsPauseAndExitCancels) {
  showFitted();
  // Starts as true so that the check below also fails if the timer never ran.
  bool acceptedAtOnce = true;
  // exec() blocks until the dialog closes, so the click is queued beforehand and runs inside its
  // loop. Reading the result straight after the click shows that the dialog is still open during
  // the pause.
  QTimer::singleShot(0, w.get(), [&] {
    click("btn_ok");
    acceptedAtOnce = w->result() == QDialog::Accepted && !w->isVisible();
  });
  EXPECT_EQ(w->exec(), QDialog::Accepted);
  EXPECT_FALSE(acceptedAtOnce);
  // The same window is run a second time, so the earlier acceptance must not carry over into this
  // result.
  QTimer::singleShot(0, w.get(), [&] { click("btn_close"); });
  EXPECT_EQ(w->exec(), QDialog::Rejected);
}

TEST_F(RetouchWindowTest, TheToolPanelFollowsTheWindowHeight) {
  // Drops a maximised state first, so that the heights given to resize take effect.
  w->setWindowState(Qt::WindowNoState);
  w->show();
  w->resize(1000, 700);
  QApplication::processEvents();
  auto* panel = child<QScrollArea>("ToolPanel");
  // At a height of 700 the panel is 20 pixels wider than at 800, and the vertical scroll bar is
  // permanently on only at the smaller height.
  EXPECT_EQ(panel->width(), 290);
  EXPECT_EQ(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(panel->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  w->resize(1000, 800);
  QApplication::processEvents();
  EXPECT_EQ(panel->width(), 270);
  EXPECT_NE(panel->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(RetouchWindowTest, FitOnALargePictureThenTheZoomButtons) {
  gr32::TBitmap32 large;
  large.SetSize(6000, 4000);
  large.Clear(kGreen);
  w->SetPicture(large);
  showFitted();
  auto* bar = child<QSlider>("ZoomBar");
  EXPECT_LT(w->Zoom(), 25.0);
  // The fitted zoom lies below 25 while the bar reads 25, so after a fit the bar and Zoom()
  // differ.
  EXPECT_EQ(bar->value(), 25);
  click("ZoomIn1");
  // The step goes from the bar's 25 to 75, not from the smaller fitted zoom.
  EXPECT_EQ(bar->value(), 75);
  EXPECT_DOUBLE_EQ(w->Zoom(), 75);
  click("ZoomOut1");
  click("ZoomOut1");
  // The first click goes from 75 to 25 and the second stays there, so zooming out by button never
  // returns to the fitted size.
  EXPECT_EQ(bar->value(), 25);
  click("Zoom1001");
  EXPECT_DOUBLE_EQ(w->Zoom(), 100);
  click("ZoomFit1");
  EXPECT_LT(w->Zoom(), 25.0);
  // The whole picture in view: its corners map inside the preview.
  const gr32::TPoint corner = w->Mapping().PictureToView({6000, 4000});
  // The point (6000, 4000) is one past the last pixel, so its fitting inside means that the last
  // column and row do too.
  EXPECT_LE(corner.X, w->Preview().width());
  EXPECT_LE(corner.Y, w->Preview().height());
}

TEST_F(RetouchWindowTest, CaptionsFollowTheLanguage) {
  // No tool was chosen, so this is the title the workshop opens with.
  EXPECT_EQ(w->windowTitle().toStdString(), "Red Eye Repair");
  EXPECT_EQ(child<QAbstractButton>("btn_close")->text().toStdString(), "Exit");
  // The window already exists; its captions have to change in place without being built again.
  ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  EXPECT_EQ(w->windowTitle().toStdString(), "Usuwanie czerwonych oczu");
  EXPECT_EQ(child<QAbstractButton>("btn_close")->text().toStdString(), "Zakończ");
  EXPECT_EQ(child<QAbstractButton>("tbtn_rt1")->text().toStdString(), "Rozmycie");
  // The language outlives this window, so it is put back for the tests that follow.
  ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng"));
  EXPECT_EQ(w->windowTitle().toStdString(), "Red Eye Repair");
}

}  // namespace
}  // namespace vistrel::editors

namespace vistrel::editors {
namespace {

// Pictures of the workshop with each tool group on a 6000 x 4000 picture, in English and Polish,
// for a person to look at: run with VISTREL_RETOUCH_SHOTS=<folder> on a real display.
TEST(RetouchWindowShots, EachToolGroupInBothLanguages) {
  const char* folder = std::getenv("VISTREL_RETOUCH_SHOTS");
  if (!folder) GTEST_SKIP() << "VISTREL_RETOUCH_SHOTS names no folder";
  gr32::TBitmap32 large;
  large.SetSize(6000, 4000);
  for (int32_t y = 0; y < 4000; ++y)
    for (int32_t x = 0; x < 6000; ++x) {
      // The picture is cut into tiles of 1000 x 1000 with a red disc of radius 300 in the centre
      // of each, 6 across and 4 down. At (500, 500) both offsets are 0, so that pixel is red.
      const int32_t dx = x % 1000 - 500, dy = y % 1000 - 500;
      const bool disc = dx * dx + dy * dy < 300 * 300;
      // The divisors keep the gradient within a byte: 5999 / 24 and 3999 / 16 both give 249.
      large.SetPixel(x, y, disc ? 0xFFC02020 : gr32::Color32(uint8_t(x / 24), uint8_t(y / 16), 160));
    }
  struct TShot {
    const char* Name;
    TRetouchTool Tool;
    int32_t Sub;
  };
  // The last number picks a sub-tool and is read only for Erase and Retouch; the zeros of the
  // others have no effect.
  const TShot shots[] = {{"redeye", TRetouchTool::Redeye, 0},   {"clone", TRetouchTool::Clone, 0},
                         {"erasebrush", TRetouchTool::Erase, 3}, {"erasewand", TRetouchTool::Erase, 1},
                         {"retouch", TRetouchTool::Retouch, 1},  {"restore", TRetouchTool::Restore, 0},
                         {"paint", TRetouchTool::Paint, 0}};
  for (const char* language : {"english", "polish"}) {
    ASSERT_TRUE(test::SwitchLanguage(std::string(VISTREL_SOURCE_DIR "/resources/lang/") + language + ".lng"));
    for (const TShot& shot : shots) {
      TRDworkshop1 w;
      w.SetPicture(large);
      w.DownButton(shot.Tool);
      if (shot.Tool == TRetouchTool::Erase) w.DownTERButton(static_cast<TEraseTool>(shot.Sub));
      if (shot.Tool == TRetouchTool::Retouch) w.DownRTButton(static_cast<TRetouchSubTool>(shot.Sub));
      w.show();
      // Handles what is already queued; the 300 ms loop after it leaves time for work started by
      // timers, so the picture shows a settled window.
      for (int i = 0; i < 20; ++i) QApplication::processEvents();
      QTimer wait;
      wait.setSingleShot(true);
      QEventLoop loop;
      QObject::connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
      wait.start(300);
      loop.exec();
      // Gives names such as english_redeye.png. Saving fails, and the test with it, if the folder
      // does not exist.
      EXPECT_TRUE(w.grab().save(QString("%1/%2_%3.png").arg(folder, language, shot.Name)));
    }
  }
  // The loop ends in Polish, so English is restored for whatever runs next.
  ASSERT_TRUE(test::SwitchLanguage(VISTREL_SOURCE_DIR "/resources/lang/english.lng"));
}

}  // namespace
}  // namespace vistrel::editors
