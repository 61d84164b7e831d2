#include "shapes/dtpKit.h"

#include <mutex>

#include "docengine/dtpKitStart.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpRasterVez.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/model/dtpEffectShape.h"
#include "shapes/pictures/dtpBitmapShape.h"
#include "shapes/effects/dtpColorEffects.h"
#include "shapes/pictures/dtpCropBitmap.h"
#include "shapes/effects/dtpFilterEffects.h"
#include "shapes/metafile/dtpExposedMetafile.h"
#include "shapes/text/dtpFontManager.h"
#include "shapes/effects/dtpFrameEffect.h"
#include "shapes/figures/dtpFreehandShape.h"
#include "shapes/effects/dtpImageEnEffect.h"
#include "shapes/effects/dtpGradientEffects.h"
#include "shapes/figures/dtpLineShape.h"
#include "shapes/effects/dtpMaskEffects.h"
#include "shapes/text/dtpMemoShape.h"
#include "shapes/figures/dtpPolygonShape.h"
#include "shapes/pictures/dtpPlaceHolder.h"
#include "shapes/text/dtpPolygonText.h"
#include "shapes/text/dtpProjectiveText.h"
#include "shapes/effects/dtpReflectionEffect.h"
#include "shapes/effects/dtpShadowEffect.h"
#include "shapes/text/dtpTextShape.h"
#include "shapes/effects/dtpTransparentEffect.h"
#include "shapes/effects/dtpTextureEffect.h"

namespace vistrel {

void StartKit() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Before the first registration, which checks it.
    NoteKitStarted();
    RegisterShapeClass(TdtpShape::StaticClass());
    RegisterShapeClass(TdtpPage::StaticClass());
    // Effect classes in the kit's table order (the published list keeps registration order), then
    // the shape units, each registering its classes in its own order.
    RegisterEffectShapeUnit();
    RegisterMaskEffectsUnit();
    RegisterColorEffectsUnit();
    RegisterShadowEffectUnit();
    RegisterFrameEffectUnit();
    RegisterGradientEffectsUnit();
    RegisterTextureEffectUnit();
    RegisterImageEnEffectUnit();
    RegisterTransparentEffectUnit();
    RegisterReflectionEffectUnit();
    RegisterFilterEffectsUnit();
    RegisterPolygonShapeUnit();
    RegisterLineShapeUnit();
    RegisterFreehandShapeUnit();
    RegisterExposedMetafileUnit();
    RegisterFontManagerUnit();
    RegisterTextShapeUnit();
    RegisterPolygonTextUnit();
    RegisterProjectiveTextUnit();
    RegisterMemoShapeUnit();
    RegisterBitmapShapeUnit();
    RegisterCropBitmapUnit();
    RegisterPlaceHolderUnit();
    RegisterVezImage();
    RegisterResourceClass(&TdtpBitmapResource::ClassInfo());
    // Cursors, the resource class and the cache thread, which the document unit owns.
    InitializeDocumentUnit();
  });
}

}  // namespace vistrel
