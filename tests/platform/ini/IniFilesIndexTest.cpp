// test-label: limits
// The INI file's index by name answers as the search through the lines did: the first of equal
// names wins, ASCII case does not count, and erasing, deleting and inserting keep it right; a
// file reads at its own size, up to the limit exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ini/IniFiles.h"
#include "tests/support/TestSupport.h"

namespace vistrel::ini {
namespace {

TEST(IniIndex, FirstOfEqualNamesAndChangesKeepTheIndexRight) {
  TMemIniFile ini("");
  ini.SetText("k=before\n[Main]\nKey=1\nkey=2\n; closing comment\n\n[main]\nKey=3\n[Other]\nA=x\n");
  EXPECT_EQ(ini.ReadString("MAIN", "KEY", ""), "1");
  EXPECT_EQ(ini.ReadString("other", "a", ""), "x");
  EXPECT_FALSE(ini.SectionExists(""));  // the lines before the first section have no name
  ini.DeleteKey("main", "key");
  EXPECT_EQ(ini.ReadString("Main", "Key", ""), "2");
  // A new key goes before the closing comment, moving it; the others are still found.
  ini.WriteString("Main", "New", "n");
  EXPECT_EQ(ini.ReadString("Main", "new", ""), "n");
  EXPECT_EQ(ini.ReadString("Main", "key", ""), "2");
  ini.WriteString("Main", "KEY", "changed");
  EXPECT_EQ(ini.ReadString("Main", "key", ""), "changed");
  ini.EraseSection("MAIN");
  EXPECT_EQ(ini.ReadString("Main", "Key", ""), "3");
  EXPECT_EQ(ini.ReadString("Other", "A", ""), "x");
  ini.WriteString("Third", "b", "y");
  EXPECT_EQ(ini.ReadString("third", "B", ""), "y");
  EXPECT_EQ(ini.GetText(), "k=before\n[main]\nKey=3\n[Other]\nA=x\n\n[Third]\nb=y\n");
  ini.Clear();
  EXPECT_FALSE(ini.SectionExists("Other"));
  // A long section is searched through its own index, kept right as keys come and go.
  for (int i = 0; i < 40; ++i) ini.WriteInteger("Long", "K" + std::to_string(i), i);
  ini.WriteInteger("Long", "k7", 70);
  ini.DeleteKey("LONG", "k3");
  EXPECT_EQ(ini.ReadInteger("long", "K7", -1), 70);
  EXPECT_EQ(ini.ReadInteger("long", "K3", -1), -1);
  EXPECT_EQ(ini.ReadInteger("long", "K39", -1), 39);
  EXPECT_EQ(ini.ReadSection("Long").size(), 39u);
}

TEST(IniIndex, ManySectionsAndAFileAtTheLimitRead) {
  test::TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "[S" + std::to_string(i) + "]\nk=" + std::to_string(i) + "\n";
  text.resize(kMaxIniFileSize, ';');
  const std::string file = dir.file("big.ini");
  test::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
  TMemIniFile ini(file);
  EXPECT_EQ(ini.GetLoadState(), TIniLoadState::lsLoaded) << ini.LoadNote();
  EXPECT_EQ(ini.ReadInteger("s19999", "K", -1), 19999);
  EXPECT_EQ(ini.ReadSections().size(), 20000u);
}

}  // namespace
}  // namespace vistrel::ini
