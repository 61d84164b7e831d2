/*
 * Supplies the design browser with its data, from the mode text to the files a click selects or
 * deletes. BrowserModeInfo turns the mode into a root folder, an extension and button flags;
 * BrowserSubfolders and InitialSubfolder give the folder list and its starting row, and
 * ListBrowserEntries reads one folder into sorted entries. BrowserChoice and DeletedFiles then
 * derive their file names from an entry's caption and found file. TTileLayout is the one part that
 * carries state between calls, a running position for tiles and another for captions, while the
 * functions work from their arguments and the disk.
 */
#include "app/browser/BrowserListing.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/AppState.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {
namespace fs = std::filesystem;
}  // namespace

TBrowserRequest BrowserRequestOf(const std::string& mode) {
  if (mode == "loadnew") return TBrowserRequest::rmLoadNew;
  if (mode == "loadcal") return TBrowserRequest::rmLoadCal;
  if (mode == "creator") return TBrowserRequest::rmCreator;
  if (mode == "creatornew") return TBrowserRequest::rmCreatorNew;
  if (mode == "textury") return TBrowserRequest::rmTextures;
  if (mode == "style") return TBrowserRequest::rmStyle;
  return TBrowserRequest::rmNone;
}

TBrowserModeInfo BrowserModeInfo(const std::string& mode, const TAppState& state) {
  TBrowserModeInfo info;
  info.Request = BrowserRequestOf(mode);
  switch (info.Request) {
    // No request shares the template settings, so there is still a root to list; its LoadFromFile
    // is taken back after the switch.
    case TBrowserRequest::rmNone:
    case TBrowserRequest::rmLoadNew:
    case TBrowserRequest::rmLoadCal:
    case TBrowserRequest::rmCreator:
      info.Root = rtl::IncludeTrailingPathDelimiter(state.TemplatesFolder);
      info.Extension = ".vsl";
      info.ChangeFolder = info.LoadFromFile = info.DeleteOnTiles = true;
      info.Group = TBrowserGroup::bgTemplates;
      break;
    case TBrowserRequest::rmCreatorNew:
      info.Root = ShippedContent(state.AppFolder, "newblank");
      info.Extension = ".vsl";
      info.LoadFromFile = info.DeleteOnTiles = true;
      info.Group = TBrowserGroup::bgBlank;
      break;
    case TBrowserRequest::rmTextures:
      info.Root = ShippedContent(state.AppFolder, "textures");
      info.Extension = ".jpg";
      info.Group = TBrowserGroup::bgTextures;
      break;
    case TBrowserRequest::rmStyle:
      info.Root = ShippedContent(state.AppFolder, "styles");
      info.Extension = ".jpg";
      info.DeleteOnTiles = true;
      info.Group = TBrowserGroup::bgStyles;
      // Without a LocalFolder, UserFolder stays empty instead of naming a "styles/" folder that is
      // not below the user's data.
      if (!state.LocalFolder.empty()) info.UserFolder = rtl::IncludeTrailingPathDelimiter(state.LocalFolder) + "styles/";
      break;
  }
  // Without a request the browser shows nothing it could load.
  if (info.Request == TBrowserRequest::rmNone) info.LoadFromFile = false;
  return info;
}

int32_t CopyShippedContentForUser(const TAppState& state) {
  int32_t copied = 0;
  std::error_code ec;
  auto copyNew = [&](const fs::path& from, const fs::path& to, bool asShipped) {
    std::error_code e;
    // fs::exists follows links and answers false for one whose target is gone; the second test
    // keeps such a link from counting as a free place.
    if (fs::exists(to, e) || fs::is_symlink(to, e)) return;
    fs::create_directories(to.parent_path(), e);
    // skip_existing covers a file that appears after the test above: copy_file then answers false,
    // and the file is neither overwritten nor counted.
    if (!fs::copy_file(from, to, fs::copy_options::skip_existing, e) || e) return;
    // Counted before the write permission is removed, so a copy whose permissions cannot be
    // changed still counts.
    ++copied;
    // A template stays as shipped: Save of it asks for a name of the user's own.
    if (asShipped)
      fs::permissions(to, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove, e);
  };
  const fs::path templates = rtl::ExcludeTrailingPathDelimiters(state.TemplatesFolder);
  // The folder's existence alone marks the first start. Once it is there, templates the user has
  // deleted do not come back, and ones shipped later are not added.
  if (!state.TemplatesFolder.empty() && !fs::exists(templates, ec)) {
    const fs::path shipped = rtl::ExcludeTrailingPathDelimiters(ShippedContent(state.AppFolder, "Vistrel templates"));
    if (fs::is_directory(shipped, ec)) {
      fs::create_directories(templates, ec);
      // The path below the shipped folder is kept, so "sub/a.vsl" lands in "sub" of the user's
      // folder. Only regular files are copied, which means that empty subfolders are not
      // recreated.
      for (fs::recursive_directory_iterator it(shipped, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) copyNew(it->path(), templates / fs::relative(it->path(), shipped, ec), true);
    }
  }
  // Checked on each call, whether or not the templates were copied, so a picture that has gone
  // missing is restored. These copies keep their write permission.
  if (!state.LocalFolder.empty())
    for (const char* name : {"noimage.jpg", "face.jpg"}) {
      const fs::path picture = ShippedContent(state.AppFolder, name);
      if (fs::is_regular_file(picture, ec))
        copyNew(picture, fs::path(rtl::IncludeTrailingPathDelimiter(state.LocalFolder)) / name, false);
    }
  return copied;
}

std::string ShippedContent(const std::string& appFolder, const std::string& name) {
  const std::string found = rtl::IncludeTrailingPathDelimiter(appFolder) + name;
  std::error_code ec;
  // A name that is not on disk is judged by its dot: "newblank" is taken for a folder and gets its
  // "/", "noimage.jpg" for a file. Callers can therefore append to a folder's path even when the
  // folder is absent.
  return fs::is_directory(found, ec) || (!fs::exists(found, ec) && name.find('.') == std::string::npos)
             ? rtl::IncludeTrailingPathDelimiter(found)
             : found;
}

std::string PlaceholderPicture(const TAppState& state) {
  const std::string own = rtl::IncludeTrailingPathDelimiter(state.LocalFolder) + "noimage.jpg";
  return rtl::FileExists(own) ? own : ShippedContent(state.AppFolder, "noimage.jpg");
}

std::vector<std::string> BrowserSubfolders(const std::string& root) {
  std::vector<std::string> names;
  FindAllFiles(rtl::IncludeTrailingPathDelimiter(root) + "*", faDirectory, names);
  return names;
}

int32_t InitialSubfolder(TBrowserRequest request, const std::vector<std::string>& names, int32_t remembered) {
  if (request == TBrowserRequest::rmLoadCal) {
    if (names.empty()) return -1;
    // The remembered position plays no part in this mode: for "business" and "calendars 2" the
    // answer is 1, and without any match it is 0.
    const auto it = std::find_if(names.begin(), names.end(),
                                 [](const std::string& n) { return n.find("calendars") != std::string::npos; });
    return it == names.end() ? 0 : static_cast<int32_t>(it - names.begin());
  }
  // A remembered position can outlive the list it came from; with 3 names, 2 is kept and 3 gives
  // -1.
  return remembered >= 0 && remembered < static_cast<int32_t>(names.size()) ? remembered : -1;
}

bool NaturalNameLess(const std::string& a, const std::string& b) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // A number at i: its digits, a decimal point with digits after it, and their value.
  const auto number = [&digit](const std::string& s, size_t& i) {
    const size_t start = i;
    while (i < s.size() && digit(s[i])) ++i;
    // The point joins the number only when a digit follows: "3.5" is read as one value, while
    // "10.jpg" gives 10 and leaves the point to be compared as a character.
    if (i + 1 < s.size() && s[i] == '.' && digit(s[i + 1])) {
      ++i;
      while (i < s.size() && digit(s[i])) ++i;
    }
    return std::strtod(s.substr(start, i - start).c_str(), nullptr);
  };
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      const double x = number(a, i), y = number(b, j);
      if (x != y) return x < y;
      // Equal values may differ in length, as "07" and "7" do, so i and j move on separately and
      // need not be the same from here on.
      continue;
    }
    // Compared as unsigned, so that the bytes of non-ASCII UTF-8 letters sort after ASCII whether
    // or not char is signed.
    const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[j]);
    if (x != y) return x < y;
    ++i, ++j;
  }
  // At least one name is used up here; the one with less left comes first, so "card" precedes
  // "card 2".
  if ((a.size() - i) != (b.size() - j)) return a.size() - i < b.size() - j;
  // Reached by names equal in value but not in spelling, such as "07" and "7". The plain
  // comparison puts "07" first, so the order does not depend on how the system listed them.
  return a < b;
}

std::vector<TBrowserEntry> ListBrowserEntries(const std::string& folder, const std::string& extension) {
  std::vector<TBrowserEntry> entries;
  const std::string base = rtl::IncludeTrailingPathDelimiter(folder);
  // The deleter closes the directory on each way out of the function.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.c_str()), ::closedir);
  if (!dir) return entries;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    // Works for extensions of exactly four characters with the dot. The length test also drops a
    // file named just ".jpg", whose caption would be empty.
    if (name.size() <= 4 || !rtl::SameText(name.substr(name.size() - 4), extension)) continue;
    if (!rtl::FileExists(base + name)) continue;
    names.push_back(name);
  }
  // The system gives no order; the user expects the names' order, sizes by their numbers.
  std::sort(names.begin(), names.end(), NaturalNameLess);
  entries.reserve(names.size());
  for (const std::string& name : names) {
    TBrowserEntry entry;
    entry.Caption = name.substr(0, name.size() - 4);
    entry.File = base + name;
    entry.PictureFile = base + entry.Caption + ".jpg";
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string FolderInLanguage(const std::string& folder, const std::string& languageName) {
  // The name becomes one path component; a slash, "." or ".." would lead to some other place than
  // a direct subfolder, so folder is returned as it came.
  if (languageName.empty() || languageName.find('/') != std::string::npos || languageName == "." || languageName == "..")
    return folder;
  const std::string own = rtl::IncludeTrailingPathDelimiter(folder) + languageName + "/";
  std::error_code ec;
  return fs::is_directory(own, ec) ? own : folder;
}

TThumbShape ThumbShapeOf(int32_t width, int32_t height) {
  if (width > height) return TThumbShape::tsLandscape;
  if (height > width) return TThumbShape::tsPortrait;
  return TThumbShape::tsSquare;
}

// Holding the zoom to 1..3 also keeps the divisions by it in NextTile from dividing by zero.
TTileLayout::TTileLayout(int32_t areaWidth, int32_t zoom, TPass pass)
    : FAreaWidth(areaWidth), FZoom(std::clamp(zoom, 1, 3)), FCy(pass == TPass::tpListing ? 5 + 78 : 85) {}

TTileRect TTileLayout::NextTile(TThumbShape shape) {
  const int32_t z = FZoom;
  TTileRect r{FX, FY, 136 / z, 82 / z};
  // The tile is narrowed and moved right within the cell: at zoom 1 a portrait tile is 42 wide
  // with 47 on either side, which makes up the 136 of a landscape one.
  if (shape == TThumbShape::tsPortrait) {
    r.Width = 42 / z;
    r.Left += 47 / z;
  } else if (shape == TThumbShape::tsSquare) {
    r.Width = 82 / z;
    r.Left += 30 / z;
  }
  // Advances from the cell's edge and not from the shifted tile, so columns line up whatever the
  // shapes are. Divisions truncate: the step is 148, 74 or 49 for zoom 1, 2 or 3.
  FX += 148 / z;
  // Tested after placing, so even a very narrow area gets one tile per row. At zoom 1 and width
  // 600 the limit is 451: tiles start at 5, 153, 301 and 449, then 597 wraps to the next row.
  if (FAreaWidth - 149 / z < FX) {
    FX = 5;
    FY += z == 1 ? 98 : 94 / z;
  }
  return r;
}

// Keeps its own position but uses the step, wrap limit and row height of zoom 1 tiles. The nth
// caption meets the nth tile only if it is called once for each tile, in the same order.
TTileRect TTileLayout::NextCaption() {
  TTileRect r{FCx, FCy, 136, 13};
  FCx += 148;
  if (FAreaWidth - 149 < FCx) {
    FCx = 5;
    FCy += 98;
  }
  return r;
}

TBrowserResult BrowserChoice(TBrowserRequest request, const std::string& folder, const TBrowserEntry& entry) {
  const std::string base = rtl::IncludeTrailingPathDelimiter(folder) + entry.Caption;
  TBrowserResult result;
  // Every mode but textures and styles counts as a design mode, rmNone included. For a texture
  // "/t/wood.jpg" the design is "/t/wood.vsl"; whether that file exists is not checked.
  const bool design = request != TBrowserRequest::rmTextures && request != TBrowserRequest::rmStyle;
  result.SelectedDesignFile = design ? entry.File : base + ".vsl";
  if (request == TBrowserRequest::rmTextures) result.SelectedTextureFile = entry.File;
  if (request == TBrowserRequest::rmStyle) result.SelectedStyleFile = base + ".vsy";
  return result;
}

std::vector<std::string> DeletedFiles(const std::string& folder, const TBrowserEntry& entry) {
  const std::string base = rtl::IncludeTrailingPathDelimiter(folder) + entry.Caption;
  std::vector<std::string> files{entry.File};
  for (const char* ext : {".vsl", ".jpg", ".vsy"}) {
    const std::string name = base + ext;
    // The comparison is case-sensitive: a found "Card.vsl" gives three names, while "Card.VSL"
    // gives four, because "Card.vsl" is then a different file.
    if (std::find(files.begin(), files.end(), name) == files.end()) files.push_back(name);
  }
  return files;
}

std::vector<std::string> DeleteBrowserEntry(const std::string& folder, const TBrowserEntry& entry) {
  std::vector<std::string> failed;
  for (const std::string& name : DeletedFiles(folder, entry)) {
    // A file that is not there is no failure, since an entry seldom has all the possible
    // companions. One refused deletion does not stop the others.
    if (rtl::FileExists(name) && !rtl::DeleteFile(name)) failed.push_back(name);
  }
  return failed;
}

}  // namespace vistrel::app
