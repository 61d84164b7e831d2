/*
 * Loads the libtiff function table from its shared library and hands it to callers.
 */
#include "platform/imaging/LibTiff.h"

#include "platform/imaging/ImageError.h"

namespace vistrel::imaging {
namespace {

// The soname's major version must match the ABI of the included tiffio.h.
constexpr const char* kTiffLibrary = "libtiff.so.6";
VISTREL_LATE_LOADER(TLibTiff, loadTiff, kTiffLibrary, VISTREL_TIFF_FUNCTIONS)

}  // namespace

const TLibTiff& LibTiff() { return LoadedOrFail(loadTiff(), "TIFF", kTiffLibrary); }

}  // namespace vistrel::imaging
