// The small pictures that stand for a design: the "thumb" stream of a design file (and of the two
// document types of the same container), and the picture a browser tile shows for a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"

namespace vistrel {
class TsdStorage;
}

namespace vistrel::app {

// A thumbnail stream larger than this is not a thumbnail (a saved one is some ten kilobytes).
inline constexpr int64_t kMaxThumbnailBytes = int64_t{8} << 20;
// A side-car or placeholder picture file larger than this is not decoded.
inline constexpr int64_t kMaxTilePictureFileBytes = int64_t{64} << 20;

// The bytes of the "thumb" stream of the container file, reading only its index and that stream.
// Nothing (never an exception) for a missing file, one that is not a container or is damaged, one
// without "thumb" or with a thumb above kMaxThumbnailBytes. storage is emptied afterwards in every
// case; the second form uses a storage of its own.
std::optional<std::vector<uint8_t>> ReadDesignThumbnail(TsdStorage& storage, const std::string& fileName);
std::optional<std::vector<uint8_t>> ReadDesignThumbnail(const std::string& fileName);

// True for the file names whose lower-cased extension is ".vsl", ".nqt" or ".lmt": containers
// whose preview is their "thumb" stream.
bool IsThumbnailDocument(const std::string& fileName);

// The preview of a file of IsThumbnailDocument: its "thumb" stream decoded at full size. False
// (bitmap empty) for a file that is no container (a picture named ".vsl" included), has no thumb or
// a thumb that is no picture; only the index and the thumb are read.
bool LoadDocumentPreview(const std::string& fileName, imaging::TIEBitmap& bitmap);

// Where a tile's picture came from.
enum class TTilePictureSource { tpSideCar, tpThumb, tpPlaceholder, tpNone };

struct TTilePicture {
  TTilePictureSource Source = TTilePictureSource::tpNone;
  imaging::TIEBitmap Bitmap;  // empty for tpNone
};

// Decodes a thumbnail picture for a tile: a JPEG at the smallest DCT scale that still covers half
// a large tile (68 x 41), anything else at its size. False (bitmap empty) when it is no picture.
bool DecodeTilePicture(const uint8_t* data, size_t size, imaging::TIEBitmap& bitmap);

// The picture of a browser tile: the picture file (a design's side-car, a texture, a style's
// preview) when it exists and decodes; else the "thumb" stream of the design file (may be empty or
// missing); else the placeholder picture file; else nothing. Never throws for a damaged or
// foreign file.
TTilePicture LoadTilePicture(TsdStorage& storage, const std::string& pictureFile, const std::string& designFile,
                             const std::string& placeholderFile);

}  // namespace vistrel::app
