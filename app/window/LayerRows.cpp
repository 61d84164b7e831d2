/*
 * Keeps a list of rows in step with the shapes of the current page and carries changes both ways.
 * Rebuild reads the page into rows, and RefreshStates copies shape states onto rows that still
 * match. In the other direction a press or toggle changes a row, the list raises its event, and
 * applyRows writes the rows back to the shapes. Pairing by index, address and session number is
 * checked before rows act on shapes, and FUpdating stops one direction from setting off the other.
 * The caption shortening and the picture cache serve what the rows show.
 */
#include "app/window/LayerRows.h"

#include <algorithm>
#include <map>

#include "app/contacts/ContactRecords.h"
#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpGraphics.h"
#include "platform/rtl/SysUtils.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::app {
namespace {

// Compared with a shape's GetName: a match gets the background caption, and both lock handlers
// treat that shape apart.
constexpr const char* kBackgroundName = "tlo";

// Rebuild casts a shape that passes this test to TdtpTextBaseShape without a further check.
bool isText(const TdtpShape& shape) { return shape.InheritsFrom("TdtpTextBaseShape"); }

// A caption on one line: the rows are one line high.
std::string oneLine(const std::u16string& text) {
  std::string line = rtl::Utf16ToUtf8(text);
  // Replacing single bytes works in UTF-8 because bytes below 0x80 do not occur inside a longer
  // character. A CR LF pair becomes two spaces.
  for (char& c : line)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return line;
}

// Gives the byte position after the character at i by skipping UTF-8 continuation bytes
// (10xxxxxx). For a character stored as C3 A9 it goes from 0 to 2; from the last character it
// gives s.size().
size_t nextCharacter(const std::string& s, size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

// --- The list ---------------------------------------------------------------------------------------

int32_t TLayerList::indexOfId(uint64_t id) const {
  for (size_t i = 0; i < FRows.size(); ++i)
    if (FRows[i].Id == id) return static_cast<int32_t>(i);
  return -1;
}

// The selection holds row ids, not indices, so it stays right when rows are inserted or deleted
// before a selected one. An index outside the selection throws from at().
int32_t TLayerList::Selections(int32_t index) const { return indexOfId(FSelection.at(static_cast<size_t>(index))); }

// The widget hears of the change before the handler that writes the selection to the shapes.
void TLayerList::selectionChanged() {
  rowsChanged();
  if (OnSelectionChanged) OnSelectionChanged();
}

void TLayerList::rowsChanged() {
  if (OnRowsChanged) OnRowsChanged();
}

// Ids only grow, so the id of a deleted row does not come back on a later one. A row that arrives
// selected joins the selection without OnSelectionChanged, which lets Rebuild fill the list
// without writing to the shapes. An index outside 0 to Count() is clamped.
void TLayerList::Insert(int32_t index, TLayerRow row) {
  row.Id = FNextId++;
  // Read before the row is moved from.
  const bool selected = row.Selected;
  FRows.insert(FRows.begin() + std::clamp(index, 0, Count()), std::move(row));
  if (selected) FSelection.push_back(FNextId - 1);
  rowsChanged();
}

void TLayerList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // Taken before the erase; afterwards index names the following row or none.
  const uint64_t id = FRows[static_cast<size_t>(index)].Id;
  const auto it = std::find(FSelection.begin(), FSelection.end(), id);
  FRows.erase(FRows.begin() + index);
  if (it != FSelection.end()) {
    FSelection.erase(it);
    selectionChanged();
  } else {
    rowsChanged();
  }
}

// Raises OnRowsChanged but not OnSelectionChanged, so emptying the list does not unselect the
// shapes. FLastSelected keeps its value, and ItemIndex still gives -1 because the selection is
// empty.
void TLayerList::Clear() {
  FRows.clear();
  FSelection.clear();
  rowsChanged();
}

void TLayerList::UnselectAll() {
  for (TLayerRow& row : FRows) row.Selected = false;
  FSelection.clear();
  selectionChanged();
}

// Without addToSelection the selection event fires twice: from UnselectAll with nothing selected,
// then with the new row. A row already selected gets no second id, but the event still fires.
void TLayerList::Select(int32_t index, bool addToSelection) {
  if (index < 0 || index >= Count()) return;
  if (!addToSelection) UnselectAll();
  TLayerRow& row = FRows[static_cast<size_t>(index)];
  if (std::find(FSelection.begin(), FSelection.end(), row.Id) == FSelection.end()) FSelection.push_back(row.Id);
  row.Selected = true;
  FLastSelected = index;
  selectionChanged();
}

void TLayerList::Unselect(int32_t index) {
  if (index < 0 || index >= Count()) return;
  FLastSelected = index;
  TLayerRow& row = FRows[static_cast<size_t>(index)];
  row.Selected = false;
  std::erase(FSelection, row.Id);
  selectionChanged();
}

// A plain press on one of several selected rows leaves it as the only one selected.
void TLayerList::RowPressed(int32_t index, bool shift) {
  if (index < 0 || index >= Count()) return;
  if (shift && FRows[static_cast<size_t>(index)].Selected)
    Unselect(index);
  else
    Select(index, shift);
}

// The flag turns before the event because the handler reads the flags from the rows, not from the
// event. An index outside the list is ignored. The other two toggles work the same way.
void TLayerList::ToggleVisibility(int32_t index) {
  if (index < 0 || index >= Count()) return;
  FRows[static_cast<size_t>(index)].Visibility = !FRows[static_cast<size_t>(index)].Visibility;
  rowsChanged();
  if (OnVisibilityChanged) OnVisibilityChanged(index);
}

void TLayerList::ToggleLocked(int32_t index) {
  if (index < 0 || index >= Count()) return;
  FRows[static_cast<size_t>(index)].Locked = !FRows[static_cast<size_t>(index)].Locked;
  rowsChanged();
  if (OnLockedChanged) OnLockedChanged(index);
}

void TLayerList::ToggleOutlined(int32_t index) {
  if (index < 0 || index >= Count()) return;
  FRows[static_cast<size_t>(index)].Outlined = !FRows[static_cast<size_t>(index)].Outlined;
  rowsChanged();
  if (OnOutlinedChanged) OnOutlinedChanged(index);
}

// --- Caption shortening ---------------------------------------------------------------------------

std::string ShortenLayerCaption(const std::string& caption, int32_t labelWidth,
                                const std::function<int32_t(std::string_view)>& textWidth) {
  // A caption exactly as wide as the label is kept whole, while a shortened one has to be narrower
  // than the label.
  if (caption.empty() || textWidth(caption) <= labelWidth) return caption;
  // The ends of whole characters; a longer prefix is never narrower, so the longest that fits is
  // found by halving.
  std::vector<size_t> ends;
  // The full length is left out, as it was just found too wide. A caption of one character leaves
  // ends empty, so the search below does not run.
  for (size_t i = nextCharacter(caption, 0); i < caption.size(); i = nextCharacter(caption, i)) ends.push_back(i);
  const auto fits = [&](size_t end) { return textWidth(caption.substr(0, end) + "...") < labelWidth; };
  size_t lo = 0, hi = ends.size();  // ends[0, lo) fit, ends[hi, ...) do not
  // With 10 pixels per character and a label of 45, "Hello" has the ends 1, 2, 3, 4. "Hel..." (60)
  // and "He..." (50) fail, "H..." (40) fits, so lo ends at 1 and ends[0] is taken.
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (fits(ends[mid]))
      lo = mid + 1;
    else
      hi = mid;
  }
  // ends[0] is one character: when even that does not fit, it is still what shows.
  const size_t end = lo == 0 ? nextCharacter(caption, 0) : ends[lo - 1];
  return caption.substr(0, end) + "...";
}

// --- Pictures -------------------------------------------------------------------------------------

std::shared_ptr<const gr32::TBitmap32> TLayerIconCache::RenderOf(TdtpShape& shape) {
  // The session number is compared as well as the address, since a new shape may be allocated
  // where a deleted one was.
  auto it = std::find_if(FEntries.begin(), FEntries.end(), [&shape](const TEntry& e) {
    return e.Shape == &shape && e.SessionRef == shape.GetSessionRef();
  });
  if (it != FEntries.end() && it->ChangeCount == shape.GetChangeCount()) return it->Picture;
  ++FRenders;
  // The shared pointer takes over the released bitmap. A row that holds the picture keeps it alive
  // even after the cache drops or replaces the entry.
  std::shared_ptr<const gr32::TBitmap32> picture(
      shape.ExportToBitmap(LayerIconRender, LayerIconRender, 0, TDeviceType::dtPrinter).release());
  // The render itself may touch the count (a cache made); the picture stands for the count after it.
  if (it == FEntries.end())
    FEntries.push_back({&shape, shape.GetSessionRef(), shape.GetChangeCount(), picture});
  else
    *it = {&shape, shape.GetSessionRef(), shape.GetChangeCount(), picture};
  return picture;
}

// Addresses are compared and not followed, so entries of shapes already destroyed do no harm here.
void TLayerIconCache::Keep(const std::vector<const TdtpShape*>& shapes) {
  std::erase_if(FEntries, [&shapes](const TEntry& e) {
    return std::find(shapes.begin(), shapes.end(), e.Shape) == shapes.end();
  });
}

// The name has to match exactly: a class derived from a listed one yields an empty key, for which
// Rebuild uses "lyrShapes".
std::string LayerCaptionKeyOfClass(const std::string& className) {
  static const std::map<std::string, std::string> keys = {
      {"TdtpEllipseShape", "lyrAddEllipse"},     {"TdtpRectangleShape", "lyrAddRectangle"},
      {"TdtpRoundRectShape", "lyrAddRoundRect"}, {"TdtpTriangleShape", "lyrAddTriangle"},
      {"TdtpLineShape", "lyrAddLine"},           {"TdtpStarShape", "lyrAddStar"},
      {"TdtpBitmapShape", "lyrAddImage"},        {"TdtpCropBitmap", "lyrAddImage"},
      {"TdtpExposedMetafile", "lyrAddMetafile"}};
  const auto it = keys.find(className);
  return it == keys.end() ? std::string() : it->second;
}

namespace {

// A key without an entry comes back unchanged and is shown as the caption.
std::string englishCaption(const std::string& key) {
  static const std::map<std::string, std::string> texts = {
      {"lyrAddEllipse", "Add Ellipse"},     {"lyrAddRectangle", "Add Rectangle"},
      {"lyrAddRoundRect", "Add Rounded Rectangle"}, {"lyrAddTriangle", "Add Triangle"},
      {"lyrAddLine", "Add Line Shape"},     {"lyrAddStar", "Add Star"},
      {"lyrAddImage", "Add Image"},         {"lyrAddMetafile", "Add Metafile"},
      {"lyrShapes", "Shapes"},              {"lyrBackground", "Back ground"}};
  const auto it = texts.find(key);
  return it == texts.end() ? key : it->second;
}

}  // namespace

// --- The main window's side -----------------------------------------------------------------------

TLayersBinding::TLayersBinding(TLayerList& list, TLayerCaptions captions) : FList(list), FCaptions(std::move(captions)) {
  // The row index of a toggle event is dropped because each handler applies all rows to their
  // shapes. The handlers hold this, so the list must raise no events once the binding is gone.
  FList.OnVisibilityChanged = [this](int32_t) { OnVisibleShape(); };
  FList.OnLockedChanged = [this](int32_t) { OnLockedShape(); };
  FList.OnOutlinedChanged = [this](int32_t) { OnMoveLockedShape(); };
  FList.OnSelectionChanged = [this] { LayersSelectionChanged(); };
}

// Without a document the old rows stay; a document without a current page gives an empty list.
// FUpdating is set while shapes are read and changed, so a RefreshStates or applyRows call made
// meanwhile returns at once.
void TLayersBinding::Rebuild() {
  if (!FDocument) return;
  const auto text = [this](const std::string& key) { return FCaptions.Text ? FCaptions.Text(key) : englishCaption(key); };
  TdtpPage* page = FDocument->GetCurrentPage();
  FUpdating = true;
  // Lives to the end of the method, so the callbacks at the bottom run under it too.
  TdtpDocument::TDisableUndoGuard quiet(*FDocument);
  // Despite the name, this is set when a shape was given a size and hidden.
  bool madeVisible = false;
  FList.Clear();
  std::vector<const TdtpShape*> shapes;
  const int32_t count = page ? page->GetShapeCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    TdtpShape* shape = page->GetShapes(i);
    shapes.push_back(shape);
    TLayerRow row;
    const bool empty = shape->GetDocWidth() == 0 || shape->GetDocHeight() == 0;
    if (isText(*shape)) {
      row.TextIcon = true;
      row.Caption = oneLine(static_cast<TdtpTextBaseShape*>(shape)->GetText());
    } else {
      if (!empty) {
        row.Icon = FIcons.RenderOf(*shape);
      } else if (auto* line = dynamic_cast<TdtpLineShape*>(shape)) {
        auto square = std::make_shared<gr32::TBitmap32>();
        square->SetSize(LayerLineIcon, LayerLineIcon);
        square->Clear(ColorToColor32(line->GetFillColor()));
        row.Icon = square;
      } else {
        // A shape of no size cannot be seen or picked on the page: it gets a size and is hidden.
        shape->SetDocWidthHeight(1, 1);
        shape->SetVisible(false);
        madeVisible = true;
        // The blank picture lasts for this pass: the shape now has a size, so the next Rebuild
        // renders it.
        auto blank = std::make_shared<gr32::TBitmap32>();
        blank->SetSize(LayerEmptyIcon, LayerEmptyIcon);
        blank->Clear(0);
        row.Icon = blank;
      }
      const std::string key = LayerCaptionKeyOfClass(shape->ClassName());
      // The background name wins over the class. Other captions end in the page index, counted
      // from 0: an ellipse at index 2 reads "Add Ellipse 2" in English.
      if (shape->GetName() == kBackgroundName)
        row.Caption = text("lyrBackground");
      else
        row.Caption = text(key.empty() ? "lyrShapes" : key) + " " + std::to_string(i);
    }
    // Read after the branches above, so that a shape just hidden there shows as hidden. The two
    // locks are the opposites of the shape's permissions.
    row.Selected = shape->GetSelected();
    row.Visibility = shape->GetVisible();
    row.Locked = !shape->GetAllowSelect();
    row.Outlined = !shape->GetAllowMove();
    row.Shape = shape;
    row.SessionRef = shape->GetSessionRef();
    FList.Insert(i, std::move(row));
  }
  FIcons.Keep(shapes);
  // Cleared before the callbacks, which may call methods that do nothing while it is set.
  FUpdating = false;
  if (madeVisible && OnDocumentChanged) OnDocumentChanged();
  if (OnRebuilt) OnRebuilt();
}

// The row's pointer is compared but not followed, as its shape may no longer exist. Without a
// document only an empty list is paired.
bool TLayersBinding::Paired() const {
  if (!FDocument) return FList.Count() == 0;
  TdtpPage* page = FDocument->GetCurrentPage();
  const int32_t count = page ? page->GetShapeCount() : 0;
  if (count != FList.Count()) return false;
  for (int32_t i = 0; i < count; ++i) {
    const TdtpShape* shape = page->GetShapes(i);
    const TLayerRow& row = FList.Items(i);
    if (row.Shape != shape || row.SessionRef != shape->GetSessionRef()) return false;
  }
  return true;
}

void TLayersBinding::RefreshStates() {
  if (FUpdating || !FDocument) return;
  if (!Paired()) {
    Rebuild();
    return;
  }
  TdtpPage* page = FDocument->GetCurrentPage();
  for (int32_t i = 0; i < FList.Count(); ++i) {
    const TdtpShape* shape = page->GetShapes(i);
    TLayerRow& row = FList.Items(i);
    row.Selected = shape->GetSelected();
    row.Visibility = shape->GetVisible();
    row.Locked = !shape->GetAllowSelect();
    row.Outlined = !shape->GetAllowMove();
  }
  // The list's own selection follows, in page order.
  FUpdating = true;
  // The handler is taken off so that selecting the rows again does not write back to the shapes. A
  // moved-from std::function has no defined content, hence the explicit nullptr.
  const auto handler = std::move(FList.OnSelectionChanged);
  FList.OnSelectionChanged = nullptr;
  // Collected first, because UnselectAll clears the flags just copied from the shapes.
  std::vector<int32_t> selected;
  for (int32_t i = 0; i < FList.Count(); ++i)
    if (FList.Items(i).Selected) selected.push_back(i);
  FList.UnselectAll();
  for (int32_t i : selected) FList.Select(i, true);
  FList.OnSelectionChanged = handler;
  FUpdating = false;
  // One report after FUpdating is cleared stands for those raised during the loop, which the
  // widget ignores.
  if (FList.OnRowsChanged) FList.OnRowsChanged();
}

void TLayersBinding::PressRow(int32_t index, bool shift) {
  if (!Paired()) {
    Rebuild();
    return;
  }
  FList.RowPressed(index, shift);
}

void TLayersBinding::ClickToggle(int32_t index, TToggle toggle) {
  if (!Paired()) {
    Rebuild();
    return;
  }
  // tMoveLocked turns the row's Outlined flag.
  switch (toggle) {
    case TToggle::tVisible: FList.ToggleVisibility(index); break;
    case TToggle::tLocked: FList.ToggleLocked(index); break;
    case TToggle::tMoveLocked: FList.ToggleOutlined(index); break;
  }
}

template <typename Apply>
bool TLayersBinding::applyRows(Apply apply) {
  // False tells the handler that nothing was applied, so it skips its callbacks. This also ends
  // the loop when a shape change leads back here.
  if (FUpdating || !FDocument) return false;
  if (!Paired()) {
    // The page changed under the rows: acting now would name other shapes.
    Rebuild();
    return false;
  }
  TdtpPage* page = FDocument->GetCurrentPage();
  FUpdating = true;
  for (int32_t i = 0; i < FList.Count(); ++i) apply(*page->GetShapes(i), FList.Items(i));
  FUpdating = false;
  return true;
}

void TLayersBinding::OnVisibleShape() {
  if (!applyRows([](TdtpShape& shape, const TLayerRow& row) { shape.SetVisible(row.Visibility); })) return;
  if (OnDocumentChanged) OnDocumentChanged();
}

void TLayersBinding::OnLockedShape() {
  const bool applied = applyRows([](TdtpShape& shape, const TLayerRow& row) {
    if (row.Locked) {
      shape.SetAllowDelete(false);
      shape.SetAllowEdit(false);
      shape.SetAllowSelect(false);
    } else {
      shape.SetAllowSelect(true);
      shape.SetAllowDelete(true);
      // An unlocked background becomes selectable, but its edit permission is left as it was.
      if (shape.GetName() != kBackgroundName) shape.SetAllowEdit(true);
    }
    shape.SetModified(true);
  });
  if (!applied) return;
  if (OnDocumentChanged) OnDocumentChanged();
  if (OnUpdateActions) OnUpdateActions();
}

void TLayersBinding::OnMoveLockedShape() {
  const bool applied = applyRows([](TdtpShape& shape, const TLayerRow& row) {
    const bool allow = !row.Outlined;
    shape.SetAllowResize(allow);
    shape.SetAllowMove(allow);
    shape.SetAllowRotate(allow);
    shape.SetAllowDelete(allow);
    // Freeing the background to move also makes it selectable; for other shapes this handler
    // leaves selection alone.
    if (allow && shape.GetName() == kBackgroundName) shape.SetAllowSelect(true);
    shape.SetModified(true);
  });
  if (!applied) return;
  if (OnDocumentChanged) OnDocumentChanged();
  if (OnUpdateActions) OnUpdateActions();
}

// A locked shape is not selected even when its row is. With several rows selected, the last one in
// page order decides edit, and a shape that is not a tagged polygon text sets it back to 0.
void TLayersBinding::LayersSelectionChanged() {
  bool highlight = false;
  int32_t edit = 0;
  (void)applyRows([&](TdtpShape& shape, const TLayerRow& row) {
    if (row.Selected && shape.GetAllowSelect()) {
      shape.SetSelected(true);
      highlight = true;
      edit = dynamic_cast<TdtpPolygonText*>(&shape) && shape.GetTag() == 1 ? BoundContactEdit(shape) : 0;
    } else {
      shape.SetSelected(false);
    }
  });
  // Neither callback runs when no shape was selected, so the empty step inside a plain Select does
  // not reach them.
  if (highlight) {
    if (OnUpdateActions) OnUpdateActions();
    if (OnHighlightEdit) OnHighlightEdit(edit);
  }
}

}  // namespace vistrel::app
