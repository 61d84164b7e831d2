// The picture reader program's parts: each reads one kind of file from memory into a picture, or
// throws TReaderError with the message the user sees.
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

TReaderPicture ReadPdf(const uint8_t* data, size_t size, int32_t dpi);
TReaderPicture ReadPostScript(const uint8_t* data, size_t size, int32_t dpi);
TReaderPicture ReadDicom(const uint8_t* data, size_t size);
TReaderPicture ReadJxr(const uint8_t* data, size_t size);
// targetWidth x targetHeight: the size the picture is wanted at (0: its full size); preview: the
// camera's own preview in the file will do where it covers that size.
TReaderPicture ReadCameraRaw(const uint8_t* data, size_t size, uint32_t targetWidth, uint32_t targetHeight,
                             bool preview);

}  // namespace vistrel::picturereader
