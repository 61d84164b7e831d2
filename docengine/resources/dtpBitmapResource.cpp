#include "docengine/resources/dtpBitmapResource.h"

#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/raster/dtpRasterVez.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel {

using gr32::TBitmap32;

namespace {
constexpr const char* kVezExtension = ".vez";

// A name that is only an extension (or nothing) names no file: it may change with the format.
bool namesAFile(const std::string& fileName) {
  const std::string name = rtl::ExtractFileName(fileName);
  return !name.empty() && name[0] != '.';
}

bool isVez(rtl::TStream& stream) {
  stream.SetPosition(0);
  const bool vez = TVezImage::CanLoad(&stream);
  stream.SetPosition(0);
  return vez;
}

// The codec that reads the stream. A linked file keeps its name whatever the stream holds (VEZ
// where the file's format could not be kept), so a codec that recognises the content comes first;
// then the one of the extension; then any that takes whatever it is given. nullptr: none.
const TdtpRasterClass* streamCodec(rtl::TStream& stream, const std::string& extension) {
  const TdtpRasterClass* taker = nullptr;
  for (int32_t i = 0; i < RasterClassCount(); ++i) {
    const TdtpRasterClass* cls = RasterClassAt(i);
    if (!RasterClassOptions(cls).Contains(ofLoadStream)) continue;
    if (cls->CanLoad(nullptr)) {
      if (!taker) taker = cls;
      continue;
    }
    stream.SetPosition(0);
    const bool recognised = cls->CanLoad(&stream);
    stream.SetPosition(0);
    if (recognised) return cls;
  }
  const TdtpRasterClass* own = RasterClassByFileName(extension);
  if (own && own->CanLoad(nullptr) && RasterClassOptions(own).Contains(ofLoadStream)) return own;
  return taker;
}

}  // namespace

TdtpBitmapResource::~TdtpBitmapResource() {
  // Out of the cache before anything of this class goes, so a trim never reaches a half-destroyed
  // resource.
  RemoveFromCache();
}

const TdtpResourceClass& TdtpBitmapResource::ClassInfo() {
  static const TdtpResourceClass info{"TdtpBitmapResource",
                                      [] { return std::make_unique<TdtpBitmapResource>(); }};
  return info;
}

TBitmap32* TdtpBitmapResource::heldBitmap() const { return ResourceObjectAs<TBitmap32>(FObjectRef.get()); }

TBitmap32* TdtpBitmapResource::GetBitmap() {
  TdtpResourceAccess access(*this);
  return ResourceObjectAs<TBitmap32>(GetObjectRef());
}

void TdtpBitmapResource::SetBitmap(const TBitmap32* value) {
  TdtpResourceAccess access(*this);
  if (!value) {
    Clear();
  } else {
    TBitmap32* bitmap = GetBitmap();
    if (!bitmap) {
      if (GetExtension().empty()) SetExtension(kVezExtension);
      // As a write of ObjectRef, but encoded once, below, with the pixels already in.
      FObjectRef = MakeResourceObject(std::make_unique<TBitmap32>());
      if (TdtpResourceThread* thread = ResourceThread()) thread->ResourceUpdate(this);
      bitmap = heldBitmap();
    }
    bitmap->Assign(*value);
    FObjectModified = true;
  }
  ObjectChanged();
}

void TdtpBitmapResource::LoadFromBitmap(const TBitmap32* ABitmap, const std::string& AExtension) {
  TdtpResourceAccess access(*this);
  Clear();
  SetExtension(AExtension);
  SetBitmap(ABitmap);
  if (OnAfterLoadFromFile) OnAfterLoadFromFile(*this);
}

void TdtpBitmapResource::BitmapChanged() {
  TdtpResourceAccess access(*this);
  FObjectModified = true;
  ObjectChanged();
}

int64_t TdtpBitmapResource::GetObjectSize() {
  const TBitmap32* bitmap = heldBitmap();
  return bitmap ? int64_t(bitmap->GetWidth()) * bitmap->GetHeight() * 4 : 0;
}

void TdtpBitmapResource::ObjectFromStream() {
  auto bitmap = std::make_unique<TBitmap32>();
  bitmap->SetDrawMode(gr32::dmBlend);
  bitmap->SetCombineMode(gr32::cmMerge);
  const std::string extension = GetExtension();
  const TdtpRasterClass* codec = streamCodec(*FStream, extension);
  if (!codec) throw ERasterError("Unknown raster format \"" + extension + "\"");
  // As LoadDibFromStream would, with the filer's default size limit.
  const std::unique_ptr<TdtpRaster> reader = codec->Create();
  reader->SetSourceExtension(extension);
  FStream->SetPosition(0);
  reader->LoadImageFromStream(*FStream, *bitmap, gr32::TPoint{4000, 4000}, 0, FDocumentWidth, FDocumentHeight,
                              FDocumentDpi);
  FObjectRef = MakeResourceObject(std::move(bitmap));
}

void TdtpBitmapResource::ObjectToStream() {
  TBitmap32* bitmap = heldBitmap();
  if (!bitmap) return;
  const std::string ext = GetExtension();
  const TdtpRasterClass* codec = RasterClassByFileName(ext);
  if (codec && RasterClassOptions(codec).Contains(ofSaveStream)) {
    try {
      TdtpImageFiler filer;
      filer.SetExtension(ext);
      filer.SetStream(FStream.get());
      filer.SaveDib(bitmap);
      return;
    } catch (const EVistrelError&) {
      // The picture's own format cannot take it; VEZ always can.
      FStream->SetSize(0);
    }
  }
  // No codec, or none that writes streams: the picture is kept as VEZ rather than lost. A linked
  // file's name stays; the stream is read by its content.
  if (!namesAFile(FFileName)) SetExtension(kVezExtension);
  TdtpImageFiler filer;
  filer.SetExtension(kVezExtension);
  filer.SetStream(FStream.get());
  filer.SaveDib(bitmap);
}

void TdtpBitmapResource::FileToStream() {
  const TdtpRasterClass* codec = RasterClassByFileName(FFileName);
  if (codec && codec != &TVezImage::ClassInfo() && RasterClassOptions(codec).Contains(ofLoadStream)) {
    TdtpResource::FileToStream();
    return;
  }
  // Read by content from here on; the name stays the linked file's, or the picture could not be
  // found again.
  const std::string found = FindExternalFile();
  if (found.empty()) throw EResourceError("File does not exist: " + FFileName);
  rtl::TFileStream file(found, rtl::fmOpenRead | rtl::fmShareDenyNone);
  FStream->SetSize(0);
  if (isVez(file)) {
    // Already what the stream holds; the picture library would not read it.
    FStream->CopyFrom(file, 0);
    return;
  }
  TBitmap32 bitmap;
  TdtpImageFiler reader;
  reader.SetFileName(found);
  reader.LoadDib(&bitmap);
  TdtpImageFiler writer;
  writer.SetExtension(kVezExtension);
  writer.SetStream(FStream.get());
  writer.SaveDib(&bitmap);
}

bool TdtpBitmapResource::StreamFitsExternalFile() {
  return RasterClassByFileName(FFileName) == &TVezImage::ClassInfo() || !isVez(*FStream);
}


}  // namespace vistrel
