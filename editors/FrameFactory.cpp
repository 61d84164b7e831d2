#include "editors/FrameFactory.h"

#include "editors/ShapeFrame.h"
#include "editors/text/TextVariantFrames.h"

namespace vistrel::editors {

std::unique_ptr<TfrBase> CreateFrame(TFrameClass frameClass, IFrameHost& host, QWidget* parent) {
  switch (frameClass) {
    case TFrameClass::fcEffect:
    case TFrameClass::fcEffectBase: return std::make_unique<TfrEffectBase>(host, parent);
    // Text frames.
    case TFrameClass::fcTextShape: return std::make_unique<TfrTextShape>(host, parent);
    case TFrameClass::fcPolygonText: return std::make_unique<TfrPolygonText>(host, parent);
    case TFrameClass::fcCurvedText: return std::make_unique<TfrCurvedText>(host, parent);
    case TFrameClass::fcWavyText: return std::make_unique<TfrWavyText>(host, parent);
    case TFrameClass::fcMemoShape: return std::make_unique<TfrMemoShape>(host, parent);
    default: return std::make_unique<TfrShape>(host, parent);
  }
}

}  // namespace vistrel::editors
