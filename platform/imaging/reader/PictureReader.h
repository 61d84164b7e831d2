// The picture reader program's parts: each reads one kind of file from memory into a picture, or
// throws TReaderError with the message the user sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace vistrel::picturereader {

struct TReaderError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct TReaderPicture {
  uint32_t Width = 0, Height = 0;
  bool Alpha = false;
  int32_t DpiX = 0, DpiY = 0;
  std::vector<uint8_t> Bgra;  // top-down rows, straight alpha
  std::string Png;            // instead of Bgra: a PNG file
};

// Refuses a picture outside the bounds every codec keeps to.
void CheckPictureSize(uint64_t width, uint64_t height);
// The resolution at which a page of width x height points fits kMaxRenderedSide, at most dpi.
double FittingDpi(double widthPt, double heightPt, int32_t dpi);

TReaderPicture ReadPdf(const uint8_t* data, size_t size, int32_t dpi);
TReaderPicture ReadPostScript(const uint8_t* data, size_t size, int32_t dpi);
TReaderPicture ReadDicom(const uint8_t* data, size_t size);
TReaderPicture ReadJxr(const uint8_t* data, size_t size);
// targetWidth x targetHeight: the size the picture is wanted at (0: its full size).
TReaderPicture ReadCameraRaw(const uint8_t* data, size_t size, uint32_t targetWidth, uint32_t targetHeight);

}  // namespace vistrel::picturereader
