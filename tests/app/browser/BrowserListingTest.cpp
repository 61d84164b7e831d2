// test-label: browser
#include "app/browser/BrowserListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/AppState.h"
#include "app/files/DesignThumbnail.h"
#include "app/files/RecentFolders.h"
#include "docengine/storage/sdStorage.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Streams.h"
#include "tests/app/browser/BrowserFixtures.h"
#include "tests/support/TestSupport.h"

namespace vistrel::app {
namespace {

namespace fs = std::filesystem;

// Exercises the browser's logic against real files in temporary directories, with no window
// involved. The fixture tests write designs, thumbnails and pictures to disk, list the folder, and
// pass the resulting entries on to the picture loader, the choice and the deletion. The tests
// after them cover the modes and their roots, the tile and caption geometry, the list of recent
// folders and the order of names. Fixture tests depend on the placeholder picture that the setup
// writes and on one storage object reused for successive loads.
std::vector<uint8_t> jpegBytes(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r) {
  return test::JpegOf(width, height, (uint32_t{r} << 16) | (uint32_t{g} << 8) | b);
}

const auto writeContainer = test::WriteContainer;

// Binary mode keeps "\r\n" and embedded zero bytes exactly as given. The temporary stream closes
// at the end of the statement, so the next line of a test can already read the file. The parent
// folder has to exist beforehand.
void writeText(const std::string& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// GoogleTest builds a new fixture object for each test, so neither the files nor the state of the
// storage carry over from one test to another.
class BrowserFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = Dir.file("designs/");
    fs::create_directories(Folder);
    fs::create_directories(Dir.file("local"));
    // Red and square at 40 x 40, so a tile that fell back to it is recognised by tsSquare; the
    // other pictures in the precedence test are portrait or landscape.
    test::WriteFileBytes(Dir.file("local/noimage.jpg"), jpegBytes(40, 40, 0, 0, 255));
  }
  std::string Local() const { return Dir.file("local/"); }
  // Loads through the shared Storage on purpose: a file left open by one load would still show in
  // its stream count afterwards.
  TTilePicture picture(const TBrowserEntry& e) {
    return LoadTilePicture(Storage, e.PictureFile, e.File, Local() + "noimage.jpg");
  }
  test::TempDir Dir;
  // Ends with a slash, so tests append bare file names to it and compare the joined paths as whole
  // strings.
  std::string Folder;
  TsdStorage Storage;
};

// The expected table is matched to the entries by index, so this also relies on the listing coming
// back in order from a to f.
TEST_F(BrowserFolder, ATileTakesItsPictureFromSideCarThenThumbThenPlaceholder) {
  // a.vsl with a side-car a.jpg (portrait), b.vsl with a landscape thumb, c.vsl not a container,
  // d.vsl a container without thumb, e.vsl a damaged container, f.vsl with a thumb that is no JPEG.
  writeContainer(Folder + "a.vsl", {{"thumb", jpegBytes(270, 150, 0, 255, 0)}, {"page", {1, 2, 3}}});
  // Differs from the thumb inside a.vsl in both shape and colour: blue portrait against green
  // landscape. Either check alone tells which of the two was used.
  test::WriteFileBytes(Folder + "a.jpg", jpegBytes(150, 270, 255, 0, 0));
  // The stream name is in capitals here and in lower case in a.vsl; both must be found as the
  // thumb.
  writeContainer(Folder + "b.vsl", {{"THUMB", jpegBytes(270, 150, 0, 255, 0)}, {"page", {1}}});
  writeText(Folder + "c.vsl", "not a design at all");
  writeContainer(Folder + "d.vsl", {{"page", {1}}});
  // The explicit length 6 keeps the zero byte that would otherwise end the string. With the eight
  // filler bytes the file is 14 bytes long.
  writeText(Folder + "e.vsl", std::string("STOR\x01\x00", 6) + std::string(8, '\x7f'));
  writeContainer(Folder + "f.vsl", {{"thumb", {'n', 'o'}}});
  writeText(Folder + "notes.txt", "x");

  const auto entries = ListBrowserEntries(Folder, ".vsl");
  // Eight files are in the folder, but a.jpg and notes.txt do not match the mask. This must stop
  // the test on a mismatch, because the lines below index both the entries and the six expected
  // rows.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].Caption, "a");
  EXPECT_EQ(entries[0].File, Folder + "a.vsl");
  EXPECT_EQ(entries[0].PictureFile, Folder + "a.jpg");

  const std::vector<std::pair<TTilePictureSource, TThumbShape>> expected = {
      {TTilePictureSource::tpSideCar, TThumbShape::tsPortrait},
      {TTilePictureSource::tpThumb, TThumbShape::tsLandscape},
      {TTilePictureSource::tpPlaceholder, TThumbShape::tsSquare},
      {TTilePictureSource::tpPlaceholder, TThumbShape::tsSquare},
      {TTilePictureSource::tpPlaceholder, TThumbShape::tsSquare},
      {TTilePictureSource::tpPlaceholder, TThumbShape::tsSquare},
  };
  for (size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(entries[i].Caption);
    const TTilePicture p = picture(entries[i]);
    EXPECT_EQ(p.Source, expected[i].first);
    EXPECT_EQ(ThumbShapeOf(p.Bitmap.GetWidth(), p.Bitmap.GetHeight()), expected[i].second);
    EXPECT_EQ(Storage.GetStreamCount(), 0);  // the storage lets go of every file
  }
  // The side-car is shown as it is (blue, B G R order), the thumb at half its size.
  const TTilePicture a = picture(entries[0]);
  // JPEG is lossy, so the blue byte is checked against a threshold instead of 255. The green thumb
  // would give a value near 0 here.
  EXPECT_GT(a.Bitmap.ScanLine(10)[0], 200);
  const TTilePicture b = picture(entries[1]);
  EXPECT_EQ(b.Bitmap.GetWidth(), 135);
  EXPECT_EQ(b.Bitmap.GetHeight(), 75);
}

TEST_F(BrowserFolder, AFolderMadeForEachLanguageStandsInTheUsersLanguageOnly) {
  fs::create_directories(Folder + "Polski");
  // Exists so that "Polski/../plain" names a real folder. Its refusal then shows that a language
  // must be a plain folder name, not a path that happens to resolve; ".." and "." test the same
  // rule.
  fs::create_directories(Folder + "plain");
  writeText(Folder + "Year.vsl", "x");
  writeText(Folder + "Polski/Rok.vsl", "x");
  const struct {
    std::string Language, Expected;
  } cases[] = {{"Polski", Folder + "Polski/"}, {"English", Folder}, {"", Folder},
               {"..", Folder}, {"Polski/../plain", Folder}, {".", Folder}};
  for (const auto& c : cases) EXPECT_EQ(FolderInLanguage(Folder, c.Language), c.Expected) << c.Language;
  // Year.vsl in the parent folder must not appear: the language folder replaces the parent in the
  // listing and is not merged with it.
  const auto entries = ListBrowserEntries(FolderInLanguage(Folder, "Polski"), ".vsl");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].Caption, "Rok");
}

TEST_F(BrowserFolder, WithoutPlaceholderATileHasNoPicture) {
  // Takes away the last fallback after the setup has written it; c.vsl has neither a side-car nor
  // a thumb.
  fs::remove(Dir.file("local/noimage.jpg"));
  writeText(Folder + "c.vsl", "plain text");
  const TTilePicture p = picture(ListBrowserEntries(Folder, ".vsl").at(0));
  EXPECT_EQ(p.Source, TTilePictureSource::tpNone);
  EXPECT_TRUE(p.Bitmap.IsEmpty());
}

TEST_F(BrowserFolder, ThumbnailReaderRefusesWhatIsNoThumbnail) {
  // One byte over the limit, the smallest size that has to be refused.
  writeContainer(Folder + "big.vsl", {{"thumb", std::vector<uint8_t>(kMaxThumbnailBytes + 1, 0xFF)}});
  EXPECT_FALSE(ReadDesignThumbnail(Folder + "big.vsl"));
  EXPECT_FALSE(ReadDesignThumbnail(Folder + "missing.vsl"));
  fs::create_directories(Folder + "folder.vsl");
  EXPECT_FALSE(ReadDesignThumbnail(Folder + "folder.vsl"));
  // A JPEG named as a design is no container: no preview.
  test::WriteFileBytes(Folder + "photo.vsl", jpegBytes(20, 10, 1, 2, 3));
  EXPECT_FALSE(ReadDesignThumbnail(Folder + "photo.vsl"));
  const auto thumb = jpegBytes(150, 150, 9, 9, 9);
  writeContainer(Folder + "card.VSL", {{"thumb", thumb}, {"page", std::vector<uint8_t>(100000, 7)}});
  // The stored bytes come back unchanged, neither decoded nor scaled; halving belongs to the tile
  // picture. The large page stream beside the thumb and the capital extension make no difference.
  EXPECT_EQ(ReadDesignThumbnail(Folder + "card.VSL"), thumb);
}

TEST(BrowserPreview, ThumbnailDocumentsByLowerCasedExtension) {
  for (const char* yes : {"card.VSL", "a/b.vsl", "x.Nqt", "y.lmt"}) EXPECT_TRUE(IsThumbnailDocument(yes)) << yes;
  // The near misses: "vsl" has no dot, in "a.vsl/b" the dot belongs to the folder, "b.vsl.bak"
  // ends in another extension, and "c.vs" is one letter short.
  for (const char* no : {"card.jpg", "vsl", "a.vsl/b", "b.vsl.bak", "c.vs"}) EXPECT_FALSE(IsThumbnailDocument(no)) << no;
}

TEST_F(BrowserFolder, TexturesAndStylesListPicturesAndAnswerWithTheirOwnFiles) {
  test::WriteFileBytes(Folder + "b.jpg", jpegBytes(30, 30, 5, 5, 5));
  test::WriteFileBytes(Folder + "B2.JPG", jpegBytes(30, 30, 5, 5, 5));
  writeContainer(Folder + "x.vsl", {{"thumb", jpegBytes(30, 30, 5, 5, 5)}});
  const auto entries = ListBrowserEntries(Folder, ".jpg");
  // The mask ".jpg" also takes B2.JPG, so case is ignored, while x.vsl is left out. B2 sorts
  // before b, which fixes the indexes used below.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Caption, "B2");
  EXPECT_EQ(picture(entries[1]).Source, TTilePictureSource::tpSideCar);

  // A style preview without its style file still answers; the caller finds no b.vsy.
  const TBrowserResult style = BrowserChoice(TBrowserRequest::rmStyle, Folder, entries[1]);
  // The chosen entry is b.jpg; the style and design names come from swapping its extension, with
  // no check that either file exists.
  EXPECT_EQ(style.SelectedStyleFile, Folder + "b.vsy");
  EXPECT_EQ(style.SelectedDesignFile, Folder + "b.vsl");
  EXPECT_TRUE(style.SelectedTextureFile.empty());
  EXPECT_FALSE(fs::exists(style.SelectedStyleFile));

  const TBrowserResult texture = BrowserChoice(TBrowserRequest::rmTextures, Folder, entries[0]);
  // The texture is the picture itself, so its name keeps the capitals it has on disk.
  EXPECT_EQ(texture.SelectedTextureFile, Folder + "B2.JPG");
  EXPECT_TRUE(texture.SelectedStyleFile.empty());

  const TBrowserEntry design{"x", Folder + "x.vsl", Folder + "x.jpg"};
  for (TBrowserRequest r : {TBrowserRequest::rmLoadNew, TBrowserRequest::rmLoadCal, TBrowserRequest::rmCreator,
                            TBrowserRequest::rmCreatorNew}) {
    const TBrowserResult res = BrowserChoice(r, Folder, design);
    EXPECT_EQ(res.SelectedDesignFile, Folder + "x.vsl");
    EXPECT_TRUE(res.SelectedTextureFile.empty() && res.SelectedStyleFile.empty());
  }
}

TEST_F(BrowserFolder, DeletingRemovesTheDesignAndItsSideCars) {
  writeContainer(Folder + "a.vsl", {{"thumb", jpegBytes(30, 20, 5, 5, 5)}});
  test::WriteFileBytes(Folder + "a.jpg", jpegBytes(30, 20, 5, 5, 5));
  writeText(Folder + "a.vsy", "style");
  // Shares its first letter with a.vsl, so a deletion that matched by prefix instead of the whole
  // base name would remove it too.
  writeText(Folder + "ab.vsl", "another");
  const auto entries = ListBrowserEntries(Folder, ".vsl");
  ASSERT_EQ(entries.size(), 2u);
  // An empty result stands for success.
  EXPECT_TRUE(DeleteBrowserEntry(Folder, entries[0]).empty());
  for (const char* gone : {"a.vsl", "a.jpg", "a.vsy"}) EXPECT_FALSE(fs::exists(Folder + gone)) << gone;
  EXPECT_TRUE(fs::exists(Folder + "ab.vsl"));
  // Deleting again finds nothing to delete and is no error.
  EXPECT_TRUE(DeleteBrowserEntry(Folder, entries[0]).empty());
}

TEST(BrowserModes, EachModeHasItsRootMaskButtonsAndGroup) {
  test::TempDir dir;
  for (const char* d : {"newblank", "textures", "styles"}) fs::create_directories(dir.path() / d);
  TAppState state;
  state.AppFolder = dir.path().string() + "/";
  state.TemplatesFolder = "/home/u/Documents/Vistrel templates/";
  const std::string v = state.AppFolder;
  struct Row {
    const char* mode;
    const char* root;
    const char* ext;
    // Checked in this order against ChangeFolder, LoadFromFile and DeleteOnTiles.
    bool change, load, del;
    TBrowserGroup group;
  };
  const Row rows[] = {
      {"loadnew", "/home/u/Documents/Vistrel templates/", ".vsl", true, true, true, TBrowserGroup::bgTemplates},
      {"loadcal", "/home/u/Documents/Vistrel templates/", ".vsl", true, true, true, TBrowserGroup::bgTemplates},
      {"creator", "/home/u/Documents/Vistrel templates/", ".vsl", true, true, true, TBrowserGroup::bgTemplates},
      {"creatornew", "newblank/", ".vsl", false, true, true, TBrowserGroup::bgBlank},
      {"textury", "textures/", ".jpg", false, false, false, TBrowserGroup::bgTextures},
      {"style", "styles/", ".jpg", false, false, true, TBrowserGroup::bgStyles},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    const TBrowserModeInfo info = BrowserModeInfo(r.mode, state);
    // A root that starts with a slash is taken as it stands; the others lie below the program
    // folder, so "styles/" becomes AppFolder + "styles/".
    EXPECT_EQ(info.Root, r.root[0] == '/' ? std::string(r.root) : v + r.root);
    EXPECT_EQ(info.Extension, r.ext);
    EXPECT_EQ(info.ChangeFolder, r.change);
    EXPECT_EQ(info.LoadFromFile, r.load);
    EXPECT_EQ(info.DeleteOnTiles, r.del);
    EXPECT_EQ(info.Group, r.group);
  }
  // Modes are compared exactly; "nowy" is no request.
  for (const char* other : {"LoadNew", "nowy", "", "style "}) EXPECT_EQ(BrowserRequestOf(other), TBrowserRequest::rmNone);
}

TEST(BrowserModes, ShippedContentIsInTheProgramFolder) {
  test::TempDir dir;
  const std::string app = dir.path().string() + "/";
  fs::create_directories(dir.path() / "styles");
  EXPECT_EQ(ShippedContent(app, "styles"), app + "styles/");
  // Neither this name nor noimage.jpg exists on disk, yet one gets a closing slash and the other
  // does not, so existence does not decide it.
  EXPECT_EQ(ShippedContent(app, "nothing here"), app + "nothing here/");
  EXPECT_EQ(ShippedContent(app, "noimage.jpg"), app + "noimage.jpg");
  TAppState state;
  state.AppFolder = app;
  state.LocalFolder = dir.file("local") + "/";
  // Has to run before the local picture is written: the program folder's path is the answer until
  // a local file exists, and then the local one wins.
  EXPECT_EQ(PlaceholderPicture(state), app + "noimage.jpg");
  fs::create_directories(dir.path() / "local");
  writeText(dir.file("local/noimage.jpg"), "x");
  EXPECT_EQ(PlaceholderPicture(state), dir.file("local/noimage.jpg"));
}

TEST(BrowserModes, LoadcalStartsInTheCalendarsFolderElseTheFirst) {
  const std::vector<std::string> withCal = {"Business", "Old calendars", "calendars 2027"};
  const std::vector<std::string> without = {"Business", "Calendars", "Private"};
  // "Old calendars" at index 1 matches in the middle of its name and comes before "calendars
  // 2027", so the first match wins and the passed index 2 is ignored.
  EXPECT_EQ(InitialSubfolder(TBrowserRequest::rmLoadCal, withCal, 2), 1);
  EXPECT_EQ(InitialSubfolder(TBrowserRequest::rmLoadCal, without, 2), 0);  // case-sensitive
  EXPECT_EQ(InitialSubfolder(TBrowserRequest::rmLoadCal, {}, 0), -1);
  EXPECT_EQ(InitialSubfolder(TBrowserRequest::rmLoadNew, withCal, 2), 2);
  // Three folders allow indexes 0 to 2, so 3 selects nothing rather than being clamped to the last
  // one.
  EXPECT_EQ(InitialSubfolder(TBrowserRequest::rmStyle, withCal, 3), -1);  // beyond the list: nothing
}

TEST(BrowserModes, SubfoldersAreListedSortedWithoutHiddenOnesOrFiles) {
  test::TempDir dir;
  // Created out of order, so the sorted result cannot come from the order of creation.
  for (const char* d : {"b", "a", ".hidden"}) fs::create_directories(dir.path() / d);
  writeText(dir.file("file.vsl"), "x");
  EXPECT_EQ(BrowserSubfolders(dir.path().string()), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(BrowserSubfolders(dir.file("missing")).empty());
}

TEST(BrowserGeometry, TilesAtEachZoom) {
  struct Row {
    int32_t zoom;
    // Left, Top, width and height of a tile in the first cell. A portrait is centred in the
    // landscape width, 5 + (136 - 42) / 2 = 52 at zoom 1; a square has its own offset.
    TTileRect landscape, portrait, square;
    int32_t pitchX, pitchY;
  };
  const Row rows[] = {
      {1, {5, 5, 136, 82}, {52, 5, 42, 82}, {35, 5, 82, 82}, 148, 98},
      {2, {5, 5, 68, 41}, {28, 5, 21, 41}, {20, 5, 41, 41}, 74, 47},
      {3, {5, 5, 45, 27}, {20, 5, 14, 27}, {15, 5, 27, 27}, 49, 31},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.zoom);
    // Wide enough to keep all three tiles in one row. Each NextTile call uses up one cell whatever
    // the shape, so the expected Left grows by one pitch per call: at zoom 1 the portrait is at 52
    // + 148 = 200 and the square at 35 + 296 = 331.
    TTileLayout one(10000, r.zoom, TTileLayout::TPass::tpListing);
    EXPECT_EQ(one.NextTile(TThumbShape::tsLandscape), r.landscape);
    TTileRect p = r.portrait;
    p.Left += r.pitchX;
    EXPECT_EQ(one.NextTile(TThumbShape::tsPortrait), p);
    TTileRect s = r.square;
    s.Left += 2 * r.pitchX;
    EXPECT_EQ(one.NextTile(TThumbShape::tsSquare), s);
    // An area just one tile wide puts every tile on a row of its own.
    TTileLayout narrow(100, r.zoom, TTileLayout::TPass::tpListing);
    narrow.NextTile(TThumbShape::tsLandscape);
    // At zoom 1 the tile is wider than the area and still gets a row. At zoom 3 a second tile
    // would span 54 to 99, inside the 100, and is nevertheless expected on the next row.
    EXPECT_EQ(narrow.NextTile(TThumbShape::tsLandscape).Top, 5 + r.pitchY);
  }
}

TEST(BrowserGeometry, WidthSixHundredThirtyThreeWrapsAfterFourAtZoomOne) {
  TTileLayout layout(633, 1, TTileLayout::TPass::tpListing);
  std::vector<std::pair<int32_t, int32_t>> places;
  for (int i = 0; i < 5; ++i) {
    const TTileRect r = layout.NextTile(TThumbShape::tsLandscape);
    places.emplace_back(r.Left, r.Top);
  }
  // The step is 148 across. A fifth tile at 597 would end at 733, beyond 633, so it starts the
  // next row at 5 + 98 = 103.
  EXPECT_EQ(places, (std::vector<std::pair<int32_t, int32_t>>{{5, 5}, {153, 5}, {301, 5}, {449, 5}, {5, 103}}));
  // Captions sit under their tiles: 83 + 98k after a listing, 85 + 98k after a re-layout.
  TTileLayout listing(633, 1, TTileLayout::TPass::tpListing);
  TTileLayout relayout(633, 1, TTileLayout::TPass::tpRelayout);
  std::vector<int32_t> tops, relaidTops;
  for (int i = 0; i < 5; ++i) {
    // No tiles are requested from these two layouts, so NextCaption must advance and wrap by its
    // own calls.
    tops.push_back(listing.NextCaption().Top);
    relaidTops.push_back(relayout.NextCaption().Top);
  }
  EXPECT_EQ(tops, (std::vector<int32_t>{83, 83, 83, 83, 181}));
  EXPECT_EQ(relaidTops, (std::vector<int32_t>{85, 85, 85, 85, 183}));
}

// --- recent template folders ---

TEST(RecentFolders, UpdateRule) {
  auto numbered = [](int from, int count) {
    std::vector<std::string> v;
    for (int i = 0; i < count; ++i) v.push_back("/f" + std::to_string(from + i));
    return v;
  };
  // Stands in for the check that a folder still exists, so the made-up paths need no disk.
  const auto all = [](const std::string&) { return true; };
  struct Row {
    const char* name;
    std::vector<std::string> before;
    std::string path;
    std::vector<std::string> after;
  };
  std::vector<std::string> twentyTwo = numbered(0, 22);
  twentyTwo.push_back("/chosen");  // line 23: beyond line 21
  // Neither /f21 nor /chosen survives: the path counts as present, so it is not inserted again,
  // and the cut to 21 lines then drops it.
  std::vector<std::string> afterBeyond = numbered(0, 21);
  // A new folder goes in second place, behind the first line, which keeps its position. All 21 old
  // lines stay, giving 22.
  std::vector<std::string> twentyOnePlus = numbered(0, 1);
  twentyOnePlus.push_back("/new");
  for (auto& s : numbered(1, 20)) twentyOnePlus.push_back(s);
  // The 22 lines are cut to 21 before the insertion, which drops /f20 and leaves 22 again: /f0,
  // /newer, /new, then /f1 to /f19.
  std::vector<std::string> nextTime = numbered(0, 1);
  nextTime.push_back("/newer");
  nextTime.push_back("/new");
  for (auto& s : numbered(1, 19)) nextTime.push_back(s);
  const Row rows[] = {
      {"first use", {"/root"}, "/f", {"/root", "/f"}},
      {"empty list", {}, "/f", {"/f"}},
      {"present stays in place", {"/a", "/b", "/c"}, "/c", {"/a", "/b", "/c"}},
      {"present as first", {"/a", "/b"}, "/a", {"/a", "/b"}},
      {"present only beyond line 21", twentyTwo, "/chosen", afterBeyond},
      {"21 plus one", numbered(0, 21), "/new", twentyOnePlus},
      {"22 then one more", twentyOnePlus, "/newer", nextTime},
      {"exact comparison", {"/a", "/B"}, "/b", {"/a", "/b", "/B"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(UpdateRecentFolders(r.before, r.path, all), r.after);
  }
  EXPECT_EQ(twentyOnePlus.size(), 22u);
  // Folders that disappeared are dropped, the first line too.
  const auto gone = [](const std::string& p) { return p != "/gone" && p != "/root"; };
  // With /root gone, /a moves up to first, and /c is inserted behind it.
  EXPECT_EQ(UpdateRecentFolders({"/root", "/a", "/gone", "/b"}, "/c", gone),
            (std::vector<std::string>{"/a", "/c", "/b"}));
}

TEST(RecentFolders, FileRoundTripAndDamagedFiles) {
  test::TempDir dir;
  const std::string file = RecentFoldersFile(dir.file("local"));
  EXPECT_EQ(file, dir.file("local") + "/data/templates.ini");
  // Nothing has been saved yet; a missing file yields a list holding just the fallback folder.
  EXPECT_EQ(LoadRecentFolders(file, "/root"), std::vector<std::string>{"/root"});
  SaveRecentFolders(file, {"/root", "/f ü"});
  EXPECT_EQ(LoadRecentFolders(file, "/other"), (std::vector<std::string>{"/root", "/f ü"}));
  // A folder whose name holds a line break would come back as two; it is not kept.
  SaveRecentFolders(file, {"/root", "/two\nlines", "/cr\r", "/b"});
  EXPECT_EQ(LoadRecentFolders(file, "/other"), (std::vector<std::string>{"/root", "/b"}));
  // Covers Windows line ends, a blank line that must be skipped, and a last line without a break.
  writeText(file, "/a\r\n\r\n/b");
  EXPECT_EQ(LoadRecentFolders(file, "/x"), (std::vector<std::string>{"/a", "/b"}));
  // The length 5 keeps the zero byte in the text. One such byte discards the whole file, /a
  // included, and the fallback is returned.
  writeText(file, std::string("/a\0/b", 5));
  EXPECT_EQ(LoadRecentFolders(file, "/x"), std::vector<std::string>{"/x"});
}

TEST(BrowserOrder, CardSizesComeByTheirNumbers) {
  std::vector<std::string> names = {"90 x 50 mm.vsl", "170 x 54 mm.vsl", "88.9 x 50.8 mm.vsl", "9 x 5 mm.vsl",
                                    "85 x 54.2 mm.vsl", "85 x 54 mm.vsl", "B2.vsl", "b.vsl"};
  // Leading numbers compare by value, so 9 comes before 85 and 170 comes last among the sizes,
  // where plain text order would put 170 first. With 85 equal, the second number decides: 54
  // before 54.2.
  std::sort(names.begin(), names.end(), NaturalNameLess);
  EXPECT_EQ(names, (std::vector<std::string>{"9 x 5 mm.vsl", "85 x 54 mm.vsl", "85 x 54.2 mm.vsl", "88.9 x 50.8 mm.vsl",
                                             "90 x 50 mm.vsl", "170 x 54 mm.vsl", "B2.vsl", "b.vsl"}));
}

}  // namespace
}  // namespace vistrel::app
