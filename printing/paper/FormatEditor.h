// The paper-format editor without its widgets: browsing the vendors, format names and layouts of
// the paper database, the sheet preview of a layout, editing its sheet, card size, margins, gaps,
// columns and rows, and storing the result as a new layout or over the loaded one, or deleting
// it; and the new-format dialog's rule. Every length is held as an integer Tag in 1/36000 mm; the
// value an edit shows is derived from it in the editor's unit. What the editor needs of the
// application (questions, messages, the main window's lists) comes through TFormatEditorHost.
// No toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "printing/paper/LayoutPreview.h"
#include "printing/paper/PaperState.h"
#include "printing/paper/PaperTables.h"

namespace vistrel::printing {

// The new-format dialog: vendor (a sorted, editable list), format name and layout name of the
// layout "Save as new" makes.
class TNewFormatModel {
 public:
  // Filled by the editor before showing: its vendor list and vendor, format name and layout name
  // (the copied layout); the layout name field gets " - copy" appended.
  void Fill(const std::vector<std::string>& vendors, const std::string& vendor, const std::string& locName,
            const std::string& name);
  // The layout name changed: OK is disabled exactly when all three names equal the copied
  // layout's. Changing the vendor or the format name alone does not judge again.
  void sName1Change();

  std::vector<std::string> CatalogItems;  // sorted
  std::string Catalog1, sNameLoc1, sName1;
  bool OKBtnEnabled = true;

 private:
  std::string FCopiedVendor, FCopiedLocName, FCopiedName;
};

// A decimal spin edit: Tag in 1/36000 mm, Value in the editor's unit.
struct TLengthEdit {
  int64_t Tag = 0;
  double Value = 0;
  double MinValue = 0, MaxValue = 0;
  double Increment = 1;
  int32_t Decimals = 2;
  bool Enabled = true;
};

struct TCountEdit {
  int32_t Value = 1;
  int32_t MinValue = 1, MaxValue = MaxPreviewCount;
};

// The edits of the dialog, by their form names.
enum class TEditorEdit { widthpap1, heightpap1, Width1, Height1, LMargin1, TMargin1, HSpace1, VSpace1, col1, row1 };
inline constexpr int32_t EditorLengthEdits = 8;  // the first eight are lengths

// Key codes the spin edits tell apart.
inline constexpr int32_t VK_UP = 38, VK_DOWN = 40, VK_ENTER = 13;

// The entries of Units1 and Papertype1.
extern const std::vector<std::string> EditorUnitNames;  // "mm", "cm", "inch"
inline constexpr int32_t CustomPaperIndex = 7;

struct TFormatEditorHost {
  // The delete confirmation; true for Yes.
  std::function<bool(const std::string& question)> AskYesNo;
  // A refusal or other message for the user.
  std::function<void(const std::string& message)> ShowMessage;
  // Shows the new-format dialog filled as it is; true when it returned OK.
  std::function<bool(TNewFormatModel& dialog)> AskNewFormat;
  // Marks the main document modified and runs the main window's document-changed handler.
  std::function<void()> DocumentChanged;
  // Applies the current paper format to the main window.
  std::function<void()> ApplyFormat;
  // Refills the main window's vendor list from "datavend", keeping its entry.
  std::function<void()> RefillVendors;
  // The main window's vendor list (the items of Catalog1).
  std::function<std::vector<std::string>()> MainVendors;
};

class TFormatEditorModel {
 public:
  TFormatEditorModel(TPaperState& state, Tdatamod& data, TFormatEditorHost host);

  // --- Showing and closing ---
  void FormShow();
  // The dialog closes (Ok, Cancel or the close box): the main window's vendor list is refilled;
  // unless Ok closed it, the unit state the editor changed is put back. Always allowed.
  bool FormCloseQuery();

  // --- Browse mode ---
  // The vendor combo (index into svendor1Items) or the search text changed.
  void SelectVendor(int32_t index);
  void SetSearchText(const std::string& text);
  void svendor1Change(bool fromVendorCombo);
  // Index into sLocname1Items / spapernam1Items; -1 for none.
  void sLocname1Click(int32_t index);
  void spapernam1Click(int32_t index);
  void sBitBtn1Click();  // Ok
  void sBitBtn5Click();  // Cancel
  void sBitBtn7Click();  // Delete

  // --- Mode switch ---
  void sBitBtn4Click();  // Modify
  void sBitBtn6Click();  // Close (edit mode)

  // --- Edit mode ---
  // What the user set in an edit (typed or stepped), in the editor's unit; held to the edit's
  // limits; applied unless the user is still typing.
  void SetEditValue(TEditorEdit edit, double value);
  // A typed text the edit refused: the length goes back to its stored Tag, and typing ends.
  void RevertEdit(TEditorEdit edit);
  void Width1Change(TEditorEdit edit);
  void HSpace1KeyDown(TEditorEdit edit, int32_t key);
  void HSpace1Exit(TEditorEdit edit);
  void Width1KeyUp(TEditorEdit edit);
  void SetPaperType(int32_t index);
  void SetLandscape(bool checked);
  void SetAuto(bool checked);
  void SetTentCard(bool checked);
  void tentcard1Click();
  void SetUnits(int32_t index);
  void Units1Change();
  void sBitBtn8Click();  // arrange once
  void sBitBtn2Click();  // Save as new
  void sBitBtn3Click();  // Save and Modify

  // --- The sheet preview and the arrangement ---
  void ShowLayoutPreview();
  void FitColumnsRows();
  void ArrangeCards();
  void RemoveLayoutPreview();
  void sButton1Click();  // the preview refresh

  // --- What the widgets show ---
  std::vector<std::string> svendor1Items;  // "All" first
  int32_t svendor1Index = -1;
  std::string ssearch1;
  std::vector<std::string> sLocname1Items, spapernam1Items;
  int32_t sLocname1Index = -1, spapernam1Index = -1;

  int32_t Papertype1Index = -1;
  bool Landscape1 = false, Auto1 = false, tentcard1 = false;
  int32_t Units1Index = 0;
  std::vector<std::string> Catalog1Items;
  std::string Catalog1, sNameLoc1, sName1;
  TLengthEdit widthpap1, heightpap1, Width1, Height1, LMargin1, TMargin1, HSpace1, VSpace1;
  TCountEdit col1, row1;
  TLengthEdit& Length(TEditorEdit edit);
  TCountEdit& Count(TEditorEdit edit);

  bool EditMode = false;  // sPanel4 shown
  bool OkEnabled = true, CancelEnabled = true, DeleteEnabled = false;
  // The preview group's top and height: browse mode 12 and 496, edit mode 108 and 400.
  int32_t GroupTop = 12, GroupHeight = 496;
  int32_t GroupWidth = 380;
  std::optional<TLayoutPreview> scpanelvl;
  std::string smanuf1, sfmtname1, slayname1, sbuswidth1, sbusheight1, spapwidth2, spapheight2;
  // Values of the loaded row that broke the editor's limits, held to them; empty when none.
  std::string LoadNote;
  // How the dialog closed: true for Ok.
  bool ClosedWithOk = false;

  // --- Editor state ---
  double EditorUnitFactor = 1;
  double SheetWidth = 0, SheetHeight = 0;
  bool EditorLoading = false, EditorArranging = false, EditorTyping = false;

  // The format the edits describe, as "Save as new" and "Save and Modify" write it (names from
  // the loaded layout).
  TPaperFormat EditedFormat() const;

 private:
  bool allVendors() const;
  std::string chosenVendor() const;
  std::string chosenLocName() const;
  void fillVendorList();  // "All" and the vendors, sorted
  void listLayouts();
  void loadCurrentRow();
  void FillLists();
  // Lists the layouts of the chosen format name and loads the one of that name (the first when
  // it is gone), preferring the one of Catalog1's vendor.
  void LoadEditedFormat(const std::string& name);
  // Makes the loaded layout's row current again; false when it is no longer there.
  bool seatLoadedRow();
  // Runs write in one transaction; a failure is rolled back and told. False then.
  bool written(const std::function<void()>& write);
  void switchMode();
  TSheetSize sheetSize() const;
  // SheetWidth and SheetHeight: the sheet after the landscape turn.
  void turnSheet(const TSheetSize& sheet);
  void setValue(TLengthEdit& edit, double value);
  void setTag(TLengthEdit& edit, int64_t tag);
  bool checked(const TPaperFormat& format);
  std::vector<std::pair<std::string, db::TFieldValue>> editedFields(const TPaperFormat& format) const;
  void holdTag(TLengthEdit& edit, double mm, double low, double high, const char* label,
               std::vector<std::string>& held);
  void holdCount(TCountEdit& edit, double value, const char* label, std::vector<std::string>& held);

  TPaperState& FState;
  Tdatamod& FData;
  TFormatEditorHost FHost;

 public:
  const TFormatEditorHost& Host() const { return FHost; }

 private:
  // The unit state when the dialog was shown, put back when it closes without Ok.
  int32_t FSavedDecimals = 2;
  float FSavedStep = 1, FSavedEmuPerUnit = 1;
  // The loaded layout's own vendor (its VENDOR, whatever svendor1 shows).
  std::string FLoadedVendor;
  bool FLoaded = false;
  // The layout the card uses was deleted in this showing.
  bool FCardFormatDeleted = false;
  // Each entry of spapernam1 with its row: under "All" two vendors' layouts may share a name.
  struct TLayoutRow {
    std::string Name, Vendor;
    int32_t RecNo = 0;
  };
  std::vector<TLayoutRow> FLayoutRows;
  std::vector<db::TFilterTerm> FLoadedFilter;
  int32_t FLoadedRecNo = 0;
};

// A length rounded to 2 decimals, halves to even, with the unit: "3.54 inch".
std::string EditorLengthLabel(double value, const std::string& unit);

}  // namespace vistrel::printing
