// test-label: firstuse
// A first start copies the shipped templates, the placeholder and the sample face into the user's
// folders; a second start copies nothing, and never over a file the user changed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/AppState.h"
#include "app/browser/BrowserListing.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

void put(const std::string& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(file).parent_path());
  test::WriteFileBytes(file, bytes);
}

TEST(FirstStartCopy, ShippedTemplatesAndPlaceholderReachTheUsersFoldersOnce) {
  test::TempDir dir;
  const std::string program = dir.file("program/");
  put(program + "Vistrel templates/Business cards/Card.vsl", {1, 2, 3});
  put(program + "Vistrel templates/calendars/Year.vsl", {4, 5});
  put(program + "noimage.jpg", {0xFF, 0xD8});
  put(program + "face.jpg", {0xFF, 0xD8, 0xFF});
  TAppState state;
  state.AppFolder = program;
  state.TemplatesFolder = dir.file("Documents/Vistrel templates/");
  state.LocalFolder = dir.file("home/");

  EXPECT_EQ(CopyShippedContentForUser(state), 4);
  EXPECT_EQ(test::ReadFileBytes(state.TemplatesFolder + "Business cards/Card.vsl"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(test::ReadFileBytes(state.TemplatesFolder + "calendars/Year.vsl"), (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(test::ReadFileBytes(state.LocalFolder + "noimage.jpg"), (std::vector<uint8_t>{0xFF, 0xD8}));
  EXPECT_EQ(PlaceholderPicture(state), state.LocalFolder + "noimage.jpg");
  EXPECT_EQ(test::ReadFileBytes(state.LocalFolder + "face.jpg"), (std::vector<uint8_t>{0xFF, 0xD8, 0xFF}));
  EXPECT_EQ(BrowserSubfolders(state.TemplatesFolder), (std::vector<std::string>{"Business cards", "calendars"}));

  // The user changes one and deletes another: a second start leaves both as they are.
  test::WriteFileBytes(state.TemplatesFolder + "Business cards/Card.vsl", {9});
  fs::remove(state.TemplatesFolder + "calendars/Year.vsl");
  test::WriteFileBytes(state.LocalFolder + "noimage.jpg", {7});
  EXPECT_EQ(CopyShippedContentForUser(state), 0);
  EXPECT_EQ(test::ReadFileBytes(state.TemplatesFolder + "Business cards/Card.vsl"), (std::vector<uint8_t>{9}));
  EXPECT_FALSE(fs::exists(state.TemplatesFolder + "calendars/Year.vsl"));
  EXPECT_EQ(test::ReadFileBytes(state.LocalFolder + "noimage.jpg"), (std::vector<uint8_t>{7}));
}

}  // namespace
}  // namespace vistrel::app
