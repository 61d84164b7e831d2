// Which frame edits which shape: the shape tab's frame class by the focused shape's class (the
// first matching row wins) and the effect tab's. No toolkit.
#pragma once

#include <optional>
#include <string_view>

namespace vistrel {
class TdtpShape;
}

namespace vistrel::editors {

enum class TFrameClass {
  fcShape,             // TfrShape
  fcMemoShape,         // TfrMemoShape
  fcPolygonShape,      // TfrPolygonShape
  fcStarShape,         // TfrStarShape
  fcLineShape,         // TfrLineShape
  fcRoundRectShape,    // TfrRoundRectShape
  fcBitmapShape,       // TfrBitmapShape
  fcExposedMetafile,   // TfrExposedMetafile
  fcWavyText,          // TfrWavyText
  fcCurvedText,        // TfrCurvedText
  fcPolygonText,       // TfrPolygonText
  fcTextShape,         // TfrTextShape
  fcEffect,            // TfrEffect
  fcEffectBase,        // TfrEffectBase
};

// The frame class's own name ("TfrPolygonShape").
std::string_view FrameClassName(TFrameClass frameClass);

// The shape tab's frame for the shape; none without a shape.
std::optional<TFrameClass> GetFrameClassForShape(const TdtpShape* shape);
// The effect tab's: TfrEffect for an effect shape, TfrEffectBase for any other, none without one.
std::optional<TFrameClass> GetEffectFrameClass(const TdtpShape* shape);

}  // namespace vistrel::editors
