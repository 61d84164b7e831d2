// The picture formats whose libraries only they need, and which crash or loop on damaged files:
// PDF (poppler: the first page), PostScript and EPS (ghostscript: the first page, an EPS file cut to
// its bounding box), DICOM (DCMTK: the first frame, its window applied), JPEG XR (jxrlib) and camera
// raw (LibRaw). Each is read by the picture reader, vistrel-picture-reader, a program of its own
// beside this one (or one folder up, as the tests' and benchmarks' programs are built): so none
// of those libraries is loaded by this program, and none of their faults reaches it. The reader
// runs with capped memory and time, ends with this process, and hands back the pixels, which are
// checked against the picture bounds like any decoder's. Read only.
#pragma once

#include <chrono>
#include <string>

#include "platform/imaging/ImageCodec.h"

namespace vistrel::imaging {

const TImageCodec& PdfCodec();
const TImageCodec& PostScriptCodec();
const TImageCodec& DicomCodec();
const TImageCodec& JxrCodec();
const TImageCodec& CameraRawCodec();

// How long the reader may take for one picture (20 s unless changed; the fuzz targets shorten it).
void SetPictureReaderTimeout(std::chrono::milliseconds timeout);

// Where the reader program is; empty when it is not found.
std::string PictureReaderPath();

}  // namespace vistrel::imaging
