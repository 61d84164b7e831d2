// JPEG XR pictures through jxrlib, converted by the library to 8-bit BGR, or BGRA when the picture
// has transparency.
#include <cstring>
#include <vector>

#include "platform/imaging/reader/PictureReader.h"

// The library's header defines min and max as macros: it comes after every C++ header.
extern "C" {
#include <JXRGlue.h>
}
#undef min
#undef max

namespace vistrel::picturereader {

namespace {

// Every object the library hands out, released in turn whatever happens.
struct TJxr {
  PKCodecFactory* Factory = nullptr;
  WMPStream* Stream = nullptr;
  PKImageDecode* Decoder = nullptr;
  PKFormatConverter* Converter = nullptr;
  ~TJxr() {
    if (Converter) Converter->Release(&Converter);
    if (Decoder) Decoder->Release(&Decoder);  // it owns the stream once initialised
    else if (Stream) Stream->Close(&Stream);
    if (Factory) Factory->Release(&Factory);
  }
};

[[noreturn]] void damaged() { throw TReaderError("Damaged JPEG XR picture"); }

TReaderPicture ReadJxr(const uint8_t* data, size_t size) {
  TJxr jxr;
  if (Failed(PKCreateCodecFactory(&jxr.Factory, WMP_SDK_VERSION))) damaged();
  if (Failed(CreateWS_Memory(&jxr.Stream, const_cast<uint8_t*>(data), size))) damaged();
  if (Failed(jxr.Factory->CreateCodec(&IID_PKImageWmpDecode, reinterpret_cast<void**>(&jxr.Decoder)))) damaged();
  if (Failed(jxr.Decoder->Initialize(jxr.Decoder, jxr.Stream))) damaged();
  jxr.Decoder->fStreamOwner = 1;
  // The library draws what a cut file lacks as grey: the sizes its table gives are checked first.
  const WmpDEMisc& parts = jxr.Decoder->WMP.wmiDEMisc;
  if (uint64_t{parts.uImageOffset} + parts.uImageByteCount > size ||
      uint64_t{parts.uAlphaOffset} + parts.uAlphaByteCount > size)
    throw TReaderError("Damaged JPEG XR picture: the file is truncated");
  I32 width = 0, height = 0;
  if (Failed(jxr.Decoder->GetSize(jxr.Decoder, &width, &height)) || width <= 0 || height <= 0) damaged();
  CheckPictureSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  const bool alpha = jxr.Decoder->WMP.bHasAlpha;
  if (Failed(jxr.Factory->CreateFormatConverter(&jxr.Converter))) damaged();
  if (Failed(jxr.Converter->Initialize(jxr.Converter, jxr.Decoder, nullptr,
                                       alpha ? GUID_PKPixelFormat32bppBGRA : GUID_PKPixelFormat24bppBGR)))
    throw TReaderError("JPEG XR pictures of this pixel format cannot be read");
  TReaderPicture picture;
  picture.Alpha = alpha;
  Float resX = 0, resY = 0;
  if (!Failed(jxr.Decoder->GetResolution(jxr.Decoder, &resX, &resY)) && resX > 0 && resY > 0 && resX < 100000 &&
      resY < 100000)
    picture.DpiX = static_cast<int32_t>(resX + 0.5f), picture.DpiY = static_cast<int32_t>(resY + 0.5f);
  const size_t bytes = alpha ? 4 : 3;
  // The converter works in place and may need room for up to 16 bytes a pixel on the way.
  const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  const size_t stride = (size_t{w} * 16 + 127) / 128 * 128;
  std::vector<uint8_t> rows(stride * h);
  const PKRect rect = {0, 0, width, height};
  if (Failed(jxr.Converter->Copy(jxr.Converter, &rect, rows.data(), static_cast<U32>(stride)))) damaged();
  uint8_t* const room = PixelRoom(picture, w, h, static_cast<uint32_t>(bytes));
  for (uint32_t y = 0; y < h; ++y) std::memcpy(room + size_t{y} * w * bytes, rows.data() + y * stride, size_t{w} * bytes);
  return picture;
}

}  // namespace

}  // namespace vistrel::picturereader

using namespace vistrel::picturereader;

extern "C" const TPictureReaderModule VISTREL_PICTURE_READER_ENTRY(jxr){
    [](const TReaderRequest& r) { return ReadJxr(r.Data, r.Size); }};
