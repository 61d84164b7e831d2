#include "docengine/dtpKit.h"

#include <mutex>

#include "docengine/document/dtpDocument.h"
#include "docengine/model/dtpGroupShape.h"
#include "docengine/model/dtpPage.h"
#include "docengine/raster/dtpRasterVez.h"
#include "docengine/resources/dtpBitmapResource.h"

namespace vistrel {

void StartKit() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterShapeClass(TdtpShape::StaticClass());
    RegisterShapeClass(TdtpPage::StaticClass());
    RegisterShapeClass(TdtpGroupShape::StaticClass());
    RegisterVezImage();
    RegisterResourceClass(&TdtpBitmapResource::ClassInfo());
    // Cursors, the resource class and the cache thread, which the document unit owns.
    InitializeDocumentUnit();
  });
}

}  // namespace vistrel
