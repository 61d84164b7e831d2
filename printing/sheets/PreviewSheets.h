// The rules of the print preview without its window: the design copied and cleaned, the sheets
// of the current paper format, the margin and gap edits writing the format, the sheet pages of
// card cells built and refreshed (cell positions, the front's margins and cut marks, the layout
// map, the image of each side), cells switched on and off, and the cell menu's template loading
// and text editing. The window shows what this holds and hands it the user's actions.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/vcl/Graphics.h"
#include "printing/paper/PaperState.h"
#include "printing/paper/PaperTables.h"
#include "printing/sheets/SheetLayout.h"

namespace vistrel {
class TdtpDocument;
class TdtpPage;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::printing {

class ISheetPrinter;

// What the preview needs of the application beyond the paper state; each may be left empty.
struct TPrintPreviewHost {
  // The main window held suspended (true) and resumed (false).
  std::function<void(bool suspended)> SuspendMainWindow;
  // The design browser for a cell's template: the chosen file, empty when cancelled.
  std::function<std::string()> ChooseTemplate;
  // Reads a design file in any form a design is read in; throws its reading error.
  std::function<void(TdtpDocument& doc, const std::string& fileName)> ReadDesign;
  // The program's colour dialog for the cut marks' colour: the chosen colour, nothing when
  // cancelled. Qt's own dialog when empty.
  std::function<std::optional<vcl::TColor>(vcl::TColor current, void* parentWindow)> ChooseColour;
  // The names of the sides; the preview's own "Front" and "Back" when empty.
  std::function<std::string(int32_t side)> SideCaption;
  // The two export buttons: the current sheet as a picture at dpi and as a CMYK picture.
  std::function<void(TdtpDocument& sheets, int32_t dpi)> ExportSheetImage;
  std::function<void(TdtpDocument& sheets)> ExportSheetCmyk;
  // A failure's message in the program's own box; Qt's box when empty.
  std::function<void(const std::string& message)> ShowError;
};

// The six lengths of a format the preview edits, in the order of its edits.
enum class TFormatLength { flMLeft, flMTop, flBLeft, flBTop, flGX, flGY };
inline constexpr size_t FormatLengthCount = 6;
const char* FormatLengthField(TFormatLength length);

// The layout map: the sheet and one cell per card, in pixels of the map.
struct TMapCell {
  std::string Name;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Printed = true;  // blue; silver when off
};
struct TSheetMap {
  double Scale = 2.12;  // mm per pixel
  int32_t Width = 1, Height = 1;
  std::vector<TMapCell> Cells;
  const TMapCell* CellByName(const std::string& name) const;
};

// A cell's text shapes for editing: the child's index in the cell and its text.
using TCellTexts = std::vector<std::pair<int32_t, std::u16string>>;

class TPreviewSheets {
 public:
  // The paper tables' "data2" is narrowed to the current model's sheets while the preview is open.
  TPreviewSheets(TPaperState& state, Tdatamod& paper, ISheetPrinter& printer, TPrintPreviewHost host = {});
  ~TPreviewSheets();
  TPreviewSheets(const TPreviewSheets&) = delete;
  TPreviewSheets& operator=(const TPreviewSheets&) = delete;

  TdtpDocument& Sheets() { return *dtpPrintPreview; }
  TdtpDocument* DesignCopy() { return doctemp.get(); }
  ISheetPrinter& Printer() { return FPrinter; }
  const TPrintPreviewHost& Host() const { return FHost; }
  const TPaperState& State() const { return FState; }
  // False leaves the side images out (the layout alone is kept up to date).
  bool RenderImages = true;
  // Called after every refresh of the current sheet page.
  std::function<void()> OnRefreshed;
  // Raised as a sheet page starts being built (true) and when it is done (false), also on an error.
  std::function<void(bool busy)> OnBusy;

  // --- Opening and closing ---
  // Narrows "data2" to the current model and decides the sheet pages: two when the design's
  // second page holds shapes.
  void FormShow(TdtpDocument& mainDoc);
  // Once after each FormShow: the main window suspended, the design copied and cleaned, the
  // sheet chosen, its paper applied and both sheets built. The main document must live until
  // FormClose.
  void FormActivate();
  // The sheets, their container and the copy dropped; the main window resumed.
  void FormClose();
  bool IsOpen() const { return FMain != nullptr; }

  // --- Sheets of the format ---
  const std::vector<std::string>& SheetNames() const { return FSheetNames; }
  int32_t SheetIndex() const { return FSheetIndex; }
  void ChooseSheet(int32_t index);
  TPaperFormat CurrentFormat() const;

  // --- The margin and gap edits (display units) ---
  struct TFormatValues {
    std::array<double, FormatLengthCount> Lengths{};
    bool Cut = false;
  };
  // The current format's values, stored lengths divided by EmuPerUnit.
  TFormatValues ShowFormatValues() const;
  // What an edit takes: 0 to 120 units, so no card is put off the sheet; a value the format
  // already has beyond (the format editor's negative margin of a card wider than its sheet) is
  // shown as it is and may stay.
  struct TLengthRange {
    double Low = 0, High = 0;
  };
  TLengthRange LengthRange(TFormatLength length) const;
  static constexpr double MaximumLength = 120.0;
  // A value the user typed: written as value x EmuPerUnit only when it differs from the stored
  // one at the unit's decimals and lies in LengthRange; then the sheet follows.
  void EditFormatLength(TFormatLength length, double value);

  // --- Sides ---
  int32_t SheetPageCount() const;
  int32_t CurrentSide() const { return FSide; }
  void ShowSide(int32_t side);
  // The side's caption with " ( 1/2 )".
  std::string SideLabel() const;
  bool CanShowFront() const { return FSide > 0; }
  bool CanShowBack() const { return FSide == 0 && SheetPageCount() > 1; }

  // --- Building ---
  // Both sheet pages from scratch, the back first, ending on the front.
  void RefreshBoth();
  // One sheet page from scratch, ending with its refresh. ESheetError for a card of no size.
  void BuildSheet(int32_t side);
  // What the user gave single cards, per side and cell number: switched off, or content of its
  // own (a loaded template, edited texts).
  struct TCellChange {
    int32_t Side = 0, Number = 0;
    bool Visible = true, OwnContent = false;
    std::string Binary;
  };
  std::vector<TCellChange> CellChanges() const;
  // The changes given again to the cells of those numbers; answers the cells that no longer exist.
  std::vector<std::string> ApplyCellChanges(const std::vector<TCellChange>& changes);
  // Both sheet pages rebuilt for another printer or its settings, the cards' own changes kept;
  // answers the cells that no longer exist, whose changes were dropped.
  std::vector<std::string> RefreshKeepingCells();
  // Positions, the front's margins and marks, the map and the image of the current side; a
  // changed cell count rebuilds the page, at most once.
  void SizeRefresh();
  // Cells of each side's last build, 0 when nothing is built. Kept per side, so that a back
  // whose margins fit another count is not rebuilt (losing its switched-off cells) at every turn.
  std::array<int32_t, 2> ilepage{};
  int32_t recnopap = 0;  // the format row the sheets were built for
  bool DontChange = false;
  int32_t BuildCount() const { return FBuildCount; }

  TSheetGrid Grid(int32_t side) const;
  TSheetExtent SheetExtent() const;
  double CardWidth() const { return FCardWidth; }
  double CardHeight() const { return FCardHeight; }

  // --- The layout map ---
  const TSheetMap& Map() const { return FMap; }
  // A left click: the cell on and off on every side.
  void ToggleCell(const std::string& name);

  // --- Cut marks ---
  void SetCut(bool value);
  void SetCutMarkType(int32_t type);
  void SetCutMarkColor(vcl::TColor color);

  // --- The cell menu ---
  // The template file's pages into the cells of that name (page k into the cell on sheet k); the
  // host's reading error passes on and no cell changes.
  void LoadTemplate(const std::string& cellName, const std::string& fileName);
  // The cell of the current side given content of its own when it has none; its texts.
  TCellTexts BeginEditTexts(const std::string& cellName);
  // The edited texts into the cell; an empty text becomes two blanks.
  void AcceptTexts(const std::string& cellName, const TCellTexts& texts);

  // --- Labels and the side images ---
  // Resolution and sheet size in the display unit ("600 DPI  210x297").
  std::string PrinterLabel() const;
  std::string FormLabel() const;
  // The rendered side at half the printer's resolution (of at most PreviewDpiLimit); nil before
  // the first refresh.
  static constexpr int32_t PreviewDpiLimit = 600;
  // How many bands at most the picture of a side is drawn in, one step of the progress each.
  static constexpr int32_t PreviewBands = 16;
  const gr32::TBitmap32* SideImage(int32_t side) const;

 private:
  TdtpPage* sheetPage(int32_t side) const;
  void giveOwnContent(TdtpShape& cell, const std::string& binary);
  void cleanDesignCopy();
  void renderSide();
  void sizeRefresh(bool mayRebuild);
  // The printer's printable area in mm of the sheet; nothing when the printer tells none.
  struct TPrintableArea {
    double Left, Top, Right, Bottom;
  };
  std::optional<TPrintableArea> printableArea() const;
  void placeCells(TdtpPage& sheet, const TPaperFormat& format, const TSheetGrid& grid, const TSheetMargins& margins,
                  bool sameFormat);

  TPaperState& FState;
  Tdatamod& FPaper;
  ISheetPrinter& FPrinter;
  TPrintPreviewHost FHost;
  TdtpDocument* FMain = nullptr;
  std::unique_ptr<TdtpDocument> dtpPrintPreview;
  std::unique_ptr<TdtpDocument> doctemp;
  bool refreshonactive = false;
  std::vector<std::string> FSheetNames;
  int32_t FSheetIndex = 0;
  int32_t FSide = 0;
  int32_t FSheetPages = 1;
  double FCardWidth = 0, FCardHeight = 0;
  int32_t FBuildCount = 0;
  TSheetMap FMap;
  std::array<std::unique_ptr<gr32::TBitmap32>, 2> FImages;
};

// The zoom of the sheet image in percent: the zoom-in button adds 2 unless the zoom is 99 or
// more; the zoom-out button takes 2 off (never below 1); the view's own zoom-out goes to the
// fitting zoom less 2.
int32_t ZoomInStep(int32_t zoom);
int32_t ZoomOutStep(int32_t zoom);
inline constexpr int32_t PageZoom = 100;

// The cleaning of the design copy: hidden shapes, shapes outside their page and "obwdnow" go; a
// "tlo" covering its page grows by 0.2 mm; empty texts are hidden; CMYK proofing is disabled and
// disabled effects are removed; crop pictures and metafiles get the archive name
// "imgvtrl<shape>str<page>" in the archive. Answers those archive names.
std::vector<std::string> CleanPrintCopy(TdtpDocument& doc);

// A design loaded into one cell made to fill it as the card's own design does: its content moved
// from its own bleed to the sheet's, its pages the cell's size, its "tlo" covering them.
void FitTemplateToCell(TdtpDocument& doc, double cardWidth, double cardHeight, double bleed);

}  // namespace vistrel::printing
