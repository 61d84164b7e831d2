/*
 * Chooses the property frame and the effect frame for a shape from its class name. The table is
 * searched from the top with InheritsFrom, so its order is part of the rule: a subclass with a
 * frame of its own must stand above its base class.
 */
#include "editors/FrameClasses.h"

#include <array>
#include <utility>

#include "docengine/model/dtpShape.h"

namespace vistrel::editors {
namespace {

// The rows in their order; a class names its subclasses too.
constexpr std::array<std::pair<std::string_view, TFrameClass>, 14> kShapeFrames{{
    {"TdtpMemoShape", TFrameClass::fcMemoShape},
    {"TdtpPolygonMemo", TFrameClass::fcMemoShape},
    {"TdtpTriangleShape", TFrameClass::fcPolygonShape},
    {"TdtpStarShape", TFrameClass::fcStarShape},
    {"TdtpLineShape", TFrameClass::fcLineShape},
    {"TdtpRoundRectShape", TFrameClass::fcRoundRectShape},
    {"TdtpPolygonShape", TFrameClass::fcPolygonShape},
    {"TdtpBitmapShape", TFrameClass::fcBitmapShape},
    {"TdtpCropBitmap", TFrameClass::fcBitmapShape},
    {"TdtpExposedMetafile", TFrameClass::fcExposedMetafile},
    {"TdtpWavyText", TFrameClass::fcWavyText},
    {"TdtpCurvedText", TFrameClass::fcCurvedText},
    {"TdtpPolygonText", TFrameClass::fcPolygonText},
    {"TdtpTextShape", TFrameClass::fcTextShape},
}};

}  // namespace

std::string_view FrameClassName(TFrameClass frameClass) {
  switch (frameClass) {
    case TFrameClass::fcShape: return "TfrShape";
    case TFrameClass::fcMemoShape: return "TfrMemoShape";
    case TFrameClass::fcPolygonShape: return "TfrPolygonShape";
    case TFrameClass::fcStarShape: return "TfrStarShape";
    case TFrameClass::fcLineShape: return "TfrLineShape";
    case TFrameClass::fcRoundRectShape: return "TfrRoundRectShape";
    case TFrameClass::fcBitmapShape: return "TfrBitmapShape";
    case TFrameClass::fcExposedMetafile: return "TfrExposedMetafile";
    case TFrameClass::fcWavyText: return "TfrWavyText";
    case TFrameClass::fcCurvedText: return "TfrCurvedText";
    case TFrameClass::fcPolygonText: return "TfrPolygonText";
    case TFrameClass::fcTextShape: return "TfrTextShape";
    case TFrameClass::fcEffect: return "TfrEffect";
    case TFrameClass::fcEffectBase: return "TfrEffectBase";
  }
  // Reached by a value outside the enumeration. The switch has no default label, so compilers can
  // warn when a new frame class lacks its name.
  return "TfrShape";
}

std::optional<TFrameClass> GetFrameClassForShape(const TdtpShape* shape) {
  if (!shape) return std::nullopt;
  // The first matching row wins. A shape that inherits from both TdtpStarShape and
  // TdtpPolygonShape gets fcStarShape, as the star row comes first.
  for (const auto& [className, frameClass] : kShapeFrames)
    if (shape->InheritsFrom(className)) return frameClass;
  // Shapes that match no row still get the general frame, so an empty result means a null shape
  // and nothing else.
  return TFrameClass::fcShape;
}

// Independent of the table: one class test decides, and a null shape again gives an empty result.
std::optional<TFrameClass> GetEffectFrameClass(const TdtpShape* shape) {
  if (!shape) return std::nullopt;
  return shape->InheritsFrom("TdtpEffectShape") ? TFrameClass::fcEffect : TFrameClass::fcEffectBase;
}

}  // namespace vistrel::editors
