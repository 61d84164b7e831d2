/*
 * Keeps the undo history as copies of the layer tiles that a step touches. A caller runs
 * BeginStep, then SaveRect before it changes an area, then EndStep; OpenTileAt meanwhile gives the
 * pixels from before the open step. Undo and Redo swap the saved tiles with the layer, and the
 * step moves between FUndo and FRedo. FBytes counts the pixels held in both lists, and trim drops
 * the oldest undo steps when the step or byte limit is passed.
 */
#include "editors/retouch/RetouchUndo.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace vistrel::editors {

using namespace gr32;

namespace {

TRect unite(const TRect& a, const TRect& b) {
  if (a.IsEmpty()) return b;
  if (b.IsEmpty()) return a;
  return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
               std::max(a.Bottom, b.Bottom)};
}

std::size_t tileBytes(const TRetouchTile& t) { return t.Pixels.size() * sizeof(TColor32); }

}  // namespace

TRect TRetouchUndoStep::Bounds() const {
  TRect r;
  for (const TRetouchTile& t : FTiles) r = unite(r, t.Rect);
  return r;
}

TRetouchUndoStore::TRetouchUndoStore(std::size_t byteCap, std::size_t maxSteps)
    : FByteCap(byteCap), FMaxSteps(std::max<std::size_t>(1, maxSteps)) {}

// A new step ends redo, whose tiles belong to a state the new change replaces. Their bytes must
// leave FBytes before the list is cleared.
void TRetouchUndoStore::BeginStep(int32_t layerWidth, int32_t layerHeight) {
  if (FOpen) EndStep();
  for (const TRetouchUndoStep& s : FRedo) FBytes -= s.FBytes;
  FRedo.clear();
  FLayerWidth = std::max(0, layerWidth);
  FLayerHeight = std::max(0, layerHeight);
  // Rounds up, so a layer one pixel wider than a tile takes two tiles across.
  FTilesAcross = (FLayerWidth + RetouchTileSize - 1) / RetouchTileSize;
  const int32_t down = (FLayerHeight + RetouchTileSize - 1) / RetouchTileSize;
  FOpenSlot.assign(std::size_t(FTilesAcross) * std::size_t(down), -1);
  FUndo.emplace_back();
  FOpen = true;
}

// Has to run before the pixels change. A tile already saved in this step is skipped, so
// overlapping calls keep the first copy, the one from before the step.
void TRetouchUndoStore::SaveRect(const TBitmap32& layer, const TRect& rect) {
  if (!FOpen || layer.GetWidth() != FLayerWidth || layer.GetHeight() != FLayerHeight) return;
  const int32_t left = std::max(0, rect.Left), top = std::max(0, rect.Top);
  const int32_t right = std::min(FLayerWidth, rect.Right), bottom = std::min(FLayerHeight, rect.Bottom);
  if (right <= left || bottom <= top) return;
  TRetouchUndoStep& step = FUndo.back();
  // Right and bottom are exclusive, hence the minus 1: a rectangle ending on a tile border does
  // not save the next tile.
  for (int32_t ty = top / RetouchTileSize; ty <= (bottom - 1) / RetouchTileSize; ++ty)
    for (int32_t tx = left / RetouchTileSize; tx <= (right - 1) / RetouchTileSize; ++tx) {
      const int32_t index = ty * FTilesAcross + tx;
      if (FOpenSlot[std::size_t(index)] >= 0) continue;
      TRetouchTile tile;
      tile.Index = index;
      tile.Rect =
          TRect{tx * RetouchTileSize, ty * RetouchTileSize, std::min(FLayerWidth, (tx + 1) * RetouchTileSize),
                std::min(FLayerHeight, (ty + 1) * RetouchTileSize)};
      const int32_t w = tile.Rect.Width();
      tile.Pixels.resize(std::size_t(w) * std::size_t(tile.Rect.Height()));
      for (int32_t y = tile.Rect.Top; y < tile.Rect.Bottom; ++y)
        std::memcpy(tile.Pixels.data() + std::size_t(y - tile.Rect.Top) * std::size_t(w),
                    layer.GetPixelPtr(tile.Rect.Left, y), std::size_t(w) * sizeof(TColor32));
      FOpenSlot[std::size_t(index)] = int32_t(step.FTiles.size());
      step.FBytes += tileBytes(tile);
      FBytes += tileBytes(tile);
      step.FTiles.push_back(std::move(tile));
    }
  FPeakBytes = std::max(FPeakBytes, FBytes);
  if (FBytes > FByteCap) trim();
}

// Inside the layer during a step, null means the tile has not been saved yet. Use the pointer only
// until the next SaveRect, which may move the tiles as the list grows.
const TRetouchTile* TRetouchUndoStore::OpenTileAt(int32_t x, int32_t y) const {
  if (!FOpen || x < 0 || y < 0 || x >= FLayerWidth || y >= FLayerHeight) return nullptr;
  const int32_t slot = FOpenSlot[std::size_t((y / RetouchTileSize) * FTilesAcross + x / RetouchTileSize)];
  return slot < 0 ? nullptr : &FUndo.back().FTiles[std::size_t(slot)];
}

void TRetouchUndoStore::EndStep() {
  if (!FOpen) return;
  FOpen = false;
  FOpenSlot.clear();
  FOpenSlot.shrink_to_fit();
  trim();
}

void TRetouchUndoStore::MergeNewestIntoPrevious() {
  if (FOpen) EndStep();
  if (FUndo.empty()) return;
  TRetouchUndoStep newest = std::move(FUndo.back());
  FUndo.pop_back();
  // With no older step to join, the newest is dropped and its change can no longer be undone.
  if (FUndo.empty()) {
    FBytes -= newest.FBytes;
    return;
  }
  // The older step's tiles are older pixels; a tile only the newest holds did not change between
  // the two, so its saved pixels are the state before both.
  TRetouchUndoStep& previous = FUndo.back();
  std::unordered_set<int32_t> held;
  for (const TRetouchTile& t : previous.FTiles) held.insert(t.Index);
  for (TRetouchTile& t : newest.FTiles) {
    if (held.count(t.Index)) {
      FBytes -= tileBytes(t);
      continue;
    }
    previous.FBytes += tileBytes(t);
    previous.FTiles.push_back(std::move(t));
  }
  trim();
}

// The swap leaves the replaced pixels in the tile, so the same step reverses itself when it comes
// back, and FBytes needs no update. Tiles reaching beyond a smaller layer are passed over.
TRect TRetouchUndoStore::moveStep(std::deque<TRetouchUndoStep>& from, std::deque<TRetouchUndoStep>& to,
                                  TBitmap32& layer) {
  if (FOpen || from.empty()) return TRect{};
  TRetouchUndoStep step = std::move(from.back());
  from.pop_back();
  TRect changed;
  for (TRetouchTile& t : step.FTiles) {
    if (t.Rect.Right > layer.GetWidth() || t.Rect.Bottom > layer.GetHeight()) continue;
    const int32_t w = t.Rect.Width();
    for (int32_t y = t.Rect.Top; y < t.Rect.Bottom; ++y)
      std::swap_ranges(layer.GetPixelPtr(t.Rect.Left, y), layer.GetPixelPtr(t.Rect.Left, y) + w,
                       t.Pixels.data() + std::size_t(y - t.Rect.Top) * std::size_t(w));
    changed = unite(changed, t.Rect);
  }
  to.push_back(std::move(step));
  return changed;
}

TRect TRetouchUndoStore::Undo(TBitmap32& layer) { return moveStep(FUndo, FRedo, layer); }
TRect TRetouchUndoStore::Redo(TBitmap32& layer) { return moveStep(FRedo, FUndo, layer); }

void TRetouchUndoStore::Clear() {
  FUndo.clear();
  FRedo.clear();
  FOpen = false;
  FOpenSlot.clear();
  FBytes = 0;
}

// An open step is allowed on top of FMaxSteps, so the step count alone drops nothing until the
// stroke ends. With FMaxSteps 1, two steps stay during a stroke and one after EndStep.
void TRetouchUndoStore::trim() {
  // The newest undo step (the open one during a stroke) always stays.
  while (FUndo.size() > 1 && (FUndo.size() > FMaxSteps + (FOpen ? 1u : 0u) || FBytes > FByteCap)) {
    FBytes -= FUndo.front().FBytes;
    FUndo.pop_front();
  }
}

}  // namespace vistrel::editors
