/*
 * Keeps one list of raster codecs for the process and uses it to move pictures between files or
 * streams and bitmaps. Lookups search a copy of the list, so no lock is held while a codec is
 * created or run. The filer takes a codec by extension, probes the data when the class does not
 * accept everything, and falls back to probing a named file against each class in turn. It keeps
 * the codec for later calls until the extension or file name changes. The dialog filters are built
 * from the same list, so registration order decides both their order and which codec wins a shared
 * extension.
 */
#include "docengine/raster/dtpRasterFormats.h"

#include <cmath>
#include <mutex>

#include "docengine/dtpKitStart.h"
#include "platform/rtl/SafeAssert.h"
#include "docengine/raster/dtpGraphics.h"
#include "platform/metafile/Metafile.h"
#include "platform/metafile/MetafilePlayer.h"
#include "platform/rtl/SafeFileWriter.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TPoint;
using rtl::TStream;

namespace {

constexpr const char* kNotImplemented = "Method not implemented";
constexpr const char* kNoBitmap = "Input bitmap not assigned";

// RasterClass is the identity of an entry and is not owned, so the class object has to outlive the
// registry. Extensions is one string of ".ext;" items, the form findByExtension relies on.
struct TRasterClassHolder {
  const TdtpRasterClass* RasterClass = nullptr;
  std::string ClassName;
  std::string FormatName;
  std::string Extensions;
  TdtpRasterOptions Options;
};

// The registry is read from the resource cache thread too (encoding during a trim), so every
// access takes its lock and hands out copies.
struct TRasterRegistry {
  TRasterRegistry();
  // Not recursive, while the TdtpRaster constructor takes it through RasterClassOptions. A codec
  // is therefore created from a copied entry after the lock is released; calling Create with it
  // held would lock it twice on one thread, which std::mutex does not allow.
  std::mutex Lock;
  std::vector<TRasterClassHolder> Entries;
};

const char* const kAllImagesExtensions =
    ".TIF;.TIFF;.FAX;.G3N;.G3F;.XIF;.GIF;.JPG;.JPEG;.JPE;.JIF;.PCX;.BMP;.DIB;.RLE;.ICO;.CUR;.PNG;.DCM;.DIC;"
    ".DICOM;.WMF;.EMF;.TGA;.TARGA;.VDA;.ICB;.VST;.PIX;.PXM;.PPM;.PGM;.PBM;.WBMP;.JP2;.J2K;.JPC;.J2C;.PS;.EPS;"
    ".PDF;.DCX;.CRW;.CR2;.NEF;.RAW;.PEF;.RAF;.X3F;.BAY;.ORF;.SRF;.MRW;.DCR;.SR2;.PSD;.WDP;.HDP;.msk;";

// Lower-casing once here lets findByExtension use a plain substring search. The closing ";" of the
// last item has to come from the caller, or that item is never found.
TRasterClassHolder makeHolder(const TdtpRasterClass* rasterClass, const std::string& formatName,
                              const std::string& extensions, TdtpRasterOptions options) {
  return TRasterClassHolder{rasterClass, rasterClass->ClassName, formatName, rtl::LowerCase(extensions),
                            options};
}

// "All images" is this unit's own registration and so always the first entry.
TRasterRegistry::TRasterRegistry() {
  // Takes just the address of the class and creates no codec: a codec's constructor would come
  // back to registry() while its static is still being built.
  Entries.push_back(
      makeHolder(&TdtpAllFormat::ClassInfo(), "All images", kAllImagesExtensions,
                 {ofLoadStream, ofLoadFile, ofSaveStream, ofSaveFile, ofHasThumb, ofLossy, ofExif, ofIptc}));
}

TRasterRegistry& registry() {
  // Built on first use, which C++ makes safe between threads. Whoever calls first, "All images" is
  // in place before another entry can be added.
  static TRasterRegistry r;
  return r;
}

std::vector<TRasterClassHolder> entriesCopy() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TRasterRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  return r.Entries;
}

// The entry whose list holds ext (lower-cased, with its dot) as a whole item.
const TRasterClassHolder* findByExtension(const std::vector<TRasterClassHolder>& entries,
                                          const std::string& ext, bool mustSaveFile) {
  // Without this the item searched for would be ";" alone, which is found in every list.
  if (ext.empty()) return nullptr;
  // The added ";" closes the item: ".jp;" is not found in ".jpg;". The dot closes the other end,
  // so ext must bring it; "peg;" would match the tail of ".jpeg;".
  const std::string item = rtl::LowerCase(ext) + ";";
  for (const TRasterClassHolder& e : entries) {
    // Skips the entry rather than giving up, so a later codec with the same extension that can
    // save is still found.
    if (mustSaveFile && !e.Options.Contains(ofSaveFile)) continue;
    // The first match wins. As "All images" is entry 0, it takes ".png" even if a later codec
    // lists it too.
    if (e.Extensions.find(item) != std::string::npos) return &e;
  }
  return nullptr;
}

// "*.tif;*.tiff;..." from ".tif;.tiff;...".
std::string masksOf(const std::string& extensions) {
  std::string masks;
  size_t start = 0;
  while (start < extensions.size()) {
    size_t end = extensions.find(';', start);
    // A list without a closing ";" still yields its last item.
    if (end == std::string::npos) end = extensions.size();
    // Two ";" in a row give an empty item, which would otherwise become a bare "*" mask.
    if (end > start) {
      if (!masks.empty()) masks += ';';
      masks += '*';
      masks.append(extensions, start, end - start);
    }
    start = end + 1;
  }
  return masks;
}

std::string filterItem(const TRasterClassHolder& e) {
  const std::string masks = masksOf(e.Extensions);
  // For example "VEZ Image (*.vez)|*.vez": the text shown, then the masks the dialog applies.
  return e.FormatName + " (" + masks + ")|" + masks;
}

int32_t dpiToInt(float dpi) {
  // Written as a negation so that NaN gives 0 as well, along with zero and negative values.
  if (!(dpi > 0)) return 0;
  // The literal becomes 2147483648 as a float, one more than int32_t holds, so everything from
  // there up must be caught before the cast.
  if (dpi >= 2147483647.0f) return INT32_MAX;
  return static_cast<int32_t>(std::nearbyint(dpi));
}

// A metafile as a picture: played at its own size in pixels, no larger than 4000 on a side, onto a
// transparent bitmap. A damaged record leaves what was drawn before it and raises the error.
void loadMetafile(TStream& stream, TBitmap32& bitmap) {
  metafile::TMetafile mf;
  mf.LoadFromStream(stream);
  double w = mf.GetWidth(), h = mf.GetHeight();
  if (!(w > 0 && h > 0)) throw ERasterError("Metafile has no size");
  // Shrinks but never enlarges: 8000 x 2000 gives s = 0.5 and a bitmap of 4000 x 1000. An 8000 x 1
  // strip would round to a height of 0, hence the minimum of one pixel below.
  const double s = std::min(1.0, 4000.0 / std::max(w, h));
  bitmap.SetSize(std::max(1, static_cast<int32_t>(std::nearbyint(w * s))),
                 std::max(1, static_cast<int32_t>(std::nearbyint(h * s))));
  bitmap.Clear(0);
  bitmap.SetCombineMode(gr32::cmMerge);
  metafile::PlayMetafile(mf, bitmap,
                         gr32::TFloatRect{0, 0, static_cast<float>(bitmap.GetWidth()),
                                          static_cast<float>(bitmap.GetHeight())});
}

}  // namespace

// --- TdtpRaster ------------------------------------------------------------------------------------

TdtpRaster::TdtpRaster(const TdtpRasterClass* rasterClass)
    : FClass(rasterClass), FOptions(RasterClassOptions(rasterClass)) {}

const TdtpRasterClass& TdtpRaster::ClassInfo() {
  static const TdtpRasterClass info{"TdtpRaster", [] { return std::make_unique<TdtpRaster>(&ClassInfo()); },
                                    [](TStream* s) { return TdtpRaster::CanLoad(s); }};
  return info;
}

// True for nullptr too, which tells FindLoadCodec to use a class with this test without looking at
// the data.
bool TdtpRaster::CanLoad(TStream*) { return true; }

void TdtpRaster::LoadImageFromFile(const std::string&, TBitmap32&, int32_t, TPoint) {
  throw ERasterError(kNotImplemented);
}

void TdtpRaster::LoadImageFromStream(TStream&, TBitmap32&, TPoint, int32_t, float, float, float) {
  throw ERasterError("Loading from stream is not implemented");
}

void TdtpRaster::SaveImageToStream(TStream&, TBitmap32&) { throw ERasterError(kNotImplemented); }

void TdtpRaster::SaveImageToFile(const std::string& fileName, TBitmap32& bitmap) {
  // Tested before the writer exists, so a codec that cannot write a stream leaves the file system
  // alone.
  if (!FOptions.Contains(ofSaveStream)) throw ERasterError(kNotImplemented);
  rtl::TSafeFileWriter writer(fileName);
  SaveImageToStream(writer.Stream(), bitmap);
  FByteCount = writer.Stream().GetSize();
  // Comes last: if SaveImageToStream throws, this line is not reached and the target file is not
  // replaced.
  writer.Commit();
}

// --- TdtpAllFormat ---------------------------------------------------------------------------------

const TdtpRasterClass& TdtpAllFormat::ClassInfo() {
  static const TdtpRasterClass info{"TdtpAllFormat", [] { return std::make_unique<TdtpAllFormat>(); },
                                    [](TStream* s) { return TdtpRaster::CanLoad(s); }};
  return info;
}

void TdtpAllFormat::LoadImageFromStream(TStream& stream, TBitmap32& bitmap, TPoint, int32_t page,
                                        float documentWidth, float documentHeight, float documentResolution) {
  if (page > 0) throw ERasterError("Requested non-existing page");
  // Pictures shorter than a BMP header (a tiny GIF or PBM) are valid: the picture layer finds the
  // type from whatever there is.
  stream.SetPosition(0);
  // Zero-filled because the stream may hold fewer than 64 bytes; the number actually read goes
  // along with the buffer.
  uint8_t head[64] = {};
  const int64_t got = stream.Read(head, sizeof head);
  // The probe has moved the position, and both readers below are to start from the first byte.
  stream.SetPosition(0);
  // The test for got above 0 also keeps a negative result from turning into a huge size_t.
  if (got > 0 && metafile::LooksLikeMetafile(head, static_cast<size_t>(got))) {
    loadMetafile(stream, bitmap);
  } else {
    LoadPictureToBitmap32(bitmap, stream, documentWidth, documentHeight, dpiToInt(documentResolution),
                          FSourceExtension);
  }
  // The size of the bitmap as delivered, after any shrinking, not the size stored in the picture.
  FImageWidth = bitmap.GetWidth();
  FImageHeight = bitmap.GetHeight();
}

void TdtpAllFormat::SaveImageToStream(TStream& stream, TBitmap32& bitmap) {
  SaveBitmap32PngOrJpeg(bitmap, stream);
}

// --- registry --------------------------------------------------------------------------------------

void RegisterRasterClass(const TdtpRasterClass* rasterClass, const std::string& formatName,
                         const std::string& extensions, TdtpRasterOptions options) {
  if (!rasterClass) return;
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());  // the kit's formats come first
  TRasterRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  TRasterClassHolder holder = makeHolder(rasterClass, formatName, extensions, options);
  for (TRasterClassHolder& e : r.Entries) {
    // Matched by address, not by name. Replacing in place keeps the entry's index and its rank in
    // extension searches; codecs already created keep the options they copied when they were
    // constructed.
    if (e.RasterClass == rasterClass) {
      e = std::move(holder);
      return;
    }
  }
  r.Entries.push_back(std::move(holder));
}

const TdtpRasterClass* RasterClassByFileName(const std::string& fileName) {
  const auto entries = entriesCopy();
  const TRasterClassHolder* e = findByExtension(entries, rtl::ExtractFileExt(fileName), false);
  // The entry belongs to the local copy and dies with it; the class pointer inside does not, so
  // that is what may be returned.
  return e ? e->RasterClass : nullptr;
}

// Runs in the constructor of each codec, so it reads one set under the lock instead of copying the
// whole list with its strings.
TdtpRasterOptions RasterClassOptions(const TdtpRasterClass* rasterClass) {
  if (!rasterClass) return {};
  TRasterRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  for (const TRasterClassHolder& e : r.Entries)
    if (e.RasterClass == rasterClass) return e.Options;
  return {};
}

int32_t RasterClassCount() {
  VISTREL_SAFE_ASSERT_RECOVER_NOOP(KitStarted());
  TRasterRegistry& r = registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  return static_cast<int32_t>(r.Entries.size());
}

const TdtpRasterClass* RasterClassAt(int32_t index) {
  // Entries are appended or replaced but never removed, so an index below an earlier
  // RasterClassCount still names the same class, even though each call takes a new copy.
  const auto entries = entriesCopy();
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return nullptr;
  return entries[index].RasterClass;
}

std::string RasterFormatNameAt(int32_t index) {
  const auto entries = entriesCopy();
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return {};
  return entries[index].FormatName;
}

std::string RasterExtensionsAt(int32_t index) {
  const auto entries = entriesCopy();
  if (index < 0 || index >= static_cast<int32_t>(entries.size())) return {};
  return entries[index].Extensions;
}

std::string GetRasterOpenFilter() {
  std::string allMasks, items;
  // The copy lives until the loop ends, so registrations made meanwhile do not disturb it.
  for (const TRasterClassHolder& e : entriesCopy()) {
    if (!e.Options.Contains(ofLoadFile)) continue;
    if (!allMasks.empty()) allMasks += ';';
    // Masks are joined as they come: an extension listed by two codecs appears twice in the
    // combined item.
    allMasks += masksOf(e.Extensions);
    if (!items.empty()) items += '|';
    items += filterItem(e);
  }
  return "Graphic formats|" + allMasks + "|" + items + "|All Formats (*.*)|*.*";
}

std::string GetRasterSaveFilter() {
  std::string items;
  for (const TRasterClassHolder& e : entriesCopy()) {
    if (!e.Options.Contains(ofSaveFile)) continue;
    if (!items.empty()) items += '|';
    items += filterItem(e);
  }
  return items;
}

// --- TdtpImageFiler --------------------------------------------------------------------------------

TdtpImageFiler::TdtpImageFiler() = default;
TdtpImageFiler::~TdtpImageFiler() = default;

void TdtpImageFiler::SetExtension(const std::string& value) {
  // Setting the same value again keeps the codec, so further pages can be loaded without a new
  // search. Changing the stream, page or sizes does not drop it either.
  if (value == FExtension) return;
  FExtension = value;
  FCodec.reset();
}

void TdtpImageFiler::SetFileName(const std::string& value) {
  if (value == FFileName) return;
  FFileName = value;
  FCodec.reset();
}

void TdtpImageFiler::FindLoadCodec() {
  // The file name overrules an extension set by hand, even when a stream supplies the data.
  // LoadDib later hands this same value to the codec.
  if (!FFileName.empty()) FExtension = rtl::ExtractFileExt(FFileName);
  const auto entries = entriesCopy();

  if (const TRasterClassHolder* e = findByExtension(entries, FExtension, false)) {
    const TdtpRasterClass* cls = e->RasterClass;
    // A class that accepts even nullptr takes any data, so opening the file to probe it would tell
    // nothing.
    if (cls->CanLoad(nullptr)) {
      FCodec = cls->Create();
      return;
    }
    bool recognised = false;
    if (FStream) {
      // CanLoad puts the position back where it found it, so a recognised stream is at 0 when
      // LoadDib starts reading.
      FStream->SetPosition(0);
      recognised = cls->CanLoad(FStream);
    } else if (!FFileName.empty()) {
      rtl::TFileStream file(FFileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
      recognised = cls->CanLoad(&file);
    }
    if (recognised) {
      FCodec = cls->Create();
      return;
    }
  }

  // A stream set on the filer is not probed; a file is, so content wins over a wrong extension.
  if (FFileName.empty()) return;
  rtl::TFileStream file(FFileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
  // Reached for an unknown extension or one whose class refused the data. A file "x.vez" without
  // the VEZ header ends at entry 0, "All images", which accepts everything and leaves the type to
  // the picture layer.
  for (const TRasterClassHolder& e : entries) {
    file.SetPosition(0);
    if (e.RasterClass->CanLoad(&file)) {
      FCodec = e.RasterClass->Create();
      return;
    }
  }
}

void TdtpImageFiler::LoadDib(TBitmap32* bitmap) {
  if (!bitmap) throw ERasterError(kNoBitmap);
  if (!FCodec) FindLoadCodec();
  if (!FCodec) throw ERasterError("Unknown raster format \"" + FExtension + "\"");
  FCodec->SetSourceExtension(FExtension);

  if (FStream) {
    const int64_t start = FStream->GetPosition();
    FCodec->LoadImageFromStream(*FStream, *bitmap, FMaxSize, FPageIndex, FDocumentWidth, FDocumentHeight,
                                FDocumentResolution);
    // How far the position moved, whereas the file branch below reports the size of the whole
    // file.
    FByteCount = FStream->GetPosition() - start;
  } else if (FCodec->GetOptions().Contains(ofLoadStream)) {
    rtl::TFileStream file(FFileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
    FCodec->LoadImageFromStream(file, *bitmap, FMaxSize, FPageIndex, FDocumentWidth, FDocumentHeight,
                                FDocumentResolution);
    FByteCount = file.GetSize();
  } else {
    // A codec without ofLoadStream opens the file itself and so has to count the bytes itself.
    FCodec->LoadImageFromFile(FFileName, *bitmap, FPageIndex, FMaxSize);
    FByteCount = FCodec->GetByteCount();
  }
  FPageCount = FCodec->GetPageCount();
}

void TdtpImageFiler::SaveDib(TBitmap32* bitmap) {
  if (!bitmap) throw ERasterError(kNoBitmap);
  // A codec left from an earlier load or save is used as it is; the search for one that saves
  // files happens only when there is none.
  if (!FCodec) {
    std::string ext = rtl::ExtractFileExt(FFileName);
    // Unlike in FindLoadCodec, a file name without an extension falls back to the one set by hand.
    if (ext.empty()) ext = FExtension;
    const auto entries = entriesCopy();
    const TRasterClassHolder* e = findByExtension(entries, ext, true);
    if (!e) throw ERasterError("Cannot save format \"" + ext + "\"");
    FCodec = e->RasterClass->Create();
  }
  // With a stream set but a codec that cannot write streams, the picture goes to the file name
  // instead.
  if (FStream && FCodec->GetOptions().Contains(ofSaveStream)) {
    const int64_t start = FStream->GetPosition();
    FCodec->SaveImageToStream(*FStream, *bitmap);
    FByteCount = FStream->GetSize() - start;
  } else {
    FCodec->SaveImageToFile(FFileName, *bitmap);
    rtl::TFileStream file(FFileName, rtl::fmOpenRead | rtl::fmShareDenyNone);
    FByteCount = file.GetSize();
  }
}

void LoadDibFromStream(TStream& stream, const std::string& extension, TBitmap32& bitmap,
                       float documentResolution, float documentHeight, float documentWidth, int32_t page,
                       TPoint maxSize) {
  TdtpImageFiler filer;
  filer.SetExtension(extension);
  filer.SetStream(&stream);
  filer.SetPageIndex(page);
  filer.SetDocumentResolution(documentResolution);
  filer.SetDocumentHeight(documentHeight);
  filer.SetDocumentWidth(documentWidth);
  // The product is taken in 64 bits, as 70000 x 70000 would overflow 32. A size of 100 x 0 gives 0
  // and keeps the default.
  if (int64_t(maxSize.X) * maxSize.Y > 0) filer.SetMaxSize(maxSize);
  filer.LoadDib(&bitmap);
}

void SaveDibToFile(const std::string& fileName, TBitmap32& bitmap) {
  TdtpImageFiler filer;
  filer.SetFileName(fileName);
  filer.SaveDib(&bitmap);
}

}  // namespace vistrel
