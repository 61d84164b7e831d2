// test-label: settings
#include "platform/ini/IniFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/TestSupport.h"

namespace vistrel::ini {
namespace {

using test::TempDir;

void writeText(const std::string& file, const std::string& text) {
  // The bytes go out unchanged, so line ends, zero bytes and broken UTF-8 reach the reader as
  // written.
  test::WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

std::string readText(const std::string& file) {
  const auto bytes = test::ReadFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

TEST(IniFiles, ForeignKeysCommentsAndOrderSurviveARewrite) {
  TempDir dir;
  const std::string file = dir.file("a.ini");
  writeText(file,
            "; kept\r\n[View]\r\nZeta=1\r\nalpha = two words \r\n\r\n[ ]\r\n1=/x/a.vsl\r\nodd line\r\n");
  TMemIniFile ini(file);
  EXPECT_EQ(ini.GetLoadState(), TIniLoadState::lsLoaded);
  // Names are found without regard to case, and the spaces around a value belong to it.
  EXPECT_EQ(ini.ReadString("view", "ALPHA", ""), " two words ");
  // A section named by a single space is a real section, distinct from an empty name.
  EXPECT_EQ(ini.ReadString(" ", "1", ""), "/x/a.vsl");
  EXPECT_FALSE(ini.SectionExists(""));
  ini.WriteInteger("View", "New", 5);
  ini.WriteString(" ", "2", "/x/b.vsl");
  ini.WriteString("Other", "k", "v");
  ini.UpdateFile();
  // Line ends become plain LF. The new key goes before the blank line that closes its section, and
  // a line without an equals sign keeps its place.
  EXPECT_EQ(readText(file),
            "; kept\n[View]\nZeta=1\nalpha = two words \nNew=5\n\n[ ]\n1=/x/a.vsl\nodd line\n2=/x/b.vsl\n\n"
            "[Other]\nk=v\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"View", " ", "Other"}));
}

TEST(IniFiles, NumbersReadBackAndBadOnesGiveTheDefault) {
  TMemIniFile ini;
  ini.SetText("[N]\ncomma=2,5\ndot=-0.125\nbad=1.2.3\nhex=$10\nbig=99999999999\nword=abc\nnan=nan\n");
  // A comma and a point both serve as the decimal mark, while a number with two marks gives the
  // default.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "comma", 0), 2.5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "dot", 0), -0.125);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "bad", 7), 7);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "nan", 7), 7);
  EXPECT_EQ(ini.ReadInteger("N", "hex", 0), 16);
  // The value does not fit in 32 bits, so the default comes back, not a cut-down number.
  EXPECT_EQ(ini.ReadInteger("N", "big", 3), 3);
  EXPECT_EQ(ini.ReadInteger("N", "missing", 4), 4);
  // Hex 10 is 16, and a number other than zero reads as true; the word on the next line is no
  // number, so its true is the default.
  EXPECT_TRUE(ini.ReadBool("N", "hex", false));
  EXPECT_TRUE(ini.ReadBool("N", "word", true));

  for (double v : {0.1, 1e-300, 123456789.123456789, -2.5}) {
    ini.WriteFloat("F", "d", v);
    // The comparison is exact: the text must carry enough digits to give back the same double.
    EXPECT_EQ(ini.ReadFloat("F", "d", 0), v);
  }
  for (float v : {0.1f, 3.4e38f, 1.5f}) {
    ini.WriteSingle("F", "s", v);
    EXPECT_EQ(static_cast<float>(ini.ReadFloat("F", "s", 0)), v);
  }
  ini.WriteSingle("F", "s", 0.1f);
  // As a double, 0.1f is 0.10000000149..., so the short text shows that it is written with a
  // float's precision.
  EXPECT_EQ(ini.ReadString("F", "s", ""), "0.1");
}

TEST(IniFiles, LineBreaksCannotInjectKeys) {
  TMemIniFile ini;
  ini.WriteString("S", "k", "a\n[Evil]\nx=1");
  // Each line break becomes a space, so the bracketed name stays inside the value and starts no
  // section.
  EXPECT_EQ(ini.GetText(), "[S]\nk=a [Evil] x=1\n");
}

// A damaged file reads as empty with a note, and is kept aside when the file is written again.
TEST(IniFiles, DamagedFilesGiveDefaultsAndAreKeptAside) {
  TempDir dir;
  struct Case {
    const char* Name;
    // A string with its own length, because the binary case holds zero bytes that would end a
    // plain C string.
    std::string Bytes;
    const char* Reason;
  } cases[] = {
      {"latin1.ini",
       "[S]\nk=Gr\xfc\xdf"
       "e\n",
       "not UTF-8"},
      {"binary.ini", std::string("[S]\nk=\0\0", 8), "binary"},
      {"overlong.ini", "[S]\nk=\xc0\xaf\n", "not UTF-8"},
      {"huge.ini", std::string(kMaxIniFileSize + 1, 'x'), "larger than"},
  };
  // The overlong case spells a slash in two bytes, which UTF-8 forbids; the huge one is a single
  // byte over the limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string file = dir.file(c.Name);
    writeText(file, c.Bytes);
    TMemIniFile ini(file);
    EXPECT_EQ(ini.GetLoadState(), TIniLoadState::lsDamaged);
    EXPECT_NE(ini.LoadNote().find(c.Reason), std::string::npos) << ini.LoadNote();
    EXPECT_NE(ini.LoadNote().find(file), std::string::npos);
    EXPECT_EQ(ini.ReadString("S", "k", "def"), "def");
    ini.WriteString("S", "k", "new");
    // The write first moves the damaged bytes to the .damaged name, then writes a file holding
    // just the new key.
    ini.UpdateFile();
    EXPECT_EQ(readText(file), "[S]\nk=new\n");
    EXPECT_EQ(readText(file + ".damaged"), c.Bytes);
  }

  const std::string folder = dir.file("a folder.ini");
  std::filesystem::create_directory(folder);
  // A folder is there but cannot be read as a file, so it counts as damaged; a missing file is a
  // normal start without a note.
  EXPECT_EQ(TMemIniFile(folder).GetLoadState(), TIniLoadState::lsDamaged);
  EXPECT_EQ(TMemIniFile(dir.file("missing.ini")).GetLoadState(), TIniLoadState::lsNone);
  EXPECT_TRUE(TMemIniFile(dir.file("missing.ini")).LoadNote().empty());
}

TEST(IniFiles, FailedWritesKeepTheOldFile) {
  TempDir dir;
  const std::string file = dir.file("locked.ini");
  writeText(file, "[S]\nk=1\n");
  // Permissions bind only those who are not root.
  if (::geteuid() != 0) {
    ::chmod(file.c_str(), 0);
    EXPECT_EQ(TMemIniFile(file).GetLoadState(), TIniLoadState::lsDamaged);
    ::chmod(file.c_str(), 0600);
    // The file is loaded while it can be read; the folder is locked only afterwards, so that the
    // write alone fails.
    TMemIniFile ini(file);
    ini.WriteString("S", "k", "2");
    ::chmod(dir.path().c_str(), 0500);
    EXPECT_THROW(ini.UpdateFile(), rtl::EFCreateError);
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(readText(file), "[S]\nk=1\n");
  }
  // A damaged file that cannot be moved aside is not written over.
  const std::string damaged = dir.file("damaged.ini");
  writeText(damaged, "k=\xff\n");
  // A folder that is not empty takes the name the damaged file would be moved to, so the move
  // cannot succeed.
  std::filesystem::create_directories(damaged + ".damaged/full");
  TMemIniFile ini(damaged);
  ini.WriteString("S", "k", "2");
  EXPECT_THROW(ini.UpdateFile(), rtl::EFCreateError);
  EXPECT_EQ(readText(damaged), "k=\xff\n");
  // The three entries are locked.ini, damaged.ini and the folder damaged.ini.damaged; the count
  // does not go into subfolders.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);  // no temporary left
}

TEST(IniFiles, Utf8Check) {
  EXPECT_TRUE(IsValidUtf8("zażółć \xF0\x9F\x98\x80"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(IsValidUtf8("\xE2\x82"));          // cut short
}

}  // namespace
}  // namespace vistrel::ini
