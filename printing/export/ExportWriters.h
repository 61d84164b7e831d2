// Writers of an exported picture that take its rows one at a time, top to bottom, so that no
// export holds the whole picture: PNG, JPEG, TIFF and BMP carrying the resolution, and our own
// one-page PDF (uncompressed, creator "Vistrel") and PostScript (run-length encoded). Toolkit-free.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct tiff;  // libtiff's TIFF

namespace vistrel::printing {

enum class TExportFormat { efUnknown, efPng, efJpeg, efTiff, efBmp, efPdf, efPostScript };

// The format a file name's extension names (".png", ".jpg"/".jpeg"/".jpe", ".tif"/".tiff",
// ".bmp", ".pdf", ".ps"/".eps"), in any case; efUnknown for any other.
TExportFormat ExportFormatOfFile(const std::string& fileName);

// Row y (asked for once each, top to bottom) of a picture as R G B bytes, valid until the next call.
using TRgbRowSource = std::function<const uint8_t*(int32_t y)>;

struct TExportPicture {
  int32_t Width = 0, Height = 0;  // pixels, 1 to 65500 a side
  int32_t Dpi = 300;
  int32_t JpegQuality = 100;
  // The page of a PDF or PostScript file in points (1/72 inch); 0 takes the picture at Dpi.
  int32_t PageWidthPt = 0, PageHeightPt = 0;
};

// Writes the picture to fileName in format through a temporary file renamed over the target only
// when everything was written, so a failure keeps an existing file of that name. Raises
// EImageError for a size out of range or a format we cannot write, EFCreateError or EWriteError
// when the file cannot be written; an exception of rows passes as it is.
void WriteExportPicture(const std::string& fileName, TExportFormat format, const TExportPicture& picture,
                        const TRgbRowSource& rows);

// The fields of an 8-bit picture of samples channels (3 RGB, 4 CMYK) every TIFF we write carries:
// top-left rows, LZW with the horizontal predictor, strips of about 64 KiB as readers expect
// (neither one row a strip nor the whole picture), and the resolution in dots per inch.
void SetTiffPictureFields(tiff* f, uint32_t width, uint32_t height, uint16_t samples, int32_t dpi);

// The PackBits run-length coding PostScript's RunLengthDecode reads (without its end byte 128),
// appended to out.
void AppendRunLength(const uint8_t* data, size_t size, std::string& out);

}  // namespace vistrel::printing
