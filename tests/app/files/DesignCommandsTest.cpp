// test-label: shell
#include "app/files/DesignCommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "docengine/storage/sdStorage.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "platform/xml/NativeXml.h"
#include "tests/app/files/DesignFixture.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Answers from a script and records what was asked.
struct TScriptedHost : IDesignCommandsHost {
  // The queues are used up from the front, one entry for each question or dialog, so a test lists
  // its replies in the order in which the commands ask.
  std::deque<int32_t> Answers;
  std::deque<std::string> SaveNames;  // "" cancels
  std::deque<std::string> OpenNames;
  std::vector<std::string> Questions, Errors;
  // Requests are kept whole, so tests can check what each dialog was preset with.
  std::vector<TSaveDialogRequest> SaveRequests;
  int Opens = 0, NewDesigns = 0, PaperSelections = 0, ProjectSettings = 0;

  int32_t AskYesNoCancel(const std::string& text, int32_t) override {
    Questions.push_back(text);
    // An exhausted script answers Cancel, so a question the test did not expect stops the command
    // instead of letting it go on.
    return next(Answers, AnswerCancel);
  }
  bool PickFileToSave(const TSaveDialogRequest& request, std::string& fileName) override {
    SaveRequests.push_back(request);
    // Running out of names counts as cancelling. This also ends the repeated asking of Save As
    // after a failed save.
    fileName = next(SaveNames, std::string());
    return !fileName.empty();
  }
  bool PickFileToOpen(const TOpenDialogRequest& request, std::string& fileName) override {
    ++Opens;
    EXPECT_EQ(request.Filter, DesignFileFilter);
    fileName = next(OpenNames, std::string());
    return !fileName.empty();
  }
  void ShowError(const std::string& message) override { Errors.push_back(message); }
  void ShowProjectSettings() override { ++ProjectSettings; }
  void PaperSelectionChanged() override { ++PaperSelections; }
  void NewDesignMade() override { ++NewDesigns; }

  template <class T>
  static T next(std::deque<T>& queue, T otherwise) {
    if (queue.empty()) return otherwise;
    T v = queue.front();
    queue.pop_front();
    return v;
  }
};

// The commands work on the design files of the base fixture and on the host, to which they are
// bound here. The host must stay declared before commands, because members are made in that order.
struct TCommandsFixture : test::TDesignFixture {
  TScriptedHost host;
  TDesignCommands commands{files, host};

  void SetUp() override {
    // The base has to be set up first, since the lines below use its state and folder.
    TDesignFixture::SetUp();
    lang::LangManager().Open(VISTREL_SOURCE_DIR "/resources/lang");
    state.TemplatesFolder = dir.path().string();
  }
};

TEST_F(TCommandsFixture, TheSaveQuestionIsFormattedWithOrWithoutAName) {
  // Both answers are needed: the first call takes one for the untitled design, the second one for
  // the named design. The question shows only the file name, without its folder.
  host.Answers = {AnswerNo, AnswerNo};
  commands.AskSaveChanges();
  files.SetFileName("/some/folder/card.vsl");
  EXPECT_EQ(commands.AskSaveChanges(), AnswerNo);
  ASSERT_EQ(host.Questions.size(), 2u);
  EXPECT_EQ(host.Questions[0], "Do you want to save the changes to Untitled?");
  EXPECT_EQ(host.Questions[1], "Do you want to save the changes to card.vsl?");
}

TEST_F(TCommandsFixture, SaveGoesToSaveAsForAReadOnlyOrVanishedFile) {
  const std::string file = dir.file("card.vsl");
  // Saving also makes this the current file name, which FileSave uses later on.
  files.SaveDocument(file);
  const auto before = test::ReadFileBytes(file);
  ::chmod(file.c_str(), 0444);
  doc.SetModified(true);
  host.SaveNames = {dir.file("copy.vsl")};
  EXPECT_TRUE(commands.FileSave());
  ASSERT_EQ(host.SaveRequests.size(), 1u);
  EXPECT_EQ(host.SaveRequests[0].InitialFile, file);
  EXPECT_EQ(host.SaveRequests[0].Title, "Save As...");
  EXPECT_EQ(host.SaveRequests[0].DefaultExt, ".vsl");
  EXPECT_EQ(files.FileName(), dir.file("copy.vsl"));
  // The read-only original is untouched; the design went to the copy, which is now the current
  // file.
  EXPECT_EQ(test::ReadFileBytes(file), before);
  EXPECT_FALSE(doc.GetModified());
  ::chmod(file.c_str(), 0644);

  // Removing the copy makes the current file a vanished one, the second case in which Save has to
  // ask for a name.
  fs::remove(dir.file("copy.vsl"));
  host.SaveNames = {""};
  EXPECT_FALSE(commands.FileSave());
  ASSERT_EQ(host.SaveRequests.size(), 2u);
  EXPECT_EQ(host.SaveRequests[1].InitialFile, "") << "the vanished file is not preset";
  EXPECT_EQ(host.SaveRequests[1].InitialFolder, "");

  // Save As to a name that cannot be created says why and asks again.
  host.SaveNames = {dir.file("no-folder/x.vsl"), dir.file("ok.vsl")};
  EXPECT_TRUE(commands.FileSaveAs());
  // One error for two names: the first failed and was reported, then the dialog came again and
  // took the second.
  EXPECT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(files.FileName(), dir.file("ok.vsl"));
  EXPECT_TRUE(host.Errors.empty() || host.Errors[0].find("no-folder") != std::string::npos);
}

TEST_F(TCommandsFixture, AReadOnlyFolderIsNamedWithWhereToSaveInstead) {
  const std::string locked = dir.file("locked"), templates = dir.file("templates");
  fs::create_directories(locked);
  fs::create_directories(templates);
  // The slash at the end is deliberate: the message and the preset folder below must show the path
  // without it.
  state.TemplatesFolder = templates + "/";
  const std::string said = "The folder \"" + locked +
                           "\" is read-only, so the design cannot be saved there.\nSave it in another folder, "
                           "for example \"" + templates + "\".";
  ::chmod(locked.c_str(), 0555);
  // Save As into it: the plain words, then the dialog again where the design can go.
  host.SaveNames = {locked + "/card.vsl", ""};
  // The first name fails and the second, empty one cancels the repeated dialog, so the command
  // reports false after one error and two requests.
  EXPECT_FALSE(commands.FileSaveAs());
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], said);
  ASSERT_EQ(host.SaveRequests.size(), 2u);
  // The second dialog opens in the templates folder, not in the locked one that was just refused.
  EXPECT_EQ(host.SaveRequests[1].InitialFolder, templates);
  EXPECT_FALSE(fs::exists(locked + "/card.vsl"));

  // Save of a design whose folder became read-only since: the same words before Save As.
  ::chmod(locked.c_str(), 0755);
  // The folder is writable for this one save, so that a design really lies in it before it is
  // locked again.
  files.SaveDocument(locked + "/card.vsl");
  const auto before = test::ReadFileBytes(locked + "/card.vsl");
  ::chmod(locked.c_str(), 0555);
  doc.SetModified(true);
  host.SaveNames = {templates + "/card.vsl"};
  EXPECT_TRUE(commands.FileSave());
  ASSERT_EQ(host.Errors.size(), 2u);
  // The words are the same, but here they come before the first dialog: Save already knows the
  // folder of the current file, while Save As learns it only from the answer.
  EXPECT_EQ(host.Errors[1], said);
  ASSERT_EQ(host.SaveRequests.size(), 3u);
  EXPECT_EQ(host.SaveRequests[2].InitialFolder, templates);
  EXPECT_EQ(files.FileName(), templates + "/card.vsl");
  EXPECT_EQ(test::ReadFileBytes(locked + "/card.vsl"), before);
  ::chmod(locked.c_str(), 0755);
}

TEST_F(TCommandsFixture, AnUnreadableDesignCannotBeOverwrittenByTheNextSave) {
  // Kept in memory so that the file can be compared byte by byte at the end.
  const std::vector<uint8_t> garbage = test::RandomBytes(500, 11);
  test::WriteFileBytes(dir.file("damaged.vsl"), garbage);
  host.OpenNames = {dir.file("damaged.vsl")};
  commands.FileOpen();
  EXPECT_EQ(state.BrowserMode, "loadnew");
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_NE(host.Errors[0].find("damaged.vsl"), std::string::npos);
  // The empty name is what protects the damaged file: the next Save has no target and must ask,
  // instead of writing a blank design over it.
  EXPECT_EQ(files.FileName(), "");
  // What File > New shows: the current format applied to a blank design.
  EXPECT_EQ(host.PaperSelections, 1);

  doc.SetModified(true);
  host.SaveNames = {""};
  EXPECT_FALSE(commands.FileSave());
  EXPECT_EQ(host.SaveRequests.size(), 1u) << "Save asks for a name";
  // With no current file the dialog starts in the templates folder.
  EXPECT_EQ(host.SaveRequests[0].InitialFolder, state.TemplatesFolder);
  EXPECT_EQ(test::ReadFileBytes(dir.file("damaged.vsl")), garbage);
}

TEST_F(TCommandsFixture, TheQuestionComesBeforeReplacingAModifiedDesign) {
  files.SaveDocument(dir.file("a.vsl"));
  doc.SetModified(true);

  // One answer serves two commands: FileOpen takes this Cancel, and FileNew finds the queue empty
  // and gets the fallback, which is Cancel too.
  host.Answers = {AnswerCancel};
  commands.FileOpen();
  EXPECT_EQ(host.Opens, 0) << "Cancel stops the command";
  commands.FileNew();
  EXPECT_EQ(host.NewDesigns, 0);

  // No drops the changes and goes on, so the file dialog appears and the opened design comes up
  // unmodified.
  host.Answers = {AnswerNo};
  host.OpenNames = {dir.file("a.vsl")};
  commands.FileOpen();
  EXPECT_EQ(host.Opens, 1);
  EXPECT_EQ(host.ProjectSettings, 1);
  EXPECT_EQ(host.PaperSelections, 1);
  EXPECT_EQ(files.FileName(), dir.file("a.vsl"));
  EXPECT_FALSE(doc.GetModified());

  // Yes saves first; an untitled design asks for a name, and cancelling that stops the command.
  files.SetFileName({});
  doc.SetModified(true);
  host.Answers = {AnswerYes};
  host.SaveNames = {""};
  commands.OpenRecent(dir.file("a.vsl"));
  EXPECT_EQ(files.FileName(), "");
  // The count is still 1 from the earlier open, so nothing was loaded after the cancelled save.
  EXPECT_EQ(host.PaperSelections, 1);

  host.Answers = {AnswerYes};
  host.SaveNames = {dir.file("b.vsl")};
  // Set by hand, so that the check below can see a successful open clear it.
  state.BrowserMode = "loadnew";
  commands.OpenRecent(dir.file("a.vsl"));
  // Both steps took place in order: the old design was saved as b.vsl, and then a.vsl became the
  // current file.
  EXPECT_TRUE(fs::exists(dir.file("b.vsl")));
  EXPECT_EQ(files.FileName(), dir.file("a.vsl"));
  EXPECT_EQ(state.BrowserMode, "");
  EXPECT_EQ(host.PaperSelections, 2);
}

TEST_F(TCommandsFixture, NewMakesAnUntitledTwoPageDesignAndSuspendsTheWindow) {
  // Gives the design a name and no pending changes, so FileNew asks nothing. The script is empty,
  // and any question would have cancelled the command.
  files.SaveDocument(dir.file("a.vsl"));
  commands.FileNew();
  EXPECT_EQ(host.NewDesigns, 1);
  EXPECT_EQ(doc.GetPageCount(), 2);
  EXPECT_EQ(doc.GetPages(0)->GetShapeCount(), 0);
  // Making the blank pages leaves no undo steps, so Undo cannot lead back into the design that was
  // replaced.
  EXPECT_EQ(doc.GetUndoCount(), 0);
  // The archive is emptied as well, or streams of the old design could be saved along with the new
  // one.
  EXPECT_EQ(doc.GetArchive().GetStreamCount(), 0);
  EXPECT_FALSE(doc.GetModified());
  EXPECT_EQ(files.FileName(), "");
  EXPECT_EQ(state.MainTag, MainSuspendedTag);
}

}  // namespace
}  // namespace vistrel::app

namespace vistrel::app {
namespace {

// The card saved as a bare archive into file, with the page stream named pageStream changed by edit.
void saveEdited(TdtpDocument& doc, const std::string& file, const char* pageStream,
                const std::function<void(xml::TXmlNode&)>& edit) {
  rtl::TMemoryStream saved;
  doc.SaveToStream(saved);
  // Writing left the position at the end, so the stream is rewound before the archive is read from
  // it.
  saved.SetPosition(0);
  TsdStorage archive;
  archive.LoadCopyFromStream(saved);
  rtl::TMemoryStream body;
  archive.StreamRead(pageStream, body);
  xml::TNativeXml page;
  page.LoadFromStream(body);
  // The page is changed as parsed XML, so the edited stream stays well formed and the reader meets
  // a bad value, not broken markup.
  edit(*page.GetRoot());
  const std::string text = page.SaveToString();
  // The stream works on the bytes of text, so text is a named local that lives until the write
  // below is done.
  rtl::TBorrowedMemoryStream edited(text.data(), static_cast<int64_t>(text.size()));
  // Written under the same name, it takes the place of the original page, while the other streams
  // stay as they were saved.
  archive.StreamWrite(pageStream, edited);
  archive.SaveToFile(file);
}

TEST_F(TCommandsFixture, ADamagedLaterPageRefusesTheDesign) {
  // The edit below needs a Page0002.xml, which a design of one page would not have.
  ASSERT_GE(doc.GetPageCount(), 2);
  const std::string file = dir.file("damaged.vsl");
  // The first page stays good, so the refusal shows that later pages are checked too before the
  // design is accepted.
  saveEdited(doc, file, "Page0002.xml", [](xml::TXmlNode& page) {
    page.NodeFindOrCreate("IsDefaultPage")->SetValue("False");
    page.NodeFindOrCreate("PageWidth")->SetValue("1E30");
  });
  EXPECT_FALSE(commands.LoadTemplates(file));
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_NE(host.Errors[0].find("Damaged design: a page width of 1e+30 mm"), std::string::npos) << host.Errors[0];
  // A refused design leaves no file name behind, so a later Save cannot write to it.
  EXPECT_EQ(files.FileName(), "");
}

TEST_F(TCommandsFixture, ADesignWithAShapeThatCannotBeReadOpensNamingIt) {
  const std::string file = dir.file("unread.vsl");
  saveEdited(doc, file, "Page0001.xml", [](xml::TXmlNode& page) {
    xml::TXmlNode* far = page.NodeNew("Shape");
    far->NodeFindOrCreate("ClassName")->SetValue("TdtpRectangleShape");
    far->NodeFindOrCreate("Name")->SetValue("far away");
    // 1E6 mm is ten times the limit of 100000 mm, so only this shape fails, not its page.
    far->NodeFindOrCreate("DocLeft")->SetValue("1E6");
  });

  // Unlike a bad page size, a bad shape does not refuse the design: loading succeeds, and a single
  // message names the shape, its class and the reason.
  ASSERT_TRUE(commands.LoadTemplates(file));
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0],
            "Some parts of the design could not be read. They are kept unchanged and saved back with the design:\n"
            "Shape \"far away\" (TdtpRectangleShape) could not be read: Damaged shape: a place or size of 1e+06 mm "
            "lies beyond 100000 mm");
}

}  // namespace
}  // namespace vistrel::app
