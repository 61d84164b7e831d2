// libtiff, mapped when a TIFF picture is first read or written (with its codecs' libraries: Lerc,
// JBIG, libdeflate, WebP), not at every start.
#pragma once

#include <tiffio.h>

#include "platform/rtl/LateLibrary.h"

namespace vistrel::imaging {

// clang-format off
#define VISTREL_TIFF_FUNCTIONS(F)                                                                  \
  F(TIFFOpen) F(TIFFClientOpenExt) F(TIFFClose) F(TIFFFlush) F(TIFFOpenOptionsAlloc)               \
  F(TIFFOpenOptionsFree) F(TIFFOpenOptionsSetMaxSingleMemAlloc)                                    \
  F(TIFFOpenOptionsSetErrorHandlerExtR) F(TIFFOpenOptionsSetWarningHandlerExtR)                    \
  F(TIFFSetErrorHandler) F(TIFFSetWarningHandler) F(TIFFGetField) F(TIFFGetFieldDefaulted)         \
  F(TIFFSetField) F(TIFFIsTiled) F(TIFFScanlineSize) F(TIFFScanlineSize64)                         \
  F(TIFFDefaultStripSize) F(TIFFReadScanline) F(TIFFWriteScanline) F(TIFFWriteDirectory)           \
  F(TIFFRGBAImageOK) F(TIFFRGBAImageBegin) F(TIFFRGBAImageGet) F(TIFFRGBAImageEnd)
// clang-format on

VISTREL_LATE_TABLE(TLibTiff, VISTREL_TIFF_FUNCTIONS)

// The library's functions; EImageError when it cannot be loaded.
const TLibTiff& LibTiff();

}  // namespace vistrel::imaging
