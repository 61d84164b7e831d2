/*
 * Turns a brush file into a picture the paint engine can use. LoadBrushFile reads the bytes,
 * checks their count and then the size stated in the header, decodes, and checks the sides again
 * on the decoded picture, since some headers tell nothing beforehand. Failures leave through
 * refused, which pairs the error with its message. ResampleBrush is a separate later step, run
 * once the stroke's radius is known.
 */
#include "editors/retouch/RetouchBrushes.h"

#include <algorithm>
#include <exception>
#include <new>

#include "docengine/raster/dtpGraphics.h"
#include "editors/gradients/ContentFiles.h"
#include "platform/gr32/GR32Resamplers.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/lang/LangManager.h"

namespace vistrel::editors {

using namespace gr32;

namespace {

// The readers do not check bounds: the caller makes sure the bytes exist. Going through uint8_t
// matters where char is signed, as a byte of 0xFF would otherwise widen with its sign and set
// every higher bit.
uint32_t be32(const std::string& b, std::size_t at) {
  return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
         uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
}
uint32_t be16(const std::string& b, std::size_t at) {
  return uint32_t(uint8_t(b[at])) << 8 | uint32_t(uint8_t(b[at + 1]));
}
uint32_t le16(const std::string& b, std::size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8;
}
// Signed, because a BMP height may be negative.
int64_t le32s(const std::string& b, std::size_t at) { return int32_t(le16(b, at) | le16(b, at + 2) << 16); }

// The picture's size as its header states it, for the types whose header is quick to read, so a
// small file that would decode into a huge picture is refused before any pixel memory is taken.
// False when the header cannot tell (other types are left to the decoder's own limits).
bool headerSize(const std::string& b, int64_t& width, int64_t& height) {
  if (b.size() >= 24 && b.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    // Eight bytes of signature, then the first chunk's length and type, four bytes each, put the
    // width at 16. Read unsigned into 64 bits, a huge side stays positive and fails the limit
    // check.
    width = be32(b, 16);
    height = be32(b, 20);
    return true;
  }
  if (b.size() >= 10 && (b.compare(0, 6, "GIF87a") == 0 || b.compare(0, 6, "GIF89a") == 0)) {
    width = le16(b, 6);
    height = le16(b, 8);
    return true;
  }
  if (b.size() >= 26 && b[0] == 'B' && b[1] == 'M') {
    width = le32s(b, 18);
    height = le32s(b, 22);
    // A BMP stored top row first has a negative height. Left as it is, -5000 would pass a check
    // against 1024.
    if (height < 0) height = -height;
    return true;
  }
  if (b.size() >= 4 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8) {
    // Walk the markers to the first start of frame.
    std::size_t at = 2;
    // The nine bytes reach to the end of the width field at offset 7, so the reads below stay
    // inside the buffer.
    while (at + 9 <= b.size()) {
      if (uint8_t(b[at]) != 0xFF) return false;
      const uint8_t marker = uint8_t(b[at + 1]);
      // A marker may be preceded by any number of 0xFF fill bytes; stepping by one finds its code.
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      const std::size_t length = be16(b, at + 2);
      // C4, C8 and CC lie in the range of the frame markers but start no frame, so their bytes
      // hold no picture size.
      if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
        height = be16(b, at + 5);
        width = be16(b, at + 7);
        return true;
      }
      // The length counts its own two bytes, so a smaller value means a malformed segment.
      if (length < 2) return false;
      at += 2 + length;
    }
  }
  return false;
}

TBrushLoadResult refused(TBrushLoadError error, const std::string& fileName) {
  TBrushLoadResult result;
  result.Error = error;
  if (error == TBrushLoadError::TooLarge)
    result.Message = lang::LangFormat(
        "retouchbrushhuge",
        {fileName, int64_t{MaxBrushSide}, int64_t{MaxBrushSide}, int64_t(MaxBrushFileBytes >> 20)});
  else
    result.Message = lang::LangFormat("retouchbrushbad", {fileName});
  return result;
}

}  // namespace

std::string BrushesFolder(const std::string& applicationFolder) {
  if (!applicationFolder.empty() && applicationFolder.back() == '/') return applicationFolder + "brushes";
  return applicationFolder + "/brushes";
}

TBrushLoadResult LoadBrushFile(const std::string& fileName) {
  const std::optional<std::string> bytes = ReadContentFile(fileName, MaxBrushFileBytes);
  if (!bytes) return refused(TBrushLoadError::CannotOpen, fileName);
  if (bytes->size() > MaxBrushFileBytes) return refused(TBrushLoadError::TooLarge, fileName);
  int64_t width = 0, height = 0;
  // A header that cannot be read is no refusal here; the decoder and the check after it decide.
  if (headerSize(*bytes, width, height) && (width > MaxBrushSide || height > MaxBrushSide))
    return refused(TBrushLoadError::TooLarge, fileName);
  try {
    imaging::TIEBitmap decoded;
    imaging::TIOParams params;
    imaging::LoadImageFromBuffer(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), decoded,
                                 params, imaging::FileTypeFromExtension(fileName));
    if (decoded.IsEmpty()) return refused(TBrushLoadError::Damaged, fileName);
    if (decoded.GetWidth() > MaxBrushSide || decoded.GetHeight() > MaxBrushSide)
      return refused(TBrushLoadError::TooLarge, fileName);
    // Filled through a non-const pointer, then handed over as a pointer to const, so holders of
    // the result can share the picture but not change it.
    auto picture = std::make_shared<TBitmap32>();
    IEBitmapToBitmap32(decoded, *picture);
    TBrushLoadResult result;
    result.Picture = std::move(picture);
    return result;
  } catch (const std::bad_alloc&) {
    // This handler has to come before the one for std::exception, the base class of bad_alloc, or
    // running out of memory would be reported as a damaged file.
    return refused(TBrushLoadError::TooLarge, fileName);
  } catch (const std::exception&) {  // the picture layer's EImageError and whatever a codec lets out
    return refused(TBrushLoadError::Damaged, fileName);
  }
}

void ResampleBrush(const TBitmap32& source, int32_t radius, TBitmap32& target) {
  radius = std::max<int32_t>(1, radius);
  target.SetSize(2 * radius, 2 * radius);
  // The target already has its size here, so an empty source still leaves a square of the expected
  // side.
  if (source.Empty()) return;
  // dmOpaque writes the resampled pixels, alpha included, in place of the target's, so nothing of
  // its former content shows through.
  StretchTransfer(target, target.GetBoundsRect(), target.GetBoundsRect(), source, source.GetBoundsRect(),
                  TResampler{rkKernel, kkLanczos, kmDynamic}, dmOpaque, nullptr);
}

}  // namespace vistrel::editors
