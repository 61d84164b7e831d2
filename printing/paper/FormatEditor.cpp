/*
 * Drives the editor of card sheet layouts without any widgets: choosing a vendor lists its format
 * names, a name lists its layouts, and a layout's row is loaded into the edits. Each length is
 * kept twice, as an exact Tag in EMU and as a Value rounded and clamped in the shown unit;
 * calculations and saving use the Tag. Nearly every change ends in sButton1Click, which centres
 * the cards when Auto1 is set and then rebuilds the preview with its labels. The flags
 * EditorLoading, EditorTyping, EditorArranging and FLoaded keep these steps from setting each
 * other off. Saving, copying and deleting run in a transaction, refill the lists and load a row
 * again.
 */
#include "printing/paper/FormatEditor.h"

#include <algorithm>
#include <cmath>

#include "docengine/model/dtpPage.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UnicodeCase.h"

namespace vistrel::printing {
namespace {

using V = db::TFieldValue;

// Limits of the rules, in mm, that a loaded row is held to.
constexpr double CardMin = 1, CardMax = 300, SheetMin = 1, SheetMax = 520, MarginMin = -20, MarginMax = 50,
                 SpaceMax = 50;

int64_t tagOf(double mm) {
  // Ties to even, as the spin edits round.
  return static_cast<int64_t>(std::nearbyint(mm * EmuPerMillimetre));
}

// Sorted by the folded key, so case does not matter; names that differ only in case keep their
// former order.
void sortNames(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return rtl::AnsiFoldKey(a) < rtl::AnsiFoldKey(b); });
}

// Compares without regard to case and gives -1 when nothing matches. Vendor searches start from 1,
// so that the "all vendors" entry at 0 cannot be taken for a vendor.
int32_t indexOfText(const std::vector<std::string>& items, const std::string& text, size_t from = 0) {
  for (size_t i = from; i < items.size(); ++i)
    if (rtl::AnsiSameText(items[i], text)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

// The position is the unit's index: Units1Change reads its factors by it, and index 2 is stored as
// "in".
const std::vector<std::string> EditorUnitNames = {"mm", "cm", "inch"};

std::string EditorLengthLabel(double value, const std::string& unit) {
  if (!std::isfinite(value)) value = 0;
  // printf rounds the exact binary value, so a true half goes to the even neighbour.
  return lang::LangNumber(value, 2) + " " + unit;
}

// --- The new-format dialog ---

void TNewFormatModel::Fill(const std::vector<std::string>& vendors, const std::string& vendor,
                           const std::string& locName, const std::string& name) {
  // The values copied from are remembered beside the editable ones for sName1Change to compare.
  // The suggested name already carries the copy suffix, so OK can start enabled.
  CatalogItems = vendors;
  sortNames(CatalogItems);
  Catalog1 = FCopiedVendor = vendor;
  sNameLoc1 = FCopiedLocName = locName;
  FCopiedName = name;
  sName1 = name + " - " + lang::LangConstant("fmtCopy");
  OKBtnEnabled = true;
}

void TNewFormatModel::sName1Change() {
  // One difference is enough: the same layout name is accepted under another vendor or another
  // format name.
  OKBtnEnabled = !(sName1 == FCopiedName && Catalog1 == FCopiedVendor && sNameLoc1 == FCopiedLocName);
}

// --- The editor ---

TFormatEditorModel::TFormatEditorModel(TPaperState& state, Tdatamod& data, TFormatEditorHost host)
    : FState(state), FData(data), FHost(std::move(host)) {
  for (TLengthEdit* e : {&widthpap1, &heightpap1}) {
    e->MinValue = 1;
    e->MaxValue = 520;
  }
  for (TLengthEdit* e : {&Width1, &Height1}) {
    e->MinValue = 1;
    e->MaxValue = 300;
  }
  for (TLengthEdit* e : {&LMargin1, &TMargin1}) {
    e->MinValue = -20;
    e->MaxValue = 50;
  }
  for (TLengthEdit* e : {&HSpace1, &VSpace1}) {
    e->MinValue = 0;
    e->MaxValue = 50;
  }
  // The limits are set before the tags, because setTag clamps the shown value to them.
  setTag(Width1, 90 * EmuPerMillimetre);
  setTag(Height1, 50 * EmuPerMillimetre);
}

// The array is indexed by the enum's number, so its order must be the enum's. An edit that is no
// length falls back to Width1; callers test against EditorLengthEdits first where it matters.
TLengthEdit& TFormatEditorModel::Length(TEditorEdit edit) {
  TLengthEdit* edits[EditorLengthEdits] = {&widthpap1, &heightpap1, &Width1,  &Height1,
                                           &LMargin1,  &TMargin1,   &HSpace1, &VSpace1};
  const int32_t i = static_cast<int32_t>(edit);
  return i < EditorLengthEdits ? *edits[i] : Width1;
}

TCountEdit& TFormatEditorModel::Count(TEditorEdit edit) { return edit == TEditorEdit::row1 ? row1 : col1; }

// Entry 0 stands for all vendors, and so does no selection (-1).
bool TFormatEditorModel::allVendors() const { return svendor1Index <= 0; }

std::string TFormatEditorModel::chosenVendor() const {
  return allVendors() || svendor1Index >= int32_t(svendor1Items.size()) ? std::string() : svendor1Items[svendor1Index];
}

std::string TFormatEditorModel::chosenLocName() const {
  return sLocname1Index >= 0 && sLocname1Index < int32_t(sLocname1Items.size()) ? sLocname1Items[sLocname1Index]
                                                                                 : std::string();
}

// "All vendors" is inserted after the sort, so it stays at index 0, on which allVendors relies.
void TFormatEditorModel::fillVendorList() {
  svendor1Items = FData.VendorList();
  sortNames(svendor1Items);
  svendor1Items.insert(svendor1Items.begin(), lang::LangConstant("strAllVendors"));
}

// Units1Change writes the unit's decimals, step and factor straight into the shared state, so they
// are saved here for FormCloseQuery to put back unless the editor was closed with OK.
void TFormatEditorModel::FormShow() {
  FSavedDecimals = FState.UnitDecimals;
  FSavedStep = FState.UnitStep;
  FSavedEmuPerUnit = FState.EmuPerUnit;
  ClosedWithOk = false;
  // A deletion of an earlier showing does not concern this one.
  CancelEnabled = true;
  FCardFormatDeleted = false;
  EditMode = false;
  GroupTop = 12;
  GroupHeight = 496;
  if (!FData.IsOpen()) return;
  fillVendorList();
  // A vendor that is not in the list falls back to entry 0, all vendors; a format name not found
  // falls back to the first of its list.
  const int32_t vendor = indexOfText(svendor1Items, FState.CurrentVendor, 1);
  svendor1Index = vendor < 0 ? 0 : vendor;
  svendor1Change(true);
  const int32_t name = indexOfText(sLocname1Items, FState.CurrentPaperModel);
  // This already loads the first layout of the name; the lines below replace it with the current
  // one when that is listed.
  sLocname1Click(name < 0 && !sLocname1Items.empty() ? 0 : name);
  const int32_t layout = indexOfText(spapernam1Items, FState.CurrentPaperPrint);
  if (layout >= 0) spapernam1Click(layout);
}

// Runs for OK and Cancel alike and never refuses to close. After OK the units and the table stay
// as the editor left them.
bool TFormatEditorModel::FormCloseQuery() {
  if (!ClosedWithOk) {
    FState.UnitDecimals = FSavedDecimals;
    FState.UnitStep = FSavedStep;
    FState.EmuPerUnit = FSavedEmuPerUnit;
    // The main window reads the current format's record: leave the table on it again.
    if (FData.IsOpen()) {
      FData.FindLayout(FState.CurrentVendor, FState.CurrentPaperModel, FState.CurrentPaperPrint);
      // An empty layout name searches all layouts of the format. If this too finds nothing, the
      // whole format is gone, which the last test below reads from the empty table.
      if (FData.dbf12->IsEmpty()) FData.FindLayout(FState.CurrentVendor, FState.CurrentPaperModel, "");
    }
  }
  if (FHost.RefillVendors) FHost.RefillVendors();
  // The current format deleted here: the main window goes over to the one it falls back on
  // rather than naming a format that is gone.
  if (!ClosedWithOk && FData.IsOpen() && FData.dbf12->IsEmpty() && FHost.ApplyFormat) FHost.ApplyFormat();
  return true;
}

void TFormatEditorModel::SelectVendor(int32_t index) {
  svendor1Index = index;
  svendor1Change(true);
}

// Passes false, as a change of vendor clears the search text and would wipe what was just typed.
void TFormatEditorModel::SetSearchText(const std::string& text) {
  ssearch1 = text;
  svendor1Change(false);
}

// Refills the format names only and leaves name and layout unselected; FormShow and FillLists
// choose them afterwards. The row loaded before stays in the edits, but it can no longer be
// deleted until a layout is loaded again.
void TFormatEditorModel::svendor1Change(bool fromVendorCombo) {
  DeleteEnabled = false;
  sLocname1Items.clear();
  spapernam1Items.clear();
  FLayoutRows.clear();
  sLocname1Index = spapernam1Index = -1;
  if (!FData.IsOpen()) return;
  // "data2" is left as it is: the layout list narrows it again, and reading every row of a large
  // database for nothing would make each vendor change slow.
  if (fromVendorCombo) ssearch1.clear();
  const std::string vendor = chosenVendor();
  if (!ssearch1.empty())
    FData.FindNamesContaining(ssearch1, vendor);
  else if (allVendors())
    FData.dbname->ClearFilter();
  else
    FData.FindNamesOfVendor(vendor);
  for (const std::string& name : FData.NameList())
    // Under "All" two vendors may share a format name: it is listed once.
    if (indexOfText(sLocname1Items, name) < 0) sLocname1Items.push_back(name);
  sortNames(sLocname1Items);
}

// Leaves the table filtered to the chosen format name and notes each row's record number under
// that filter. spapernam1Items is built from the sorted FLayoutRows, so an index into one is an
// index into the other.
void TFormatEditorModel::listLayouts() {
  spapernam1Items.clear();
  FLayoutRows.clear();
  spapernam1Index = -1;
  const std::string locName = chosenLocName();
  if (locName.empty() || !FData.IsOpen()) return;
  if (allVendors())
    FData.FindLayoutsAnyVendor(locName, "");
  else
    FData.FindLayout(chosenVendor(), locName, "");
  for (FData.dbf12->First(); !FData.dbf12->Eof(); FData.dbf12->Next())
    FLayoutRows.push_back({FData.dbf12->AsString("NAME"), FData.dbf12->AsString("VENDOR"), FData.dbf12->GetRecNo()});
  std::stable_sort(FLayoutRows.begin(), FLayoutRows.end(), [](const TLayoutRow& a, const TLayoutRow& b) {
    return rtl::AnsiFoldKey(a.Name) < rtl::AnsiFoldKey(b.Name);
  });
  for (const TLayoutRow& row : FLayoutRows) spapernam1Items.push_back(row.Name);
}

// An index past the end becomes -1, which gives an empty layout list. Otherwise the first layout
// is loaded at once.
void TFormatEditorModel::sLocname1Click(int32_t index) {
  sLocname1Index = index < int32_t(sLocname1Items.size()) ? index : -1;
  listLayouts();
  if (!spapernam1Items.empty()) spapernam1Click(0);
}

// The old preview goes even when there is no layout to load. An index outside the list takes the
// first layout.
void TFormatEditorModel::spapernam1Click(int32_t index) {
  RemoveLayoutPreview();
  if (FLayoutRows.empty()) return;
  if (index < 0 || index >= int32_t(FLayoutRows.size())) index = 0;
  spapernam1Index = index;
  // The record number was read under the filter listLayouts set, so it counts only together with
  // that filter. Both are kept for seatLoadedRow, since later searches change the filter.
  FData.dbf12->SetRecNo(FLayoutRows[index].RecNo);
  FLoadedFilter = FData.dbf12->GetFilter();
  FLoadedRecNo = FLayoutRows[index].RecNo;
  loadCurrentRow();
}

void TFormatEditorModel::holdTag(TLengthEdit& edit, double mm, double low, double high, const char* label,
                                 std::vector<std::string>& held) {
  // Written as a negated range test so that NaN fails it as well and ends at the lower limit. A
  // card 350 mm wide with the limits 1 to 300 becomes 300, and its label joins the note shown to
  // the user.
  if (!(mm >= low && mm <= high)) {
    mm = mm > high ? high : low;  // nothing that is no number passes the test above
    held.push_back(lang::LangConstant(label));
  }
  setTag(edit, tagOf(mm));
}

void TFormatEditorModel::holdCount(TCountEdit& edit, double value, const char* label, std::vector<std::string>& held) {
  int32_t count = 1;
  // Only whole numbers within the range are taken as they are. 2.5 becomes 2, 0.5 becomes 1 and a
  // count above the limit becomes the limit, each with its label noted as held.
  if (value >= 1 && value <= MaxPreviewCount && value == std::floor(value)) {
    count = static_cast<int32_t>(value);
  } else {
    // Nothing that is no number passes either test.
    if (value > MaxPreviewCount) count = MaxPreviewCount;
    else if (value > 1) count = static_cast<int32_t>(value);
    held.push_back(lang::LangConstant(label));
  }
  // The maximum is only provisional: ShowLayoutPreview works it out again from the sheet.
  edit.MaxValue = edit.Value = count;
}

// Copies the row under the table's cursor into the edits. EditorLoading and the cleared FLoaded
// keep the change handlers quiet meanwhile; the loading flag must be off again before
// sButton1Click, which does nothing while it is set.
void TFormatEditorModel::loadCurrentRow() {
  EditorLoading = true;
  EditorArranging = false;
  Catalog1Items = FHost.MainVendors ? FHost.MainVendors() : FData.VendorList();
  // setTag divides by this factor, so it needs a value before the first edit is filled.
  // Units1Change puts the layout's own unit in its place at the end, or keeps this one when the
  // unit is unknown.
  EditorUnitFactor = FState.UnitFactor;
  sName1.clear();
  for (TLengthEdit* e : {&LMargin1, &TMargin1, &HSpace1, &VSpace1}) setTag(*e, 0);
  col1.Value = row1.Value = 1;
  tentcard1 = false;
  LoadNote.clear();
  FLoaded = false;
  TPaperFormat f;
  try {
    f = ReadPaperFormat(*FData.dbf12);
  } catch (const EVistrelError& e) {
    // A value that is no number: the row is shown with what could be reset, to be deleted.
    LoadNote = lang::LangFormat("strLayoutUnreadable", {std::string(e.what())});
    // Starts from an empty format and reads only the three names, which identify the row. The card
    // of 90 x 50 mm lies within the limits, so it adds nothing to the held list.
    f = TPaperFormat{};
    f.Vendor = FData.dbf12->AsString("VENDOR");
    f.LocName = FData.dbf12->AsString("LOCNAME");
    f.Name = FData.dbf12->AsString("NAME");
    f.DocW = 90;
    f.DocH = 50;
  }
  std::vector<std::string> held;
  // WIDTH4 and HEIGHT3 hold the printed sheet, after the turn; the edits show it before.
  const double sheetW = f.Landscape ? f.Height3 : f.Width4, sheetH = f.Landscape ? f.Width4 : f.Height3;
  if (sheetW > 0) holdTag(widthpap1, sheetW, SheetMin, SheetMax, "strRuleWIDTH4", held);
  if (sheetH > 0) holdTag(heightpap1, sheetH, SheetMin, SheetMax, "strRuleHEIGHT3", held);
  holdTag(Width1, f.DocW, CardMin, CardMax, "strRuleDOCW", held);
  holdTag(Height1, f.DocH, CardMin, CardMax, "strRuleDOCH", held);
  // The margins and gaps are stored in EMU, while the card and the sheet are in millimetres, hence
  // the division here only.
  holdTag(TMargin1, f.MTop / double(EmuPerMillimetre), MarginMin, MarginMax, "strRuleMTOP", held);
  holdTag(LMargin1, f.MLeft / double(EmuPerMillimetre), MarginMin, MarginMax, "strRuleMLEFT", held);
  holdTag(HSpace1, f.GX / double(EmuPerMillimetre), 0, SpaceMax, "strRuleGX", held);
  holdTag(VSpace1, f.GY / double(EmuPerMillimetre), 0, SpaceMax, "strRuleGY", held);
  tentcard1 = f.IsTentCard();
  sNameLoc1 = f.LocName;
  sName1 = f.Name;
  Landscape1 = f.Landscape;
  // The file says "in" where the list says "inch", so this unit is matched by hand. An unknown
  // unit gives -1.
  Units1Index = f.Units == "in" ? 2 : indexOfText(EditorUnitNames, f.Units);
  Papertype1Index = indexOfText(EditorPaperTypes, f.Paper);
  Catalog1 = f.Vendor;
  FLoadedVendor = f.Vendor;
  // A stored count is taken (held to the edit's 1..30); a missing one is as many as fit.
  const bool fitColumns = !(f.NumAcross > 0), fitRows = !(f.NumDown > 0);
  if (!fitColumns) holdCount(col1, f.NumAcross, "strRuleNUMACROSS", held);
  if (!fitRows) holdCount(row1, f.NumDown, "strRuleNUMDOWN", held);
  if (fitColumns || fitRows) {
    // FitColumnsRows sets both counts, so a stored one is put back afterwards. It reads the sheet,
    // card and gaps from the edits, so it can run only after they have been filled.
    const TCountEdit keepColumns = col1, keepRows = row1;
    FitColumnsRows();
    if (!fitColumns) col1 = keepColumns;
    if (!fitRows) row1 = keepRows;
  }
  if (!held.empty()) {
    std::string list;
    for (const std::string& h : held) list += (list.empty() ? "" : ", ") + h;
    LoadNote = lang::LangFormat("strLayoutHeld", {list});
  }
  FLoaded = true;
  DeleteEnabled = true;
  EditorLoading = false;
  Units1Change();
  sButton1Click();
}

// From the exact length to the shown one. The Tag is stored unclamped and only the Value is held
// to the limits: 25.4 mm shows as 1 in inches.
void TFormatEditorModel::setTag(TLengthEdit& edit, int64_t tag) {
  edit.Tag = tag;
  const double factor = EditorUnitFactor > 0 ? EditorUnitFactor : 1;
  edit.Value = std::clamp(double(tag) / EmuPerMillimetre / factor, edit.MinValue, edit.MaxValue);
}

// The other direction: the Value, in the current unit, is clamped first and the Tag follows from
// it. 2.5 in centimetres gives the Tag of 25 mm. A value that is not finite becomes the minimum.
void TFormatEditorModel::setValue(TLengthEdit& edit, double value) {
  if (!std::isfinite(value)) value = edit.MinValue;
  edit.Value = std::clamp(value, edit.MinValue, edit.MaxValue);
  edit.Tag = static_cast<int64_t>(std::nearbyint(edit.Value * EmuPerMillimetre * EditorUnitFactor));
}

// Shows all lengths in the chosen unit. The Values are worked out from the Tags each time, so
// switching units back and forth adds up no rounding. With no unit chosen the former factor stays.
void TFormatEditorModel::Units1Change() {
  EditorLoading = true;
  if (Units1Index >= 0 && Units1Index < 3) {
    static const double factors[3] = {1, 10, 25.4};
    static const int32_t decimals[3] = {2, 2, 3};
    static const float steps[3] = {1, 0.1f, 0.025f};
    EditorUnitFactor = factors[Units1Index];
    FState.UnitDecimals = decimals[Units1Index];
    FState.UnitStep = steps[Units1Index];
    for (TLengthEdit* e : {&widthpap1, &heightpap1, &Width1, &Height1}) e->MaxValue = 520 / EditorUnitFactor;
  }
  FState.EmuPerUnit = static_cast<float>(EditorUnitFactor * EmuPerMillimetre);
  for (int32_t i = 0; i < EditorLengthEdits; ++i) {
    TLengthEdit& e = Length(static_cast<TEditorEdit>(i));
    e.Increment = FState.UnitStep;
    e.Decimals = FState.UnitDecimals;
    e.Value = std::clamp(double(e.Tag) / EmuPerMillimetre / EditorUnitFactor, e.MinValue, e.MaxValue);
  }
  // Cleared whatever it was on entry, so a caller cannot count on its own loading state after this
  // call.
  EditorLoading = false;
}

// Stands for the user changing an edit. While a key is being typed, Width1Change returns early, so
// the new Value shows but the Tag keeps the last accepted length.
void TFormatEditorModel::SetEditValue(TEditorEdit edit, double value) {
  if (static_cast<int32_t>(edit) < EditorLengthEdits) {
    TLengthEdit& e = Length(edit);
    e.Value = std::isfinite(value) ? std::clamp(value, e.MinValue, e.MaxValue) : e.MinValue;
  } else {
    TCountEdit& c = Count(edit);
    // A count is rounded to a whole number, ties to even, so 2.5 gives 2. The inner max is there
    // because std::clamp must not get an upper limit below the lower one.
    c.Value = std::isfinite(value) ? static_cast<int32_t>(std::clamp(std::nearbyint(value), double(c.MinValue),
                                                                     double(std::max(c.MinValue, c.MaxValue))))
                                   : c.MinValue;
  }
  Width1Change(edit);
}

// Drops typed text that was not accepted: the Tag still holds the length from before the typing. A
// count has no Tag, so only the typing flag is cleared.
void TFormatEditorModel::RevertEdit(TEditorEdit edit) {
  EditorTyping = false;
  if (static_cast<int32_t>(edit) >= EditorLengthEdits) return;
  TLengthEdit& e = Length(edit);
  e.Value = std::clamp(double(e.Tag) / EmuPerMillimetre / EditorUnitFactor, e.MinValue, e.MaxValue);
}

// Takes over an edit's value: the Tag follows the Value, a new card size fits the counts anew,
// then the edits and the preview are refreshed. The Tag must be set before Units1Change, which
// would otherwise overwrite the new Value from the old Tag.
void TFormatEditorModel::Width1Change(TEditorEdit edit) {
  if (EditorTyping || EditorLoading || !FLoaded) return;
  if (static_cast<int32_t>(edit) < EditorLengthEdits) {
    TLengthEdit& e = Length(edit);
    setValue(e, e.Value);
    if (edit == TEditorEdit::Width1 || edit == TEditorEdit::Height1) FitColumnsRows();
  }
  Units1Change();
  sButton1Click();
}

// Arrow keys and Enter apply the value at once. Other keys only mark the typing, so that on the
// way to 85 the 8 alone does not rearrange the sheet; leaving the edit then applies it.
void TFormatEditorModel::HSpace1KeyDown(TEditorEdit edit, int32_t key) {
  if (key == VK_DOWN || key == VK_UP || key == VK_ENTER) {
    EditorTyping = false;
    Width1Change(edit);
  } else {
    EditorTyping = true;
  }
}

void TFormatEditorModel::HSpace1Exit(TEditorEdit edit) {
  EditorTyping = false;
  Width1Change(edit);
}

// For these two edits the typing ends when the key is released. Nothing is refreshed here, so the
// value waits for the next Width1Change.
void TFormatEditorModel::Width1KeyUp(TEditorEdit edit) {
  if (edit == TEditorEdit::Width1 || edit == TEditorEdit::widthpap1) EditorTyping = false;
}

void TFormatEditorModel::SetPaperType(int32_t index) {
  Papertype1Index = index >= 0 && index < int32_t(EditorPaperTypes.size()) ? index : -1;
  if (EditorTyping || EditorLoading || !FLoaded) return;
  // Drawn first because that puts the chosen paper's size into the sheet edits' Tags, from which
  // Units1Change then shows it.
  ShowLayoutPreview();
  Units1Change();
  sButton1Click();
}

void TFormatEditorModel::SetLandscape(bool checked) {
  Landscape1 = checked;
  tentcard1Click();
}

void TFormatEditorModel::SetAuto(bool checked) {
  Auto1 = checked;
  tentcard1Click();
}

void TFormatEditorModel::SetTentCard(bool checked) {
  tentcard1 = checked;
  tentcard1Click();
}

void TFormatEditorModel::tentcard1Click() {
  if (FLoaded) sButton1Click();
}

void TFormatEditorModel::SetUnits(int32_t index) {
  Units1Index = index >= 0 && index < 3 ? index : -1;
  Units1Change();
  // The labels name the unit.
  if (FLoaded) sButton1Click();
}

// Arranging comes before drawing, as the preview reads the margins and counts that it sets.
void TFormatEditorModel::sButton1Click() {
  if (EditorLoading) return;
  if (Auto1 && !EditorArranging) ArrangeCards();
  ShowLayoutPreview();
}

void TFormatEditorModel::sBitBtn8Click() {
  if (!FLoaded) return;
  ArrangeCards();
  ShowLayoutPreview();
}

// --- Preview and arrangement ---

TSheetSize TFormatEditorModel::sheetSize() const {
  const double e = EmuPerMillimetre;
  if (Papertype1Index < 0) return {};
  return SheetSizeOf(EditorPaperTypes[Papertype1Index], Width1.Tag / e, Height1.Tag / e, widthpap1.Tag / e,
                     heightpap1.Tag / e);
}

// SheetWidth and SheetHeight are shared: the fitting, the preview and EditedFormat read them. Code
// that changes the paper, its size or the orientation must come through here before they are used.
void TFormatEditorModel::turnSheet(const TSheetSize& sheet) {
  SheetWidth = Landscape1 ? sheet.Height : sheet.Width;
  SheetHeight = Landscape1 ? sheet.Width : sheet.Height;
}

void TFormatEditorModel::RemoveLayoutPreview() { scpanelvl.reset(); }

// Rebuilds the preview and the labels from the Tags. It also writes back: the sheet edits get the
// paper's size, and the counts get new maxima and are cut to them.
void TFormatEditorModel::ShowLayoutPreview() {
  EditorLoading = true;
  widthpap1.Enabled = heightpap1.Enabled = Papertype1Index == CustomPaperIndex;
  const TSheetSize sheet = sheetSize();
  setTag(widthpap1, tagOf(sheet.Width));
  setTag(heightpap1, tagOf(sheet.Height));
  const bool large = (Papertype1Index >= 0 && (EditorPaperTypes[Papertype1Index] == "A3" ||
                                                EditorPaperTypes[Papertype1Index] == "SRA3" ||
                                                EditorPaperTypes[Papertype1Index] == "SRA3+")) ||
                     sheet.Width > 310 || sheet.Height > 310;
  RemoveLayoutPreview();
  TLayoutPreview p;
  // Large sheets are drawn at two thirds: 420 mm become 280 before the conversion to pixels.
  p.Scale = large ? 1.5 : 1.0;
  turnSheet(sheet);
  p.SheetWidth = SheetWidth;
  p.SheetHeight = SheetHeight;
  p.Width = PreviewPixels(SheetWidth / p.Scale);
  p.Height = PreviewPixels(SheetHeight / p.Scale);
  p.Shapes.push_back({"shapage1", TPreviewShape::pkSheet, 0, 0, p.Width, p.Height});
  p.Left = PreviewPixels(GroupWidth / 2.0 - p.Width / 2.0);
  // Outside edit mode the lowest 100 of the group are left out of the centring: (496 - 100) / 2
  // puts the middle at 198. In edit mode it is 400 / 2 = 200.
  p.Top = EditMode ? PreviewPixels(GroupHeight / 2.0 - p.Height / 2.0)
                   : PreviewPixels((GroupHeight - 100) / 2.0 - p.Height / 2.0);
  p.Visible = true;
  const double e = EmuPerMillimetre;
  const double w = Width1.Tag / e, h = Height1.Tag / e, ml = LMargin1.Tag / e, mt = TMargin1.Tag / e,
               gx = HSpace1.Tag / e, gy = VSpace1.Tag / e;
  // The margins count here, unlike in FitColumnsRows, so a wider margin can lower the maximum and
  // with it the current count. A wider sheet raises only the maximum.
  col1.MaxValue = FitCount(0, SheetWidth, ml, w, gx);
  row1.MaxValue = FitCount(0, SheetHeight, mt, h, gy);
  col1.Value = std::clamp(col1.Value, col1.MinValue, col1.MaxValue);
  row1.Value = std::clamp(row1.Value, row1.MinValue, row1.MaxValue);
  p.Columns = col1.Value;
  p.Rows = row1.Value;
  AddPreviewCells(p, {ml, mt, w, h, gx, gy, col1.Value, row1.Value, tentcard1, Landscape1});
  scpanelvl = std::move(p);
  EditorLoading = false;

  const std::string unit = Units1Index >= 0 ? EditorUnitNames[Units1Index] : std::string();
  smanuf1 = Catalog1;
  sfmtname1 = sNameLoc1;
  slayname1 = sName1;
  sbuswidth1 = EditorLengthLabel(Width1.Value, unit);
  sbusheight1 = EditorLengthLabel(Height1.Value, unit);
  // The label gives the sheet after the turn, whereas the sheet edits show it before.
  spapwidth2 = EditorLengthLabel(SheetWidth / EditorUnitFactor, unit);
  spapheight2 = EditorLengthLabel(SheetHeight / EditorUnitFactor, unit);
  // A layout is on show again, which also undoes the disabling after a deletion.
  OkEnabled = true;
}

// Sets counts and maxima to what fits the sheet with the present gaps, leaving the margins alone;
// ShowLayoutPreview may cut the counts again for those margins.
void TFormatEditorModel::FitColumnsRows() {
  EditorArranging = true;
  turnSheet(sheetSize());
  const double e = EmuPerMillimetre;
  const double gx = HSpace1.Tag / e, gy = VSpace1.Tag / e;
  // The margins are not counted.
  col1.MaxValue = col1.Value = FitCount(0, SheetWidth, 0, Width1.Tag / e, gx);
  row1.MaxValue = row1.Value = FitCount(0, SheetHeight, 0, Height1.Tag / e, gy);
  EditorArranging = false;
}

void TFormatEditorModel::ArrangeCards() {
  EditorArranging = true;
  turnSheet(sheetSize());
  const double e = EmuPerMillimetre;
  const double w = Width1.Tag / e, h = Height1.Tag / e, gx = HSpace1.Tag / e, gy = VSpace1.Tag / e;
  const int32_t columns = FitCount(0, SheetWidth, 0, w, gx), rows = FitCount(0, SheetHeight, 0, h, gy);
  // A block has one gap fewer than it has columns, so one gap is added back. On a 210 mm sheet,
  // two 90 mm cards with a 10 mm gap give (210 + 10 - 2 * 100) / 2 = 10 mm on each side.
  const double left = (SheetWidth + gx - columns * (w + gx)) / 2, top = (SheetHeight + gy - rows * (h + gy)) / 2;
  // setValue expects the current unit, not millimetres, and holds the margin to the edit's limits.
  setValue(LMargin1, std::isfinite(left) ? left / EditorUnitFactor : 0);
  setValue(TMargin1, std::isfinite(top) ? top / EditorUnitFactor : 0);
  // With the margins centred the counts fit: a maximum left from the old margins would cut the
  // block the margins were centred for.
  col1.MaxValue = std::max(col1.MaxValue, columns);
  row1.MaxValue = std::max(row1.MaxValue, rows);
  col1.Value = columns;
  row1.Value = rows;
  EditorArranging = false;
}

// --- Mode switch ---

void TFormatEditorModel::switchMode() {
  EditMode = !EditMode;
  GroupTop = EditMode ? 108 : 12;
  GroupHeight = EditMode ? 400 : 496;
  // The preview is centred by mode and group height, so it has to be drawn anew.
  if (FLoaded) ShowLayoutPreview();
}

void TFormatEditorModel::sBitBtn4Click() {
  if (!EditMode) switchMode();
}

void TFormatEditorModel::sBitBtn6Click() {
  if (!EditMode) return;
  switchMode();
  // Closed without saving: the layout as it is stored, not the edits that were left unsaved.
  if (FLoaded && !FLayoutRows.empty()) spapernam1Click(spapernam1Index);
}

// --- Writing ---

TPaperFormat TFormatEditorModel::EditedFormat() const {
  TPaperFormat f;
  f.Vendor = Catalog1;
  f.LocName = sNameLoc1;
  f.Name = sName1;
  f.Paper = Papertype1Index >= 0 ? EditorPaperTypes[Papertype1Index] : std::string();
  f.Landscape = Landscape1;
  f.Units = Units1Index == 2 ? "in" : "mm";
  // From the Tags: the shown value is rounded to the unit's decimals.
  f.DocW = Width1.Tag / double(EmuPerMillimetre);
  f.DocH = Height1.Tag / double(EmuPerMillimetre);
  // The editor has one top and one left margin; each is written to both of its fields.
  f.MTop = f.BTop = TMargin1.Tag;
  f.MLeft = f.BLeft = LMargin1.Tag;
  f.GX = HSpace1.Tag;
  f.GY = VSpace1.Tag;
  f.NumAcross = col1.Value;
  f.NumDown = row1.Value;
  f.Cut = true;
  // The turned sheet of the last turnSheet call, which is why the save and copy commands call
  // ShowLayoutPreview first.
  f.Width4 = SheetWidth;
  f.Height3 = SheetHeight;
  f.LayoutGroup = tentcard1 ? "Tent Cards" : "Business Cards";
  return f;
}

// VENDOR, LOCNAME and NAME are left out on purpose of the call in sBitBtn3Click, so that saving
// cannot rename a row; copying adds them itself.
std::vector<std::pair<std::string, db::TFieldValue>> TFormatEditorModel::editedFields(const TPaperFormat& f) const {
  return {{"DOCW", V{f.DocW}},
          {"DOCH", V{f.DocH}},
          {"MTOP", V{f.MTop}},
          {"BTOP", V{f.BTop}},
          {"MLEFT", V{f.MLeft}},
          {"BLEFT", V{f.BLeft}},
          {"GX", V{f.GX}},
          {"GY", V{f.GY}},
          {"NUMACROSS", V{static_cast<int64_t>(f.NumAcross)}},
          {"NUMDOWN", V{static_cast<int64_t>(f.NumDown)}},
          {"LANDSCAPE", V{int64_t{f.Landscape}}},
          {"UNITS", V{f.Units}},
          {"PAPER", V{f.Paper}},
          {"CUT", V{int64_t{f.Cut}}},
          {"WIDTH4", V{f.Width4}},
          {"HEIGHT3", V{f.Height3}},
          {"LAYOUTGROU", V{f.LayoutGroup}}};
}

bool TFormatEditorModel::checked(const TPaperFormat& format) {
  try {
    CheckPaperFormat(format);
    return true;
  } catch (const EPaperRuleError& e) {
    if (FHost.ShowMessage) FHost.ShowMessage(PaperRuleMessage(e));
    return false;
  }
}

// Runs write as one transaction and tells whether it was committed. An EVistrelError is shown to
// the user and gives false; other exceptions pass through.
bool TFormatEditorModel::written(const std::function<void()>& write) {
  try {
    db::TTransaction transaction(FData.dbase1);
    write();
    transaction.Commit();
    return true;
  } catch (const EVistrelError& e) {
    // Rolled back: the tables show what the file holds again.
    for (db::TTable* t : {FData.dbf12.get(), FData.dbname.get(), FData.dbvend.get()}) t->Refresh();
    if (FHost.ShowMessage) FHost.ShowMessage(lang::LangFormat("strLayoutNotWritten", {std::string(e.what())}));
    return false;
  }
}

// Brings the table back to the loaded row, since the lists may have filtered it differently since.
// The record number holds only under the saved filter, and the names are compared in case the rows
// have shifted.
bool TFormatEditorModel::seatLoadedRow() {
  if (!FLoaded || !FData.IsOpen()) return false;
  FData.dbf12->SetFilter(FLoadedFilter);
  if (FLoadedRecNo < 1 || FLoadedRecNo > FData.dbf12->RecordCount()) return false;
  FData.dbf12->SetRecNo(FLoadedRecNo);
  return FData.dbf12->AsString("NAME") == sName1 && FData.dbf12->AsString("LOCNAME") == sNameLoc1;
}

void TFormatEditorModel::sBitBtn2Click() {
  if (!FLoaded || !FData.IsOpen()) return;
  // The sheet as the edits now give it.
  ShowLayoutPreview();
  TNewFormatModel dialog;
  dialog.Fill(Catalog1Items, Catalog1, sNameLoc1, sName1);
  const bool ok = FHost.AskNewFormat && FHost.AskNewFormat(dialog);
  // A cancelled dialog skips the copying but still goes on below: the lists are refilled and edit
  // mode is left.
  if (ok) {
    TPaperFormat f = EditedFormat();
    f.Vendor = rtl::Trim(dialog.Catalog1);
    f.LocName = rtl::Trim(dialog.sNameLoc1);
    f.Name = rtl::Trim(dialog.sName1);
    // A refused layout stays in the edits to be mended.
    if (!checked(f)) return;
    const bool done = written([&] {
      std::vector<std::pair<std::string, db::TFieldValue>> fields = editedFields(f);
      fields.insert(fields.end(), {{"LOCNAME", V{f.LocName}}, {"NAME", V{f.Name}}, {"VENDOR", V{f.Vendor}}});
      FData.dbf12->Insert(fields);
      // Only rows the lists do not hold yet: a second row of the same names would be listed twice.
      FData.FindNameRow(f.Vendor, f.LocName);
      if (FData.dbname->IsEmpty()) FData.dbname->Insert({{"LOCNAME", V{f.LocName}}, {"VENDOR", V{f.Vendor}}});
      FData.FindVendorRow(f.Vendor);
      if (FData.dbvend->IsEmpty()) FData.dbvend->Insert({{"VENDOR", V{f.Vendor}}});
    });
    if (!done) return;
    // Set only after the commit: FillLists selects the row by these three values, so the new copy
    // is the one loaded.
    Catalog1 = f.Vendor;
    sNameLoc1 = f.LocName;
    sName1 = f.Name;
  }
  FillLists();
  sBitBtn6Click();
}

void TFormatEditorModel::sBitBtn3Click() {
  if (!FLoaded || !FData.IsOpen()) return;
  ShowLayoutPreview();
  TPaperFormat f = EditedFormat();
  // The vendor is not among the updated fields, so the check uses the one the row was loaded with.
  f.Vendor = FLoadedVendor;
  if (!checked(f)) return;
  if (seatLoadedRow() && !written([&] { FData.dbf12->Update(editedFields(f)); })) return;
  FillLists();
  sBitBtn6Click();
}

void TFormatEditorModel::sBitBtn7Click() {
  if (!FLoaded || !FData.IsOpen()) return;
  if (!FHost.AskYesNo || !FHost.AskYesNo(lang::LangFormat("strDeleteLayout", {sName1}))) return;
  if (!seatLoadedRow()) return;
  // Taken before the deletion, because FillLists later loads another row over these members.
  const std::string vendor = FLoadedVendor, locName = sNameLoc1;
  const bool cardsFormat = rtl::AnsiSameText(vendor, FState.CurrentVendor) && locName == FState.CurrentPaperModel &&
                           sName1 == FState.CurrentPaperPrint;
  // A return inside this block ends only the cleaning up; written still commits what has been
  // deleted so far.
  const bool done = written([&] {
    FData.dbf12->Delete();
    // The format name goes with its vendor's last layout, and the vendor with its last format
    // name; another vendor's rows of the same names stay.
    FData.FindLayout(vendor, locName, "");
    if (!FData.dbf12->IsEmpty()) return;
    FData.FindNameRow(vendor, locName);
    while (!FData.dbname->IsEmpty()) FData.dbname->Delete();
    FData.FindNamesOfVendor(vendor);
    if (!FData.dbname->IsEmpty()) return;
    FData.FindVendorRow(vendor);
    while (!FData.dbvend->IsEmpty()) FData.dbvend->Delete();
  });
  if (!done) return;
  if (cardsFormat) FCardFormatDeleted = true;
  FData.dbname->ClearFilter();
  FData.dbvend->ClearFilter();
  RemoveLayoutPreview();
  FLoaded = false;
  smanuf1 = sfmtname1 = slayname1 = sbuswidth1 = sbusheight1 = spapwidth2 = spapheight2 = "---";
  // The deletion is already committed, so Cancel stays off until the editor is shown again. OK
  // comes back as soon as FillLists finds another layout to show, which also replaces the dashes.
  OkEnabled = CancelEnabled = false;
  FillLists();
}

// Rebuilds the three lists around the names in the edits, keeping the search text. The name's
// index is set directly instead of through sLocname1Click, which would load the first layout
// rather than the one just edited.
void TFormatEditorModel::FillLists() {
  const std::string keepName = sName1;
  fillVendorList();
  const int32_t vendor = indexOfText(svendor1Items, Catalog1, 1);
  svendor1Index = vendor < 0 ? 0 : vendor;
  svendor1Change(false);
  const int32_t name = indexOfText(sLocname1Items, sNameLoc1);
  sLocname1Index = name >= 0 ? name : (sLocname1Items.empty() ? -1 : 0);
  LoadEditedFormat(keepName);
}

void TFormatEditorModel::LoadEditedFormat(const std::string& name) {
  listLayouts();
  if (FLayoutRows.empty()) return;
  int32_t index = 0;
  for (size_t i = 0; i < FLayoutRows.size(); ++i) {
    // A layout of the right name and vendor ends the search. Under "all vendors" two vendors may
    // both have a layout of this name; without a match of the vendor the last one of that name is
    // taken, and without a match of the name the first row.
    if (FLayoutRows[i].Name != name) continue;
    index = static_cast<int32_t>(i);
    if (rtl::AnsiSameText(FLayoutRows[i].Vendor, Catalog1)) break;
  }
  spapernam1Click(index);
}

void TFormatEditorModel::sBitBtn1Click() {
  if (!OkEnabled) return;
  // The layout shown after the card's own was deleted is only the first of the list: the card
  // takes it when the user says so, never silently.
  if (FCardFormatDeleted) {
    const std::string shown = Catalog1 + " " + sNameLoc1 + ", " + sName1;
    if (!FHost.AskYesNo || !FHost.AskYesNo(lang::LangFormat("strDeletedFormatTake", {FState.CurrentPaperModel, shown})))
      return;
    FCardFormatDeleted = false;
  }
  const std::string values[3] = {Catalog1, sNameLoc1, sName1};
  std::string* current[3] = {&FState.CurrentVendor, &FState.CurrentPaperModel, &FState.CurrentPaperPrint};
  // DocumentChanged is called for each value that differs, so a new name and a new layout under
  // the same vendor call it twice. An unchanged choice leaves the document unmarked.
  for (int i = 0; i < 3; ++i) {
    if (*current[i] == values[i]) continue;
    *current[i] = values[i];
    if (FHost.DocumentChanged) FHost.DocumentChanged();
  }
  if (FHost.ApplyFormat) FHost.ApplyFormat();
  // Tells FormCloseQuery to keep the units and not to seat the table on the current format again.
  ClosedWithOk = true;
}

void TFormatEditorModel::sBitBtn5Click() {
  if (CancelEnabled) ClosedWithOk = false;
}

}  // namespace vistrel::printing
