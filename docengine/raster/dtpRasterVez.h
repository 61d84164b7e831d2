// VEZ, the kit's own lossless planar raster format (".vez", "VEZ Image"): a 24-byte header, then
// the pixel bytes split into planes A, R, G, B (and intensity I), stored as they are or packed with
// the byte compressor chain.
#pragma once

#include <cstdint>
#include <vector>

#include "docengine/raster/dtpRasterFormats.h"
#include "platform/vcl/Graphics.h"

namespace vistrel {

// Little-endian on disk, 24 bytes.
struct TVezHeader {
  char Magic[4] = {'V', 'E', 'Z', 0};
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t PageCount = 1;
  uint8_t BitsA = 8;
  uint8_t BitsR = 8;
  uint8_t BitsG = 8;
  uint8_t BitsB = 8;
  uint8_t BitsI = 0;  // intensity
  uint8_t Compression = 1;
  uint8_t ColorModel = 0;
  uint8_t Reserved = 0;
};

inline constexpr int32_t kVezHeaderSize = 24;

class TVezImage : public TdtpRaster {
 public:
  TVezImage() : TdtpRaster(&ClassInfo()) {}
  static const TdtpRasterClass& ClassInfo();

  // True when the 24 bytes at the position begin with "VEZ\0" (or the older "HCK\0"); the position
  // is put back. False for nullptr or fewer than 24 bytes.
  static bool CanLoad(rtl::TStream* stream);

  // Reads page `page` of the file at the position. A picture larger than maxSize (both above 0) is
  // box-averaged down to fit, keeping its aspect ratio and at least one pixel a side. A file without
  // pixels leaves bitmap as it is, as does any failure before the pixels are distributed.
  void LoadImageFromStream(rtl::TStream& stream, gr32::TBitmap32& bitmap, gr32::TPoint maxSize, int32_t page,
                           float documentWidth, float documentHeight, float documentResolution) override;
  // One page, planes A R G B at 8 bits, compression 1; an empty bitmap gives the header alone. A
  // picture beyond the reader's sides or pixels raises ERasterError before anything is written.
  void SaveImageToStream(rtl::TStream& stream, gr32::TBitmap32& bitmap) override;

  const TVezHeader& GetHeader() const { return FHeader; }

  // The compression 1 record: SourceSize, CompressedSize, block. Writing fails with "Unable to
  // compress", reading (a SourceSize other than planeBytes included) with "Unable to decompress";
  // planes receives the planeBytes bytes.
  static void WritePackedPlanes(rtl::TStream& stream, const std::vector<uint8_t>& planes);
  static void ReadPackedPlanes(rtl::TStream& stream, size_t planeBytes, std::vector<uint8_t>& planes);

 protected:
  // Page data of a compression other than 0 and 1; here "No suitable codec found".
  virtual void DecodeCompression(uint8_t compression, rtl::TStream& stream, std::vector<uint8_t>& planes);
  // Distributes the planes of FHeader's layout into bitmap, which is already Width x Height.
  virtual void PlanesToBitmap(const std::vector<uint8_t>& planes, gr32::TBitmap32& bitmap);

  TVezHeader FHeader;
};

// Registers "VEZ Image" (".vez;", options 111) after "All images", and TVezGraphic with the
// picture class for ".vez" until the program ends. Runs at start-up; calling it again keeps the
// entry's place.
void RegisterVezImage();

// A VCL bitmap that reads VEZ streams (page 0, full size); it saves as an ordinary BMP.
class TVezGraphic : public vcl::TBitmap {
 public:
  void LoadFromStream(rtl::TStream& stream);
  // What the picture class reads ".vez" files with.
  static const vcl::TGraphicClass& GraphicClass();
};

}  // namespace vistrel
