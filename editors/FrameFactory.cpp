#include "editors/FrameFactory.h"

#include "editors/ShapeFrame.h"

namespace vistrel::editors {

std::unique_ptr<TfrBase> CreateFrame(TFrameClass frameClass, IFrameHost& host, QWidget* parent) {
  switch (frameClass) {
    case TFrameClass::fcEffect:
    case TFrameClass::fcEffectBase: return std::make_unique<TfrEffectBase>(host, parent);
    default: return std::make_unique<TfrShape>(host, parent);
  }
}

}  // namespace vistrel::editors
