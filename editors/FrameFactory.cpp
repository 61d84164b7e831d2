/*
 * Turns a frame class value into a new frame, handed back as its TfrBase base so that the caller
 * need not know the concrete type. The branches pass on the same host and parent; the effect frame
 * alone gets a further step after construction.
 */
#include "editors/FrameFactory.h"

#include "editors/ShapeFrame.h"
#include "editors/text/TextVariantFrames.h"
#include "editors/geometry/EffectStackFrame.h"
#include "editors/geometry/GeometryFrames.h"
#include "editors/pictures/PictureFrame.h"
#include "editors/gradients/StyleCommands.h"

namespace vistrel::editors {

std::unique_ptr<TfrBase> CreateFrame(TFrameClass frameClass, IFrameHost& host, QWidget* parent) {
  switch (frameClass) {
    case TFrameClass::fcEffect: {
      auto frame = std::make_unique<TfrEffect>(host, parent);
      // The buttons go on while the pointer still has the type TfrEffect; the return then converts
      // it to TfrBase.
      InstallStyleButtons(*frame);
      return frame;
    }
    case TFrameClass::fcEffectBase: return std::make_unique<TfrEffectBase>(host, parent);
    // Text frames.
    case TFrameClass::fcTextShape: return std::make_unique<TfrTextShape>(host, parent);
    case TFrameClass::fcPolygonText: return std::make_unique<TfrPolygonText>(host, parent);
    case TFrameClass::fcCurvedText: return std::make_unique<TfrCurvedText>(host, parent);
    case TFrameClass::fcWavyText: return std::make_unique<TfrWavyText>(host, parent);
    case TFrameClass::fcMemoShape: return std::make_unique<TfrMemoShape>(host, parent);
    case TFrameClass::fcPolygonShape: return std::make_unique<TfrPolygonShape>(host, parent);
    case TFrameClass::fcLineShape: return std::make_unique<TfrLineShape>(host, parent);
    case TFrameClass::fcRoundRectShape: return std::make_unique<TfrRoundRectShape>(host, parent);
    case TFrameClass::fcStarShape: return std::make_unique<TfrStarShape>(host, parent);
    case TFrameClass::fcBitmapShape: return std::make_unique<TfrBitmapShape>(host, parent);
    case TFrameClass::fcExposedMetafile: return std::make_unique<TfrExposedMetafile>(host, parent);
    // fcShape lands here, being the one enumerator without a case above; an enumerator added later
    // without its own case would also get the plain shape frame.
    default: return std::make_unique<TfrShape>(host, parent);
  }
}

}  // namespace vistrel::editors
