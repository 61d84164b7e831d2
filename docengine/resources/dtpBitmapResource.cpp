#include "docengine/resources/dtpBitmapResource.h"

#include "docengine/raster/dtpRasterFormats.h"
#include "docengine/raster/dtpRasterVez.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel {

using gr32::TBitmap32;

namespace {
constexpr const char* kVezExtension = ".vez";
}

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
  FStream->SetPosition(0);
  LoadDibFromStream(*FStream, GetExtension(), *bitmap, FDocumentDpi, FDocumentHeight, FDocumentWidth, 0,
                    {0, 0});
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
  // No codec, or none that writes streams: the picture is kept as VEZ rather than lost.
  SetExtension(kVezExtension);
  TdtpImageFiler filer;
  filer.SetExtension(kVezExtension);
  filer.SetStream(FStream.get());
  filer.SaveDib(bitmap);
}

void TdtpBitmapResource::FileToStream() {
  const TdtpRasterClass* codec = RasterClassByFileName(FFileName);
  if (codec && RasterClassOptions(codec).Contains(ofLoadStream)) {
    if (codec != &TVezImage::ClassInfo()) {
      TdtpResource::FileToStream();
      return;
    }
    // A VEZ file already is what the stream holds; the picture library would not read it.
    const std::string found = FindExternalFile();
    if (found.empty()) throw EResourceError("File does not exist: " + FFileName);
    rtl::TFileStream file(found, rtl::fmOpenRead | rtl::fmShareDenyNone);
    FStream->SetSize(0);
    FStream->CopyFrom(file, 0);
    return;
  }
  const std::string found = FindExternalFile();
  if (found.empty()) throw EResourceError("File does not exist: " + FFileName);
  TBitmap32 bitmap;
  TdtpImageFiler reader;
  reader.SetFileName(found);
  reader.LoadDib(&bitmap);
  FStream->SetSize(0);
  TdtpImageFiler writer;
  writer.SetExtension(kVezExtension);
  writer.SetStream(FStream.get());
  writer.SaveDib(&bitmap);
  FFileName = rtl::ChangeFileExt(FFileName, kVezExtension);
}


}  // namespace vistrel
