#include "platform/imaging/LibTiff.h"

#include "platform/imaging/ImageError.h"

namespace vistrel::imaging {
namespace {

VISTREL_LATE_LOADER(TLibTiff, loadTiff, "libtiff.so.6", VISTREL_TIFF_FUNCTIONS)

}  // namespace

const TLibTiff& LibTiff() { return LoadedOrFail(loadTiff(), "TIFF", "libtiff.so.6"); }

}  // namespace vistrel::imaging
