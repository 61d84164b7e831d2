/*
 * Chooses the codec for a picture and runs it. Reading goes from a stream into one memory buffer
 * and then along the codec list, where the first codec whose Detect accepts the bytes is taken;
 * the extension hint is looked at only after that. Writing starts from a file type and takes the
 * codec that reports it. The codecs are shared constant objects, so all that belongs to one
 * picture travels in the bitmap and in TIOParams. The BMP codec is defined here as well, as an
 * adapter around readBmp and writeBmp.
 */
#include "platform/imaging/ImageIO.h"

#include <algorithm>
#include <new>
#include <vector>

#include "platform/imaging/BmpCodec.h"
#include "platform/imaging/GifCodec.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/IcoCodec.h"
#include "platform/imaging/ImageCodec.h"
#include "platform/imaging/Jp2Codec.h"
#include "platform/imaging/JpegCodec.h"
#include "platform/imaging/PcxCodec.h"
#include "platform/imaging/PngCodec.h"
#include "platform/imaging/PnmCodec.h"
#include "platform/imaging/PsdCodec.h"
#include "platform/imaging/ReaderCodecs.h"
#include "platform/imaging/TgaCodec.h"
#include "platform/imaging/TiffCodec.h"
#include "platform/imaging/WbmpCodec.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::imaging {
namespace {

// Enough for every signature we test (DICOM's, at 128, lies farthest in).
constexpr size_t kProbeBytes = 136;
// A picture file larger than this is not read into memory at all.
constexpr int64_t kMaxFileBytes = int64_t{1} << 30;

// BMP behind the same interface: its reader and writer work on top-down BGRA.
class TBmpCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioBMP; }
  bool Detect(const uint8_t* head, size_t size) const override { return isBmp(head, size); }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    rtl::TBorrowedMemoryStream stream(data, static_cast<int64_t>(size));
    const BmpImage image = readBmp(stream);
    // Both size checks come before Allocate and before the pixel count is formed. A side of 0 gets
    // its own error, so the loops below have at least one pixel.
    CheckImageSize(image.width, image.height);
    if (image.width == 0 || image.height == 0) throw EImageError("Bitmap image is not valid");
    bitmap.Allocate(image.width, image.height);
    const size_t count = static_cast<size_t>(image.width) * image.height;
    // A 32-bit file whose fourth bytes are all 0 (or all 255) carries no transparency.
    bool anyClear = false, anyOpaque = false;
    // One pass collects both facts. Fourth bytes 0, 0, 0 set only anyClear and 255, 255 set only
    // anyOpaque, so neither gives an alpha plane; 0 beside 255 sets both, and so does a single
    // 128.
    if (image.bitsPerPixel == 32)
      for (size_t i = 0; i < count; ++i) {
        anyClear = anyClear || image.bgra[i * 4 + 3] != 255;
        anyOpaque = anyOpaque || image.bgra[i * 4 + 3] != 0;
      }
    const bool alpha = anyClear && anyOpaque;
    if (alpha) bitmap.FillAlphaChannel(255);
    for (int32_t y = 0; y < image.height; ++y) {
      // Rows of image.bgra follow each other without padding, four bytes to a pixel: with a width
      // of 5, row 2 starts at byte 40. The bitmap's rows take three bytes to a pixel, hence the
      // different steps of src and dst.
      const uint8_t* src = image.bgra.data() + static_cast<size_t>(y) * image.width * 4;
      uint8_t* dst = bitmap.ScanLine(y);
      uint8_t* a = alpha ? bitmap.AlphaScanLine(y) : nullptr;
      for (int32_t x = 0; x < image.width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        if (a) a[x] = src[3];
      }
    }
    // The resolution goes into the bitmap first and is read back from it for params, so the two
    // agree.
    bitmap.SetDpiX(DpiFromDotsPerMetre(image.xPelsPerMeter));
    bitmap.SetDpiY(DpiFromDotsPerMetre(image.yPelsPerMeter));
    params.OriginalWidth = image.width;
    params.OriginalHeight = image.height;
    params.DpiX = bitmap.GetDpiX();
    params.DpiY = bitmap.GetDpiY();
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams& params) const override {
    BmpImage image;
    image.width = bitmap.GetWidth();
    image.height = bitmap.GetHeight();
    // The file's depth follows the alpha plane, but the buffer filled below has four bytes to a
    // pixel in both cases, with 255 as the fourth where there is no alpha row.
    image.bitsPerPixel = bitmap.HasAlphaChannel() ? 32 : 24;
    image.bgra.resize(static_cast<size_t>(image.width) * image.height * 4);
    for (int32_t y = 0; y < image.height; ++y) {
      const uint8_t* src = bitmap.ScanLine(y);
      const uint8_t* a = bitmap.AlphaScanLine(y);
      uint8_t* dst = image.bgra.data() + static_cast<size_t>(y) * image.width * 4;
      for (int32_t x = 0; x < image.width; ++x, src += 3, dst += 4) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        dst[3] = a ? a[x] : 255;
      }
    }
    image.xPelsPerMeter = static_cast<int32_t>(DotsPerMetreFromDpi(SaveDpiX(bitmap, params)));
    image.yPelsPerMeter = static_cast<int32_t>(DotsPerMetreFromDpi(SaveDpiY(bitmap, params)));
    writeBmp(stream, image, image.bitsPerPixel);
  }
};

// Detection order: formats with a real signature first, then TGA and WBMP, which have none. Camera
// raw files that are TIFF files inside are told apart before TIFF.
const std::vector<const TImageCodec*>& codecs() {
  // Built once, at the first call. Detection and the lookup by type both walk this list, so a
  // codec that is not entered here is found by neither, and moving an entry changes which codec
  // gets a file that two of them would accept.
  static const std::vector<const TImageCodec*> list = {
      &PngCodec(),        &JpegCodec(), &GifCodec(),       &CameraRawCodec(), &TiffCodec(), &BmpCodec(),
      &Jp2Codec(),        &J2kCodec(),  &IcoCodec(),       &PcxCodec(),       &DcxCodec(),  &PsdCodec(),
      &PdfCodec(),        &PostScriptCodec(), &DicomCodec(), &JxrCodec(),     &PnmCodec(),  &TgaCodec(),
      &WbmpCodec()};
  return list;
}

// Null means that no codec in the list reports the type; callers test for it before they use the
// result.
const TImageCodec* codecFor(TIOFileType fileType) {
  for (const TImageCodec* c : codecs())
    if (c->GetFileType() == fileType) return c;
  return nullptr;
}

struct TExtension {
  const char* ext;
  TIOFileType type;
};

// Entries are in lower case and begin with a dot, because FileTypeFromExtension brings its
// argument into that form and then compares for equality. The way back, from type to extension, is
// a separate switch in ExtensionOfFileType and is not derived from this table.
constexpr TExtension kExtensions[] = {
    {".tif", TIOFileType::ioTIFF}, {".tiff", TIOFileType::ioTIFF}, {".fax", TIOFileType::ioTIFF},
    {".g3n", TIOFileType::ioTIFF}, {".g3f", TIOFileType::ioTIFF},  {".xif", TIOFileType::ioTIFF},
    {".gif", TIOFileType::ioGIF},  {".jpg", TIOFileType::ioJPEG},  {".jpeg", TIOFileType::ioJPEG},
    {".jpe", TIOFileType::ioJPEG}, {".jif", TIOFileType::ioJPEG},  {".pcx", TIOFileType::ioPCX},
    {".bmp", TIOFileType::ioBMP},  {".dib", TIOFileType::ioBMP},   {".rle", TIOFileType::ioBMP},
    {".ico", TIOFileType::ioICO},  {".cur", TIOFileType::ioICO},   {".png", TIOFileType::ioPNG},
    {".tga", TIOFileType::ioTGA},  {".targa", TIOFileType::ioTGA}, {".vda", TIOFileType::ioTGA},
    {".icb", TIOFileType::ioTGA},  {".vst", TIOFileType::ioTGA},   {".pxm", TIOFileType::ioPXM},
    {".ppm", TIOFileType::ioPXM},  {".pgm", TIOFileType::ioPXM},   {".pbm", TIOFileType::ioPXM},
    {".pnm", TIOFileType::ioPXM},  {".jp2", TIOFileType::ioJP2},   {".j2k", TIOFileType::ioJ2K},
    {".jpc", TIOFileType::ioJ2K},  {".j2c", TIOFileType::ioJ2K},   {".wbmp", TIOFileType::ioWBMP},
    {".dcx", TIOFileType::ioDCX},  {".psd", TIOFileType::ioPSD},   {".pdf", TIOFileType::ioPDF},
    {".ps", TIOFileType::ioPS},    {".eps", TIOFileType::ioPS},    {".dcm", TIOFileType::ioDICOM},
    {".dic", TIOFileType::ioDICOM}, {".dicom", TIOFileType::ioDICOM}, {".wdp", TIOFileType::ioJXR},
    {".hdp", TIOFileType::ioJXR},  {".crw", TIOFileType::ioRAW},   {".cr2", TIOFileType::ioRAW},
    {".nef", TIOFileType::ioRAW},  {".raw", TIOFileType::ioRAW},   {".pef", TIOFileType::ioRAW},
    {".raf", TIOFileType::ioRAW},  {".x3f", TIOFileType::ioRAW},   {".bay", TIOFileType::ioRAW},
    {".orf", TIOFileType::ioRAW},  {".srf", TIOFileType::ioRAW},   {".mrw", TIOFileType::ioRAW},
    {".dcr", TIOFileType::ioRAW},  {".sr2", TIOFileType::ioRAW},
};

}  // namespace

const TImageCodec& BmpCodec() {
  static const TBmpCodec codec;
  return codec;
}

// The bytes go to each Detect as they are, however few, so a codec has to check size itself before
// it looks at a signature.
TIOFileType FindBufferFormat(const uint8_t* data, size_t size) {
  for (const TImageCodec* c : codecs())
    if (c->Detect(data, size)) return c->GetFileType();
  return TIOFileType::ioUnknown;
}

TIOFileType FindStreamFormat(rtl::TStream& stream) {
  const int64_t start = stream.GetPosition();
  uint8_t head[kProbeBytes];
  size_t got = 0;
  // Up to, not exactly, the probe size: a tiny valid file is shorter than that.
  while (got < kProbeBytes) {
    // A stream may deliver less than was asked for, so reading goes on until the probe is full or
    // a read brings nothing.
    const int64_t n = stream.Read(head + got, static_cast<int64_t>(kProbeBytes - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // Detection works on the copy in head, so the stream can go back first; a load that follows then
  // begins at the picture's first byte.
  stream.SetPosition(start);
  return FindBufferFormat(head, got);
}

TIOFileType FileTypeFromExtension(const std::string& fileNameOrExtension) {
  std::string ext = rtl::ExtractFileExt(fileNameOrExtension);
  // A bare word counts as an extension: "png" has no suffix and becomes ".png". With a slash in it
  // the text is a path, so "scans/png" stays without an extension and ends as ioUnknown.
  if (ext.empty() && !fileNameOrExtension.empty() && fileNameOrExtension.find('/') == std::string::npos)
    ext = "." + fileNameOrExtension;
  ext = rtl::LowerCase(ext);
  for (const TExtension& e : kExtensions)
    if (ext == e.ext) return e.type;
  return TIOFileType::ioUnknown;
}

std::string ExtensionOfFileType(TIOFileType fileType) {
  // Several extensions share a type, so a round trip may change the name: ".jpeg" gives ioJPEG,
  // which gives ".jpg", and ".ps" comes back as ".eps". The return after the switch serves values
  // outside the enumeration.
  switch (fileType) {
    case TIOFileType::ioUnknown:
      return "";
    case TIOFileType::ioBMP:
      return ".bmp";
    case TIOFileType::ioJPEG:
      return ".jpg";
    case TIOFileType::ioPNG:
      return ".png";
    case TIOFileType::ioTIFF:
      return ".tif";
    case TIOFileType::ioGIF:
      return ".gif";
    case TIOFileType::ioJP2:
      return ".jp2";
    case TIOFileType::ioJ2K:
      return ".j2k";
    case TIOFileType::ioICO:
      return ".ico";
    case TIOFileType::ioPCX:
      return ".pcx";
    case TIOFileType::ioTGA:
      return ".tga";
    case TIOFileType::ioPXM:
      return ".ppm";
    case TIOFileType::ioWBMP:
      return ".wbmp";
    case TIOFileType::ioDCX:
      return ".dcx";
    case TIOFileType::ioPSD:
      return ".psd";
    case TIOFileType::ioPDF:
      return ".pdf";
    case TIOFileType::ioPS:
      return ".eps";
    case TIOFileType::ioDICOM:
      return ".dcm";
    case TIOFileType::ioJXR:
      return ".wdp";
    case TIOFileType::ioRAW:
      return ".raw";
  }
  return "";
}

bool CanReadFileType(TIOFileType fileType) { return codecFor(fileType) != nullptr; }

bool CanWriteFileType(TIOFileType fileType) {
  const TImageCodec* c = codecFor(fileType);
  return c && c->CanSave();
}

void LoadImageFromStream(rtl::TStream& stream, TIEBitmap& bitmap, TIOParams& params,
                         TIOFileType extensionHint) {
  // Only the bytes from the current position on count. The limit is tested before the vector is
  // sized, so a 2 GiB file is refused without an allocation, while exactly 1 GiB still passes.
  const int64_t left = stream.GetSize() - stream.GetPosition();
  if (left > kMaxFileBytes) throw EImageError("Picture file too large");
  std::vector<uint8_t> data;
  try {
    // A position beyond the end makes left negative, and converted to size_t it would become an
    // enormous size; it is raised to 0 instead.
    data.resize(static_cast<size_t>(std::max<int64_t>(left, 0)));
  } catch (const std::bad_alloc&) {
    throw EImageError("Not enough memory for the picture");
  }
  size_t got = 0;
  while (got < data.size()) {
    const int64_t n = stream.Read(data.data() + got, static_cast<int64_t>(data.size() - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  // got is passed, not data.size(): if the stream ended early, the codec must not take the zero
  // bytes at the vector's end for file data. With nothing read, the call reports an empty file.
  LoadImageFromBuffer(data.data(), got, bitmap, params, extensionHint);
}

void LoadImageFromBuffer(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params,
                         TIOFileType extensionHint) {
  const TImageCodec* codec = nullptr;
  for (const TImageCodec* c : codecs())
    if (c->Detect(data, size)) {
      codec = c;
      break;
    }
  // The hint counts only when no codec has claimed the bytes, so a PNG file named "a.tga" is still
  // read as PNG.
  if (!codec && extensionHint == TIOFileType::ioTGA) codec = &TgaCodec();
  // Many camera raw files are TIFF inside, their first picture a small preview; some have no
  // signature at all. Their extension says what they are, and LibRaw tells them by their content.
  if (extensionHint == TIOFileType::ioRAW && (!codec || codec == &TiffCodec())) codec = &CameraRawCodec();
  if (!codec) {
    bitmap.Clear();
    throw EImageError(size == 0 ? "The picture file is empty" : "Unknown picture format");
  }
  // The results are reset before the codec runs because a caller may reuse params. A profile left
  // from the previous picture would otherwise be applied to this one.
  params.FileType = codec->GetFileType();
  params.JpegScaleDenominator = 1;
  params.ExifOrientation = 1;
  params.IccProfile.clear();
  try {
    codec->Load(data, size, bitmap, params);
    // Conversion needs the finished bitmap, so it follows Load. Its result is ignored, since a
    // profile that cannot be applied leaves the colours as they were.
    if (ColorManagement() && !params.IccProfile.empty()) ApplyEmbeddedProfile(bitmap, params.IccProfile);
  } catch (const EImageError&) {
    // This handler has to stand before the one for EVistrelError, the base class, so that an
    // EImageError travels on as the same object. Each handler clears the bitmap, so no
    // half-decoded picture is left behind.
    bitmap.Clear();
    throw;
  } catch (const std::bad_alloc&) {
    bitmap.Clear();
    throw EImageError("Not enough memory for the picture");
  } catch (const EVistrelError& e) {
    // Other errors of the EVistrelError family keep their text but reach the caller as
    // EImageError.
    bitmap.Clear();
    throw EImageError(e.what());
  }
}

void SaveImageToStream(rtl::TStream& stream, const TIEBitmap& bitmap, TIOFileType fileType,
                       const TIOParams& params) {
  // The bitmap and the type are checked before the codec runs, so these refusals leave the stream
  // untouched.
  if (bitmap.IsEmpty()) throw EImageError("Cannot save an empty picture");
  const TImageCodec* codec = codecFor(fileType);
  if (!codec || !codec->CanSave())
    throw EImageError("Cannot save pictures of the type \"" + ExtensionOfFileType(fileType) + "\"");
  try {
    // Only a lack of memory is translated here; other exceptions, the stream's own among them,
    // pass unchanged.
    codec->Save(stream, bitmap, params);
  } catch (const std::bad_alloc&) {
    throw EImageError("Not enough memory to save the picture");
  }
}

}  // namespace vistrel::imaging
