// test-label: linuxprogram
// The program as Linux installs it: this build tree installed into a prefix of its own holds the
// program, its content, a desktop entry that desktop-file-validate passes, the icons of the hicolor
// theme and the designs' MIME type, which xdg-mime gives a saved design by its name and by its
// first bytes; the installed program, started from the prefix, finds its content there, and a
// design the desktop opens through the entry reaches the running program. The content folder's
// rule is the same for the build tree and the installed tree.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/ContentFolder.h"
#include "platform/rtl/SysUtils.h"
#include "tests/app/window/ProgramRun.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

size_t countFiles(const fs::path& folder, const std::string& extension) {
  size_t n = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == extension) ++n;
  return n;
}

std::string readText(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One installation for the whole suite; stripped, since each test's process installs its own copy.
class InstalledTree : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new test::TempDir;
    std::string output;
    Installed =
        test::RunCommand(std::string(VISTREL_CMAKE_COMMAND) + " --install " + quoted(VISTREL_BINARY_DIR) +
                             " --prefix " + quoted(Prefix().string()) + " --strip 2>&1",
                         output);
    InstallOutput = output;
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(Installed) << InstallOutput; }

  static fs::path Prefix() { return Dir->path() / "prefix"; }
  static fs::path Share() { return Prefix() / "share"; }
  static fs::path Content() { return Share() / "vistrel"; }

  // The MIME type xdg-mime gives file with only the prefix's and the system's types known. GNOME's
  // road (gio) reads the shared MIME database of XDG_DATA_DIRS.
  static std::string FileType(const std::string& file) {
    std::string output;
    test::RunCommand("env XDG_DATA_DIRS=" + quoted(Share().string() + ":/usr/share") +
                         " XDG_DATA_HOME=" + quoted(Dir->file("no-user-data")) +
                         " XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype " + quoted(file) +
                         " 2>/dev/null",
                     output);
    return rtl::Trim(output);
  }

  static inline test::TempDir* Dir = nullptr;
  static inline bool Installed = false;
  static inline std::string InstallOutput;
};

TEST_F(InstalledTree, HoldsTheProgramAndEveryContentFolderFilled) {
  const fs::path program = Prefix() / "bin" / "vistrel";
  ASSERT_TRUE(fs::is_regular_file(program));
  EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
  struct TFolder {
    const char* Name;
    const char* Extension;
    size_t AtLeast;
  };
  const TFolder folders[] = {
      {"palettes", ".pal", 5},
      {"textures", ".jpg", 7},
      {"backgrounds", ".jpg", 6},
      {"brushes", ".png", 5},
      {"cliparts", ".png", 8},
      {"lang", ".lng", 2},
      {"Vistrel templates", ".vsl", 4},
      {"newblank", ".vsl", 4},
      {"styles", ".vsy", 3},
      {"gradients", ".vsg", 4},
      {"skins", ".skin", 2},
      {"cursors", ".png", 10},
      {"layers", ".png", 5},
      {"data", ".ADB", 1},
      {"help", ".html", 1},
  };
  for (const TFolder& f : folders) {
    SCOPED_TRACE(f.Name);
    EXPECT_GE(countFiles(Content() / f.Name, f.Extension), f.AtLeast);
  }
  // The texture list shows the sub-folders of "textures".
  EXPECT_GE(std::distance(fs::directory_iterator(Content() / "textures"), fs::directory_iterator()), 2);
  EXPECT_TRUE(fs::is_regular_file(Content() / "noimage.jpg"));
  EXPECT_TRUE(fs::is_regular_file(Content() / "cursors" / "PickerCursor.png"));
  // The build's own marks and the theme's icons stay out of the content.
  EXPECT_EQ(countFiles(Content(), ".stamp"), 0u);
  EXPECT_FALSE(fs::exists(Content() / "icons"));
}

TEST_F(InstalledTree, DesktopEntryPassesTheValidatorAndOpensDesigns) {
  const fs::path entry = Share() / "applications" / "vistrel.desktop";
  ASSERT_TRUE(fs::is_regular_file(entry));
  std::string output;
  EXPECT_TRUE(test::RunCommand("desktop-file-validate " + quoted(entry.string()) + " 2>&1", output))
      << output;
  EXPECT_EQ(output, "");
  const std::string text = readText(entry);
  EXPECT_NE(text.find("\nExec=vistrel %F\n"), std::string::npos);
  EXPECT_NE(text.find("\nMimeType=application/x-vistrel-design;\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=vistrel\n"), std::string::npos);
  // The installation brought the desktop's caches up to date.
  EXPECT_NE(readText(Share() / "applications" / "mimeinfo.cache")
                .find("application/x-vistrel-design=vistrel.desktop"),
            std::string::npos);
}

TEST_F(InstalledTree, IconsInTheUsualSizes) {
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const fs::path folder =
        Share() / "icons" / "hicolor" / (std::to_string(size) + "x" + std::to_string(size));
    for (const fs::path& file :
         {folder / "apps" / "vistrel.png", folder / "mimetypes" / "application-x-vistrel-design.png"}) {
      SCOPED_TRACE(file.string());
      const QImage icon(QString::fromStdString(file.string()));
      ASSERT_FALSE(icon.isNull());
      EXPECT_EQ(icon.width(), size);
      EXPECT_EQ(icon.height(), size);
      // Drawn on transparency: the corner is clear, the middle covered.
      EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
      EXPECT_EQ(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }
  }
}

TEST_F(InstalledTree, SavedDesignsAreOfTheDesignTypeByNameAndByTheirFirstBytes) {
  ASSERT_TRUE(fs::is_regular_file(Share() / "mime" / "packages" / "vistrel.xml"));
  ASSERT_TRUE(fs::is_regular_file(Share() / "mime" / "mime.cache"));
  const std::string design = Dir->file("card.vsl");
  test::MakeDesign(design, 0x3366CC);
  EXPECT_EQ(FileType(design), "application/x-vistrel-design");
  // Renamed, the container's magic still tells.
  const std::string renamed = Dir->file("card.data");
  fs::copy_file(design, renamed);
  EXPECT_EQ(FileType(renamed), "application/x-vistrel-design");
  // Other bytes under another name are not taken for a design.
  test::WriteFileBytes(Dir->file("notes.data"), {'S', 'T', 'O', 'P', ' ', 'h', 'e', 'r', 'e', '\n'});
  EXPECT_NE(FileType(Dir->file("notes.data")), "application/x-vistrel-design");
}

// Reads the program's lines until one equals line; false when it ended or fell silent first.
bool waitForLine(QProcess& program, std::vector<std::string>& lines, const std::string& line) {
  while (std::find(lines.begin(), lines.end(), line) == lines.end()) {
    if (!program.waitForReadyRead(test::kProgramWaitMs)) return false;
    while (program.canReadLine()) lines.push_back(program.readLine().trimmed().toStdString());
  }
  return true;
}

TEST_F(InstalledTree, ProgramFromThePrefixFindsItsContentAndTakesDesignsThroughItsDesktopEntry) {
  const std::string design = Dir->file("opened.vsl"), second = Dir->file("second card.vsl");
  test::MakeDesign(design, 0xCC6633);
  test::MakeDesign(second, 0x3366CC);
  const std::string home = Dir->file("home"), documents = Dir->file("documents");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("VISTREL_DATA_DIR");
  env.insert("VISTREL_HOME", QString::fromStdString(home));
  env.insert("XDG_DOCUMENTS_DIR", QString::fromStdString(documents));
  env.insert("VISTREL_TEST_EVENTS", "1");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  QProcess program;
  program.setProcessEnvironment(env);
  program.start(QString::fromStdString((Prefix() / "bin" / "vistrel").string()),
                {QString::fromStdString(design)});
  std::vector<std::string> lines;
  const bool loaded = waitForLine(program, lines, "loaded " + design);
  bool handedOver = false;
  if (loaded) {
    // The desktop starts the entry's Exec line with the file (%F): the second start hands the
    // design to the running program.
    QProcess desktop;
    QProcessEnvironment desktopEnv = env;
    desktopEnv.insert("PATH", QString::fromStdString((Prefix() / "bin").string()) + ":" + env.value("PATH"));
    desktop.setProcessEnvironment(desktopEnv);
    // As from a desktop: no pipe that closes under the started program when the launcher ends.
    desktop.setStandardOutputFile(QProcess::nullDevice());
    desktop.setStandardErrorFile(QProcess::nullDevice());
    desktop.start("gio",
                  {"launch", QString::fromStdString((Share() / "applications" / "vistrel.desktop").string()),
                   QString::fromStdString(second)});
    desktop.waitForFinished(test::kProgramWaitMs);
    EXPECT_EQ(desktop.exitCode(), 0);
    handedOver = waitForLine(program, lines, "open " + second);
  }
  program.terminate();
  program.waitForFinished(test::kProgramWaitMs);
  ASSERT_TRUE(loaded) << program.readAllStandardError().toStdString();
  std::string said;
  for (const std::string& line : lines) said += line + "\n";
  EXPECT_TRUE(handedOver) << said << program.readAllStandardError().toStdString();
  // Languages, palettes, textures, brushes, backgrounds and clip-art are all read from this folder.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "content " + (Content().string() + "/")), lines.end());
  // The paper database and the templates came from it into the new profile.
  EXPECT_TRUE(fs::is_regular_file(fs::path(home) / "data" / "data2.ADB"));
  EXPECT_GE(countFiles(fs::path(documents) / "Vistrel templates", ".vsl"), 4u);
}

// The rule both trees go by, from the executable's folder.
TEST(ContentFolder, FoundFromTheExecutablesPlace) {
  test::TempDir dir;
  const fs::path root = dir.path();
  for (const char* folder :
       {"installed/bin", "installed/share/vistrel", "build/resources", "build/tests", "bare"})
    fs::create_directories(root / folder);
  const struct {
    std::string DataDir, Executable, Expected;
  } cases[] = {
      {"", "installed/bin/", "installed/share/vistrel/"},
      {"", "build/", "build/resources/"},
      {"", "build/tests/", "build/resources/"},
      {"", "bare/", "bare/"},
      {(root / "elsewhere").string(), "installed/bin/", "elsewhere/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Executable);
    EXPECT_EQ(rtl::ContentFolderFor(c.DataDir, (root / c.Executable).string()), (root / c.Expected).string());
  }
}

}  // namespace
}  // namespace vistrel
