/*
 * Recognises EMF and WMF data, takes sizes and device details from the headers, and walks the
 * records with each stored size checked against the bytes that are left. Loading fills a fresh
 * object, trying EMF before WMF, and replaces the old one only on success. TMetafileRecords then
 * hands out pointers into the metafile's own bytes, and TRecordReader does bounded reads within
 * one such record. The metafile must therefore stay alive and unchanged while a walk or a record
 * from it is in use, and a record must outlive its reader.
 */
#include "platform/metafile/Metafile.h"

#include <uemf.h>
#include <uwmf.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "platform/rtl/Streams.h"

namespace vistrel::metafile {

namespace {

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr uint16_t kWmfSetWindowExt = 0x020C;

// The number is put together from single bytes, so p needs no alignment and the host's byte order
// does not matter: the bytes 0C 02 give 0x020C.
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t get32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
int32_t geti32(const uint8_t* p) { return static_cast<int32_t>(get32(p)); }
int16_t geti16(const uint8_t* p) { return static_cast<int16_t>(get16(p)); }

std::string damagedAt(uint32_t offset) { return "Damaged metafile record at offset " + std::to_string(offset); }

// Takes the absolute value, so a box with swapped edges still has a positive size. The test is
// written as a negation so that a NaN also ends up as 0, as do sizes too large to be useful. For
// example, 720 units at 1440 per inch give 48 pixels.
int32_t pixelsAt96(double units, double unitsPerInch) {
  const double v = std::fabs(units) * 96.0 / unitsPerInch;
  if (!(v < 1e9)) return 0;
  return static_cast<int32_t>(std::nearbyint(v));
}

gr32::TRect rectAt(const uint8_t* p) { return gr32::TRect{geti32(p), geti32(p + 4), geti32(p + 8), geti32(p + 12)}; }

}  // namespace

// Looser than loading: the placeable key alone is enough here, while parseWmf also wants a valid
// WMF header behind it. The 44 bytes asked for in the EMF case reach just to the end of the
// signature.
bool LooksLikeMetafile(const uint8_t* data, size_t size) {
  if (size >= 44 && get32(data) == U_EMR_HEADER && get32(data + offsetof(U_EMRHEADER, dSignature)) == U_ENHMETA_SIGNATURE)
    return true;
  if (size >= 4 && get32(data) == kPlaceableKey) return true;
  return size >= U_SIZE_WMRHEADER && (get16(data) == 1 || get16(data) == 2) && get16(data + 2) == 9 &&
         (get16(data + 4) == 0x0100 || get16(data + 4) == 0x0300);
}

// --- TMetafile -------------------------------------------------------------------------------------

void TMetafile::Clear() { *this = TMetafile(); }

void TMetafile::LoadFromStream(rtl::TStream& stream) {
  // The size is checked before the buffer is allocated. A position past the end counts as no
  // bytes, which LoadFromBytes then refuses as invalid.
  const int64_t size = stream.GetSize() - stream.GetPosition();
  if (size > kMaxMetafileBytes) throw EMetafileError("Metafile too large");
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  LoadFromBytes(bytes.data(), bytes.size());
}

void TMetafile::LoadFromBytes(const uint8_t* data, size_t size) {
  if (size > static_cast<uint64_t>(kMaxMetafileBytes)) throw EMetafileError("Metafile too large");
  TMetafile loaded;
  std::vector<uint8_t> bytes(data, data + size);
  // parseEmf sets no field before its last check has passed, so parseWmf starts from a clean
  // object when the data is no EMF.
  if (!loaded.parseEmf(bytes) && !loaded.parseWmf(bytes)) throw EMetafileError("Invalid metafile");
  loaded.FBytes = std::move(bytes);
  *this = std::move(loaded);
}

bool TMetafile::parseEmf(const std::vector<uint8_t>& bytes) {
  const uint8_t* p = bytes.data();
  if (bytes.size() < U_SIZE_EMRHEADER_MIN) return false;
  if (get32(p) != U_EMR_HEADER) return false;
  const uint32_t headerSize = get32(p + 4);
  // The header size comes from the file, so it must lie within the bytes before fields are read by
  // offset. The minimum covers the fields read unconditionally below; the micrometres need their
  // own check.
  if (headerSize < U_SIZE_EMRHEADER_MIN || headerSize % 4 != 0 || headerSize > bytes.size()) return false;
  if (get32(p + offsetof(U_EMRHEADER, dSignature)) != U_ENHMETA_SIGNATURE) return false;
  FKind = mkEmf;
  FBounds = rectAt(p + offsetof(U_EMRHEADER, rclBounds));
  FFrame = rectAt(p + offsetof(U_EMRHEADER, rclFrame));
  FHandleCount = get16(p + offsetof(U_EMRHEADER, nHandles));
  FDevicePixels = gr32::TPoint{geti32(p + offsetof(U_EMRHEADER, szlDevice)),
                               geti32(p + offsetof(U_EMRHEADER, szlDevice) + 4)};
  FDeviceMillimeters = gr32::TPoint{geti32(p + offsetof(U_EMRHEADER, szlMillimeters)),
                                    geti32(p + offsetof(U_EMRHEADER, szlMillimeters) + 4)};
  // The second extension of the header (108 bytes and more) has the device's size in micrometres,
  // which writers fill exactly where the millimetres are rounded.
  const size_t um = offsetof(U_EMRHEADER, szlMicrometers);
  if (headerSize >= um + 8)
    FDeviceMicrometers = gr32::TPoint{geti32(p + um), geti32(p + um + 4)};
  // The frame is in 0.01 mm, 2540 to the inch.
  FWidth = pixelsAt96(double(FFrame.Right) - FFrame.Left, 2540.0);
  FHeight = pixelsAt96(double(FFrame.Bottom) - FFrame.Top, 2540.0);
  // The EMF header is itself a record at offset 0, so the next one starts where its stated size
  // ends.
  FFirstRecord = headerSize;
  return true;
}

bool TMetafile::parseWmf(const std::vector<uint8_t>& bytes) {
  size_t pos = 0;
  const uint8_t* p = bytes.data();
  if (bytes.size() >= U_SIZE_WMRPLACEABLE && get32(p) == kPlaceableKey) {
    FPlaceable = true;
    FPlaceableBox = gr32::TRect{geti16(p + 6), geti16(p + 8), geti16(p + 10), geti16(p + 12)};
    FUnitsPerInch = get16(p + 14);
    pos = U_SIZE_WMRPLACEABLE;
  }
  // pos is above zero only if the bytes were found to hold the placeable header, so this
  // subtraction cannot wrap.
  if (bytes.size() - pos < U_SIZE_WMRHEADER) return false;
  const uint8_t* h = p + pos;
  const uint16_t type = get16(h), headerWords = get16(h + 2), version = get16(h + 4);
  if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300)) return false;
  FKind = mkWmf;
  FHandleCount = get16(h + 10);
  FFirstRecord = static_cast<uint32_t>(pos + U_SIZE_WMRHEADER);
  if (FPlaceable) {
    // Units per inch of 0 would divide by zero; the convention for a missing value is 1440.
    const double inch = FUnitsPerInch > 0 ? FUnitsPerInch : 1440.0;
    FWidth = pixelsAt96(double(FPlaceableBox.Right) - FPlaceableBox.Left, inch);
    FHeight = pixelsAt96(double(FPlaceableBox.Bottom) - FPlaceableBox.Top, inch);
    return true;
  }
  // A plain WMF says nothing of its size but through its window extent, taken as pixels.
  FBytes = bytes;  // borrowed by the walk below, replaced by the caller's copy afterwards
  try {
    // The walk takes the kind and the first record's offset from this object, so both have to be
    // set before this point, as does FBytes.
    TMetafileRecords walk(*this);
    TMetafileRecord r;
    while (walk.Next(r)) {
      // Six bytes of size and function number come first, then the height and after it the width,
      // two bytes each; that makes the 10 bytes required. Extents may be negative to flip an axis:
      // a stored 200 and -300 give a picture 300 wide and 200 high.
      if (r.Type == kWmfSetWindowExt && r.Size >= 10) {
        FHeight = std::abs(int32_t(geti16(r.Data + 6)));
        FWidth = std::abs(int32_t(geti16(r.Data + 8)));
        break;
      }
    }
  } catch (const EMetafileError&) {
    // The size stays unknown; the damage is reported when the records are played.
  }
  FBytes.clear();
  return true;
}

// --- TMetafileRecords ------------------------------------------------------------------------------

TMetafileRecords::TMetafileRecords(const TMetafile& metafile)
    : FMetafile(metafile), FPos(metafile.GetFirstRecord()) {}

// The end-of-file record is handed out like the others, with true; the call after it returns
// false.
bool TMetafileRecords::Next(TMetafileRecord& record) {
  const std::vector<uint8_t>& bytes = FMetafile.GetBytes();
  if (FDone || FPos >= bytes.size()) return false;
  const uint8_t* p = bytes.data() + FPos;
  const size_t left = bytes.size() - FPos;
  const uint32_t offset = static_cast<uint32_t>(FPos);
  uint64_t size = 0;
  uint32_t type = 0;
  if (FMetafile.GetKind() == mkEmf) {
    // A trailing piece too short for a record header is ignored, as the end of the file.
    if (left < 8) return false;
    type = get32(p);
    size = get32(p + 4);
    // The lower limit guarantees that the walk moves on, as a size of 0 would return the same
    // record forever. The throw comes before FPos changes, so calling again meets the same record.
    if (size < 8 || size % 4 != 0 || size > left) throw EMetafileError(damagedAt(offset));
    if (type == U_EMR_EOF) FDone = true;
  } else {
    if (left < 6) return false;
    // Doubled in 64 bits because the count of words may use all 32: 0x80000003 words would wrap to
    // 6 bytes and pass the check below.
    size = uint64_t(get32(p)) * 2;  // in 16-bit words
    type = get16(p + 4);
    if (size < 6 || size > left) throw EMetafileError(damagedAt(offset));
    if (type == 0) FDone = true;
  }
  record.Type = type;
  record.Data = p;
  record.Size = static_cast<uint32_t>(size);
  record.Offset = offset;
  FPos += static_cast<size_t>(size);
  ++FCount;
  return true;
}

// --- TRecordReader ---------------------------------------------------------------------------------

void TRecordReader::Fail() const { throw EMetafileError(damagedAt(FRecord.Offset)); }

// Fits compares count with what is left after offset instead of adding the two, so a huge count
// cannot wrap round. In a record of 12 bytes, 4 bytes at offset 8 fit, but at offset 10 only 2 are
// left and this throws.
void TRecordReader::Need(uint64_t offset, uint64_t count) const {
  if (!Fits(offset, count)) Fail();
}

uint8_t TRecordReader::U8(uint32_t offset) const {
  Need(offset, 1);
  return FRecord.Data[offset];
}

uint16_t TRecordReader::U16(uint32_t offset) const {
  Need(offset, 2);
  return get16(FRecord.Data + offset);
}

uint32_t TRecordReader::U32(uint32_t offset) const {
  Need(offset, 4);
  return get32(FRecord.Data + offset);
}

// The bits are copied, not converted: 0x3F800000 becomes 1.0. U32 has already done the bounds
// check and the byte order.
float TRecordReader::F32(uint32_t offset) const {
  const uint32_t bits = U32(offset);
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

}  // namespace vistrel::metafile
