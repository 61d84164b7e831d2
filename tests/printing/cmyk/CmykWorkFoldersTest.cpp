// test-label: hold
// The CMYK export's work folders: a start clears what a killed export of ours left, and nothing of
// another program's, also in the shared /tmp.
#include <gtest/gtest.h>

#include <filesystem>

#include "printing/cmyk/CmykExport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::printing {
namespace {

namespace fs = std::filesystem;

TEST(CmykWorkFolders, OnlyOurOwnLeftOversAreRemoved) {
  test::TempDir dir;
  for (const std::string& parent : {dir.path().string(), std::string()}) {
    const fs::path base = parent.empty() ? fs::path("/tmp") : fs::path(parent);
    const std::string ours = MakeCmykWorkFolder(parent);
    ASSERT_EQ(fs::path(ours).parent_path().parent_path(), base);
    test::WriteFileBytes(ours + "tempcmyk.tif", {1, 2, 3});
    // Another program's folder of the same pattern, with something in it.
    std::string theirs = (base / "cmyk-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(theirs.data()));
    test::WriteFileBytes(theirs + "/work.dat", {4});

    RemoveStaleCmykWorkFolders(parent);
    EXPECT_FALSE(fs::exists(ours)) << parent;
    EXPECT_TRUE(fs::exists(theirs + "/work.dat")) << parent;
    fs::remove_all(theirs);
  }
}

}  // namespace
}  // namespace vistrel::printing
