#include "editors/retouch/RetouchBrushes.h"

namespace vistrel::editors {

using namespace gr32;

std::string BrushesFolder(const std::string& applicationFolder) { return applicationFolder + "/brushes"; }

TBrushLoadResult LoadBrushFile(const std::string&) {
  TBrushLoadResult result;
  result.Error = TBrushLoadError::CannotOpen;
  return result;
}

void ResampleBrush(const TBitmap32&, int32_t radius, TBitmap32& target) {
  radius = radius < 1 ? 1 : radius;
  target.SetSize(2 * radius, 2 * radius);
}

}  // namespace vistrel::editors
