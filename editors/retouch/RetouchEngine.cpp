#include "editors/retouch/RetouchEngine.h"

#include <algorithm>
#include <cmath>

namespace vistrel::editors {

using namespace gr32;

int32_t PaintStep(int32_t radius, bool largeSteps) {
  if (largeSteps) return 2 * radius;
  return std::max<int32_t>(1, int32_t(std::lround(0.15 * radius)));
}

int32_t Transparence(int32_t opacity) {
  opacity = std::clamp<int32_t>(opacity, 0, 100);
  return (100 - opacity) * 255 / 100;
}

struct TRetouchEngine::TStroke {};

TRetouchEngine::TRetouchEngine(const TBitmap32& picture, std::size_t undoByteCap) : FUndo(undoByteCap) {
  FLayer.Assign(picture);
  FOriginal.Assign(picture);
  FSelection.SetSize(picture.GetWidth(), picture.GetHeight());
}

TRetouchEngine::~TRetouchEngine() = default;

void TRetouchEngine::SetCloneSource(TPoint source) {
  FClonePicture.Assign(FLayer);
  FCloneSource = source;
  FHasCloneSource = true;
  FCloneTarget = true;
}

TRetouchEngine::TStrokeResult TRetouchEngine::BeginStroke(TPoint) {
  if (FBrush.Mode == pemclone && !FHasCloneSource) return TStrokeResult::NeedsCloneSource;
  if (FStroking) return TStrokeResult::Busy;
  return TStrokeResult::Painted;
}
void TRetouchEngine::StrokeTo(TPoint) {}
void TRetouchEngine::EndStroke() { FStroking = false; }
bool TRetouchEngine::CanUndo() const { return FUndo.CanUndo(); }
bool TRetouchEngine::CanRedo() const { return FUndo.CanRedo(); }
void TRetouchEngine::Undo() {}
void TRetouchEngine::Redo() {}
void TRetouchEngine::ApplySelection() {}
void TRetouchEngine::EraseApply() {}
void TRetouchEngine::RedEye() {}
void TRetouchEngine::dab(TPoint) {}
void TRetouchEngine::changed(const TRect& r) {
  if (OnChanged) OnChanged(r);
}
void TRetouchEngine::forRows(int32_t top, int32_t bottom, const std::function<void(int32_t)>& row) const {
  for (int32_t y = top; y < bottom; ++y) row(y);
}

}  // namespace vistrel::editors
