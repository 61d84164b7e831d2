// test-label: export
#include "printing/cmyk/CmykExportDialog.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QRadioButton>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "printing/cmyk/CmykExport.h"
#include "printing/cmyk/CmykPage.h"
#include "printing/export/ExportImage.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stand-ins for the tools: jpgicc writes each argument on a line and copies its input to its
// output; tificc fails with words of its own.
class CmykDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
    doc.GetCurrentPage()->SetDocWidth(20);
    doc.GetCurrentPage()->SetDocHeight(10);
    fs::create_directories(tools);
    const std::string args = dir.file("args.txt");
    std::ofstream(tools / "jpgicc") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args
                                    << "'\neval in=\\${$(($#-1))}\neval out=\\${$#}\ncp \"$in\" \"$out\"\n";
    std::ofstream(tools / "tificc") << "#!/bin/sh\necho 'cannot read the profile' >&2\nexit 3\n";
    for (const char* tool : {"jpgicc", "tificc"})
      fs::permissions(tools / tool, fs::perms::owner_all, fs::perm_options::replace);
  }

  TCmykExportHost host(const std::string& toolFolder) {
    TCmykExportHost h;
    h.CmykExportSource = &source;
    h.LocalFolder = dir.file("local");
    h.ExportFolder = &exportFolder;
    h.MainDocument = &doc;
    h.ShowMessage = [this](const std::string& m) { messages.push_back(m); };
    h.AskSaveFile = [this](bool, const std::string&) { return target; };
    h.ToolFolder = toolFolder;
    return h;
  }

  // One click of the export button, waiting for the tool.
  void exportOnce(TExportCMYK& dialog) {
    dialog.sButton1Click();
    dialog.WaitForTool();
  }

  TdtpDocument doc;
  test::TempDir dir;
  fs::path tools = dir.path() / "tools";
  int32_t source = 1;
  std::string exportFolder;
  std::string target = dir.file("it's $HOME.jpg");
  std::vector<std::string> messages;
};

TEST_F(CmykDialogTest, TheToolGetsItsArgumentsAndItsPictureReachesTheTarget) {
  TExportCMYK dialog(host(tools.string()));
  const uint64_t renders = PageExportsRendered();
  exportOnce(dialog);
  EXPECT_EQ(PageExportsRendered() - renders, 1u);  // the page is rendered once, as the tool's input
  EXPECT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(fs::exists(target));
  std::istringstream lines(readAll(dir.file("args.txt")));
  std::vector<std::string> args;
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  // With the installed profiles the tool gets the black-ink link made of them; without any, the
  // profiles themselves.
  const bool linked = dialog.srgbprofil->count() > 0 && dialog.scmykprofil->count() > 0;
  ASSERT_EQ(args.size(), linked ? 6u : 10u);
  EXPECT_EQ((std::vector<std::string>(args.begin(), args.begin() + 2)), (std::vector<std::string>{"-q", "100"}));
  EXPECT_EQ(args[2], linked ? "-l" : "-t");
  const std::string& input = args[args.size() - 2];
  EXPECT_EQ(input.substr(input.size() - 12), "tempcmyk.jpg");
  EXPECT_FALSE(fs::exists(fs::path(input).parent_path() / CmykTempTiff));
  EXPECT_EQ(fs::path(input).parent_path().parent_path(), fs::path(dir.file("local")));
  EXPECT_EQ(readAll(target), readAll(input));  // the tool's output went over the target
  EXPECT_EQ(exportFolder, dir.path().string() + "/");
  dialog.close();
  EXPECT_EQ(source, 0);
  EXPECT_FALSE(fs::exists(fs::path(input).parent_path()));  // the work folder went with the close
}

TEST_F(CmykDialogTest, AFailingToolIsReportedAndTheOldFileStays) {
  target = dir.file("card.tif");
  std::ofstream(target) << "old picture";
  TExportCMYK dialog(host(tools.string()));
  dialog.FTiff->setChecked(true);
  exportOnce(dialog);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("exit code 3"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("cannot read the profile"), std::string::npos) << messages[0];
  EXPECT_EQ(readAll(target), "old picture");
}

TEST_F(CmykDialogTest, AMissingToolNamesItsPackage) {
  TExportCMYK dialog(host(dir.file("no-tools")));
  exportOnce(dialog);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("liblcms2-utils"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("jpgicc"), std::string::npos) << messages[0];
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(CmykDialogTest, NothingIsRenderedWithoutASource) {
  source = 0;
  TExportCMYK dialog(host(tools.string()));
  exportOnce(dialog);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(dir.file("local")) && !fs::is_empty(dir.file("local")));
}

}  // namespace
}  // namespace vistrel::printing
