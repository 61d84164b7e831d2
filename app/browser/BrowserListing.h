// What the design browser lists and how it lays the tiles out, apart from any toolkit: the request
// modes with their roots and masks, the entries of a folder, the subfolder a mode starts in, the
// tile geometry at zoom 1 to 3, the result of a choice, and deleting a design.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::app {

class TAppState;

// The browser's request modes; any other text is rmNone.
enum class TBrowserRequest { rmNone, rmLoadNew, rmLoadCal, rmCreator, rmCreatorNew, rmTextures, rmStyle };
// The exact (case-sensitive) mode texts: "loadnew", "loadcal", "creator", "creatornew", "textury",
// "style".
TBrowserRequest BrowserRequestOf(const std::string& mode);

// The modes that share one remembered folder-list position.
enum class TBrowserGroup { bgTemplates, bgBlank, bgTextures, bgStyles };
inline constexpr int32_t kBrowserGroupCount = 4;

struct TBrowserModeInfo {
  TBrowserRequest Request = TBrowserRequest::rmNone;
  std::string Root;              // the folder whose subfolders are listed, with a trailing "/"
  std::string Extension;         // ".vsl" or ".jpg"
  bool ChangeFolder = false;     // the "Change folder" button is shown
  bool LoadFromFile = false;     // the "Load from file..." button is shown
  bool DeleteOnTiles = false;    // tiles carry the "Delete file" menu
  TBrowserGroup Group = TBrowserGroup::bgTemplates;
  std::string UserFolder;        // listed after Root's subfolders ("style": the user's own styles)
};
// The template modes (and rmNone) take TemplatesFolder; the others a folder of the program's
// content (ShippedContent).
TBrowserModeInfo BrowserModeInfo(const std::string& mode, const TAppState& state);

// A folder or file the program ships, by name ("newblank", "noimage.jpg"), in appFolder (the
// content folder, the same in the build tree and installed). Folders come with a trailing "/".
std::string ShippedContent(const std::string& appFolder, const std::string& name);
// The browser's placeholder: localFolder + "noimage.jpg" when it is there, else the shipped one.
std::string PlaceholderPicture(const TAppState& state);
// First start: when TemplatesFolder does not exist yet, the shipped "Vistrel templates" are copied
// into it read-only, as shipped, and the shipped "noimage.jpg" into LocalFolder when none is there. A file already in
// place is never written over. Answers the number of files copied; a folder that cannot be made
// or a file that cannot be copied is left out (the browser then shows what there is).
int32_t CopyShippedContentForUser(const TAppState& state);

// The subfolder names of root that the folder list shows, sorted ("." names left out).
std::vector<std::string> BrowserSubfolders(const std::string& root);

// The subfolder the browser starts in: for "loadcal" the first whose name contains "calendars"
// (case-sensitive), else the first; for every other mode the remembered position. -1 when that
// is beyond the list (or the list is empty).
int32_t InitialSubfolder(TBrowserRequest request, const std::vector<std::string>& names, int32_t remembered);

// One file of a listed folder.
struct TBrowserEntry {
  std::string Caption;      // the file's base name (its name without the last 4 characters)
  std::string File;         // the file found, with its folder
  std::string PictureFile;  // folder + caption + ".jpg": a design's side-car, or the picture itself
};
// Names in the order a person reads them: runs of digits (with a decimal part) by their value, the
// rest character by character; "9 x 5" before "10 x 5".
bool NaturalNameLess(const std::string& a, const std::string& b);
// The files of folder (with a trailing "/") whose extension is, ignoring case, ".vsl" or ".jpg"
// as the mode lists, sorted as NaturalNameLess has them. A missing folder gives none.
std::vector<TBrowserEntry> ListBrowserEntries(const std::string& folder, const std::string& extension);
// Designs made for each language (the shipped calendars, whose month names a user reads) keep the
// other languages' in subfolders named as the languages call themselves ("Polski"): for a user of
// such a language, that subfolder stands for folder (with a trailing "/").
std::string FolderInLanguage(const std::string& folder, const std::string& languageName);

// --- Tile geometry (pixels of the tile area) ---

enum class TThumbShape { tsLandscape, tsPortrait, tsSquare };
// Wider than high: landscape; higher than wide: portrait; else square.
TThumbShape ThumbShapeOf(int32_t width, int32_t height);

struct TTileRect {
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TTileRect&) const = default;
};

// Places tiles one after another in a tile area areaWidth wide at zoom 1..3 (held to that range).
// Captions are placed at zoom 1 only, 136 wide; after a listing they sit 78 below the caption row
// (83 + 98k), after a re-layout at 85 + 98k.
class TTileLayout {
 public:
  enum class TPass { tpListing, tpRelayout };
  TTileLayout(int32_t areaWidth, int32_t zoom, TPass pass);
  int32_t Zoom() const { return FZoom; }
  // The bounds of the next tile of that shape; moves on to the place after it.
  TTileRect NextTile(TThumbShape shape);
  // The bounds of the next caption (zoom 1 only shows them); moves on.
  TTileRect NextCaption();

 private:
  int32_t FAreaWidth, FZoom;
  int32_t FX = 5, FY = 5, FCx = 5, FCy;
};

// --- Choosing and deleting ---

struct TBrowserResult {
  std::string SelectedDesignFile;
  std::string SelectedTextureFile;
  std::string SelectedStyleFile;
};
// The result of a click on the entry of folder in that mode: the design file (the file found in
// the design modes, else folder + caption + ".vsl"), in "textury" also the texture (the file
// found), in "style" also folder + caption + ".vsy".
TBrowserResult BrowserChoice(TBrowserRequest request, const std::string& folder, const TBrowserEntry& entry);

// The files deleting the entry removes, in this order: the file found, base + ".vsl", ".jpg",
// ".vsy" (each once).
std::vector<std::string> DeletedFiles(const std::string& folder, const TBrowserEntry& entry);
// Deletes those of DeletedFiles that exist; the names that could not be deleted are returned.
std::vector<std::string> DeleteBrowserEntry(const std::string& folder, const TBrowserEntry& entry);

}  // namespace vistrel::app
