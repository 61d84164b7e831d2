#include "docengine/dtpKit.h"

#include <atomic>
#include <mutex>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpRasterVez.h"
#include "docengine/resources/dtpBitmapResource.h"
#include "docengine/model/dtpEffectShape.h"
#include "shapes/dtpBitmapShape.h"
#include "shapes/dtpColorEffects.h"
#include "shapes/dtpCropBitmap.h"
#include "shapes/dtpFilterEffects.h"
#include "shapes/dtpExposedMetafile.h"
#include "shapes/dtpFontManager.h"
#include "shapes/dtpFrameEffect.h"
#include "shapes/dtpFreehandShape.h"
#include "shapes/dtpImageEnEffect.h"
#include "shapes/dtpGradientEffects.h"
#include "shapes/dtpLineShape.h"
#include "shapes/dtpMaskEffects.h"
#include "shapes/dtpMemoShape.h"
#include "shapes/dtpPolygonShape.h"
#include "shapes/dtpPlaceHolder.h"
#include "shapes/dtpPolygonText.h"
#include "shapes/dtpProjectiveText.h"
#include "shapes/dtpReflectionEffect.h"
#include "shapes/dtpShadowEffect.h"
#include "shapes/dtpTextShape.h"
#include "shapes/dtpTransparentEffect.h"
#include "shapes/dtpTextureEffect.h"

namespace vistrel {

void StartKit() {
  static std::atomic<bool> done{false};
  if (done.load(std::memory_order_acquire)) return;
  // Recursive: the registrations below call back here, and return at once.
  static std::recursive_mutex lock;
  static bool running = false;
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (running) return;
  running = true;
  {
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
  }
  done.store(true, std::memory_order_release);
}

}  // namespace vistrel
