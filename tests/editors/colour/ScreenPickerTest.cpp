// test-label: colourui
// The screen picker: its hint, the Wayland branch (offscreen, the platform's name given), and on
// an X server of its own (Xvfb) a pick from a window of known colour squares, with screenshots of
// the panel, the dialog and the picker mid-pick in English and Polish kept in
// <build>/test-artefacts/colourui/.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QWindow>

#include <cstdlib>
#include <filesystem>

#include "editors/colour/ColorDialog.h"
#include "editors/colour/ColorDialogForm.h"
#include "editors/colour/ColorPanel.h"
#include "editors/colour/ColorSelect.h"
#include "editors/colour/ColorSwatches.h"
#include "editors/colour/PaletteFile.h"
#include "editors/colour/ScreenPicker.h"
#include "platform/lang/LangManager.h"
#include "tests/editors/colour/ColourTestInput.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XScreen.h"

namespace vistrel::editors {
namespace {

constexpr int kWaitMs = 120000;

TEST(ScreenPicker, TheHintIsFilledIn) {
  EXPECT_EQ(PickerHintText("RGB(%r, %g, %b)\nHex: %h", 0x336699), "RGB(153, 102, 51)\nHex: 996633");
  EXPECT_EQ(PickerHintText("%h %x %", vcl::clBtnFace), HexTextOf(vcl::clBtnFace) + " %x %");
}

TEST(ScreenPicker, OnWaylandWithoutAPortalTheUserIsToldAndNothingChanges) {
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");  // no desktop portal can answer
  TsColorPanel panel;
  panel.SetCurrentColor(0x123456);
  std::vector<QString> messages;
  std::vector<bool> ends;
  int changes = 0;
  panel.Picker().PlatformName = "wayland";
  panel.Picker().OnMessage = [&](const QString& text) { messages.push_back(text); };
  panel.OnChange = [&] { ++changes; };
  panel.OnPickEnd = [&](bool taken) { ends.push_back(taken); };
  panel.PickFromScreen();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].toStdString(), lang::LangConstant("colourPickNotAllowed"));
  EXPECT_EQ(panel.CurrentColor(), 0x123456);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(ends, std::vector<bool>{false});
  EXPECT_FALSE(panel.IsPicking());
}

// ---- On an X server ---------------------------------------------------------------------------

std::string artefactFolder() {
  const std::string folder = VISTREL_BINARY_DIR "/test-artefacts/colourui";
  std::filesystem::create_directories(folder);
  return folder;
}

QImage screenshot(const std::string& name) {
  const std::string file = artefactFolder() + "/" + name;
  QProcess import;
  import.start("import", {"-window", "root", QString::fromStdString(file)});
  EXPECT_TRUE(import.waitForFinished(kWaitMs));
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

// Until the window shows on the X server and has painted.
void waitShown(QWidget& window) {
  test::RunEventsUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, kWaitMs);
  window.repaint();
  QApplication::processEvents(QEventLoop::AllEvents, 100);
}

QRgb rgbOf(vcl::TColor c) { return qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Runs in the child program the test below starts on the X server.
TEST(ScreenPickerOnX, Child) {
  const char* language = std::getenv("VISTREL_COLOUR_CHILD");
  if (!language) {
    GTEST_SKIP() << "run by ScreenPickerOnX.PicksFromAWindowOfKnownColours";
  }
  lang::LangManager().SetNoteSink([](const std::string&) {});
  ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
  const std::string suffix = language;
  if (suffix == "pl") {
    ASSERT_TRUE(lang::LangManager().LoadLanguage(VISTREL_SOURCE_DIR "/resources/lang/polish.lng"));
  }

  // Squares of known colours at known places of the screen.
  const vcl::TColor squares[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x563412};
  QWidget board(nullptr, Qt::Window | Qt::FramelessWindowHint);
  board.setGeometry(700, 100, 400, 100);
  for (int i = 0; i < 4; ++i) {
    auto* square = new QWidget(&board);
    square->setGeometry(i * 100, 0, 100, 100);
    square->setAutoFillBackground(true);
    QPalette p = square->palette();
    p.setColor(QPalette::Window, QColor(rgbOf(squares[i])));
    square->setPalette(p);
  }
  board.show();
  waitShown(board);
  // Where each square's centre is on the screen (a window manager may place the window itself).
  auto centre = [&](int i) { return board.mapToGlobal(QPoint(i * 100 + 50, 50)); };

  QWidget holder(nullptr, Qt::Window | Qt::FramelessWindowHint);
  holder.setGeometry(100, 100, 260, 120);
  auto* panel = new TsColorPanel(&holder);
  panel->move(10, 10);
  panel->SetSwatchColors(PanelSwatchColors());
  panel->SetCurrentColor(0x336699);
  holder.show();
  waitShown(holder);
  const QImage start = screenshot("panel-" + suffix + ".png");
  ASSERT_EQ(start.pixel(centre(0)), rgbOf(squares[0]));
  // The swatches as the palette says: the panel's swatch 13 is blue.
  const TSwatchRect r = panel->MainPal()->Grid().SwatchRect(13);
  const QPoint swatchAt = panel->MainPal()->mapToGlobal(QPoint(r.Left + r.Width / 2, r.Top + r.Height / 2));
  EXPECT_EQ(start.pixel(swatchAt), rgbOf(vcl::clBlue));

  std::vector<vcl::TColor> moves;
  std::vector<bool> ends;
  panel->OnChange = [&] {
    if (panel->IsPicking()) moves.push_back(panel->PickColor());
  };
  panel->OnPickEnd = [&](bool taken) { ends.push_back(taken); };
  bool driven = false;
  panel->Picker().OnShown = [&](TScreenForm& form) {
    driven = true;
    waitShown(form);
    vistrel::test::SendMouse(form, QEvent::MouseMove, form.mapFromGlobal(centre(1)), Qt::NoButton);
    waitShown(form);
    EXPECT_EQ(moves, std::vector<vcl::TColor>{squares[1]});
    EXPECT_EQ(panel->CurrentColor(), 0x336699) << "a move only previews";
    // The preview lies over the colour button's swatch, a one-pixel border around it.
    const QRect swatch(panel->sColorSelect()->mapToGlobal(panel->sColorSelect()->SwatchRect().topLeft()),
                       panel->sColorSelect()->SwatchRect().size());
    EXPECT_EQ(form.Preview()->geometry(), swatch.adjusted(-1, -1, 1, 1));
    const QImage mid = screenshot("picker-mid-pick-" + suffix + ".png");
    for (QPoint p : {swatch.topLeft(), swatch.bottomRight(), swatch.center()})
      EXPECT_EQ(mid.pixel(p), rgbOf(squares[1])) << p.x() << "," << p.y();
    EXPECT_EQ(mid.pixel(swatch.topLeft() - QPoint(1, 1)), qRgb(0, 0, 0));
    // The frozen copy stays under the picker.
    EXPECT_EQ(mid.pixel(centre(3)), rgbOf(squares[3]));
    // A press takes the pixel; Escape before the release closes and keeps it.
    vistrel::test::SendMouse(form, QEvent::MouseButtonPress, form.mapFromGlobal(centre(3)), Qt::LeftButton);
    EXPECT_EQ(panel->CurrentColor(), squares[3]);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&form, &escape);
  };
  panel->PickFromScreen();
  EXPECT_TRUE(driven);
  EXPECT_EQ(panel->CurrentColor(), squares[3]);
  EXPECT_EQ(ends, std::vector<bool>{true});
  EXPECT_EQ(panel->sEditHex()->text(), "123456");

  // The dialog, as a double click on the hex edit opens it.
  TsColorDialogEx dialog;
  panel->SetColorDialog(&dialog);
  dialog.OnShow = [&](TsColorDialogFormEx& form) {
    waitShown(form);
    const QImage shot = screenshot("dialog-" + suffix + ".png");
    const QPoint swatch0 = form.MainPal->mapToGlobal(QPoint(4, 4));
    EXPECT_EQ(shot.pixel(swatch0), rgbOf(form.MainPal->Grid().ColorOf(0)));
    form.sBitBtn2->click();
  };
  panel->OpenColorDialog();
}

TEST(ScreenPickerOnX, PicksFromAWindowOfKnownColours) {
  if (std::getenv("VISTREL_COLOUR_CHILD")) {
    GTEST_SKIP();
  }
  if (QStandardPaths::findExecutable("import").isEmpty()) GTEST_SKIP() << "ImageMagick's import is not installed";
  test::TXScreen screen;
  std::string why;
  if (!screen.Start("1600x1000", why)) GTEST_SKIP() << why;
  screen.StartWindowManager();
  for (const char* language : {"en", "pl"}) {
    QProcess child;
    QProcessEnvironment env = screen.Environment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("VISTREL_COLOUR_CHILD", language);
    env.insert("LSAN_OPTIONS", "suppressions=" VISTREL_SOURCE_DIR "/tests/editors/colour/xcb_dbus.supp");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=ScreenPickerOnX.Child"});
    ASSERT_TRUE(child.waitForFinished(kWaitMs));
    const std::string out = child.readAll().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << out;
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace vistrel::editors
