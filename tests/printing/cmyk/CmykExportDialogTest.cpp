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

// Clicks through the CMYK export dialog and checks the file, the messages and the values it leaves
// behind. The fixture supplies a small page, a folder of shell scripts in place of the tools, and
// a host whose callbacks answer the save question and collect messages. A test creates the dialog,
// clicks export, waits for the tool and then inspects the results. With RGB and CMYK profiles the
// page is converted in process; once the profile lists are emptied, the work goes to a script.
std::string readAll(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Stand-ins for the tools, which convert when the profiles make no link: jpgicc writes each argument on a line and copies its input to its
// output; tificc fails with words of its own.
class CmykDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang/"));
    doc.GetCurrentPage()->SetDocWidth(20);
    doc.GetCurrentPage()->SetDocHeight(10);
    // The folder has to exist before the scripts are written, since opening a stream does not
    // create one.
    fs::create_directories(tools);
    const std::string args = dir.file("args.txt");
    // The script takes the last argument but one as input and the last as output. The stream is a
    // temporary and closes at the end of the statement, so the script is complete before it is
    // run.
    std::ofstream(tools / "jpgicc") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << args
                                    << "'\neval in=\\${$(($#-1))}\neval out=\\${$#}\ncp \"$in\" \"$out\"\n";
    std::ofstream(tools / "tificc") << "#!/bin/sh\necho 'cannot read the profile' >&2\nexit 3\n";
    // Files made by a stream are not executable, so the permission has to be added.
    for (const char* tool : {"jpgicc", "tificc"})
      fs::permissions(tools / tool, fs::perms::owner_all, fs::perm_options::replace);
  }

  // The host points into the fixture, so a test sees what the dialog writes back to the source and
  // the export folder. The save callback reads the target when it is called, which lets a test
  // change the name beforehand.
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
  // The folder and the target name are built from the temporary directory, which therefore has to
  // be declared above them.
  fs::path tools = dir.path() / "tools";
  int32_t source = 1;
  std::string exportFolder;
  // The quote, the space and the dollar sign would break or alter the name if it reached a shell
  // without quoting.
  std::string target = dir.file("it's $HOME.jpg");
  std::vector<std::string> messages;
};

TEST_F(CmykDialogTest, WithTheProfilesThePageIsConvertedInProcessOnce) {
  TExportCMYK dialog(host(tools.string()));
  if (dialog.srgbprofil->count() == 0 || dialog.scmykprofil->count() == 0)
    GTEST_SKIP() << "no installed RGB and CMYK profiles";
  // The counters are running totals, so only the difference across one export means anything.
  const uint64_t renders = PageExportsRendered(), cmykRenders = CmykPagesRendered();
  exportOnce(dialog);
  EXPECT_EQ(CmykPagesRendered() - cmykRenders, 1u);  // rendered once, straight into CMYK
  EXPECT_EQ(PageExportsRendered(), renders);       // and no temporary RGB picture
  // The text after the shift is evaluated only when the check fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_FALSE(fs::exists(dir.file("args.txt")));  // no tool ran
  ASSERT_TRUE(fs::exists(target));
  const std::string jpeg = readAll(target);
  EXPECT_NE(jpeg.find("Adobe"), std::string::npos);  // CMYK JPEG as jpgicc writes it
  // The dialog remembers the folder of the chosen file, with a slash at its end.
  EXPECT_EQ(exportFolder, dir.path().string() + "/");
  dialog.close();
  // Closing the dialog resets the source to 0.
  EXPECT_EQ(source, 0);
}

// Without profiles to link, the tool gets the profiles themselves and tells what is wrong.
void withoutProfiles(TExportCMYK& dialog) {
  // This has to happen after the dialog is constructed, because the lists are already filled by
  // then.
  dialog.srgbprofil->clear();
  dialog.scmykprofil->clear();
}

TEST_F(CmykDialogTest, WithoutProfilesTheToolGetsItsArgumentsAndItsPictureReachesTheTarget) {
  TExportCMYK dialog(host(tools.string()));
  withoutProfiles(dialog);
  const uint64_t renders = PageExportsRendered();
  exportOnce(dialog);
  EXPECT_EQ(PageExportsRendered() - renders, 1u);  // the page is rendered once, as the tool's input
  EXPECT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(fs::exists(target));
  std::istringstream lines(readAll(dir.file("args.txt")));
  std::vector<std::string> args;
  for (std::string line; std::getline(lines, line);) args.push_back(line);
  // Ten arguments in all, with the input and output paths as the last two.
  ASSERT_EQ(args.size(), 10u);
  EXPECT_EQ((std::vector<std::string>(args.begin(), args.begin() + 3)), (std::vector<std::string>{"-q", "100", "-t"}));
  const std::string& input = args[args.size() - 2];
  EXPECT_EQ(input.substr(input.size() - 12), "tempcmyk.jpg");
  // The tool's output was moved onto the target, so nothing may remain of it beside the input.
  EXPECT_FALSE(fs::exists(fs::path(input).parent_path() / CmykTempTiff));
  // The input lies in a work folder of its own, one level below the local folder.
  EXPECT_EQ(fs::path(input).parent_path().parent_path(), fs::path(dir.file("local")));
  // The script only copies, so equal bytes prove that its output is what arrived. This has to be
  // read before the close below removes the input.
  EXPECT_EQ(readAll(target), readAll(input));  // the tool's output went over the target
  EXPECT_EQ(exportFolder, dir.path().string() + "/");
  dialog.close();
  EXPECT_EQ(source, 0);
  EXPECT_FALSE(fs::exists(fs::path(input).parent_path()));  // the work folder went with the close
}

TEST_F(CmykDialogTest, AFailingToolIsReportedAndTheOldFileStays) {
  target = dir.file("card.tif");
  // An existing file at the target shows whether a failed export touches it.
  std::ofstream(target) << "old picture";
  TExportCMYK dialog(host(tools.string()));
  withoutProfiles(dialog);
  // Choosing TIFF makes the dialog run tificc, the script that fails.
  dialog.FTiff->setChecked(true);
  exportOnce(dialog);
  ASSERT_EQ(messages.size(), 1u);
  // The message has to carry both the exit code and what the tool wrote to its error output.
  EXPECT_NE(messages[0].find("exit code 3"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("cannot read the profile"), std::string::npos) << messages[0];
  EXPECT_EQ(readAll(target), "old picture");
}

TEST_F(CmykDialogTest, AMissingToolNamesItsPackage) {
  // This folder is never created, so the tool cannot be found.
  TExportCMYK dialog(host(dir.file("no-tools")));
  withoutProfiles(dialog);
  exportOnce(dialog);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("liblcms2-utils"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("jpgicc"), std::string::npos) << messages[0];
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(CmykDialogTest, NothingIsRenderedWithoutASource) {
  // The dialog sees this through the pointer in its host; 0 means there is nothing to export.
  source = 0;
  TExportCMYK dialog(host(tools.string()));
  exportOnce(dialog);
  EXPECT_TRUE(messages.empty());
  EXPECT_FALSE(fs::exists(target));
  // The local folder may be absent or empty, but no work file may be left in it.
  EXPECT_FALSE(fs::exists(dir.file("local")) && !fs::is_empty(dir.file("local")));
}

}  // namespace
}  // namespace vistrel::printing
