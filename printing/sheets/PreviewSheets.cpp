/*
 * Lays out copies of a card on sheets of the printer's paper size and keeps the sheets, a
 * scaled-down map of the cells and the preview pictures in step. FormShow takes the main document;
 * FormActivate then copies it once, cleans the copy and builds both sides from it. Edits of the
 * format, the cells or the marks change the stored state first and end in SizeRefresh, which moves
 * the cells, redraws the marks and rebuilds a side only when its number of cells changes.
 * DontChange shuts out edits while the code itself sets values. FormClose empties everything and
 * gives the main document back its undo.
 */
#include "printing/sheets/PreviewSheets.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/print/dtpPrint.h"
#include "docengine/storage/sdStorage.h"
#include "platform/lang/LangManager.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Canvas.h"
#include "printing/paper/PageSize.h"
#include "printing/sheets/CutMarks.h"
#include "printing/sheets/SheetPrinter.h"
#include "shapes/effects/dtpCMYKEffect.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::printing {
namespace {

// Added to the width and height of a "tlo" shape that fills its page, so that it reaches a little
// past the right and bottom edges.
constexpr float cTloGrowth = 0.2f;

int32_t pixels(double v) {
  // Infinite and NaN values become 0, and the rest is clamped before the cast, since converting a
  // double outside the integer's range is undefined.
  if (!std::isfinite(v)) return 0;
  return static_cast<int32_t>(std::nearbyint(std::clamp(v, -1.0e6, 1.0e6)));
}

// The number n of a cell name "vlx<n>", 0 for any other name.
int32_t cellNumber(const std::string& name) {
  // Nine characters leave at most six digits, so n cannot overflow. "vlx12" gives 12, while "vlx",
  // "vlx1a" and "vlx0" all give 0.
  if (name.size() < 4 || name.compare(0, 3, "vlx") != 0 || name.size() > 9) return 0;
  int32_t n = 0;
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

// Delphi's FormatFloat with "#.#" or "#.##": at most that many decimals, none trailing.
std::string hashFloat(double v, int32_t decimals) {
  // With two decimals 8.5 goes from "8.50" to "8.5", and 600 from "600.00" to "600". A zero before
  // the point is dropped as well, so 0.5 gives ".5" and 0 gives an empty string.
  std::string s = rtl::Format("%.*f", decimals, v);
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
  }
  if (s == "0") return "";
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);
  return s;
}

// Replaces the cell's content but not its identity: name and position are read before the load and
// put back after it, while the size is the one the cell has once loaded.
void keepPlace(TdtpShape& cell, const std::string& binary) {
  const std::string name = cell.GetName();
  const float left = cell.GetDocLeft(), top = cell.GetDocTop();
  cell.SetAsBinaryString(binary);
  cell.SetName(name);
  cell.SetDocBounds(left, top, cell.GetDocWidth(), cell.GetDocHeight());
}

}  // namespace

const char* FormatLengthField(TFormatLength length) {
  // Indexed by the enum's value, so the order here must follow TFormatLength, as must the array in
  // ShowFormatValues.
  static const char* const fields[] = {"MLEFT", "MTOP", "BLEFT", "BTOP", "GX", "GY"};
  return fields[static_cast<size_t>(length)];
}

const TMapCell* TSheetMap::CellByName(const std::string& name) const {
  for (const TMapCell& c : Cells)
    if (c.Name == name) return &c;
  return nullptr;
}

// 98 goes to 100, while 99 and above stay as they are, so stepping never passes 100.
int32_t ZoomInStep(int32_t zoom) { return zoom >= 99 ? zoom : zoom + 2; }

int32_t ZoomOutStep(int32_t zoom) { return std::max(zoom - 2, 1); }

// Strips a copy of the design down to what gets printed and moves its pictures into the archive
// under new names, which are returned. It deletes shapes and effects for good, so it must not be
// given the user's own document.
std::vector<std::string> CleanPrintCopy(TdtpDocument& doc) {
  std::vector<std::string> pictures;
  for (int32_t p = 0; p < doc.GetPageCount(); ++p) {
    TdtpPage& page = *doc.GetPages(p);
    page.LoadPageAsNeeded();
    const float w = page.GetDocWidth(), h = page.GetDocHeight();
    for (int32_t i = page.GetShapeCount() - 1; i >= 0; --i) {
      TdtpShape& s = *page.GetShapes(i);
      const TFloatRect r = s.ParentRect(true);
      // A shape that only touches the page's edge counts as outside. Written as a negation, so
      // that a rectangle with a NaN in it is outside too.
      const bool outside = !(r.Left < w && r.Right > 0 && r.Top < h && r.Bottom > 0);
      if (!s.GetVisible() || outside || s.GetName() == "obwdnow") {
        page.ShapeDelete(i);
        continue;
      }
      // Compared for exact equality, so a shape that has been enlarged no longer matches and does
      // not grow again.
      if (s.GetName() == "tlo" && s.GetDocLeft() == 0 && s.GetDocTop() == 0 && s.GetDocWidth() == w &&
          s.GetDocHeight() == h)
        s.SetDocBounds(0, 0, w + cTloGrowth, h + cTloGrowth);
      if (auto* text = dynamic_cast<TdtpTextBaseShape*>(&s); text && text->GetText().empty()) s.SetVisible(false);
      if (auto* effects = dynamic_cast<TdtpEffectShape*>(&s)) {
        for (int32_t e = effects->GetEffectCount() - 1; e >= 0; --e) {
          TdtpEffect* effect = effects->GetEffects(e);
          // Disabling is enough to remove a CMYK effect, since the next line deletes each disabled
          // one.
          if (dynamic_cast<TdtpCMYKEffect*>(effect)) effect->SetEnabled(false);
          if (!effect->GetEnabled()) effects->EffectDelete(e);
        }
      }
      TdtpResource* picture = nullptr;
      if (s.ClassName() == "TdtpCropBitmap") picture = static_cast<TdtpCropBitmap&>(s).GetImage();
      if (auto* metafile = dynamic_cast<TdtpExposedMetafile*>(&s)) picture = metafile->GetImage();
      if (picture && !picture->IsEmpty()) {
        // Index and page make the name unique: shape 3 of page 0 becomes "imgvtrl3str0". As i only
        // falls, deletions on the way cannot bring the same number up twice.
        const std::string name = "imgvtrl" + std::to_string(i) + "str" + std::to_string(p);
        // The stream is written under the new name only when the storage changes.
        if (picture->GetStorage() == rsArchive) picture->SetStorage(rsEmbedded);
        picture->SetArchiveName(name);
        picture->SetStorage(rsArchive);
        pictures.push_back(name);
      }
    }
  }
  return pictures;
}

void FitTemplateToCell(TdtpDocument& doc, double cardWidth, double cardHeight, double bleed) {
  // Its trimmed card goes where the cell's trimmed card is, as the main window moves a design's
  // content when the bleed changes.
  const float own = TakeBleedFromDesign(doc);
  // Only the difference is passed on: a cell bleed of 3 against a template bleed of 2 gives 1.
  MoveContentForBleed(doc, float(bleed) - own);
  for (int32_t p = 0; p < doc.GetPageCount(); ++p) {
    TdtpPage& page = *doc.GetPages(p);
    page.LoadPageAsNeeded();
    // The old size is read before it is overwritten, because the test below asks whether "tlo"
    // covered the page as it was. Unlike in CleanPrintCopy, one that reaches past the page counts
    // too.
    const float w = page.GetPageWidth(), h = page.GetPageHeight();
    page.SetPageWidth(float(cardWidth));
    page.SetPageHeight(float(cardHeight));
    for (int32_t i = 0; i < page.GetShapeCount(); ++i)
      if (TdtpShape& s = *page.GetShapes(i);
          s.GetName() == "tlo" && s.GetDocLeft() <= 0 && s.GetDocTop() <= 0 && s.GetDocWidth() >= w &&
          s.GetDocHeight() >= h)
        s.SetDocBounds(0, 0, float(cardWidth) + cTloGrowth, float(cardHeight) + cTloGrowth);
  }
}

TPreviewSheets::TPreviewSheets(TPaperState& state, Tdatamod& paper, ISheetPrinter& printer, TPrintPreviewHost host)
    : FState(state), FPaper(paper), FPrinter(printer), FHost(std::move(host)) {
  // Made once and kept from one showing to the next; FormClose empties it and sets it back to two
  // pages.
  dtpPrintPreview = std::make_unique<TdtpDocument>();
  TdtpDocument& d = *dtpPrintPreview;
  d.SetBounds(0, 0, 10, 10);
  d.SetDevice(dtPrinter);
  d.SetIsPrintPreview(true);
  d.SetOptimizedPrinting(true);
  d.DisableUndo();
  d.SetUndoEnabled(false);
  d.SetPageCount(2);
}

TPreviewSheets::~TPreviewSheets() {
  // Closing here resumes the main window and its undo even when the preview is destroyed while
  // open.
  if (IsOpen()) FormClose();
}

TdtpPage* TPreviewSheets::sheetPage(int32_t side) const { return dtpPrintPreview->GetPages(side); }

int32_t TPreviewSheets::SheetPageCount() const { return dtpPrintPreview->GetPageCount(); }

TPaperFormat TPreviewSheets::CurrentFormat() const {
  // With no table or no record, a default format stands in. Otherwise the table's current record
  // decides, so moving the record changes what every caller gets.
  if (!FPaper.IsOpen() || FPaper.dbf12->IsEmpty()) return {};
  return ReadPaperFormat(*FPaper.dbf12);
}

void TPreviewSheets::FormShow(TdtpDocument& mainDoc) {
  // Kept as a plain pointer, so the main document must outlive the preview or be released by
  // FormClose.
  FMain = &mainDoc;
  DontChange = true;
  FPaper.FindFormatName(FState.CurrentPaperModel);
  dtpPrintPreview->SetQuality(mainDoc.GetQuality());
  ilepage = {};
  FSide = 0;
  TdtpPage* back = mainDoc.GetPages(1);
  if (back) back->LoadPageAsNeeded();
  // A second sheet exists only if the design's back holds at least one shape. The page is loaded
  // first, so that the count is a real one.
  FSheetPages = back && back->GetShapeCount() > 0 ? 2 : 1;
  dtpPrintPreview->SetPageCount(FSheetPages);
  dtpPrintPreview->SetCurrentPageIndex(0);
  DontChange = false;
  // Arms the next FormActivate, where the copying and building take place; later activations find
  // the flag cleared and return.
  refreshonactive = true;
}

void TPreviewSheets::FormActivate() {
  if (!refreshonactive || !FMain) return;
  refreshonactive = false;
  TdtpDocument& main = *FMain;
  if (FHost.SuspendMainWindow) FHost.SuspendMainWindow(true);
  // Stays off until FormClose turns it on again.
  main.DisableUndo();
  dtpPrintPreview->SetPerformance(main.GetPerformance());

  doctemp = std::make_unique<TdtpDocument>();
  doctemp->SetBounds(0, 0, 10, 10);
  doctemp->DisableUndo();
  doctemp->SetAutoPageUpdate(false);
  doctemp->SetFontEmbedding(false);
  {
    TdtpDocument::TUpdateGuard update(*doctemp);
    rtl::TMemoryStream copy;
    // Copying through a stream gives a separate document that can be cleaned without touching the
    // user's design. The position goes back to the start before reading, since writing leaves it
    // at the end.
    main.SaveToStream(copy);
    copy.SetPosition(0);
    doctemp->LoadFromStream(copy);
  }
  // Has to run before the copy is saved below, so that the sheets' archive receives the pictures
  // under their new names.
  const std::vector<std::string> pictures = CleanPrintCopy(*doctemp);
  {
    rtl::TMemoryStream image;
    doctemp->SaveToStream(image);
    image.SetPosition(0);
    dtpPrintPreview->GetArchive().LoadCopyFromStream(image);
  }
  if (doctemp->GetFontEmbedding() && doctemp->GetFontManager() && dtpPrintPreview->GetFontManager()) {
    rtl::TMemoryStream fonts;
    doctemp->GetFontManager()->SaveToStream(fonts);
    fonts.SetPosition(0);
    dtpPrintPreview->GetFontManager()->LoadFromStream(fonts);
  }
  // The cells then carry only the pictures' names and find them once in the sheets' container.
  for (const std::string& name : pictures)
    if (doctemp->GetArchive().StreamExists(name)) doctemp->GetArchive().StreamDelete(name);
  TdtpPage* first = doctemp->GetPages(0);
  // The front's size is used for both sides. Without a front page it is 0, which BuildSheet
  // refuses.
  FCardWidth = first ? first->GetDocWidth() : 0;
  FCardHeight = first ? first->GetDocHeight() : 0;

  // The stored values are shown, never written back: only the user's edits write.
  DontChange = true;
  FSheetNames.clear();
  FSheetIndex = 0;
  if (FPaper.IsOpen()) {
    db::TTable& t = *FPaper.dbf12;
    for (int32_t r = 1; r <= t.RecordCount(); ++r) {
      t.SetRecNo(r);
      FSheetNames.push_back(t.AsString("NAME"));
      // Records count from 1 and the index from 0. If no name matches, the index stays 0 and the
      // first sheet is chosen; among equal names the last one wins.
      if (FSheetNames.back() == FState.CurrentPaperPrint) FSheetIndex = r - 1;
    }
    if (!FSheetNames.empty()) {
      // The loop above has left the table on its last record, so the chosen one is set again.
      t.SetRecNo(FSheetIndex + 1);
      FState.CurrentPaperPrint = FSheetNames[size_t(FSheetIndex)];
    }
  }
  DontChange = false;
  // Comes before the build, because the sheet's size is read from the printer's metrics.
  FPrinter.ApplyPaper(CurrentFormat());
  RefreshBoth();
}

void TPreviewSheets::FormClose() {
  // A second call, or one without a FormShow before it, does nothing.
  if (!FMain) return;
  for (int32_t i = 0; i < dtpPrintPreview->GetPageCount(); ++i) dtpPrintPreview->GetPages(i)->ShapeClear();
  dtpPrintPreview->GetArchive().Clear();
  dtpPrintPreview->ClearDoc();
  dtpPrintPreview->UndoClear();
  dtpPrintPreview->SetPageCount(2);
  for (auto& image : FImages) image.reset();
  FMap = {};
  ilepage = {};
  doctemp.reset();
  TdtpDocument& main = *FMain;
  // Cleared before the host is called, so that a FormClose or SizeRefresh made from that callback
  // returns at once.
  FMain = nullptr;
  refreshonactive = false;
  if (FHost.SuspendMainWindow) FHost.SuspendMainWindow(false);
  main.EnableUndo();
}

void TPreviewSheets::ChooseSheet(int32_t index) {
  if (DontChange || !FPaper.IsOpen() || index < 0 || index >= int32_t(FSheetNames.size())) return;
  db::TTable& t = *FPaper.dbf12;
  // Choosing the current sheet again does not rebuild it, which would discard the changes made to
  // single cells.
  if (t.GetRecNo() == index + 1) return;
  DontChange = true;
  t.SetRecNo(index + 1);
  FSheetIndex = index;
  FState.CurrentPaperPrint = t.AsString("NAME");
  DontChange = false;
  FPrinter.ApplyPaper(CurrentFormat());
  RefreshBoth();
}

TPreviewSheets::TFormatValues TPreviewSheets::ShowFormatValues() const {
  TFormatValues v;
  const TPaperFormat f = CurrentFormat();
  const int64_t stored[] = {f.MLeft, f.MTop, f.BLeft, f.BTop, f.GX, f.GY};
  // With 36000 EMU to the unit, a stored 180000 is shown as 5.
  for (size_t i = 0; i < FormatLengthCount; ++i) v.Lengths[i] = double(stored[i]) / FState.EmuPerUnit;
  v.Cut = f.Cut;
  return v;
}

TPreviewSheets::TLengthRange TPreviewSheets::LengthRange(TFormatLength length) const {
  const double stored = ShowFormatValues().Lengths[size_t(length)];
  if (!std::isfinite(stored)) return {0, MaximumLength};
  // The range widens to take in the stored value: a stored -2 gives a lower limit of -2 instead of
  // 0, so an unusual format can still be shown and kept.
  return {std::min(0.0, stored), std::max(MaximumLength, stored)};
}

void TPreviewSheets::EditFormatLength(TFormatLength length, double value) {
  if (DontChange || !FPaper.IsOpen() || FPaper.dbf12->IsEmpty() || !std::isfinite(value)) return;
  db::TTable& t = *FPaper.dbf12;
  const char* field = FormatLengthField(length);
  const int64_t stored = t.IsNullField(field) ? 0 : t.AsInteger(field);
  // Compared as shown, so a value the unit cannot show exactly is never rewritten by itself.
  const int32_t decimals = std::clamp(FState.UnitDecimals, 0, 10);
  const double shownStored = double(stored) / FState.EmuPerUnit;
  // With one decimal and 36000 EMU to the unit, a stored 183000 is 5.083 and shows as "5.1";
  // entering 5.1 then leaves it alone instead of writing 183600.
  if (rtl::Format("%.*f", decimals, shownStored) == rtl::Format("%.*f", decimals, value)) return;
  const TLengthRange range = LengthRange(length);
  // Half of the last decimal shown, 0.005 for two decimals, so that a limit which was rounded for
  // display is still accepted.
  const double unit = 0.5 * std::pow(10.0, -decimals);
  if (value < range.Low - unit || value > range.High + unit) return;
  const int64_t next = std::llround(value * double(FState.EmuPerUnit));
  if (next == stored) return;
  t.Update({{field, db::TFieldValue{next}}});
  SizeRefresh();
}

std::string TPreviewSheets::SideLabel() const {
  const std::string caption =
      FHost.SideCaption ? FHost.SideCaption(FSide) : lang::LangConstant(FSide == 0 ? "ppFront" : "ppBack");
  // Gives, for example, "Front ( 1/2 )".
  return caption + " ( " + std::to_string(FSide + 1) + "/" + std::to_string(SheetPageCount()) + " )";
}

void TPreviewSheets::ShowSide(int32_t side) {
  if (side < 0 || side >= SheetPageCount() || side == FSide) return;
  FSide = side;
  dtpPrintPreview->SetCurrentPageIndex(side);
  dtpPrintPreview->ClearSelection();
  SizeRefresh();
}

// Builds everything anew, which drops what was hidden or replaced in single cells;
// RefreshKeepingCells wraps it to keep that.
void TPreviewSheets::RefreshBoth() {
  for (int32_t i = 0; i < SheetPageCount(); ++i) sheetPage(i)->ShapeClear();
  for (auto& image : FImages) image.reset();
  dtpPrintPreview->SetShowMargins(true);
  dtpPrintPreview->SetOptimizedPrinting(true);
  if (SheetPageCount() == 2) {
    // The side is made current before its build, because the refresh at the end of BuildSheet
    // works on FSide. The front comes last, so it is the side left showing.
    FSide = 1;
    dtpPrintPreview->SetCurrentPageIndex(1);
    BuildSheet(1);
  }
  FSide = 0;
  dtpPrintPreview->SetCurrentPageIndex(0);
  BuildSheet(0);
}

std::vector<TPreviewSheets::TCellChange> TPreviewSheets::CellChanges() const {
  std::vector<TCellChange> changes;
  for (int32_t p = 0; p < SheetPageCount(); ++p) {
    const TdtpPage& sheet = *sheetPage(p);
    for (int32_t i = 0; i < sheet.GetShapeCount(); ++i) {
      TdtpShape& cell = *sheet.GetShapes(i);
      const int32_t n = cellNumber(cell.GetName());
      const bool own = cell.GetTag() == OwnContentCellTag;
      // Cells that are visible and have no content of their own are just as a build makes them, so
      // they are left out.
      if (n == 0 || (cell.GetVisible() && !own)) continue;
      changes.push_back({p, n, cell.GetVisible(), own, own ? cell.GetAsBinaryString() : std::string()});
    }
  }
  return changes;
}

// Puts recorded changes onto freshly built cells and returns the names of the cells the new layout
// no longer has, each once even if both sides lost it.
std::vector<std::string> TPreviewSheets::ApplyCellChanges(const std::vector<TCellChange>& changes) {
  std::vector<std::string> lost;
  for (const TCellChange& c : changes) {
    TdtpPage* sheet = c.Side < SheetPageCount() ? sheetPage(c.Side) : nullptr;
    const std::string name = CellName(c.Number);
    TdtpShape* cell = nullptr;
    for (int32_t i = 0; sheet && i < sheet->GetShapeCount() && !cell; ++i)
      if (sheet->GetShapes(i)->GetName() == name) cell = sheet->GetShapes(i);
    if (!cell) {
      if (std::find(lost.begin(), lost.end(), name) == lost.end()) lost.push_back(name);
      continue;
    }
    if (c.OwnContent) giveOwnContent(*cell, c.Binary);
    // Set after the content, because giveOwnContent makes the cell visible.
    cell->SetVisible(c.Visible);
  }
  // Sorted by number, since as text "vlx10" would come before "vlx2".
  std::sort(lost.begin(), lost.end(), [](const std::string& a, const std::string& b) {
    return cellNumber(a) < cellNumber(b);
  });
  return lost;
}

std::vector<std::string> TPreviewSheets::RefreshKeepingCells() {
  const std::vector<TCellChange> changes = CellChanges();
  // RefreshBoth ends on the front, so the side that was showing is remembered and chosen again
  // afterwards.
  const int32_t side = FSide;
  RefreshBoth();
  const std::vector<std::string> lost = ApplyCellChanges(changes);
  if (side != FSide && side < SheetPageCount()) {
    FSide = side;
    dtpPrintPreview->SetCurrentPageIndex(side);
  }
  // Restoring the cells changes neither the map, the marks nor the picture; this brings them up to
  // date.
  SizeRefresh();
  return lost;
}

TSheetExtent TPreviewSheets::SheetExtent() const { return SheetExtentOf(FPrinter.Metrics()); }

// Computed afresh on each call, so it follows the current format, paper and bleed, and may differ
// from the grid the cells were built with.
TSheetGrid TPreviewSheets::Grid(int32_t side) const {
  const TSheetExtent e = SheetExtent();
  return ComputeSheetGrid(CurrentFormat(), side, FCardWidth, FCardHeight, e.Width, e.Height, FState.BleedMm);
}

void TPreviewSheets::BuildSheet(int32_t k) {
  if (k < 0 || k > 1) return;
  // Reset before the early returns and the throw: with a count of 0, sizeRefresh takes the side as
  // not built and does not try to build it again.
  ilepage[size_t(k)] = 0;
  TdtpPage* sheet = sheetPage(k);
  TdtpPage* design = doctemp ? doctemp->GetPages(k) : nullptr;
  if (!sheet || !design) return;
  // A card of no size would make cells without end.
  if (!(FCardWidth > 0) || !(FCardHeight > 0))
    throw ESheetError("The card has no size: the sheet cannot be laid out.");
  // Reports the end of the work from its destructor, so the busy state also ends when the build
  // throws.
  struct TBusy {
    const std::function<void(bool)> Report;
    explicit TBusy(std::function<void(bool)> report) : Report(std::move(report)) {
      if (Report) Report(true);
    }
    ~TBusy() {
      if (Report) Report(false);
    }
  } busy(OnBusy);
  const TSheetExtent e = SheetExtent();
  const TSheetGrid g = Grid(k);
  ++FBuildCount;
  {
    TdtpDocument::TUpdateGuard update(*dtpPrintPreview);
    sheet->ShapeClear();
    sheet->SetName(SheetPageName);
    dtpPrintPreview->SetDefaultPageWidth(float(e.Width));
    dtpPrintPreview->SetDefaultPageHeight(float(e.Height));
    for (int32_t i = 0; i < SheetPageCount(); ++i) {
      sheetPage(i)->SetPageWidth(float(e.Width));
      sheetPage(i)->SetPageHeight(float(e.Height));
    }
    // Taken once, and given only to cell 1 below. The other cells start as empty pages and get
    // content of their own when it is needed.
    const std::string card = design->GetAsBinaryString();
    ilepage[size_t(k)] = g.CellCount();
    // Remembers the paper record this build belongs to; sizeRefresh moves cells and draws marks
    // only while the table is still on it.
    recnopap = FPaper.IsOpen() ? FPaper.dbf12->GetRecNo() : 0;
    for (int32_t i = 0; i < g.Rows; ++i)
      for (int32_t j = 0; j < g.Columns; ++j) {
        const int32_t n = g.CellNumber(i, j);
        auto cell = std::make_unique<TdtpPage>();
        TdtpPage& c = *cell;
        // Each cell goes in at index 0, before the ones already there, so cell 1 ends up last. The
        // reference c is taken before the move and stays valid, as the sheet then owns the page.
        sheet->ShapeInsert(0, std::move(cell));
        if (n == 1) {
          c.SetAsBinaryString(card);
          c.SetTag(TemplateCellTag);
          c.SetVisible(true);
          c.SetAllowSelect(false);
        }
        c.SetBHandleEdgeColor(vcl::clWhite);
        // Bounds and name follow the loading of the content, so that they are the cell's own and
        // not those of the design.
        c.SetDocBounds(float(g.CellX(j)), float(g.CellY(i)), float(FCardWidth), float(FCardHeight));
        c.SetName(CellName(n));
      }
  }
  // Runs after the update guard has ended. It is told not to rebuild, which keeps the two methods
  // from calling each other without end.
  sizeRefresh(false);
}

void TPreviewSheets::SizeRefresh() { sizeRefresh(true); }

// Brings the shown side in line with the format and the printer: page size, margins, cell
// positions, marks, map and picture. It needs an open preview and does nothing without one.
void TPreviewSheets::sizeRefresh(bool mayRebuild) {
  TdtpPage* sheet = sheetPage(FSide);
  if (!sheet || !FMain) return;
  DontChange = true;
  // Clears the flag on each way out, including an exception; left set, it would block all later
  // edits.
  struct TDontChangeEnd {
    bool& Flag;
    ~TDontChangeEnd() { Flag = false; }
  } dontChangeEnd{DontChange};
  const TSheetExtent e = SheetExtent();
  const TPaperFormat f = CurrentFormat();
  const bool sameFormat = FPaper.IsOpen() && FPaper.dbf12->GetRecNo() == recnopap;
  const TSheetGrid g = Grid(FSide);
  bool rebuild = false;
  {
    TdtpDocument::TUpdateGuard update(*dtpPrintPreview);
    for (int32_t i = sheet->GetShapeCount() - 1; i >= 0; --i) {
      const std::string name = sheet->GetShapes(i)->GetName();
      // The marks are drawn anew in placeCells, so the old ones go first or they would pile up
      // with each refresh.
      if (name == CutMarkName || name == MarginsShapeName) sheet->ShapeDelete(i);
    }
    FMap = {};
    FMap.Scale = LayoutMapScale(e.Width, e.Height);
    const double d = FMap.Scale;
    FMap.Width = pixels(e.Width / d);
    FMap.Height = pixels(e.Height / d);
    dtpPrintPreview->SetDefaultPageWidth(float(e.Width));
    dtpPrintPreview->SetDefaultPageHeight(float(e.Height));
    sheet->SetPageWidth(float(e.Width));
    sheet->SetPageHeight(float(e.Height));

    // The margins belong to page 0, so they come from the front's grid even while the back is
    // showing.
    const TSheetGrid front = FSide == 0 ? g : Grid(0);
    const TSheetMargins m = SheetMargins(f, front, sheet->GetDocWidth(), sheet->GetDocHeight());
    TdtpPage& page0 = *sheetPage(0);
    page0.SetMarginLeft(float(m.Left));
    page0.SetMarginTop(float(m.Top));
    page0.SetMarginRight(float(m.Right));
    page0.SetMarginBottom(float(m.Bottom));

    const int32_t built = ilepage[size_t(FSide)];
    // For example, 10 cells were built and the changed format now fits 8. Placing is skipped then,
    // since the cells are about to be replaced.
    rebuild = mayRebuild && built != 0 && built != g.CellCount();
    if (!rebuild) placeCells(*sheet, f, g, m, sameFormat);
  }
  // More or fewer cards fit: the page is built again, and that build's refresh never rebuilds.
  if (rebuild) {
    BuildSheet(FSide);
    return;
  }
  if (RenderImages) renderSide();
  // Changes made by the refresh itself do not count as a modification of the document.
  dtpPrintPreview->SetModified(false);
  if (OnRefreshed) OnRefreshed();
}

void TPreviewSheets::placeCells(TdtpPage& sheet, const TPaperFormat& f, const TSheetGrid& g, const TSheetMargins& m,
                                bool sameFormat) {
  const double d = FMap.Scale;
  // Several shapes may bear the same cell name. All of them are moved together, and the last one
  // in the list decides whether the cell counts as printed.
  std::map<int32_t, std::vector<TdtpShape*>> cells;
  for (int32_t i = 0; i < sheet.GetShapeCount(); ++i) {
    TdtpShape* s = sheet.GetShapes(i);
    if (const int32_t n = cellNumber(s->GetName())) cells[n].push_back(s);
  }
  // Only the front gets marks, and not while the table stands on a different record from the one
  // the cells were built for.
  const bool marks = FSide == 0 && f.Cut && sameFormat;
  std::vector<TCutMark> lines;
  for (int32_t i = 0; i < g.Rows; ++i)
    for (int32_t j = 0; j < g.Columns; ++j) {
      const int32_t n = g.CellNumber(i, j);
      const double x = g.CellX(j), y = g.CellY(i);
      const auto found = cells.find(n);
      // A missing cell is not printed.
      const bool printed = found != cells.end() && found->second.back()->GetVisible();
      if (printed && marks)
        AppendCellCutMarks(FState.CutMarkType, g, m, sheet.GetDocWidth(), sheet.GetDocHeight(), x, y, i, lines);
      // A cell with no shape on the sheet is entered in the map too, as not printed, so the map
      // shows the full grid.
      FMap.Cells.push_back({CellName(n), pixels(x / d), pixels(y / d), pixels(g.CardWidth / d),
                            pixels(g.CardHeight / d), printed});
      if (sameFormat && found != cells.end())
        for (TdtpShape* c : found->second) c->SetDocBounds(float(x), float(y), c->GetDocWidth(), c->GetDocHeight());
    }
  // A mark where the printer cannot print would come out cut off, or not at all.
  if (const std::optional<TPrintableArea> area = printableArea())
    lines = MarksInPrintableArea(lines, area->Left, area->Top, area->Right, area->Bottom);
  // Added after the cells, and so on top of them.
  for (const TCutMark& line : lines) AddCutMark(sheet, line, FState.CutMarkColor);
}

// Returns nothing when the printer cannot be asked or reports unusable values; the marks are then
// drawn without clipping.
std::optional<TPreviewSheets::TPrintableArea> TPreviewSheets::printableArea() const {
  print::TPrinterMetrics m;
  try {
    m = FPrinter.Metrics();
  } catch (const EVistrelError&) {
    return std::nullopt;
  }
  if (m.DpiX <= 0 || m.DpiY <= 0 || m.PageWidth <= 0 || m.PageHeight <= 0) return std::nullopt;
  // Millimetres per printer pixel, kept apart for the two directions because their resolutions can
  // differ. At 600 dpi an offset of 100 pixels is 4.23 mm.
  const double mmX = 25.4 / m.DpiX, mmY = 25.4 / m.DpiY;
  return TPrintableArea{m.PhysicalOffsetX * mmX, m.PhysicalOffsetY * mmY, (m.PhysicalOffsetX + m.PageWidth) * mmX,
                        (m.PhysicalOffsetY + m.PageHeight) * mmY};
}

void TPreviewSheets::renderSide() {
  TdtpPage* sheet = sheetPage(FSide);
  if (!sheet || sheet->GetShapeCount() == 0) return;
  const print::TPrinterMetrics m = FPrinter.Metrics();
  // Half the printer's pixels and half its resolution: the whole page in the halved picture. A
  // printer above PreviewDpiLimit is shown as one of that resolution, so that the picture stays
  // small whatever the printer prints at.
  const double scale = m.DpiY > PreviewDpiLimit ? double(PreviewDpiLimit) / m.DpiY / 2 : 0.5;
  auto px = [scale](int32_t v) { return int32_t(std::floor(v * scale)); };
  auto image = std::make_unique<gr32::TBitmap32>(px(m.PhysicalWidth), px(m.PhysicalHeight));
  image->Clear(gr32::clWhite32);
  vcl::TCanvas canvas(image.get());
  // The sheet's corner lies outside the picture by the printer's offset, since a printer counts
  // its coordinates from the corner of the printable area.
  const TRect r{-px(m.PhysicalOffsetX), -px(m.PhysicalOffsetY), px(m.PhysicalWidth - m.PhysicalOffsetX),
                px(m.PhysicalHeight - m.PhysicalOffsetY)};
  // Drawn in bands down the sheet, each band's end told as the sheet document's creation
  // progress, so that the window's gauge shows how far the picture is. The bands share one render
  // pass: every shape renders once for all of them.
  TdtpCanvasSurface surface(canvas);
  const uint64_t pass = NewRenderPass();
  const int32_t height = r.Bottom - r.Top;
  // One band for each 64 rows of pixels, but at least one and at most PreviewBands.
  const int32_t bands = std::clamp(height / 64, 1, PreviewBands);
  for (int32_t i = 0; i < bands; ++i) {
    // Both ends come from the same formula, so neighbouring bands meet without a gap and the last
    // ends at the bottom: 1000 rows in three bands end at 333, 666 and 1000. The product is 64-bit
    // so that it cannot overflow.
    const TRect band{r.Left, r.Top + int32_t(int64_t(height) * i / bands), r.Right,
                     r.Top + int32_t(int64_t(height) * (i + 1) / bands)};
    sheet->PrintToFileBand(surface, r, float(m.DpiY / 25.4 * scale), band, pass);
    dtpPrintPreview->DoProgress(TdtpProgressType::ptCreate, i + 1, bands, float(i + 1) / float(bands));
  }
  // Stored only when complete, so an exception while drawing leaves the former picture in place.
  FImages[size_t(FSide)] = std::move(image);
}

const gr32::TBitmap32* TPreviewSheets::SideImage(int32_t side) const {
  // The picture stays owned by this object and is replaced by a later refresh, so the pointer
  // should not be kept. It is null for a side that has not been rendered.
  return side >= 0 && side < 2 ? FImages[size_t(side)].get() : nullptr;
}

void TPreviewSheets::ToggleCell(const std::string& name) {
  const TMapCell* cell = FMap.CellByName(name);
  if (!cell) return;
  const bool printed = !cell->Printed;
  // The state is read from the shown side but set on both, so that a card left out is missing from
  // front and back alike.
  for (int32_t p = 0; p < SheetPageCount(); ++p) {
    TdtpPage& sheet = *sheetPage(p);
    for (int32_t i = 0; i < sheet.GetShapeCount(); ++i)
      if (sheet.GetShapes(i)->GetName() == name) sheet.GetShapes(i)->SetVisible(printed);
  }
  SizeRefresh();
}

void TPreviewSheets::SetCut(bool value) {
  if (DontChange || !FPaper.IsOpen() || FPaper.dbf12->IsEmpty()) return;
  TdtpPage* sheet = sheetPage(FSide);
  if (!sheet || sheet->GetShapeCount() == 0) return;
  // Written to the paper record and not to FState, so the choice belongs to the paper format.
  FPaper.dbf12->Update({{"CUT", db::TFieldValue{int64_t{value}}}});
  SizeRefresh();
}

void TPreviewSheets::SetCutMarkType(int32_t type) {
  if (type == FState.CutMarkType) return;
  FState.CutMarkType = type;
  // Without cut marks in the format the type makes no visible difference, so nothing is redrawn.
  if (CurrentFormat().Cut) SizeRefresh();
}

void TPreviewSheets::SetCutMarkColor(vcl::TColor color) {
  if (color == FState.CutMarkColor) return;
  FState.CutMarkColor = color;
  SizeRefresh();
}

void TPreviewSheets::LoadTemplate(const std::string& cellName, const std::string& fileName) {
  if (fileName.empty() || !FHost.ReadDesign) return;
  TdtpDocument loaded;
  loaded.SetBounds(0, 0, 10, 10);
  loaded.DisableUndo();
  loaded.SetAutoPageUpdate(false);
  std::vector<std::string> pages;
  {
    TdtpDocument::TUpdateGuard update(loaded);
    // Reading and fitting are finished before the first cell is touched, so a failure here leaves
    // the sheets as they were.
    FHost.ReadDesign(loaded, fileName);
    FitTemplateToCell(loaded, FCardWidth, FCardHeight, FState.BleedMm);
    // A side the template leaves empty keeps what the card has there: no back of the user's is
    // blanked by a one-sided template.
    for (int32_t k = 0; k < loaded.GetPageCount(); ++k) {
      TdtpPage& page = *loaded.GetPages(k);
      page.LoadPageAsNeeded();
      pages.push_back(page.GetShapeCount() == 0 ? std::string() : page.GetAsBinaryString());
    }
  }
  int32_t match = 0;
  for (int32_t p = 0; p < SheetPageCount(); ++p) {
    TdtpPage& sheet = *sheetPage(p);
    for (int32_t i = 0; i < sheet.GetShapeCount(); ++i) {
      TdtpShape& cell = *sheet.GetShapes(i);
      if (cell.GetName() != cellName) continue;
      // The front is searched first, so with one cell of the name on each side the template's
      // pages 0 and 1 go to front and back. The count goes up for an empty page too, or the back's
      // content would land on the wrong side.
      if (match < int32_t(pages.size()) && !pages[size_t(match)].empty()) giveOwnContent(cell, pages[size_t(match)]);
      ++match;
    }
  }
  loaded.Clear();
  SizeRefresh();
}

// The tag is what CellChanges looks for when it saves cells across a rebuild. A caller that wants
// the cell hidden has to hide it again afterwards.
void TPreviewSheets::giveOwnContent(TdtpShape& cell, const std::string& binary) {
  keepPlace(cell, binary);
  cell.SetTag(OwnContentCellTag);
  cell.SetVisible(true);
}

TCellTexts TPreviewSheets::BeginEditTexts(const std::string& cellName) {
  TCellTexts texts;
  TdtpPage* sheet = sheetPage(FSide);
  TdtpPage* design = doctemp ? doctemp->GetPages(FSide) : nullptr;
  if (!sheet) return texts;
  for (int32_t i = 0; i < sheet->GetShapeCount(); ++i) {
    TdtpShape& cell = *sheet->GetShapes(i);
    if (cell.GetName() != cellName || !cell.InheritsFrom("TdtpPage")) continue;
    // An empty cell has no texts to edit, so it first receives the whole design as its own
    // content. Its visibility is put back, since editing should not bring a hidden card into
    // print.
    if (cell.GetShapeCount() == 0 && design) {
      const bool visible = cell.GetVisible();
      giveOwnContent(cell, design->GetAsBinaryString());
      cell.SetVisible(visible);
    }
    for (int32_t j = 0; j < cell.GetShapeCount(); ++j)
      if (auto* text = dynamic_cast<TdtpTextBaseShape*>(cell.GetShapes(j));
          text && cell.GetShapes(j)->InheritsFrom("TdtpPolygonText"))
        texts.emplace_back(j, text->GetText());
  }
  return texts;
}

void TPreviewSheets::AcceptTexts(const std::string& cellName, const TCellTexts& texts) {
  TdtpPage* sheet = sheetPage(FSide);
  if (!sheet) return;
  for (int32_t i = 0; i < sheet->GetShapeCount(); ++i) {
    TdtpShape& cell = *sheet->GetShapes(i);
    if (cell.GetName() != cellName || !cell.InheritsFrom("TdtpPage")) continue;
    for (const auto& [j, value] : texts) {
      auto* text = dynamic_cast<TdtpTextBaseShape*>(cell.GetShapes(j));
      // The shape is checked again before it is written to, and an empty text is stored as two
      // spaces.
      if (text && cell.GetShapes(j)->InheritsFrom("TdtpPolygonText")) text->SetText(value.empty() ? u"  " : value);
    }
  }
  SizeRefresh();
}

std::string TPreviewSheets::PrinterLabel() const {
  const print::TPrinterMetrics m = FPrinter.Metrics();
  if (m.DpiY <= 0 || m.DpiX <= 0) return {};
  // Pixels over dots per inch give inches: 4960 x 7016 pixels at 600 dpi are 8.27 x 11.69, shown
  // as "600 DPI  8.3x11.7".
  const double wIn = double(m.PhysicalWidth) / m.DpiX, hIn = double(m.PhysicalHeight) / m.DpiY;
  const std::string dpi = hashFloat(m.DpiY, 1) + " DPI  ";
  if (FState.UnitFactor == 25.4f) return dpi + hashFloat(wIn, 1) + "x" + hashFloat(hIn, 1);
  if (FState.UnitFactor == 10.0f) return dpi + hashFloat(wIn * 2.54, 2) + "x" + hashFloat(hIn * 2.54, 1);
  // With any other unit the size is in millimetres, "210x297" for the same sheet.
  return dpi + hashFloat(wIn * 25.4, 1) + "x" + hashFloat(hIn * 25.4, 1);
}

std::string TPreviewSheets::FormLabel() const {
  const std::string note = FPrinter.PaperLabelNote();
  return note.empty() ? FPrinter.FormName() : FPrinter.FormName() + " - " + note;
}

}  // namespace vistrel::printing
