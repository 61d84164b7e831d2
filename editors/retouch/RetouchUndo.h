// The retouch workshop's undo store: each step holds only the 64 x 64 tiles its change touched,
// as they were before the change. No toolkit.
//
// Undo and redo swap a step's tiles with the layer's, so the step that was undone becomes the
// redo step without a copy. The store keeps at most 50 undo steps and at most ByteCap() bytes of
// tile pixels over the undo and redo lists together; beyond either, the oldest undo steps go
// first. The newest step is always kept, even when it alone passes the cap (a stroke over a whole
// 6000 x 4000 picture is 96 MB), so the last change can always be undone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/gr32/GR32.h"

namespace vistrel::editors {

inline constexpr int32_t RetouchTileSize = 64;
inline constexpr std::size_t RetouchUndoSteps = 50;
// 512 MiB: about 5 whole copies of a 6000 x 4000 picture, or 50 strokes of a few hundred tiles.
inline constexpr std::size_t RetouchUndoByteCap = std::size_t{512} << 20;

// One tile's pixels, straight 0xAARRGGBB, rows of the tile's own width (edge tiles are smaller).
struct TRetouchTile {
  int32_t Index = 0;  // ty * tiles across + tx
  gr32::TRect Rect;   // in picture pixels
  std::vector<gr32::TColor32> Pixels;
};

// The tiles of one change, each at most once.
class TRetouchUndoStep {
 public:
  const std::vector<TRetouchTile>& Tiles() const { return FTiles; }
  std::size_t Bytes() const { return FBytes; }
  // The union of the tiles' rectangles (empty for a step without tiles).
  gr32::TRect Bounds() const;

 private:
  friend class TRetouchUndoStore;
  std::vector<TRetouchTile> FTiles;
  std::size_t FBytes = 0;
};

class TRetouchUndoStore {
 public:
  explicit TRetouchUndoStore(std::size_t byteCap = RetouchUndoByteCap,
                             std::size_t maxSteps = RetouchUndoSteps);

  // Starts a new undo step for a layer of the given size and empties the redo list.
  void BeginStep(int32_t layerWidth, int32_t layerHeight);
  // Saves every tile of rect (clipped to the layer) that the open step does not hold yet, from
  // the layer as it is now; call before the pixels change. Nothing without an open step.
  void SaveRect(const gr32::TBitmap32& layer, const gr32::TRect& rect);
  // Closes the open step; the store is trimmed to its limits.
  void EndStep();
  bool StepOpen() const { return FOpen; }
  // The open step's saved pixels of the tile holding picture pixel (x, y), or null when the open
  // step does not hold it (or none is open): the stroke reads the pixels before it from here.
  const TRetouchTile* OpenTileAt(int32_t x, int32_t y) const;

  // Folds the newest undo step into the one before it: tiles the older step lacks are taken over,
  // so undoing it gives back the state before both changes. Without an older step the newest is
  // dropped (its change can no longer be undone).
  void MergeNewestIntoPrevious();

  bool CanUndo() const { return !FUndo.empty() && !FOpen; }
  bool CanRedo() const { return !FRedo.empty() && !FOpen; }
  std::size_t UndoCount() const { return FUndo.size(); }
  std::size_t RedoCount() const { return FRedo.size(); }
  // Puts the newest undo step's tiles back into layer and moves the step to the redo list
  // holding the pixels it replaced. Returns the rectangle that changed (empty when nothing did).
  gr32::TRect Undo(gr32::TBitmap32& layer);
  gr32::TRect Redo(gr32::TBitmap32& layer);
  void Clear();

  // Tile pixel bytes held now, the most ever held, and the cap.
  std::size_t Bytes() const { return FBytes; }
  std::size_t PeakBytes() const { return FPeakBytes; }
  std::size_t ByteCap() const { return FByteCap; }

 private:
  void trim();
  // Takes the newest step of from, swaps its tiles with the layer's and puts it on to.
  gr32::TRect moveStep(std::deque<TRetouchUndoStep>& from, std::deque<TRetouchUndoStep>& to,
                       gr32::TBitmap32& layer);

  std::size_t FByteCap;
  std::size_t FMaxSteps;
  std::deque<TRetouchUndoStep> FUndo;
  std::deque<TRetouchUndoStep> FRedo;
  bool FOpen = false;
  std::vector<int32_t> FOpenSlot;  // per tile of the layer: its place in the open step, or -1
  int32_t FTilesAcross = 0;
  int32_t FLayerWidth = 0;
  int32_t FLayerHeight = 0;
  std::size_t FBytes = 0;
  std::size_t FPeakBytes = 0;
};

}  // namespace vistrel::editors
