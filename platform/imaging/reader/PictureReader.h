// The picture reader program's parts: each reads one kind of file from memory into a picture, or
// throws TReaderError with the message the user sees. Each kind is a module of its own
// (picture-reader-modules/<family>.so beside the program), so that a PDF page costs the start of
// poppler and cairo alone, not that of every kind's libraries; the program gives the modules its
// PixelRoom and the checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vistrel::picturereader {

struct TReaderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TReaderPicture {
  uint32_t Width = 0, Height = 0;
  uint32_t Channels = 4;  // 4: B, G, R, A (straight alpha); 3: B, G, R
  bool Alpha = false;
  bool Premultiplied = false;  // 4 channels with alpha: the colour is premultiplied by it
  int32_t DpiX = 0, DpiY = 0;
  uint8_t* Pixels = nullptr;  // top-down rows, in the answer (PixelRoom)
  std::string Png;            // instead of pixels: a PNG file
  std::string Jpeg;           // or a JPEG file
};

// Room for width x height pixels of channels bytes in the answer itself, where the reader draws
// them: tens of megabytes go back with no copy. Checks the size first.
uint8_t* PixelRoom(TReaderPicture& picture, uint32_t width, uint32_t height, uint32_t channels);

// Refuses a picture outside the bounds every codec keeps to.
void CheckPictureSize(uint64_t width, uint64_t height);
// The resolution at which a page of width x height points fits kMaxRenderedSide, at most dpi.
double FittingDpi(double widthPt, double heightPt, int32_t dpi);

// One reading's request, as the program was started with it. targetWidth x targetHeight: the size
// the picture is wanted at (0: its full size); preview: a camera's own preview in the file will do
// where it covers that size. The file's bytes are borrowed for the reading.
struct TReaderRequest {
  const uint8_t* Data = nullptr;
  size_t Size = 0;
  int32_t Dpi = 300;
  uint32_t TargetWidth = 0, TargetHeight = 0;
  bool Preview = false;
};

// What one family's module gives, under the name VISTREL_PICTURE_READER_ENTRY(family).
struct TPictureReaderModule {
  TReaderPicture (*Read)(const TReaderRequest& request) = nullptr;
};

}  // namespace vistrel::picturereader

// The families, each the kind the codecs start the program with (platform/imaging/ReaderCodecs.cpp).
#define VISTREL_PICTURE_READER_FAMILIES(X) X(pdf) X(ps) X(dicom) X(jxr) X(raw)
#define VISTREL_PICTURE_READER_ENTRY(family) vistrel_picture_reader_##family
