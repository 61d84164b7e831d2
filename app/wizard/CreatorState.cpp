/*
 * Runs the card creator's four-step wizard over a read-only preview document. A chosen design is
 * read into the preview, where its paper size, texts and font are changed; finishing loads the
 * same file into the main document and copies fonts and bound texts across by shape index. Vendor,
 * format and sheet form a chain in which a choice refills the lists after it. The paper searches
 * share one result table, dbf12, so a result must be read before the next search. The public
 * fields are what the window shows, and OnChanged tells it to refresh.
 */
#include "app/wizard/CreatorState.h"

#include <algorithm>

#include "app/AppState.h"
#include "app/contacts/ContactRecords.h"
#include "app/files/DesignFiles.h"
#include "app/settings/ProofingSettings.h"
#include "docengine/document/dtpDocument.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "printing/cmyk/CmykProofing.h"
#include "printing/paper/PaperInfo.h"
#include "printing/paper/PaperTables.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/text/dtpPolygonText.h"

namespace vistrel::app {
namespace {

// Both users of this test select the matching shapes and then have DeleteSelectedShapes remove
// them from the preview.
bool isOutline(const TdtpShape& shape) { return shape.GetName() == "obwd" || shape.GetName() == "obwdnow"; }

// The creator's edit (1..14) a shape of the page is bound to; 0 when none.
int32_t creatorEdit(const TdtpShape& shape) {
  // Edits count from 1 and the arrays from 0, so callers test for nonzero and then subtract one.
  const int32_t edit = BoundContactEdit(shape);
  return edit >= 1 && edit <= kCreatorEditCount ? edit : 0;
}

// Leaves the table past its last row; a caller that needs a record afterwards has to search again.
std::vector<std::string> column(db::TTable& table, const char* field) {
  std::vector<std::string> values;
  for (table.First(); !table.Eof(); table.Next()) values.push_back(table.AsString(field));
  return values;
}

}  // namespace

std::string TCreatorList::Selected() const {
  return Index >= 0 && Index < static_cast<int32_t>(Items.size()) ? Items[static_cast<size_t>(Index)]
                                                                  : std::string();
}

// A text that is not in the list leaves Index as it was. Callers rely on this to try a preferred
// entry over a default already chosen.
bool TCreatorList::Select(const std::string& text) {
  const auto found = std::find(Items.begin(), Items.end(), text);
  if (found == Items.end()) return false;
  Index = static_cast<int32_t>(found - Items.begin());
  return true;
}

TCreatorState::TCreatorState(TAppState& state, printing::Tdatamod& paper, TdtpDocument& preview,
                             ICreatorHost& host)
    : FState(state), FPaper(paper), FPreview(preview), FHost(host) {
  resetPreview();
  FPreview.OnLoadAdditionalInfo = [this](TdtpDocument*, xml::TXmlNode* node) {
    dtpDocument1LoadAdditionalInfo(node);
  };

  Wizard1.LastIndex = kCreatorLastIndex;
  Wizard1.SetFirstIndex(0);
  Wizard1.SetDefImages(false);
  Wizard1.SetDesigner(false);
  Wizard1.OnFinishClick = [this] { sBitBtn7Click(); };
  Wizard1.BeforeNext = [this](TWizard&, int32_t page, bool& canJump) { Wizard1BeforeNext(page, canJump); };
  Wizard1.AfterNext = [this](TWizard&, int32_t) { afterMove(); };
  Wizard1.AfterPrior = [this](TWizard&, int32_t) { afterMove(); };
}

// The preview is borrowed and its hook captures this object, so the hook must not stay behind.
TCreatorState::~TCreatorState() { FPreview.OnLoadAdditionalInfo = nullptr; }

// Also used after a failed read, to replace whatever part of the design had arrived with one
// empty, hidden page of the default size.
void TCreatorState::resetPreview() {
  FPreview.New();
  FPreview.SetPageCount(1);
  FPreview.SetCurrentPageIndex(0);
  FPreview.SetPageWidth(kCreatorPreviewWidthMm);
  FPreview.SetPageHeight(kCreatorPreviewHeightMm);
  FPreview.SetVisible(false);
  showReadOnly();
}

void TCreatorState::showReadOnly() {
  FPreview.SetColor(static_cast<int32_t>(kCreatorPreviewColor));
  FPreview.SetMode(vmBrowse);
  FPreview.SetReadOnly(true);
  FPreview.SetRenderDPI(kCreatorPreviewDpi);
  FPreview.SetUndoEnabled(false);
  FPreview.SetStoreThumbnails(false);
  FPreview.SetFontEmbedding(false);
}

void TCreatorState::changed() {
  if (OnChanged) OnChanged();
}

// A fresh copy of the pointers in index order. It goes stale when shapes are deleted, so the
// methods take a new one for each pass.
std::vector<TdtpShape*> TCreatorState::shapes() const {
  std::vector<TdtpShape*> list;
  for (int32_t i = 0; i < FPreview.GetShapeCount(); ++i)
    if (TdtpShape* shape = FPreview.GetShapes(i)) list.push_back(shape);
  return list;
}

void TCreatorState::fillVendors() {
  cbbDefaultPageSize.Items = FPaper.IsOpen() ? FPaper.VendorList() : std::vector<std::string>{};
  // The old index may not fit the new list; callers select the vendor again by its label.
  cbbDefaultPageSize.Index = -1;
}

void TCreatorState::FormCreate() {
  CreatorDesignFile.clear();
  fillVendors();
  svendor = FHost.MainVendorLabel();
  spaper = FHost.MainFormatLabel();
}

// Goes down the chain: vendor, then its formats, then the format's sheets. If the vendor does not
// list the wanted format, the standard model picked by cbbDefaultPageSizeChange stays, or failing
// that sdblselectClick takes the first entry. That last call also overwrites svendor and spaper
// from the record it finds.
void TCreatorState::selectLabelledFormat() {
  cbbDefaultPageSize.Select(svendor);
  const std::string format = spaper;
  cbbDefaultPageSizeChange();
  // The format the design or the main window names stays chosen when the vendor lists it.
  sdblselect.Select(format);
  sdblselectClick();
}

void TCreatorState::FormShow() {
  FHost.SetMainEnabled(false);
  fillVendors();
  svendor = FHost.MainVendorLabel();
  spaper = FHost.MainFormatLabel();
  selectLabelledFormat();
  if (IWizardPages* pages = Wizard1.GetPageCtrl()) {
    pages->SetActivePageIndex(0);
    // Walks the wizard back to its first step with its own button action, so its hooks run as
    // usual. The guard ends the loop after four clicks even if the index does not reach 0.
    for (int32_t guard = 0; Wizard1.CurrIndex() > 0 && guard <= kCreatorLastIndex; ++guard)
      Wizard1.PriorClick();
  }
  // Set after the walk back, because afterMove shows the preview on the steps passed on the way.
  PreviewVisible = false;
  lblCaption = CreatorStepCaption(Wizard1.CurrIndex(), Wizard1.LastIndex);
  changed();
}

// Undoes FormShow's disabling of the main window. Forgetting the file means a design must be
// chosen again before the wizard can go forward.
bool TCreatorState::FormCloseQuery() {
  CreatorDesignFile.clear();
  FHost.SetMainEnabled(true);
  return true;
}

void TCreatorState::afterMove() {
  const int32_t step = Wizard1.CurrIndex();
  PreviewVisible = step != 0;
  PreviewPlace = CreatorPreviewPlace(step);
  // The new bounds must be set before ZoomPage, which fits the page to them: 371 x 203, or 470 x
  // 260 on the last step.
  FPreview.SetBounds(0, 0, PreviewPlace.Width, PreviewPlace.Height);
  FPreview.ZoomPage();
  if (step == 2) sTabSheet2Show();
  lblCaption = CreatorStepCaption(step, Wizard1.LastIndex);
  changed();
}

void TCreatorState::Wizard1BeforeNext(int32_t, bool& canJump) {
  canJump = !CreatorDesignFile.empty();
  if (!canJump) FHost.ShowInformation(FHost.OpenHint());
}

// A cancelled choice leaves the file name empty but still runs the rest: the preview is tidied and
// NextClick is tried. Wizard1BeforeNext then lets it pass if an earlier design is still chosen,
// and otherwise shows the hint.
void TCreatorState::chooseDesign(const char* mode, bool clearFirst) {
  FState.BrowserMode = mode;
  const std::string file = FHost.ChooseDesign();
  if (!file.empty()) {
    if (clearFirst) FPreview.ClearPage();
    // A design that cannot be read stays chosen, the preview hidden; the creator stays on this
    // step until the user goes on.
    if (!LoadDocument(file)) return;
    sdblselectClick();
  }
  {
    TdtpDocument::TUpdateGuard update(FPreview);
    // Whatever is still selected would be deleted along with the outlines below, so the selection
    // starts empty.
    FPreview.ClearSelection();
    TdtpPage* page = FPreview.GetCurrentPage();
    const vcl::TColor pageColor = page ? page->GetPageColor() : vcl::clWhite;
    for (TdtpShape* shape : shapes()) {
      if (isOutline(*shape)) {
        shape->SetAllowSelect(true);
        shape->SetSelected(true);
      }
      shape->SetBHandleEdgeColor(HandleEdgeColorFor(*shape, pageColor));
      // With several text shapes the last one's font ends up as the shown font name.
      if (auto* text = dynamic_cast<TdtpPolygonText*>(shape)) FontName = text->GetFontName();
    }
  }
  FPreview.DeleteSelectedShapes();
  changed();
  Wizard1.NextClick();
}

void TCreatorState::sBitBtn4Click() { chooseDesign("creator", true); }
void TCreatorState::sBitBtn5Click() { chooseDesign("creatornew", false); }

// Returns false when the design cannot be read, after clearing the preview and showing the error.
// On success the order matters: paper labels first, then the format they select, then view
// settings and zoom, and last the texts copied into the edits.
bool TCreatorState::LoadDocument(const std::string& fileName) {
  PreviewVisible = false;
  CreatorDesignFile = fileName;
  try {
    ReadDesignFile(FPreview, fileName);
  } catch (const EVistrelError& e) {
    // The design stays chosen: the user may go on, and Finish hands it to the main window.
    resetPreview();
    changed();
    FHost.ShowError(e.what());
    return false;
  }
  FPreview.SetCurrentPageIndex(0);
  // Needed when neither the design's paper information nor the main window gave a label. A 90 x
  // 50.8 page with one decimal becomes "Standard 90,0x50,8".
  if (svendor.empty()) svendor = printing::StandardVendor;
  if (spaper.empty())
    spaper = StandardFormatName(FPreview.GetPageWidth(), FPreview.GetPageHeight(), FState.UnitDecimals);
  selectLabelledFormat();
  // The design's own settings came with it; the preview stays a read-only view.
  showReadOnly();
  FPreview.SetViewStyle(vsPrintLayout);
  FPreview.ZoomPage();
  if (const IProofingSettings* proofing = FHost.Proofing(); proofing && proofing->TabVisible()) {
    const printing::TProofingSettings settings{proofing->Proofing(), proofing->IntentIndex(),
                                               proofing->RgbProfile(), proofing->CmykProfile(),
                                               proofing->BlackPointCompensation()};
    printing::ApplyProofing(FPreview, settings, false);
  }
  for (TdtpShape* shape : shapes()) {
    const int32_t edit = creatorEdit(*shape);
    // Edit 3 fills slot 2; when two text shapes share an edit, the later one's text wins.
    if (auto* text = dynamic_cast<TdtpPolygonText*>(shape); text && edit)
      sDBEdits[static_cast<size_t>(edit - 1)] = rtl::Utf16ToUtf8(text->GetText());
  }
  FPreview.SetVisible(true);
  PreviewVisible = true;
  changed();
  return true;
}

// Called through the preview's hook with the design's extra data. It stores the paper both in the
// shared application state and in the creator's labels. Refilling the vendors drops their
// selection, which LoadDocument restores through selectLabelledFormat. Without a node or an open
// paper database the earlier labels stay.
void TCreatorState::dtpDocument1LoadAdditionalInfo(xml::TXmlNode* node) {
  if (!node || !FPaper.IsOpen()) return;
  const printing::TPaperInfoRead read = printing::LoadPaperInfo(*node, FPaper);
  FState.CurrentVendor = read.PaperVendor;
  FState.CurrentPaperModel = read.PaperModel;
  FState.DocShowBleeds = read.ShowBleeds;
  FState.CurrentPaperPrint = read.Name;
  svendor = read.PaperVendor;
  spaper = read.PaperModel;
  fillVendors();
}

void TCreatorState::dtpDocument1PaintForeground(vcl::TCanvas& canvas, const gr32::TRect& pageRect) {
  const TdtpPage* page = FPreview.GetCurrentPage();
  if (!page) return;
  const TPreviewFrame frame = CreatorPreviewFrame(pageRect, page->GetPageWidth());
  if (frame.Pen <= 0) return;
  vcl::TPen& pen = canvas.GetPen();
  // The canvas's pen is copied and put back at the end, so later drawing keeps its own colour,
  // style and width.
  const vcl::TPen saved = pen;
  pen.SetColor(vcl::clGray);
  pen.SetStyle(vcl::psSolid);
  pen.SetWidth(frame.Pen);
  const gr32::TRect& r = frame.Line;
  canvas.MoveTo(r.Left, r.Top);
  canvas.LineTo(r.Right, r.Top);
  canvas.LineTo(r.Right, r.Bottom);
  canvas.LineTo(r.Left, r.Bottom);
  canvas.LineTo(r.Left, r.Top);
  pen = saved;
}

// Lists the vendor's formats in sorted order and preselects the standard model if it is among
// them. The sheets belong to the previous format and are emptied; sdblselectClick has to follow to
// fill them again.
void TCreatorState::cbbDefaultPageSizeChange() {
  if (!FPaper.IsOpen()) return;
  FPaper.FindNamesOfVendor(cbbDefaultPageSize.Selected());
  sdblselect.Items = FPaper.NameList();
  std::sort(sdblselect.Items.begin(), sdblselect.Items.end());
  sdblselect.Index = -1;
  sdblselect.Select(printing::StandardPaperModel);
  spapernam1 = {};
  changed();
}

// Applies the chosen format: takes vendor, name and size from its record, resizes the preview
// page, fits the background shapes, removes the outlines and lists the sheets. With nothing chosen
// it takes the first format.
void TCreatorState::sdblselectClick() {
  if (!FPaper.IsOpen()) return;
  if (sdblselect.Index < 0 && !sdblselect.Items.empty()) sdblselect.Index = 0;
  const std::string format = sdblselect.Selected();
  FPaper.FindFormatName(format);
  // The record is read here because the sheet search further down replaces the contents of dbf12.
  if (!FPaper.dbf12->IsEmpty()) {
    try {
      const printing::TPaperFormat row = printing::ReadPaperFormat(*FPaper.dbf12);
      svendor = row.Vendor;
      spaper = row.LocName;
      // A record without positive measures keeps the preview's present page size, though its
      // labels are still taken.
      if (row.DocW > 0 && row.DocH > 0) {
        FPreview.SetPageWidth(static_cast<float>(row.DocW));
        FPreview.SetPageHeight(static_cast<float>(row.DocH));
      }
      edDefaultPageWidth =
          CreatorSizeText(row.DocW, row.DocH, row.Units, row.Vendor, row.Paper, FHost.DecimalSeparator());
    } catch (const EVistrelError&) {
      edDefaultPageWidth.clear();  // a record that cannot be read changes no size
    }
  } else {
    edDefaultPageWidth.clear();
  }
  {
    TdtpDocument::TUpdateGuard update(FPreview);
    FPreview.ClearSelection();
    const float w = FPreview.GetPageWidth(), h = FPreview.GetPageHeight();
    for (TdtpShape* shape : shapes()) {
      // Shapes of this name are stretched over the whole page. A bitmap gets 0.2 more each way, so
      // on a 90 x 50.8 page it measures 90.2 x 51.0.
      if (shape->GetName() == "tlo") {
        if (dynamic_cast<TdtpBitmapShape*>(shape))
          shape->SetDocBounds(0, 0, w + 0.2f, h + 0.2f);
        else
          shape->SetDocBounds(0, 0, w, h);
      }
      if (isOutline(*shape)) shape->SetSelected(true);
    }
  }
  FPreview.DeleteSelectedShapes();
  FPreview.ZoomPage();

  // Index 0, the first vendor entry, and -1, none chosen, both search the sheets of all vendors;
  // spapernam1Click follows the same rule.
  if (cbbDefaultPageSize.Index > 0)
    FPaper.FindLayout(cbbDefaultPageSize.Selected(), format, "");
  else
    FPaper.FindLayoutsAnyVendor(format, "");
  spapernam1.Items = column(*FPaper.dbf12, "NAME");
  std::sort(spapernam1.Items.begin(), spapernam1.Items.end());
  spapernam1.Index = spapernam1.Items.empty() ? -1 : 0;
  changed();
}

// Finds the chosen sheet and stores its name in the application state at once. If the search finds
// nothing, the list goes back to its first sheet and that one is searched for; if there is still
// no record, an empty name is stored.
void TCreatorState::spapernam1Click() {
  if (!FPaper.IsOpen()) return;
  const std::string format = sdblselect.Selected();
  auto find = [&](const std::string& name) {
    if (cbbDefaultPageSize.Index > 0)
      FPaper.FindLayout(cbbDefaultPageSize.Selected(), format, name);
    else
      FPaper.FindLayoutsAnyVendor(format, name);
  };
  find(spapernam1.Selected());
  if (FPaper.dbf12->IsEmpty()) {
    // The sheet is not there (any more): the format's first sheet.
    FPaper.FindLayout(cbbDefaultPageSize.Selected(), format, "");
    spapernam1.Index = spapernam1.Items.empty() ? -1 : 0;
    if (!spapernam1.Items.empty()) find(spapernam1.Selected());
  }
  FState.CurrentPaperPrint = FPaper.dbf12->IsEmpty() ? std::string() : FPaper.dbf12->AsString("NAME");
  changed();
}

void TCreatorState::sTabSheet2Show() {
  datafromtableEnabled = FHost.ContactCount() > 0;
  // Cleared first, since the flags may come from a design chosen earlier. Then an edit is shown if
  // at least one shape is bound to it.
  sDBEditShown.fill(false);
  for (TdtpShape* shape : shapes())
    if (const int32_t edit = creatorEdit(*shape)) sDBEditShown[static_cast<size_t>(edit - 1)] = true;
  changed();
}

// Keeps the text in the edit's slot and writes it into each text shape that has tag 1 and this
// edit's name, so one edit can fill several shapes. Numbers outside 1 to 14 are ignored.
void TCreatorState::sDBEdit1Change(int32_t edit, const std::string& text) {
  if (edit < 1 || edit > kCreatorEditCount) return;
  sDBEdits[static_cast<size_t>(edit - 1)] = text;
  const std::string name = ContactEditName(edit);
  const std::u16string value = rtl::Utf8ToUtf16(text);
  for (TdtpShape* shape : shapes())
    if (auto* t = dynamic_cast<TdtpPolygonText*>(shape); t && t->GetTag() == 1 && t->GetName() == name)
      t->SetText(value);
  changed();
}

void TCreatorState::datafromtableClick() {
  // A toggle: while it is down, a click in the contact table copies that contact into the texts.
  datafromtableDown = !datafromtableDown;
  changed();
}

void TCreatorState::DBGrid1CellClick(int32_t recNo) {
  if (!datafromtableDown) return;
  // A record number of 0 or less does not move the table, so the fields come from the contact it
  // already stands on.
  if (recNo > 0) FHost.MoveToContact(recNo);
  for (TdtpShape* shape : shapes())
    if (const int32_t edit = creatorEdit(*shape)) sDBEdit1Change(edit, FHost.ContactFieldText(edit));
}

// Sets one font on all text shapes of the preview; an empty name changes no shape and sends no
// notice.
void TCreatorState::cbbFontNameChange(const std::string& fontName) {
  FontName = fontName;
  if (fontName.empty()) return;
  for (TdtpShape* shape : shapes())
    if (auto* text = dynamic_cast<TdtpPolygonText*>(shape)) text->SetFontName(fontName);
  changed();
}

void TCreatorState::sBitBtn7Click() {
  FState.BrowserMode = "nowy";
  // The main document must hold the design before anything is copied into it. The paper choice is
  // stored after this load, so the creator's choice is the one in place when ApplyMainPaper runs.
  FHost.LoadTemplates(CreatorDesignFile);
  FState.CurrentVendor = svendor;
  FState.CurrentPaperPrint = spapernam1.Selected();
  FState.CurrentPaperModel = spaper;
  FHost.ApplyMainPaper();
  TdtpDocument& main = FHost.MainDocument();
  {
    // The creator's texts are part of the new design, not a change the user would undo.
    TdtpDocument::TDisableUndoGuard quiet(main);
    // The shorter count limits the loop, so neither document is asked for a shape past its end.
    const int32_t count = std::min(FPreview.GetShapeCount(), main.GetShapeCount());
    for (int32_t i = 0; i < count; ++i) {
      TdtpShape* from = FPreview.GetShapes(i);
      TdtpShape* to = main.GetShapes(i);
      auto* source = dynamic_cast<TdtpPolygonText*>(from);
      // Designs whose shapes do not pair up get nothing written into a shape of another kind.
      auto* target = dynamic_cast<TdtpPolygonText*>(to);
      if (source && target) target->SetFontName(source->GetFontName());
      // Fonts are copied for each pair of text shapes, the wording only where the preview's shape
      // has tag 1; other texts stay as loaded from the file.
      if (source && target && from->GetTag() == 1) target->SetText(source->GetText());
    }
  }
  FHost.ShowFinishedDesign();
  // The preview is the source of the copy above, so it is emptied only once the main document is
  // done.
  FPreview.ClearPage();
  if (OnClose) OnClose();
}

// Leaves without copying anything to the main document; only the preview's page is dropped.
void TCreatorState::sBitBtn3Click() {
  FHost.RestoreVendorFilter();
  FPreview.ClearPage();
  if (OnClose) OnClose();
}

}  // namespace vistrel::app
