#include "editors/retouch/RetouchSelection.h"

namespace vistrel::editors {

using namespace gr32;

void TRetouchSelection::SetSize(int32_t width, int32_t height) {
  FMask.SetSize(width, height);
  FHas = false;
  FBounds = TRect{};
}
void TRetouchSelection::MagicWand(const TBitmap32&, TPoint) {}
void TRetouchSelection::Rectangle(const TRect&) {}
void TRetouchSelection::Circle(const TRect&) {}
void TRetouchSelection::Lasso(const std::vector<TPoint>&) {}
void TRetouchSelection::Invert() {}
void TRetouchSelection::Deselect() { SetSize(Width(), Height()); }
void TRetouchSelection::FeatherBy(int32_t) {}
void TRetouchSelection::updateBounds() {}

}  // namespace vistrel::editors
