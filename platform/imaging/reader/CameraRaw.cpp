// Camera raw files through LibRaw: developed with the camera's white balance, 8 bits a channel;
// at half size (each 2 x 2 of the sensor's mosaic one pixel, no interpolation) when that still
// covers the size the picture is wanted at, as a JPEG is decoded scaled.
#include <libraw/libraw.h>

#include <memory>

#include "platform/imaging/reader/PictureReader.h"

namespace vistrel::picturereader {

TReaderPicture ReadCameraRaw(const uint8_t* data, size_t size, uint32_t targetWidth, uint32_t targetHeight) {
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
  if (targetWidth > 0 && targetHeight > 0 && uprightWidth / 2 >= targetWidth && uprightHeight / 2 >= targetHeight)
    raw->imgdata.params.half_size = 1;
  if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS)
    throw TReaderError("Damaged camera raw picture");
  int error = 0;
  libraw_processed_image_t* image = raw->dcraw_make_mem_image(&error);
  if (!image) throw TReaderError("Damaged camera raw picture");
  const std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> held(
      image, [](libraw_processed_image_t* p) { LibRaw::dcraw_clear_mem(p); });
  if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1))
    throw TReaderError("Damaged camera raw picture");
  TReaderPicture picture;
  picture.Width = image->width;
  picture.Height = image->height;
  CheckPictureSize(picture.Width, picture.Height);
  if (image->data_size < size_t{picture.Width} * picture.Height * image->colors)
    throw TReaderError("Damaged camera raw picture");
  const size_t count = size_t{picture.Width} * picture.Height;
  picture.Bgra.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* out = picture.Bgra.data() + i * 4;
    const uint8_t* in = image->data + i * image->colors;
    if (image->colors == 1)
      out[0] = out[1] = out[2] = in[0];
    else
      out[0] = in[2], out[1] = in[1], out[2] = in[0];
    out[3] = 255;
  }
  return picture;
}

}  // namespace vistrel::picturereader
