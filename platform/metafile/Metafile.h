// A Windows metafile held as its bytes: an enhanced metafile (EMF) or a Windows metafile (WMF),
// with or without the placeable header, checked as far as its header and its sizes go.
//
// Records are walked with TMetafileRecords, which checks every record's size against the file
// before handing it out; what a record holds is checked by the player (MetafilePlayer.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gr32/GR32Types.h"
#include "platform/rtl/Exceptions.h"

namespace vistrel::rtl {
class TStream;
}

namespace vistrel::metafile {

class EMetafileError : public EVistrelError {
 public:
  explicit EMetafileError(const std::string& message) : EVistrelError(message) {}
};

enum class TMetafileKind { mkNone, mkEmf, mkWmf };
using enum TMetafileKind;

// Larger files are refused before anything is read into memory.
constexpr int64_t kMaxMetafileBytes = int64_t(256) << 20;

// Whether the bytes begin as an EMF, a placeable WMF or a plain WMF does (the header only).
bool LooksLikeMetafile(const uint8_t* data, size_t size);

// One record as stored: Type is the EMF record type or the WMF function number; Data points at
// the record's first byte (its own size and type included) and is Size bytes long, borrowed from
// the metafile.
struct TMetafileRecord {
  uint32_t Type = 0;
  const uint8_t* Data = nullptr;
  uint32_t Size = 0;
  uint32_t Offset = 0;  // from the start of the file
};

class TMetafile {
 public:
  TMetafile() = default;

  // The bytes are copied. "Invalid metafile" when they hold neither an EMF header nor a WMF header
  // (placeable or not); "Metafile too large" past kMaxMetafileBytes. The metafile is left as it was
  // on an error.
  void LoadFromBytes(const uint8_t* data, size_t size);
  // From the stream's position to its end.
  void LoadFromStream(rtl::TStream& stream);
  void Clear();

  bool Empty() const { return FKind == mkNone; }
  TMetafileKind GetKind() const { return FKind; }
  bool IsPlaceable() const { return FPlaceable; }
  const std::vector<uint8_t>& GetBytes() const { return FBytes; }

  // The size in pixels at 96 per inch: for EMF the frame (0.01 mm), for a placeable WMF its box in
  // its own units per inch, for a plain WMF the window extent of its first record setting one
  // (0 x 0 without).
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }

  // EMF: the frame in 0.01 mm and the reference device in pixels and millimetres.
  gr32::TRect GetFrame() const { return FFrame; }
  gr32::TRect GetBounds() const { return FBounds; }
  gr32::TPoint GetDevicePixels() const { return FDevicePixels; }
  gr32::TPoint GetDeviceMillimeters() const { return FDeviceMillimeters; }
  // The reference device in micrometres when the header has them, else 0 x 0.
  gr32::TPoint GetDeviceMicrometers() const { return FDeviceMicrometers; }
  // WMF: the placeable box in logical units and its units per inch (0 for a plain WMF).
  gr32::TRect GetPlaceableBox() const { return FPlaceableBox; }
  int32_t GetUnitsPerInch() const { return FUnitsPerInch; }
  // Slots of the object table the header asks for.
  uint32_t GetHandleCount() const { return FHandleCount; }
  // Where the first record after the header starts.
  uint32_t GetFirstRecord() const { return FFirstRecord; }

 private:
  bool parseEmf(const std::vector<uint8_t>& bytes);
  bool parseWmf(const std::vector<uint8_t>& bytes);

  std::vector<uint8_t> FBytes;
  TMetafileKind FKind = mkNone;
  bool FPlaceable = false;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  gr32::TRect FFrame{0, 0, 0, 0};
  gr32::TRect FBounds{0, 0, 0, 0};
  gr32::TPoint FDevicePixels{0, 0};
  gr32::TPoint FDeviceMillimeters{0, 0};
  gr32::TPoint FDeviceMicrometers{0, 0};
  gr32::TRect FPlaceableBox{0, 0, 0, 0};
  int32_t FUnitsPerInch = 0;
  uint32_t FHandleCount = 0;
  uint32_t FFirstRecord = 0;
};

// Walks the records after the header. Next answers false at the end-of-file record or at the end
// of the bytes, and throws EMetafileError "Damaged metafile record at offset %u" for a record whose
// size is too small, misaligned or runs past the file. Each record moves the walk forward, so a walk
// always ends.
class TMetafileRecords {
 public:
  explicit TMetafileRecords(const TMetafile& metafile);
  bool Next(TMetafileRecord& record);
  // Counted so far, the end-of-file record included.
  int32_t GetCount() const { return FCount; }

 private:
  const TMetafile& FMetafile;
  size_t FPos;
  bool FDone = false;
  int32_t FCount = 0;
};

// Little-endian reads of the bytes of one record; a read that does not fit inside it throws
// EMetafileError "Damaged metafile record at offset %u".
class TRecordReader {
 public:
  explicit TRecordReader(const TMetafileRecord& record) : FRecord(record) {}
  const TMetafileRecord& GetRecord() const { return FRecord; }
  uint32_t Size() const { return FRecord.Size; }
  bool Fits(uint64_t offset, uint64_t count) const { return offset <= FRecord.Size && count <= FRecord.Size - offset; }
  void Need(uint64_t offset, uint64_t count) const;
  uint8_t U8(uint32_t offset) const;
  uint16_t U16(uint32_t offset) const;
  int16_t I16(uint32_t offset) const { return static_cast<int16_t>(U16(offset)); }
  uint32_t U32(uint32_t offset) const;
  int32_t I32(uint32_t offset) const { return static_cast<int32_t>(U32(offset)); }
  float F32(uint32_t offset) const;
  const uint8_t* Ptr(uint32_t offset, uint64_t count) const {
    Need(offset, count);
    return FRecord.Data + offset;
  }
  [[noreturn]] void Fail() const;

 private:
  const TMetafileRecord& FRecord;
};

}  // namespace vistrel::metafile
