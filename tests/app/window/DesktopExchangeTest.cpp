// test-label: commands
// The program on an X server of its own with other programs around it: xclip puts a picture and
// a text on the clipboard and takes back what Copy offered (python3 decodes the picture).
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <cmath>
#include <fstream>
#include <sstream>

#include "tests/app/window/ProgramRun.h"
#include "tests/app/window/XvfbServer.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::test {
namespace {

// The program's report lines, read past what TProgram has seen.
std::string waitForPrefix(TProgram& program, const std::string& prefix) {
  QProcess& p = program.Process();
  while (true) {
    while (p.canReadLine()) {
      const std::string line = p.readLine().trimmed().toStdString();
      if (line.rfind(prefix, 0) == 0) return line;
    }
    if (p.state() == QProcess::NotRunning || !p.waitForReadyRead(kProgramWaitMs)) return {};
  }
}

class TDesktop {
 public:
  explicit TDesktop(std::string display) : FDisplay(std::move(display)) {}
  // Runs a tool on the display to its end; its standard output.
  std::string Run(const QString& tool, const QStringList& args, const std::string& outputFile = {}) {
    QProcess p;
    p.setProcessEnvironment(env());
    if (!outputFile.empty()) p.setStandardOutputFile(QString::fromStdString(outputFile));
    p.start(tool, args);
    EXPECT_TRUE(p.waitForFinished(kProgramWaitMs)) << tool.toStdString();
    return p.readAllStandardOutput().toStdString();
  }
  // xclip owning the clipboard in the foreground until it is stopped.
  void Offer(const QStringList& args) {
    Stop();
    FOwner = std::make_unique<QProcess>();
    FOwner->setProcessEnvironment(env());
    FOwner->start("xclip", QStringList{"-quiet", "-selection", "clipboard"} + args);
    ASSERT_TRUE(FOwner->waitForStarted(kProgramWaitMs));
    QThread::msleep(300);
  }
  void Stop() {
    if (!FOwner) return;
    FOwner->kill();
    FOwner->waitForFinished(kProgramWaitMs);
    FOwner.reset();
  }
  ~TDesktop() { Stop(); }
  QProcessEnvironment env() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", QString::fromStdString(FDisplay));
    return e;
  }
  void Xdotool(const QStringList& args) { Run("xdotool", args); }

 private:
  std::string FDisplay;
  std::unique_ptr<QProcess> FOwner;
};

TEST(DesktopExchange, PicturesAndTextsGoBothWaysThroughTheClipboard) {
  for (const char* tool : {"Xvfb", "xclip", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  const std::string python = PythonWith("PIL");
  TXvfb server;
  ASSERT_FALSE(server.Display().empty());
  TempDir dir;
  const std::string picture = dir.file("offer.png");
  {
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(30, 140, 60));
    ASSERT_TRUE(image.save(QString::fromStdString(picture)));
  }
  TProgram program(dir.file("home"), {},
                   {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + server.Display(), "VISTREL_TEST_NO_WELCOME=1"});
  ASSERT_TRUE(program.WaitFor("faded in")) << program.Errors();
  std::istringstream place(waitForPrefix(program, "page ").substr(5));
  int px = 0, py = 0, pw = 0, ph = 0;
  place >> px >> py >> pw >> ph;
  ASSERT_GT(pw, 100) << "the page on the screen";
  auto at = [&](double xmm, double ymm) {
    return QStringList{QString::number(px + int(std::lround(xmm / 90 * pw))),
                       QString::number(py + int(std::lround(ymm / 50 * ph)))};
  };
  TDesktop desktop(server.Display());

  // A picture from another program: Paste makes a picture of its size.
  desktop.Offer({"-t", "image/png", "-i", QString::fromStdString(picture)});
  desktop.Xdotool(QStringList{"mousemove"} + at(80, 45) + QStringList{"click", "1"});
  desktop.Xdotool({"key", "ctrl+v"});
  EXPECT_EQ(waitForPrefix(program, "pasted "), "pasted TdtpCropBitmap 5.0 5.0 300x200");

  // Copy offers it back as a PNG at 300 dpi: 300 pixels at the 150 dpi it came in are 600.
  desktop.Xdotool({"key", "ctrl+c"});
  ASSERT_FALSE(waitForPrefix(program, "copied").empty());
  desktop.Stop();
  const std::string copied = dir.file("copied.png");
  desktop.Run("xclip", {"-selection", "clipboard", "-o", "-t", "image/png"}, copied);
  if (!python.empty()) {
    std::string size;
    ASSERT_TRUE(RunCommand(python + " -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]); "
                                    "im.load(); print(im.size[0], im.size[1])\" " + copied, size));
    int w = 0, h = 0;
    std::istringstream(size) >> w >> h;
    EXPECT_NEAR(w, 600, 2) << size;
    EXPECT_NEAR(h, 400, 2) << size;
  }

  // A text: pasted as a memo, copied back as plain text.
  std::ofstream(dir.file("text.txt")) << "Jan Kowalski";
  desktop.Offer({"-i", QString::fromStdString(dir.file("text.txt"))});
  desktop.Xdotool(QStringList{"mousemove"} + at(80, 45) + QStringList{"click", "1"});
  desktop.Xdotool({"key", "ctrl+v"});
  EXPECT_EQ(waitForPrefix(program, "pasted ").rfind("pasted TdtpPolygonMemo", 0), 0u);
  desktop.Xdotool({"key", "ctrl+c"});
  ASSERT_FALSE(waitForPrefix(program, "copied").empty());
  desktop.Stop();
  EXPECT_EQ(desktop.Run("xclip", {"-selection", "clipboard", "-o", "-t", "text/plain"}), "Jan Kowalski");

  program.Stop();
}

}  // namespace
}  // namespace vistrel::test
