// test-label: shell
// The program on an X server of its own (Xvfb): started on an empty profile it shows its window
// with the page view of the default design; started with a design it shows that design. The
// screenshots stay in the build tree (test-artefacts/shell/).
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>

#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/XvfbServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {
namespace {

std::string artefact(const std::string& name) {
  const std::string folder = VISTREL_BINARY_DIR "/test-artefacts/shell";
  std::filesystem::create_directories(folder);
  return folder + "/" + name;
}

// The whole screen through ImageMagick's import.
QImage screenshot(const std::string& display, const std::string& file) {
  QProcess import;
  import.start("import", {"-display", QString::fromStdString(display), "-window", "root", QString::fromStdString(file)});
  EXPECT_TRUE(import.waitForFinished(kProgramWaitMs));
  EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
  return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
}

int64_t count(const QImage& image, QRgb colour) {
  int64_t n = 0;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) n += (row[x] & 0xFFFFFF) == (colour & 0xFFFFFF);
  }
  return n;
}

TEST(MainWindowOnScreen, StartsEmptyThenOpensADesignFromTheCommandLine) {
  if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("import").isEmpty())
    GTEST_SKIP() << "Xvfb or ImageMagick's import is not installed";
  TXvfb server;
  ASSERT_FALSE(server.Display().empty());
  TempDir dir;
  const std::vector<std::string> screen = {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.Display()};

  QImage start;
  {
    std::vector<std::string> withoutWelcome = screen;
    withoutWelcome.push_back("VISTREL_TEST_NO_WELCOME=1");
    TProgram program(dir.file("home"), {}, withoutWelcome);
    ASSERT_TRUE(program.WaitFor("faded in")) << program.Errors();
    start = screenshot(server.Display(), artefact("main-window-start.png"));
    program.Stop();
  }
  ASSERT_EQ(start.size(), QSize(1280, 1024));
  // The page of the default design: a white card of at least 300 x 160 pixels in the page view.
  EXPECT_GT(count(start, qRgb(255, 255, 255)), 300 * 160);
  EXPECT_EQ(count(start, qRgb(255, 0, 0)), 0);

  const std::string design = dir.file("red.vsl");
  MakeDesign(design, 0x0000FF);  // red, as the colour is $BBGGRR
  QImage opened;
  {
    TProgram program(dir.file("home"), {design}, screen);
    ASSERT_TRUE(program.WaitFor("loaded " + design)) << program.Errors();
    ASSERT_TRUE(program.WaitFor("faded in")) << program.Errors();
    opened = screenshot(server.Display(), artefact("main-window-open.png"));
    program.Stop();
  }
  // The left half of the card is the design's red rectangle.
  EXPECT_GT(count(opened, qRgb(255, 0, 0)), 150 * 160);
}

}  // namespace
}  // namespace vistrel::test
