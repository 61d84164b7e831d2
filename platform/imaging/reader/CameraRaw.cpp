// Camera raw files through LibRaw: developed with the camera's white balance, 8 bits a channel;
// at half size (each 2 x 2 of the sensor's mosaic one pixel, no interpolation) when that still
// covers the size the picture is wanted at, as a JPEG is decoded scaled; as the camera's own
// preview in the file where that will do and covers the size.
#include <libraw/libraw.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/imaging/reader/PictureReader.h"

namespace vistrel::picturereader {

namespace {

// The camera's own preview, JPEG or RGB, where it covers the wanted size; none where it does not,
// is of another form or is damaged (the raw is developed then).
std::optional<TReaderPicture> cameraPreview(LibRaw& raw, size_t fileSize, uint32_t targetWidth, uint32_t targetHeight) {
  const libraw_thumbnail_t& thumb = raw.imgdata.thumbnail;
  if (thumb.twidth < targetWidth || thumb.theight < targetHeight || raw.unpack_thumb() != LIBRAW_SUCCESS ||
      !thumb.thumb || thumb.tlength == 0 || thumb.tlength > fileSize)
    return std::nullopt;
  TReaderPicture picture;
  if (thumb.tformat == LIBRAW_THUMBNAIL_JPEG) {
    picture.Jpeg.assign(thumb.thumb, thumb.tlength);
    return picture;
  }
  if (thumb.tformat != LIBRAW_THUMBNAIL_BITMAP || thumb.tcolors != 3 ||
      thumb.tlength < size_t{thumb.twidth} * thumb.theight * 3)
    return std::nullopt;
  uint8_t* room = PixelRoom(picture, thumb.twidth, thumb.theight, 3);
  const auto* rgb = reinterpret_cast<const uint8_t*>(thumb.thumb);
  for (size_t i = 0, n = size_t{thumb.twidth} * thumb.theight; i < n; ++i, room += 3, rgb += 3)
    room[0] = rgb[2], room[1] = rgb[1], room[2] = rgb[0];
  return picture;
}

TReaderPicture ReadCameraRaw(const uint8_t* data, size_t size, uint32_t targetWidth, uint32_t targetHeight,
                             bool preview) {
  auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
  raw->imgdata.params.output_bps = 8;
  raw->imgdata.params.use_camera_wb = 1;
  if (raw->open_buffer(const_cast<uint8_t*>(data), size) != LIBRAW_SUCCESS)
    throw TReaderError("Damaged camera raw picture");
  // The sensor's size is bounded as any picture's, before its data is unpacked.
  CheckPictureSize(raw->imgdata.sizes.raw_width, raw->imgdata.sizes.raw_height);
  CheckPictureSize(raw->imgdata.sizes.width, raw->imgdata.sizes.height);
  // The target is upright; the sensor's sizes are before the camera's turn.
  const bool turned = raw->imgdata.sizes.flip & 4;
  const uint32_t uprightWidth = turned ? raw->imgdata.sizes.height : raw->imgdata.sizes.width;
  const uint32_t uprightHeight = turned ? raw->imgdata.sizes.width : raw->imgdata.sizes.height;
  const bool wanted = targetWidth > 0 && targetHeight > 0;
  // A preview stored turned is left to the development, which turns the picture.
  if (preview && wanted && raw->imgdata.sizes.flip == 0)
    if (std::optional<TReaderPicture> shown = cameraPreview(*raw, size, targetWidth, targetHeight)) return std::move(*shown);
  if (wanted && uprightWidth / 2 >= targetWidth && uprightHeight / 2 >= targetHeight)
    raw->imgdata.params.half_size = 1;
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
    throw TReaderError("Damaged camera raw picture");
  int width = 0, height = 0, colors = 0, bps = 0;
  raw->get_mem_image_format(&width, &height, &colors, &bps);
  if (width <= 0 || height <= 0 || bps != 8 || (colors != 3 && colors != 1))
    throw TReaderError("Damaged camera raw picture");
  TReaderPicture picture;
  uint8_t* const room = PixelRoom(picture, static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3);
  // LibRaw writes the developed rows straight into the answer, in the order B, G, R.
  if (colors == 3) {
    if (raw->copy_mem_image(room, width * 3, 1) != LIBRAW_SUCCESS) throw TReaderError("Damaged camera raw picture");
  } else {
    std::vector<uint8_t> grey(size_t{picture.Width} * picture.Height);
    if (raw->copy_mem_image(grey.data(), width, 0) != LIBRAW_SUCCESS) throw TReaderError("Damaged camera raw picture");
    for (size_t i = 0; i < grey.size(); ++i) room[i * 3] = room[i * 3 + 1] = room[i * 3 + 2] = grey[i];
  }
  return picture;
}

}  // namespace

}  // namespace vistrel::picturereader

using namespace vistrel::picturereader;

extern "C" const TPictureReaderModule VISTREL_PICTURE_READER_ENTRY(raw){
    [](const TReaderRequest& r) { return ReadCameraRaw(r.Data, r.Size, r.TargetWidth, r.TargetHeight, r.Preview); }};
