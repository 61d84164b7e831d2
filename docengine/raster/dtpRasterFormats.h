// How a picture gets into and out of a TBitmap32: the registry of raster codecs (by format name,
// extension list and capabilities), the filer that picks a codec by extension, by content or by
// probing, and the file-dialog filters built from the registry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gr32/GR32.h"
#include "platform/gr32/GR32Types.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::rtl {
class TStream;
}

namespace vistrel {

// Every failure of the codecs and of the filer of their own.
class ERasterError : public EVistrelError {
 public:
  explicit ERasterError(const std::string& message) : EVistrelError(message) {}
};

// Capabilities of a codec; the kit acts on the first four, the others are recorded only.
enum TdtpRasterOption : uint32_t {
  ofLoadStream,
  ofLoadFile,
  ofSaveStream,
  ofSaveFile,
  ofHasThumb,
  ofMultiPage,
  ofHasAlpha,
  ofToMetafile,
  ofFlexSize,
  ofLossy,
  ofExif,
  ofIptc,
  ofComment,
  ofNoListing,
};

// A set of TdtpRasterOption, one bit per value by ordinal (so "All images" is 3615).
class TdtpRasterOptions {
 public:
  constexpr TdtpRasterOptions() = default;
  constexpr TdtpRasterOptions(std::initializer_list<TdtpRasterOption> options) {
    for (TdtpRasterOption o : options) FBits |= 1u << o;
  }
  static constexpr TdtpRasterOptions FromBits(uint32_t bits) {
    TdtpRasterOptions r;
    r.FBits = bits;
    return r;
  }
  constexpr bool Contains(TdtpRasterOption o) const { return (FBits >> o) & 1u; }
  constexpr uint32_t Bits() const { return FBits; }
  friend constexpr bool operator==(TdtpRasterOptions, TdtpRasterOptions) = default;

 private:
  uint32_t FBits = 0;
};

class TdtpRaster;

// What the registry knows of a codec class: its name, how to make one, and its class operation
// CanLoad. Each codec class has one static instance (TdtpRasterClass objects are compared by
// address).
struct TdtpRasterClass {
  std::string ClassName;
  std::function<std::unique_ptr<TdtpRaster>()> Create;
  // stream: data at its position, which is left where it was; nullptr asks whether the class
  // takes any data at all.
  std::function<bool(rtl::TStream* stream)> CanLoad;
};

// One codec instance.
class TdtpRaster {
 public:
  // Options come from the class's registry entry (empty when it is not registered).
  explicit TdtpRaster(const TdtpRasterClass* rasterClass);
  virtual ~TdtpRaster() = default;
  TdtpRaster(const TdtpRaster&) = delete;
  TdtpRaster& operator=(const TdtpRaster&) = delete;

  static const TdtpRasterClass& ClassInfo();
  // The base takes anything.
  static bool CanLoad(rtl::TStream* stream);

  // "Method not implemented".
  virtual void LoadImageFromFile(const std::string& fileName, gr32::TBitmap32& bitmap, int32_t page,
                                 gr32::TPoint maxSize);
  // maxSize: largest size in pixels the picture is read at (0 or less: no limit); page from 0;
  // document width and height in mm and resolution in dpi for codecs that read at a target size.
  // Base: "Loading from stream is not implemented".
  virtual void LoadImageFromStream(rtl::TStream& stream, gr32::TBitmap32& bitmap, gr32::TPoint maxSize,
                                   int32_t page, float documentWidth, float documentHeight,
                                   float documentResolution);
  // Base: "Method not implemented".
  virtual void SaveImageToStream(rtl::TStream& stream, gr32::TBitmap32& bitmap);
  // Through SaveImageToStream into a temporary file renamed over fileName; without ofSaveStream
  // "Method not implemented".
  virtual void SaveImageToFile(const std::string& fileName, gr32::TBitmap32& bitmap);

  // The extension of the file the data comes from (".nef"), for the kinds their content cannot tell.
  void SetSourceExtension(const std::string& value) { FSourceExtension = value; }

  TdtpRasterOptions GetOptions() const { return FOptions; }
  const TdtpRasterClass* GetRasterClass() const { return FClass; }
  int32_t GetImageWidth() const { return FImageWidth; }
  int32_t GetImageHeight() const { return FImageHeight; }
  int32_t GetPageCount() const { return FPageCount; }
  // Bytes of the last file written or read.
  int64_t GetByteCount() const { return FByteCount; }

 protected:
  const TdtpRasterClass* FClass;
  TdtpRasterOptions FOptions;
  int32_t FImageWidth = 0;
  int32_t FImageHeight = 0;
  int32_t FPageCount = 1;
  int64_t FByteCount = 0;
  std::string FSourceExtension;
};

// "All images": every format the picture layer reads; writes PNG when a pixel is not opaque, else
// JPEG, whatever extension it is asked for.
class TdtpAllFormat : public TdtpRaster {
 public:
  TdtpAllFormat() : TdtpRaster(&ClassInfo()) {}
  static const TdtpRasterClass& ClassInfo();

  // Decodes from position 0, shrunk for the document size at its resolution; maxSize is not
  // used. A page above 0: "Requested non-existing page".
  void LoadImageFromStream(rtl::TStream& stream, gr32::TBitmap32& bitmap, gr32::TPoint maxSize, int32_t page,
                           float documentWidth, float documentHeight, float documentResolution) override;
  void SaveImageToStream(rtl::TStream& stream, gr32::TBitmap32& bitmap) override;
};

// --- the registry ---

// Extension lists are lower-cased on registering; items are ".ext;" each. Registering a class
// again replaces its entry in place.
void RegisterRasterClass(const TdtpRasterClass* rasterClass, const std::string& formatName,
                         const std::string& extensions, TdtpRasterOptions options);
// The first class whose list holds the lower-cased extension of fileName followed by ";";
// nullptr for a name without extension or when nothing matches. A bare extension (".png") is a
// file name too.
const TdtpRasterClass* RasterClassByFileName(const std::string& fileName);
TdtpRasterOptions RasterClassOptions(const TdtpRasterClass* rasterClass);
int32_t RasterClassCount();
// nullptr out of range.
const TdtpRasterClass* RasterClassAt(int32_t index);
std::string RasterFormatNameAt(int32_t index);
std::string RasterExtensionsAt(int32_t index);

// "Graphic formats|<all masks>|<Name (masks)|masks>...|All Formats (*.*)|*.*" over the codecs
// that load files.
std::string GetRasterOpenFilter();
// "Name (masks)|masks" of every codec that saves files, joined by "|".
std::string GetRasterSaveFilter();

class TdtpImageFiler {
 public:
  TdtpImageFiler();
  ~TdtpImageFiler();
  TdtpImageFiler(const TdtpImageFiler&) = delete;
  TdtpImageFiler& operator=(const TdtpImageFiler&) = delete;

  // With its dot. A different value drops the current codec.
  const std::string& GetExtension() const { return FExtension; }
  void SetExtension(const std::string& value);
  const std::string& GetFileName() const { return FFileName; }
  void SetFileName(const std::string& value);
  // Borrowed; when set, loading and saving use it instead of the file name.
  rtl::TStream* GetStream() const { return FStream; }
  void SetStream(rtl::TStream* value) { FStream = value; }

  // Document size in mm and resolution in dpi, handed to the codec.
  float GetDocumentWidth() const { return FDocumentWidth; }
  void SetDocumentWidth(float value) { FDocumentWidth = value; }
  float GetDocumentHeight() const { return FDocumentHeight; }
  void SetDocumentHeight(float value) { FDocumentHeight = value; }
  float GetDocumentResolution() const { return FDocumentResolution; }
  void SetDocumentResolution(float value) { FDocumentResolution = value; }
  // Pixels; 4000 x 4000 unless changed.
  gr32::TPoint GetMaxSize() const { return FMaxSize; }
  void SetMaxSize(gr32::TPoint value) { FMaxSize = value; }
  int32_t GetPageIndex() const { return FPageIndex; }
  void SetPageIndex(int32_t value) { FPageIndex = value; }
  // After loading.
  int32_t GetPageCount() const { return FPageCount; }
  int64_t GetByteCount() const { return FByteCount; }
  // The codec found or made; kept after a failed load.
  TdtpRaster* GetCodec() const { return FCodec.get(); }

  // bitmap nullptr: "Input bitmap not assigned"; no codec: "Unknown raster format "%s"".
  void LoadDib(gr32::TBitmap32* bitmap);
  // bitmap nullptr: "Input bitmap not assigned"; no codec saves the extension: "Cannot save format
  // "%s"".
  void SaveDib(gr32::TBitmap32* bitmap);

 private:
  void FindLoadCodec();

  std::string FExtension;
  std::string FFileName;
  float FDocumentWidth = 0;
  float FDocumentHeight = 0;
  float FDocumentResolution = 0;
  gr32::TPoint FMaxSize{4000, 4000};
  int32_t FPageIndex = 0;
  int32_t FPageCount = 0;
  std::unique_ptr<TdtpRaster> FCodec;
  rtl::TStream* FStream = nullptr;
  int64_t FByteCount = 0;
};

// Loads bitmap from stream by a temporary filer with these values; maxSize 0 x 0 (or any X x Y
// not above 0) means the default 4000 x 4000.
void LoadDibFromStream(rtl::TStream& stream, const std::string& extension, gr32::TBitmap32& bitmap,
                       float documentResolution, float documentHeight, float documentWidth, int32_t page,
                       gr32::TPoint maxSize);
void SaveDibToFile(const std::string& fileName, gr32::TBitmap32& bitmap);

}  // namespace vistrel
