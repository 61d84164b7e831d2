// The Layers tab without its widgets: the rows of TLayers with their toggles and the selection in
// the order it was made, the caption shortening, and the main window's side (filling the rows from
// the current page, the three toggle handlers, the selection both ways) with the row pictures
// cached per shape and its change count. Every row names its shape, so that a row list that no
// longer matches the page (after an Undo, a paste or a delete) is rebuilt instead of acting on
// another shape. No toolkit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel {
class TdtpDocument;
class TdtpShape;
}  // namespace vistrel

namespace vistrel::app {

// Row heights and picture sizes of the list.
inline constexpr int32_t LayerRowHeight = 48;
inline constexpr int32_t LayerIconRender = 24;   // a shape's print render
inline constexpr int32_t LayerLineIcon = 30;     // a zero-sized line's colour square
inline constexpr int32_t LayerEmptyIcon = 10;    // a zero-sized shape made 1 x 1 mm

struct TLayerRow {
  bool Visibility = true;
  bool Locked = false;
  bool Outlined = false;  // the move lock
  bool Selected = false;
  std::string Caption;
  // The row's picture; null with TextIcon for the tab's text picture.
  std::shared_ptr<const gr32::TBitmap32> Icon;
  bool TextIcon = false;
  // The shape the row stands for, as it was when the row was made.
  const TdtpShape* Shape = nullptr;
  int32_t SessionRef = 0;
  uint64_t Id = 0;
};

// TLayers: the rows and the selection.
class TLayerList {
 public:
  int32_t Count() const { return static_cast<int32_t>(FRows.size()); }
  const TLayerRow& Items(int32_t index) const { return FRows.at(static_cast<size_t>(index)); }
  TLayerRow& Items(int32_t index) { return FRows.at(static_cast<size_t>(index)); }
  int32_t SelectionCount() const { return static_cast<int32_t>(FSelection.size()); }
  // The row index of the index-th selected row, in the order they were selected.
  int32_t Selections(int32_t index) const;
  int32_t LastSelected() const { return FLastSelected; }
  int32_t ItemIndex() const { return FSelection.empty() ? -1 : FLastSelected; }

  void Add(TLayerRow row) { Insert(Count(), std::move(row)); }
  void Insert(int32_t index, TLayerRow row);
  // A selected row leaves the selection first (OnSelectionChanged fires).
  void Delete(int32_t index);
  // Without an event.
  void Clear();
  void UnselectAll();
  void Select(int32_t index, bool addToSelection);
  void Unselect(int32_t index);

  // The left button on a row: with Shift on a selected row it is unselected, else selected (added
  // with Shift).
  void RowPressed(int32_t index, bool shift);
  // A click on one of the row's toggles: the flag turns, then its event fires.
  void ToggleVisibility(int32_t index);
  void ToggleLocked(int32_t index);
  void ToggleOutlined(int32_t index);

  std::function<void()> OnSelectionChanged;
  std::function<void(int32_t index)> OnVisibilityChanged, OnLockedChanged, OnOutlinedChanged;
  // Any change of what the rows show (for the widget).
  std::function<void()> OnRowsChanged;

 private:
  void selectionChanged();
  void rowsChanged();
  int32_t indexOfId(uint64_t id) const;

  std::vector<TLayerRow> FRows;
  std::vector<uint64_t> FSelection;
  int32_t FLastSelected = 0;
  uint64_t FNextId = 1;
};

// The caption shortening: caption when it fits in labelWidth pixels; else the longest prefix
// that, followed by "...", is narrower than labelWidth; when none is, the first character and
// "...". textWidth measures a text in pixels. Prefixes end on whole characters.
std::string ShortenLayerCaption(const std::string& caption, int32_t labelWidth,
                                const std::function<int32_t(std::string_view)>& textWidth);

// The row pictures, kept per shape and its change count.
class TLayerIconCache {
 public:
  std::shared_ptr<const gr32::TBitmap32> RenderOf(TdtpShape& shape);
  int32_t Renders() const { return FRenders; }
  void Clear() { FEntries.clear(); }
  // Forgets the pictures of shapes no longer in the list given.
  void Keep(const std::vector<const TdtpShape*>& shapes);

 private:
  struct TEntry {
    const TdtpShape* Shape = nullptr;
    int32_t SessionRef = 0;
    uint64_t ChangeCount = 0;
    std::shared_ptr<const gr32::TBitmap32> Picture;
  };
  std::vector<TEntry> FEntries;
  int32_t FRenders = 0;
};

// The captions of the rows: the language constant of the add action of a shape's exact class
// ("lyrAddEllipse" for "TdtpEllipseShape"; empty for a class without one), "lyrShapes" and
// "lyrBackground".
std::string LayerCaptionKeyOfClass(const std::string& className);
struct TLayerCaptions {
  // The text of a constant; English when not set.
  std::function<std::string(const std::string& key)> Text;
};

// The main window's side of the Layers tab.
class TLayersBinding {
 public:
  TLayersBinding(TLayerList& list, TLayerCaptions captions);
  void SetDocument(TdtpDocument* document) { FDocument = document; }
  TLayerList& List() { return FList; }
  TLayerIconCache& Icons() { return FIcons; }

  // pcEditChange's layer part: the rows anew from the current page, front-most shape on top (row
  // index i is shape index i). Records no undo.
  void Rebuild();
  // Every row still names the shape of its index on the current page.
  bool Paired() const;
  // DocumentFocusShape's layer part: each row's states from its shape, the list kept (rebuilt when
  // it no longer matches the page).
  void RefreshStates();

  // A press on a row and a click on one of its toggles, as the widget hands them on: when the rows
  // no longer match the page they are rebuilt and the click, which named a row that is gone, is
  // dropped.
  enum class TToggle { tVisible, tLocked, tMoveLocked };
  void PressRow(int32_t index, bool shift);
  void ClickToggle(int32_t index, TToggle toggle);

  // The toggle handlers: each row applied to its shape; a list that does not match the page is
  // rebuilt and nothing applied.
  void OnVisibleShape();
  void OnLockedShape();
  void OnMoveLockedShape();
  // The rows' selection to the shapes.
  void LayersSelectionChanged();

  bool Updating() const { return FUpdating; }

  // The action states after a toggle or a selection (UpdateActions).
  std::function<void()> OnUpdateActions;
  // rama1 around the contact edit of that number, 0 hides it.
  std::function<void(int32_t edit)> OnHighlightEdit;
  // After every Rebuild, asked for or made because the rows no longer matched.
  std::function<void()> OnRebuilt;
  // Shapes changed through the toggles or made 1 x 1 mm: the document was changed.
  std::function<void()> OnDocumentChanged;

 private:
  template <typename Apply>
  bool applyRows(Apply apply);

  TLayerList& FList;
  TLayerCaptions FCaptions;
  TLayerIconCache FIcons;
  TdtpDocument* FDocument = nullptr;
  bool FUpdating = false;
};

}  // namespace vistrel::app
