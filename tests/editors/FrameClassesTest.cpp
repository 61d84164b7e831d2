// test-label: frames
// Which frame edits which shape, over every shape class of shapes/.
#include "editors/FrameClasses.h"

#include <gtest/gtest.h>

#include "docengine/model/dtpGroupShape.h"
#include "shapes/figures/dtpFreehandShape.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/pictures/dtpPlaceHolder.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "shapes/text/dtpTextShape.h"

namespace vistrel::editors {
namespace {

// Checks which editing frame and which effect frame are chosen for a shape. Each row of the table
// names a shape class and the two frame class names expected for it; the loop creates a real shape
// of that class, asks both lookups and compares names. The lookups take an instance, not a class,
// so a null shape is a case of its own, tested after the table.
TEST(FrameClasses, TheFirstMatchingRowWins) {
  struct TCase {
    TdtpShapeClass shape;
    const char* frame;
    const char* effect;
  };
  // Classes without a frame of their own are expected to get a more general one: an ellipse gets
  // the polygon frame, and a group gets TfrShape. Only the plain TdtpShape gets TfrEffectBase;
  // every other row expects TfrEffect.
  const TCase cases[] = {
      {TdtpMemoShape::StaticClass(), "TfrMemoShape", "TfrEffect"},
      {TdtpPolygonMemo::StaticClass(), "TfrMemoShape", "TfrEffect"},
      {TdtpTriangleShape::StaticClass(), "TfrPolygonShape", "TfrEffect"},
      {TdtpStarShape::StaticClass(), "TfrStarShape", "TfrEffect"},
      {TdtpLineShape::StaticClass(), "TfrLineShape", "TfrEffect"},
      {TdtpRoundRectShape::StaticClass(), "TfrRoundRectShape", "TfrEffect"},
      {TdtpEllipseShape::StaticClass(), "TfrPolygonShape", "TfrEffect"},
      {TdtpRectangleShape::StaticClass(), "TfrPolygonShape", "TfrEffect"},
      {TdtpFreehandShape::StaticClass(), "TfrPolygonShape", "TfrEffect"},
      {TdtpPolygonShape::StaticClass(), "TfrPolygonShape", "TfrEffect"},
      {TdtpBitmapShape::StaticClass(), "TfrBitmapShape", "TfrEffect"},
      {TdtpSnapBitmap::StaticClass(), "TfrBitmapShape", "TfrEffect"},
      {TdtpCropBitmap::StaticClass(), "TfrBitmapShape", "TfrEffect"},
      {TdtpExposedMetafile::StaticClass(), "TfrExposedMetafile", "TfrEffect"},
      {TdtpWavyText::StaticClass(), "TfrWavyText", "TfrEffect"},
      {TdtpCurvedText::StaticClass(), "TfrCurvedText", "TfrEffect"},
      {TdtpProjectiveText::StaticClass(), "TfrPolygonText", "TfrEffect"},
      {TdtpTransFormText::StaticClass(), "TfrPolygonText", "TfrEffect"},
      {TdtpPolygonText::StaticClass(), "TfrPolygonText", "TfrEffect"},
      {TdtpTextShape::StaticClass(), "TfrTextShape", "TfrEffect"},
      {TdtpGroupShape::StaticClass(), "TfrShape", "TfrEffect"},
      {TdtpPlaceHolder::StaticClass(), "TfrShape", "TfrEffect"},
      {TdtpEffectShape::StaticClass(), "TfrShape", "TfrEffect"},
      {TdtpShape::StaticClass(), "TfrShape", "TfrEffectBase"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.shape->ClassName);
    const std::unique_ptr<TdtpShape> shape = c.shape->Create();
    // A class whose Create built something else would make the frame checks below test the wrong
    // shape, so the row stops here.
    ASSERT_EQ(shape->ClassName(), c.shape->ClassName);
    EXPECT_EQ(FrameClassName(*GetFrameClassForShape(shape.get())), c.frame);
    EXPECT_EQ(FrameClassName(*GetEffectFrameClass(shape.get())), c.effect);
  }
  // Without a shape both lookups come back empty, so callers must test the result before
  // dereferencing it.
  EXPECT_FALSE(GetFrameClassForShape(nullptr));
  EXPECT_FALSE(GetEffectFrameClass(nullptr));
}

}  // namespace
}  // namespace vistrel::editors
