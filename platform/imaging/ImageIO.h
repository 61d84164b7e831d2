// Picture files in and out of a TIEBitmap: the file types, the reading and writing parameters, and
// the choice of codec by content or by extension.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrel::rtl {
class TStream;
}

namespace vistrel::imaging {

class TIEBitmap;

// The picture file types the library reads and writes. ioPXM covers PBM, PGM and PPM; ioICO also
// reads cursors (.cur); ioJP2 is the JPEG 2000 file format, ioJ2K its bare code stream. From
// ioWBMP on the types are read only; ioPDF, ioPS (PostScript and EPS), ioDICOM, ioJXR (JPEG XR)
// and ioRAW (camera raw) are read by the picture reader program (ReaderCodecs.h).
enum class TIOFileType {
  ioUnknown,
  ioBMP,
  ioJPEG,
  ioPNG,
  ioTIFF,
  ioGIF,
  ioJP2,
  ioJ2K,
  ioICO,
  ioPCX,
  ioTGA,
  ioPXM,
  ioWBMP,
  ioDCX,
  ioPSD,
  ioPDF,
  ioPS,
  ioDICOM,
  ioJXR,
  ioRAW,
};

// Scale at which a JPEG is decoded (the decoder's DCT scaling). jsAutoCalc takes the smallest of
// 1/8, 1/4, 1/2 and full size that still covers TargetWidth x TargetHeight.
enum class TJpegScale { jsFullSize, jsHalf, jsQuarter, jsEighth, jsAutoCalc };

// Chroma sampling of a written JPEG: 1x1 keeps every colour sample (4:4:4), 2x1 halves the
// columns (4:2:2), 2x2 halves columns and rows (4:2:0).
enum class TJpegSampling { js1x1, js2x1, js2x2 };

// Row filter of a written PNG; pfAll lets the encoder choose per row.
enum class TPngFilter { pfAll, pfNone, pfSub, pfUp, pfAverage, pfPaeth };

enum class TTiffCompression { tcNone, tcLZW, tcDeflate, tcPackBits };

// The reading and writing parameters of one picture (the image library's IO.Params).
struct TIOParams {
  // --- reading: asked for by the caller ---
  // Wanted size in pixels for jsAutoCalc; 0 leaves the picture at full size.
  int32_t TargetWidth = 0;
  int32_t TargetHeight = 0;
  TJpegScale JpegScale = TJpegScale::jsFullSize;
  // Turn and mirror a JPEG by its EXIF orientation tag.
  bool EnableAdjustOrientation = false;
  // With jsAutoCalc: the preview a camera stores in its raw file will do where it covers the
  // wanted size (a file dialog's preview), rather than developing the raw.
  bool PreviewWillDo = false;

  // --- reading: filled in by the loader ---
  TIOFileType FileType = TIOFileType::ioUnknown;
  // Size stored in the file, before DCT scaling and orientation.
  int32_t OriginalWidth = 0;
  int32_t OriginalHeight = 0;
  // 1, 2, 4 or 8: the DCT scaling denominator the JPEG was decoded with.
  int32_t JpegScaleDenominator = 1;
  // Resolution in dots per inch at which a page of a PDF or PostScript file is drawn: the
  // document's, so that a logo is as sharp as the card it goes on (0: 300).
  int32_t RenderDpi = 0;
  // EXIF orientation 1 to 8 as found in the file (1 when there is none).
  int32_t ExifOrientation = 1;
  // The picture's own ICC profile as the file holds it (JPEG APP2, PNG iCCP, TIFF, JPEG 2000);
  // empty when it has none.
  std::vector<uint8_t> IccProfile;

  // --- both: resolution in dots per inch; after reading, the file's (0 when it has none); when
  // writing, a value above 0 is written, else the bitmap's own when that is above 0 ---
  int32_t DpiX = 0;
  int32_t DpiY = 0;

  // --- writing ---
  int32_t JpegQuality = 80;  // 1 to 100
  TJpegSampling JpegSampling = TJpegSampling::js2x2;
  bool JpegOptimalHuffman = false;
  bool JpegProgressive = false;
  int32_t PngCompression = 5;  // zlib level 0 to 9; 0 writes stored (uncompressed) deflate blocks
  TPngFilter PngFilter = TPngFilter::pfAll;
  TTiffCompression TiffCompression = TTiffCompression::tcLZW;
};

// The file type by the first bytes of a file (a few dozen are plenty; fewer are fine when the
// file is that short). ioTGA, which has no signature, is reported only when its header is sane.
TIOFileType FindBufferFormat(const uint8_t* data, size_t size);
// The same for the stream's data from its position on; the position is restored.
TIOFileType FindStreamFormat(rtl::TStream& stream);
// The file type of a file name's or extension's suffix (".JPG", "a.tiff", "png"); ioUnknown when
// none matches.
TIOFileType FileTypeFromExtension(const std::string& fileNameOrExtension);
// The usual extension, with its dot (".jpg"); empty for ioUnknown.
std::string ExtensionOfFileType(TIOFileType fileType);
bool CanReadFileType(TIOFileType fileType);
bool CanWriteFileType(TIOFileType fileType);

// The colour-management switch (off at start): while it is on, a loaded picture's own RGB, grey or
// CMYK ICC profile is applied, its colours converted to sRGB through Little CMS (perceptual intent).
// A profile that cannot be read or does not suit the picture leaves the colours as the file has them.
void SetColorManagement(bool on);
bool ColorManagement();
// Converts the bitmap's colours from profile to sRGB; false, the bitmap unchanged, when the profile
// cannot be read, is neither RGB nor grey, or no transform can be built.
bool ApplyEmbeddedProfile(TIEBitmap& bitmap, const std::vector<uint8_t>& profile);

// CMYK rows to sRGB through a CMYK picture's own profile: the decoders use it before the inks are
// turned into RGB, where an RGB bitmap has lost what the profile describes.
class TCmykToSrgb {
 public:
  // Not ready when profile is no CMYK profile Little CMS can read; inverted: the inks stored as
  // 255 - ink, as Adobe's JPEG writers do.
  TCmykToSrgb(const std::vector<uint8_t>& profile, bool inverted);
  ~TCmykToSrgb();
  TCmykToSrgb(const TCmykToSrgb&) = delete;
  TCmykToSrgb& operator=(const TCmykToSrgb&) = delete;
  bool Ready() const { return FTransform != nullptr; }
  // width pixels of C, M, Y, K bytes into B, G, R bytes.
  void Row(const uint8_t* cmyk, uint8_t* bgr, uint32_t width) const;

 private:
  void* FTransform = nullptr;
};

// Decodes the picture that starts at the stream's position (read to the stream's end; the stream
// is left after what was read). The type is found by content; extensionHint decides only for a
// file without a signature (TGA, some camera raw files) and for a camera raw file that is TIFF
// inside. The bitmap gets the picture, its alpha plane when the picture has transparency, and its
// resolution; params get the reading results. A file that is not a picture we know, or a damaged,
// truncated or oversized one, raises EImageError and leaves the bitmap empty.
void LoadImageFromStream(rtl::TStream& stream, TIEBitmap& bitmap, TIOParams& params,
                         TIOFileType extensionHint = TIOFileType::ioUnknown);
// The same from memory the caller owns (borrowed for the call).
void LoadImageFromBuffer(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params,
                         TIOFileType extensionHint = TIOFileType::ioUnknown);

// Encodes the bitmap at the stream's position in the given type. Types without transparency
// drop the alpha plane (GIF keeps alpha below 128 as its transparent colour). An empty bitmap, a
// type we cannot write or a failing stream raise EImageError (stream errors pass as they are).
void SaveImageToStream(rtl::TStream& stream, const TIEBitmap& bitmap, TIOFileType fileType,
                       const TIOParams& params);

}  // namespace vistrel::imaging
