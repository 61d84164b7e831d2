// test-label: settings
#include "app/files/HistoryFiles.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/ini/IniFiles.h"
#include "tests/support/QtTestApp.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

// Runs a Python script through the shell and returns what it printed. Script and argument are both
// wrapped in single quotes, so neither may contain one. Stderr is merged into the result, so a
// Python error shows up in the caller's comparison.
std::string runPython(const std::string& script, const std::string& arg) {
  const std::string command = "python3 -c '" + script + "' '" + arg + "' 2>&1";
  // The pclose deleter waits for the child on return. If popen fails, the pointer is null, the
  // loop is skipped and the result is empty.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  std::string out;
  char buf[4096];
  size_t n;
  while (pipe && (n = std::fread(buf, 1, sizeof buf, pipe.get())) > 0) out.append(buf, n);
  return out;
}

// Members are destroyed in reverse order, so History goes while Menu and Dir still exist.
class HistoryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* caption : {"New", "Open", "Exit"}) Menu.addAction(caption);
    History.SetMaxItems(10);
    History.SetIniKey(" ");
    History.SetIniFile(Dir.file("history.ini"));
    History.SetLocalPath(Dir.file("local/"));
    History.SetShowFullPath(false);
    History.SetParentMenu(&Menu);
    // Index 2 puts the history items between "Open" and "Exit".
    History.SetPosition(2);
    History.OnErrorBox = [this](const std::string& m) { Errors.push_back(m); };
  }
  // A design file that exists.
  std::string design(const std::string& name) {
    // The content is irrelevant, but the file must exist: entries whose file is gone get no menu
    // item.
    const std::string file = Dir.file(name);
    std::ofstream(file) << "x";
    return file;
  }
  std::vector<std::string> captions() const {
    std::vector<std::string> out;
    for (QAction* a : Menu.actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    return out;
  }
  std::string key(int n) const {
    return ini::TMemIniFile(History.GetIniFile()).ReadString(" ", std::to_string(n), "<none>");
  }

  test::TempDir Dir;
  QMenu Menu;
  THistoryFiles History;
  std::vector<std::string> Errors;
};

TEST_F(HistoryFiles, ElevenFilesGiveElevenKeysAndTenItems) {
  for (int i = 1; i <= 11; ++i) History.UpdateList(design("card" + std::to_string(i) + ".vsl"));
  // The newest comes first: key 1 is card11 and key 11 is card1, one more than the ten items
  // allowed.
  for (int n = 1; n <= 11; ++n) EXPECT_EQ(key(n), Dir.file("card" + std::to_string(12 - n) + ".vsl"));
  EXPECT_EQ(key(12), "<none>");
  EXPECT_EQ(History.Count(), 10);
  std::vector<std::string> expected{"New", "Open"};
  // The menu stops at "&10 card2.vsl"; card1 stays in the file as a reserve.
  for (int n = 1; n <= 10; ++n)
    expected.push_back("&" + std::to_string(n) + " card" + std::to_string(12 - n) + ".vsl");
  expected.push_back("Exit");
  EXPECT_EQ(captions(), expected);
  ASSERT_EQ(History.Items().size(), 10u);
  EXPECT_EQ(History.Items()[0], Dir.file("card11.vsl"));

  // configparser finds the section " " and its eleven keys as we wrote them.
  const char* dump =
      "import configparser, sys\n"
      "p = configparser.ConfigParser(interpolation=None)\n"
      "p.read(sys.argv[1], encoding=\"utf-8\")\n"
      "print(repr(p.sections()), len(p[\" \"]), p[\" \"][\"1\"], p[\" \"][\"11\"])\n";
  EXPECT_EQ(runPython(dump, History.GetIniFile()),
            "[' '] 11 " + Dir.file("card11.vsl") + " " + Dir.file("card1.vsl") + "\n");
}

TEST_F(HistoryFiles, ReopeningMovesToTheTopWhateverTheCase) {
  const std::string a = design("Alpha.vsl"), b = design("beta.vsl");
  History.UpdateList(a);
  History.UpdateList(b);
  // Differs from the first entry only in case, so it replaces that entry and its new spelling is
  // stored.
  History.UpdateList(Dir.file("ALPHA.VSL"));
  EXPECT_EQ(key(1), Dir.file("ALPHA.VSL"));
  EXPECT_EQ(key(2), b);
  // Unused places up to the maximum of ten are written as empty keys; the eleventh is not written
  // here.
  for (int n = 3; n <= 10; ++n) EXPECT_EQ(key(n), "");
  EXPECT_EQ(key(11), "<none>");
}

TEST_F(HistoryFiles, BareNameGetsTheLocalFolderAndShowsItsNameOnly) {
  std::filesystem::create_directory(Dir.file("local"));
  std::ofstream(Dir.file("local/mine.vsl")) << "x";
  History.SetShowFullPath(true);
  // A name without a folder is stored with the local path in front. Its item shows the bare name
  // even with full paths on, while other.vsl, outside that folder, shows its whole path.
  History.UpdateList("mine.vsl");
  EXPECT_EQ(key(1), Dir.file("local/mine.vsl"));
  const std::string other = design("other.vsl");
  History.UpdateList(other);
  EXPECT_EQ(captions(), (std::vector<std::string>{"New", "Open", "&1 " + other, "&2 mine.vsl", "Exit"}));
}

TEST_F(HistoryFiles, MissingFileGivesItsPlaceAndTheReserveFillsIn) {
  for (int i = 1; i <= 11; ++i) History.UpdateList(design("c" + std::to_string(i) + ".vsl"));
  std::remove(key(2).c_str());  // c10
  History.UpdateParentMenu();
  std::vector<std::string> expected{"New", "Open"};
  int n = 1;
  // c10 is skipped and c1, the eleventh key, moves up into the tenth place.
  for (int i : {11, 9, 8, 7, 6, 5, 4, 3, 2, 1})
    expected.push_back("&" + std::to_string(n++) + " c" + std::to_string(i) + ".vsl");
  expected.push_back("Exit");
  EXPECT_EQ(captions(), expected);
  // Only the copy in memory moved.
  EXPECT_EQ(key(2), Dir.file("c10.vsl"));
}

TEST_F(HistoryFiles, SeparatorsOnlyAroundItems) {
  History.SetSeparator(sepBoth);
  History.UpdateParentMenu();
  EXPECT_EQ(captions(), (std::vector<std::string>{"New", "Open", "Exit"}));
  const std::string a = design("a.vsl");
  History.UpdateList(a);
  EXPECT_EQ(captions(), (std::vector<std::string>{"New", "Open", "-", "&1 a.vsl", "-", "Exit"}));
  // Detaching the menu takes out the items and both separators, leaving only the menu's own
  // actions.
  History.SetParentMenu(nullptr);
  EXPECT_EQ(captions(), (std::vector<std::string>{"New", "Open", "Exit"}));
}

TEST_F(HistoryFiles, ClickReportsTheFileAndMayRebuildTheMenu) {
  const std::string a = design("a&b.vsl"), b = design("b.vsl");
  History.UpdateList(a);
  History.UpdateList(b);
  std::vector<std::string> clicked;
  History.OnClickHistoryItem = [&](THistoryFiles* sender, QAction* item, const std::string& file) {
    EXPECT_EQ(sender, &History);
    EXPECT_TRUE(item);
    clicked.push_back(file);
    // This rebuilds the menu while the clicked action is still being triggered, so the rebuild
    // must not pull that action away from under the running handler.
    History.UpdateList(file);  // what opening the design does
  };
  // Qt reads a single & as a shortcut mark, so the one in the file name is doubled. Index 3 is the
  // older file, after "New", "Open" and b.vsl.
  EXPECT_EQ(Menu.actions()[3]->text().toStdString(), "&2 a&&b.vsl");
  Menu.actions()[3]->trigger();
  EXPECT_EQ(clicked, (std::vector<std::string>{a}));
  EXPECT_EQ(key(1), a);
  EXPECT_EQ(Menu.actions()[2]->text().toStdString(), "&1 a&&b.vsl");
}

TEST_F(HistoryFiles, ErrorBoxesLeaveTheStateAlone) {
  // The menu has only three actions, so 4 is refused and the position stays at 2.
  History.SetPosition(4);
  EXPECT_EQ(History.GetPosition(), 2);
  EXPECT_EQ(Errors, (std::vector<std::string>{"Position out of range"}));
  THistoryFiles loose;
  loose.OnErrorBox = History.OnErrorBox;
  loose.SetPosition(40);
  loose.UpdateParentMenu();
  EXPECT_EQ(Errors.back(), "ParentMenu not assigned");
  QMenu small;
  loose.SetParentMenu(&small);
  // An empty menu has no other place than 0, whatever was asked for before it was attached.
  EXPECT_EQ(loose.GetPosition(), 0);
}

TEST_F(HistoryFiles, DamagedHistoryIsAnEmptyListAndKeptAside) {
  // 0xE9 opens a three-byte UTF-8 sequence, but a plain "t" follows, so the text cannot be
  // decoded.
  const std::string bytes = "[ ]\n1=/x/\xe9t\xe9.vsl\n";
  test::WriteFileBytes(History.GetIniFile(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  History.UpdateParentMenu();
  EXPECT_EQ(History.Count(), 0);
  EXPECT_NE(History.LoadNote().find("not UTF-8"), std::string::npos);
  const std::string a = design("a.vsl");
  History.UpdateList(a);
  EXPECT_EQ(key(1), a);
  // The new list starts from nothing: no entry of the damaged file is carried over, while its
  // exact bytes remain in the ".damaged" copy.
  EXPECT_EQ(key(2), "");
  const auto kept = test::ReadFileBytes(History.GetIniFile() + ".damaged");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), bytes);
}

}  // namespace
}  // namespace vistrel::app
