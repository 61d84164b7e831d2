/*
 * Supplies the small picture that stands for a design, either as raw bytes or decoded into a
 * bitmap. Bytes come from a container's "thumb" stream or from a plain picture file, each under a
 * size bound, and then go to the image loader. LoadTilePicture chains these sources in order of
 * preference. Errors of type EVistrelError end here as an empty optional or false, so callers test
 * the result. A storage passed in is only borrowed, and is emptied again before the call returns.
 */
#include "app/files/DesignThumbnail.h"

#include <sys/stat.h>

#include "docengine/storage/sdStorage.h"
#include "platform/imaging/ImageIO.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel::app {
namespace {

// Refuses to grow beyond the thumbnail bound, so a damaged index naming a huge "thumb" body in a
// huge file is never copied.
class TThumbnailStream : public rtl::TMemoryStream {
 public:
  void SetSize(int64_t newSize) override {
    if (newSize > kMaxThumbnailBytes) throw EStorageError("Thumbnail too large");
    rtl::TMemoryStream::SetSize(newSize);
  }
  // The storage may copy a stream in by writing alone, never sizing it first.
  int64_t Write(const void* buffer, int64_t count) override {
    // Counts from the current position: at 10 bytes below the bound a write of 10 passes and one
    // of 11 throws.
    if (count > 0 && GetPosition() + count > kMaxThumbnailBytes) throw EStorageError("Thumbnail too large");
    return rtl::TMemoryStream::Write(buffer, count);
  }
};

// Empties the storage on every way out, so the file is never left open.
class TClearOnExit {
 public:
  explicit TClearOnExit(TsdStorage& storage) : FStorage(storage) {}
  ~TClearOnExit() {
    try {
      FStorage.Clear();
    } catch (const EVistrelError&) {
      // Clearing only drops what was read; nothing of the user's is at stake.
    }
  }
  TClearOnExit(const TClearOnExit&) = delete;
  TClearOnExit& operator=(const TClearOnExit&) = delete;

 private:
  TsdStorage& FStorage;
};

std::optional<std::vector<uint8_t>> readPictureFile(const std::string& fileName) {
  struct stat st {};
  // The size is checked before anything is loaded, and a folder or device is refused. A file of
  // exactly the bound still passes.
  if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxTilePictureFileBytes)
    return std::nullopt;
  try {
    rtl::TMemoryStream bytes;
    bytes.LoadFromFile(fileName);
    return bytes.Bytes();
  } catch (const EVistrelError&) {
    return std::nullopt;
  }
}

bool decodeInto(const std::optional<std::vector<uint8_t>>& bytes, imaging::TIEBitmap& bitmap) {
  // Without bytes the decoder isn't called and the bitmap stays as it was.
  return bytes && DecodeTilePicture(bytes->data(), bytes->size(), bitmap);
}

}  // namespace

std::optional<std::vector<uint8_t>> ReadDesignThumbnail(TsdStorage& storage, const std::string& fileName) {
  // Declared ahead of the first return, so it also empties the storage when the file is missing.
  // Its destructor runs after the result is built.
  TClearOnExit clear(storage);
  if (!rtl::FileExists(fileName)) return std::nullopt;
  try {
    storage.LoadFromFile(fileName);
    if (!storage.StreamExists("thumb")) return std::nullopt;
    TThumbnailStream thumb;
    storage.StreamRead("thumb", thumb);
    return thumb.Bytes();
  } catch (const EVistrelError&) {
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> ReadDesignThumbnail(const std::string& fileName) {
  TsdStorage storage;
  return ReadDesignThumbnail(storage, fileName);
}

bool IsThumbnailDocument(const std::string& fileName) {
  // The folder is cut off first, so a dot in a folder name can't pass for an extension.
  const std::string ext = rtl::LowerCase(rtl::ExtractFileExt(rtl::ExtractFileName(fileName)));
  return ext == ".vsl" || ext == ".nqt" || ext == ".lmt";
}

bool LoadDocumentPreview(const std::string& fileName, imaging::TIEBitmap& bitmap) {
  bitmap.Clear();
  const auto thumb = ReadDesignThumbnail(fileName);
  if (!thumb) return false;
  // Left at its defaults, unlike in DecodeTilePicture, which sets a scale and a target size.
  imaging::TIOParams params;
  try {
    imaging::LoadImageFromBuffer(thumb->data(), thumb->size(), bitmap, params);
  } catch (const EVistrelError&) {
    bitmap.Clear();
    return false;
  }
  return !bitmap.IsEmpty();
}

bool DecodeTilePicture(const uint8_t* data, size_t size, imaging::TIEBitmap& bitmap) {
  imaging::TIOParams params;
  params.JpegScale = imaging::TJpegScale::jsAutoCalc;
  params.TargetWidth = 68;
  params.TargetHeight = 41;
  try {
    imaging::LoadImageFromBuffer(data, size, bitmap, params);
  } catch (const EVistrelError&) {
    bitmap.Clear();
    return false;
  }
  return !bitmap.IsEmpty();
}

TTilePicture LoadTilePicture(TsdStorage& storage, const std::string& pictureFile, const std::string& designFile,
                             const std::string& placeholderFile) {
  TTilePicture picture;
  // The design file is opened only when the side-car gives no picture, which spares reading its
  // index. A failed decode clears the bitmap, so the next source starts from an empty one.
  if (decodeInto(readPictureFile(pictureFile), picture.Bitmap)) {
    picture.Source = TTilePictureSource::tpSideCar;
  } else if (!designFile.empty() && decodeInto(ReadDesignThumbnail(storage, designFile), picture.Bitmap)) {
    picture.Source = TTilePictureSource::tpThumb;
  } else if (decodeInto(readPictureFile(placeholderFile), picture.Bitmap)) {
    picture.Source = TTilePictureSource::tpPlaceholder;
  } else {
    // Source still has its default, tpNone, here.
    picture.Bitmap.Clear();
  }
  return picture;
}

}  // namespace vistrel::app
