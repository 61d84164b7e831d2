#include "editors/retouch/RetouchUndo.h"

namespace vistrel::editors {

using namespace gr32;

TRect TRetouchUndoStep::Bounds() const { return TRect{}; }

TRetouchUndoStore::TRetouchUndoStore(std::size_t byteCap, std::size_t maxSteps)
    : FByteCap(byteCap), FMaxSteps(maxSteps) {}

void TRetouchUndoStore::BeginStep(int32_t, int32_t) {}
void TRetouchUndoStore::SaveRect(const TBitmap32&, const TRect&) {}
void TRetouchUndoStore::EndStep() {}
const TRetouchTile* TRetouchUndoStore::OpenTileAt(int32_t, int32_t) const { return nullptr; }
void TRetouchUndoStore::MergeNewestIntoPrevious() {}
TRect TRetouchUndoStore::Undo(TBitmap32&) { return TRect{}; }
TRect TRetouchUndoStore::Redo(TBitmap32&) { return TRect{}; }
void TRetouchUndoStore::Clear() {}
void TRetouchUndoStore::trim() {}
TRect TRetouchUndoStore::swapStep(TRetouchUndoStep&, TBitmap32&) { return TRect{}; }

}  // namespace vistrel::editors
