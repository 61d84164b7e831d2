// test-label: bytecore
#include "platform/rtl/SafeFileWriter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

namespace vistrel::rtl {
namespace {

namespace fs = std::filesystem;

// Saves files through TSafeFileWriter and looks at the folder afterwards. New bytes go to the
// writer's stream, and the target keeps its old content until Commit; a writer destroyed without
// Commit must leave no trace. Each writer lives in its own block, so that its destructor has run
// before the folder is checked. FilesIn counts files and links directly in the folder, which
// reveals a forgotten temporary file.
size_t FilesIn(const fs::path& folder) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += e.is_regular_file() || e.is_symlink();
  return n;
}

TEST(SafeFileWriter, CommitReplacesTheTargetAndKeepsItsPermissions) {
  test::TempDir dir;
  const std::string target = dir.file("doc.bin");
  test::WriteFileBytes(target, {1, 2, 3});
  ::chmod(target.c_str(), 0640);
  {
    TSafeFileWriter w(target);
    w.Stream().WriteString("new");
    EXPECT_EQ(test::ReadFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));  // not before Commit
    w.Commit();
  }
  EXPECT_EQ(test::ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
  // The 0640 set before the save must survive, although the content was replaced.
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(FilesIn(dir.path()), 1u);
}

TEST(SafeFileWriter, WithoutCommitNothingChangesAndNothingIsLeft) {
  test::TempDir dir;
  const std::string target = dir.file("doc.bin");
  test::WriteFileBytes(target, {1, 2, 3});
  {
    TSafeFileWriter w(target);
    w.Stream().WriteString("half");
  }
  EXPECT_EQ(test::ReadFileBytes(target), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(FilesIn(dir.path()), 1u);
  { TSafeFileWriter w(dir.file("fresh.bin")); }
  EXPECT_FALSE(fs::exists(dir.file("fresh.bin")));
}

TEST(SafeFileWriter, TheNextCommitRemovesWhatACutOffSaveLeft) {
  test::TempDir dir;
  const std::string target = dir.file("doc.bin");
  test::WriteFileBytes(target, {1});
  // What a save killed before its rename leaves, and names that only look alike.
  const char* const leftovers[] = {".doc.bin.0a1b2c", ".doc.bin.ffffff"};
  // Leftovers are a dot, the target's name, a dot and six lower-case hex digits. Each name here
  // breaks one part of that: upper-case digits, five digits, seven digits, another file's name, no
  // leading dot. Removing any of them could delete a user's file.
  const char* const others[] = {".doc.bin.0A1B2C", ".doc.bin.0a1b2", ".doc.bin.0a1b2cd", ".other.bin.0a1b2c",
                                "doc.bin.0a1b2c"};
  for (const char* name : leftovers) test::WriteFileBytes(dir.file(name), {9});
  for (const char* name : others) test::WriteFileBytes(dir.file(name), {9});
  // The name fits the pattern, but a folder is not a leftover and must stay.
  fs::create_directory(dir.file(".doc.bin.123456"));
  {
    TSafeFileWriter w(target);
    w.Stream().WriteString("new");
    w.Commit();
  }
  EXPECT_EQ(test::ReadFileBytes(target), (std::vector<uint8_t>{'n', 'e', 'w'}));
  for (const char* name : leftovers) EXPECT_FALSE(fs::exists(dir.file(name))) << name;
  for (const char* name : others) EXPECT_TRUE(fs::exists(dir.file(name))) << name;
  EXPECT_TRUE(fs::is_directory(dir.file(".doc.bin.123456")));
}

TEST(SafeFileWriter, ALinkIsFollowedAndAMissingFolderFails) {
  test::TempDir dir;
  const std::string real = dir.file("real.bin");
  test::WriteFileBytes(real, {1});
  fs::create_symlink(real, dir.file("link.bin"));
  {
    TSafeFileWriter w(dir.file("link.bin"));
    w.Stream().WriteString("x");
    w.Commit();
  }
  // The link must still be a link: replacing it by a plain file would leave real.bin with the old
  // content.
  EXPECT_TRUE(fs::is_symlink(dir.file("link.bin")));
  EXPECT_EQ(test::ReadFileBytes(real), (std::vector<uint8_t>{'x'}));
  // The constructor itself throws, so a caller learns of a missing folder before writing anything.
  EXPECT_THROW(TSafeFileWriter(dir.file("no/such/folder.bin")), EFCreateError);
}

}  // namespace
}  // namespace vistrel::rtl
