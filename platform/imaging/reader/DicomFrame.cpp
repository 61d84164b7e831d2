// The first frame of a DICOM file through DCMTK: grey pictures through the file's first window
// (or the frame's own range when it names none), colour pictures as they are; JPEG, JPEG-LS and
// RLE compressed frames included.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dctk.h>
#include <dcmtk/dcmimage/diregist.h>
#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>

#include <memory>

#include "platform/imaging/reader/PictureReader.h"

namespace vistrel::picturereader {

namespace {

// Parses the data set, checks the stated size, has DCMTK render one frame to 8 bits, and copies
// that to B, G, R.
TReaderPicture ReadDicom(const uint8_t* data, size_t size) {
  OFLog::configure(OFLogger::OFF_LOG_LEVEL);
  // The decoders must be registered before the image is built, or compressed frames could not be
  // unpacked.
  DJDecoderRegistration::registerCodecs();
  DJLSDecoderRegistration::registerCodecs();
  DcmRLEDecoderRegistration::registerCodecs();
  DcmInputBufferStream stream;
  stream.setBuffer(data, static_cast<offile_off_t>(size));
  // Marks the buffer as the whole input; otherwise the parser would wait for more data at its end.
  stream.setEos();
  DcmFileFormat file;
  file.transferInit();
  const OFCondition read = file.read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
  file.transferEnd();
  if (read.bad()) throw TReaderError("Damaged DICOM picture");
  DcmDataset* set = file.getDataset();
  // Read from the header so that an oversized picture is refused before its pixels are decoded.
  Uint16 rows = 0, columns = 0;
  if (!set || set->findAndGetUint16(DCM_Rows, rows).bad() || set->findAndGetUint16(DCM_Columns, columns).bad())
    throw TReaderError("The DICOM file holds no picture");
  CheckPictureSize(columns, rows);
  // Start 0 and count 1 limit the work to the first frame, and partial access avoids loading the
  // others.
  DicomImage image(&file, set->getOriginalXfer(), CIF_UsePartialAccessToPixelData, 0, 1);
  if (image.getStatus() != EIS_Normal) throw TReaderError("Damaged DICOM picture");
  const bool grey = image.isMonochrome();
  if (grey) {
    if (image.getWindowCount() > 0)
      image.setWindow(0);
    else
      image.setMinMaxWindow();
  }
  // Asks for 8 bits, frame 0, colours interleaved by pixel. The buffer belongs to image, hence the
  // copy below.
  const void* pixels = image.getOutputData(8, 0, 0);
  TReaderPicture picture;
  // The loop goes by the rendered image's own size, so that is checked too.
  const auto width = static_cast<uint32_t>(image.getWidth()), height = static_cast<uint32_t>(image.getHeight());
  CheckPictureSize(width, height);
  if (!pixels) throw TReaderError("Damaged DICOM picture");
  const auto* in = static_cast<const uint8_t*>(pixels);
  const size_t count = size_t{width} * height;
  uint8_t* const room = PixelRoom(picture, width, height, 3);
  for (size_t i = 0; i < count; ++i) {
    uint8_t* out = room + i * 3;
    if (grey) {
      out[0] = out[1] = out[2] = in[i];
    } else {
      // DCMTK gives R, G, B: for pixel 2, input bytes 8, 7, 6 go to output bytes 6, 7, 8.
      out[0] = in[i * 3 + 2], out[1] = in[i * 3 + 1], out[2] = in[i * 3];
    }
  }
  return picture;
}

}  // namespace

}  // namespace vistrel::picturereader

using namespace vistrel::picturereader;

// Only the data and its size are passed on; the requested target size plays no part here.
extern "C" const TPictureReaderModule VISTREL_PICTURE_READER_ENTRY(dicom){
    [](const TReaderRequest& r) { return ReadDicom(r.Data, r.Size); }};
