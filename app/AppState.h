// The state the application's windows share: display unit, bleed and card size, paper format,
// content folders, the design browser's request, the design storage, the suspended main window
// and the mirrors of the user's settings. One object for the process (AppState()); no toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "docengine/storage/sdStorage.h"
#include "editors/FrameState.h"
#include "platform/vcl/Graphics.h"
#include "printing/paper/PaperState.h"

namespace vistrel::app {

// The main form's Tag while another window owns the document.
inline constexpr int32_t MainSuspendedTag = 10980;
// Render resolution forced at start and after every open; upper bound of the stored one.
inline constexpr int32_t DefaultRenderDpi = 300;
inline constexpr const char* DefaultShapeText = "Text tekst Testo";
inline constexpr const char* DefaultMemoText = "memo text Text tekst Testo";
using printing::kEmuPerMillimetre;
using printing::TDisplayUnit;

// Handlers of the main window that do nothing while it is suspended, and some that always run.
enum class TMainHandler {
  mhDocumentChanged,
  mhDocumentShapeChanged,
  mhDocumentProgress,
  mhDocumentSaveAdditionalInfo,
  mhDocumentMouseMove,
  mhDocumentPaintForeground,
};

// Where the environment comes from; tests pass their own.
using TEnvironment = std::function<std::string(const std::string& name)>;
// The process environment.
std::string ProcessEnvironment(const std::string& name);

// The folders of Vistrel on Linux. Paths are absolute; those ending in "Folder" that the design
// gives with a trailing separator keep it.
struct TAppFolders {
  std::string AppFolder;        // program content, with "/"
  std::string LocalFolder;      // the user's application data, with "/"
  std::string DocumentsFolder;  // the user's documents, without "/"
};

// The program's content: rtl::ContentFolderFor with $VISTREL_DATA_DIR (the installed tree's
// share/vistrel, or the build tree's resources/, found from the executable's place). The user's data: $VISTREL_HOME; else $XDG_DATA_HOME/Orvane/Vistrel
// ($HOME/.local/share when unset or not absolute). Documents: $XDG_DOCUMENTS_DIR; else the entry of
// $XDG_CONFIG_HOME/user-dirs.dirs (~/.config); else $HOME/Documents.
TAppFolders ResolveAppFolders(const TEnvironment& env = ProcessEnvironment);

class TAppState : public printing::TPaperState, public editors::TFrameState {
 public:
  TAppState() = default;

  // The display unit for the property frames, the single-precision factor and step read as the
  // decimals they were written as (25.4, not 25.399999).
  editors::TDisplayUnits FrameUnits() const override;

  // What the main window's creation sets before anything else: the folders, the suspended tag,
  // the paper-format fallbacks, EmuPerUnit for the current unit, and the unit mm (or inch with
  // UseInches).
  void StartMainWindow(const TAppFolders& folders);

  // --- Folders (see TAppFolders; set by StartMainWindow) ---
  std::string TemplatesFolder;
  std::string BackgroundsFolder;
  std::string ClipartsFolder;
  std::string ExportFolder;
  std::string SkinsFolder;
  std::string AppFolder;
  std::string LocalFolder;
  std::string DataFolder;
  std::string HistoryIniFile;

  // --- Design browser request ---
  std::string BrowserMode;

  // --- Other state ---
  // The one storage through which designs are read and written; the main window creates it.
  std::unique_ptr<TsdStorage> DesignStorage;
  int32_t CmykExportSource = 0;  // 1 main page, 2 print-preview sheet, 0 none
  vcl::TColor SkinBackColor = vcl::clBtnFace;
  int32_t ImageDpiDivisor = 2;  // 1..4
  bool InsertingShape = false;
  // ImageDpiDivisor := 4 - index, the index of the resample choice brought into 0..3.
  void SetResampleIndex(int32_t index);

  // --- Settings mirrors ---
  std::string SkinThemeName;
  std::string LanguageCaption;
  int32_t LanguageId = 0;
  int32_t SkinHue = 0;
  int32_t SkinSaturation = -30;
  bool ConnectDbAtStart = false;
  bool UseInches = false;
  bool ShowBleedsOption = false;
  bool ShowGridOption = false;
  float GridSizeOption = 0.0f;
  bool SnapGridOption = false;

  // --- The suspended main window ---
  int32_t MainTag = 0;  // TfrmMain's Tag
  bool IsMainSuspended() const { return MainTag == MainSuspendedTag; }
  // False for the handlers the suspended main window silences.
  bool MainHandlerRuns(TMainHandler handler) const;
  bool SavesPaperInfo() const override { return MainHandlerRuns(TMainHandler::mhDocumentSaveAdditionalInfo); }
};

// The process-wide state (main thread only).
TAppState& AppState();

// Holds the main window suspended while another window owns the document; at the end the Tag is
// what it was before (0 unless an outer window still holds it).
class TMainSuspension {
 public:
  explicit TMainSuspension(TAppState& state = AppState()) : FState(state), FPrevious(state.MainTag) {
    FState.MainTag = MainSuspendedTag;
  }
  ~TMainSuspension() { FState.MainTag = FPrevious; }
  TMainSuspension(const TMainSuspension&) = delete;
  TMainSuspension& operator=(const TMainSuspension&) = delete;

 private:
  TAppState& FState;
  int32_t FPrevious;
};

// The directory attribute of a search (faDirectory).
inline constexpr int32_t faDirectory = 0x10;

// Adds to list the names (without folder) of the folders matched by path, a folder followed by a
// wildcard pattern ("*", "?", "[...]"), when attr holds faDirectory; names beginning with "." are
// left out. Names are added sorted; a missing folder adds nothing.
void FindAllFiles(const std::string& path, int32_t attr, std::vector<std::string>& list);

}  // namespace vistrel::app
