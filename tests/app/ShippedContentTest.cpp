// test-label: browser
// The content the build writes beside the program: every design opens as a design and carries a
// thumbnail of its page's shape, the template root has a "calendars" folder, every texture and
// style preview is a picture, and every style file is a zlib stream of effects (judged by python3).
#include <gtest/gtest.h>

#include <filesystem>

#include "app/browser/BrowserListing.h"
#include "app/files/DesignFiles.h"
#include "app/files/DesignThumbnail.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

const fs::path kContent = VISTREL_BINARY_DIR "/resources";

std::vector<fs::path> filesUnder(const fs::path& root, const std::string& ext) {
  std::vector<fs::path> all;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root, ec))
    if (e.is_regular_file() && e.path().extension() == ext) all.push_back(e.path());
  return all;
}

TEST(ShippedContent, DesignsOpenAndCarryAThumbnailOfTheirShape) {
  const auto designs = filesUnder(kContent / "Vistrel templates", ".vsl");
  const auto blanks = filesUnder(kContent / "newblank", ".vsl");
  ASSERT_GE(designs.size(), 4u);
  ASSERT_GE(blanks.size(), 4u);
  EXPECT_EQ(BrowserSubfolders((kContent / "Vistrel templates").string()),
            (std::vector<std::string>{"Business cards", "calendars"}));
  std::vector<fs::path> all = designs;
  all.insert(all.end(), blanks.begin(), blanks.end());
  for (const fs::path& file : all) {
    SCOPED_TRACE(file.string());
    TdtpDocument doc;
    EXPECT_EQ(ReadDesignFile(doc, file.string()), TDesignForm::dfDesign);
    ASSERT_EQ(doc.GetPageCount(), 2);
    const auto thumb = ReadDesignThumbnail(file.string());
    ASSERT_TRUE(thumb);
    imaging::TIEBitmap picture;
    imaging::TIOParams params;
    imaging::LoadImageFromBuffer(thumb->data(), thumb->size(), picture, params);
    EXPECT_EQ(params.FileType, imaging::TIOFileType::ioJPEG);
    const TThumbSize size = DesignThumbSize(doc.GetPages(0)->GetPageWidth(), doc.GetPages(0)->GetPageHeight());
    EXPECT_EQ(picture.GetWidth(), size.Width);
    EXPECT_EQ(picture.GetHeight(), size.Height);
  }
}

TEST(ShippedContent, PicturesAndStyles) {
  std::vector<fs::path> pictures = filesUnder(kContent / "textures", ".jpg");
  ASSERT_GE(pictures.size(), 3u);
  const auto previews = filesUnder(kContent / "styles", ".jpg");
  ASSERT_GE(previews.size(), 2u);
  pictures.insert(pictures.end(), previews.begin(), previews.end());
  pictures.push_back(kContent / "noimage.jpg");
  for (const fs::path& file : pictures) {
    SCOPED_TRACE(file.string());
    const auto bytes = test::ReadFileBytes(file.string());
    imaging::TIEBitmap picture;
    ASSERT_TRUE(DecodeTilePicture(bytes.data(), bytes.size(), picture));
  }
  const std::string python = test::PythonWith("zlib");
  ASSERT_FALSE(python.empty());
  for (const fs::path& preview : previews) {
    fs::path style = preview;
    style.replace_extension(".vsy");
    ASSERT_TRUE(fs::exists(style)) << style;
    std::string out;
    // The root is "<>" holding Effect elements only: nothing else before the first or after the last.
    const std::string script =
        "import re,sys,zlib; t=zlib.decompress(open(sys.argv[1],\"rb\").read()).decode(\"utf-8\"); "
        "b=t[t.index(\"<>\")+2:t.rindex(\"</>\")]; "
        "print(t.startswith(\"<?xml\") and b.count(\"<Effect \")>0 and "
        "re.sub(r\"<Effect [^>]*>.*?</Effect>\", \"\", b, flags=re.S).strip()==\"\")";
    ASSERT_TRUE(test::RunCommand(python + " -c '" + script + "' '" + style.string() + "'", out));
    EXPECT_EQ(out, "True\n") << style;
  }
}

}  // namespace
}  // namespace vistrel::app
