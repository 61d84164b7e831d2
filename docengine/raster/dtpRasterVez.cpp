/*
 * Reads and writes a picture stored as a small header followed by whole planes, one per channel,
 * either raw or packed. Loading checks the header, skips to the wanted page, brings the planes
 * into a buffer and merges them into 32-bit pixels, shrinking the result if a maximum size asks
 * for it. Saving does the reverse with four 8-bit planes, always packed. PlanesToBitmap works from
 * FHeader, so that field must be set first. Registration offers the format both to the codec
 * registry and, through a small graphic class that runs the same codec, to the picture layer.
 */
#include "docengine/raster/dtpRasterVez.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "docengine/raster/dtpStretch.h"
#include "docengine/storage/sdCompressors.h"
#include "platform/imaging/IEBitmap.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace vistrel {

using gr32::TBitmap32;
using gr32::TColor32;
using gr32::TPoint;
using rtl::TStream;

namespace {

constexpr const char* kCorrupted = "Image file is corrupted";
constexpr const char* kNoPage = "Requested non-existing page";
constexpr const char* kUnableToDecompress = "Unable to decompress";
constexpr const char* kUnableToCompress = "Unable to compress";

// Lowest byte first, whatever the host's own order: 00 02 00 00 is 512. Each byte is widened to
// unsigned before shifting, so a high top byte does not overflow a signed int.
int32_t getInt32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                              uint32_t(p[3]) << 24);
}

void putInt32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(u >> (8 * k));
}

// Picks each field from its fixed offset, so the padding of TVezHeader does not matter. It checks
// nothing; LoadImageFromStream does that before using the values.
TVezHeader parseHeader(const uint8_t* b) {
  TVezHeader h;
  std::memcpy(h.Magic, b, 4);
  h.Width = getInt32(b + 4);
  h.Height = getInt32(b + 8);
  h.PageCount = getInt32(b + 12);
  h.BitsA = b[16];
  h.BitsR = b[17];
  h.BitsG = b[18];
  h.BitsB = b[19];
  h.BitsI = b[20];
  h.Compression = b[21];
  h.ColorModel = b[22];
  h.Reserved = b[23];
  return h;
}

// The mirror of parseHeader: an offset changed in one must change in the other.
void formatHeader(const TVezHeader& h, uint8_t* b) {
  std::memcpy(b, h.Magic, 4);
  putInt32(b + 4, h.Width);
  putInt32(b + 8, h.Height);
  putInt32(b + 12, h.PageCount);
  b[16] = h.BitsA;
  b[17] = h.BitsR;
  b[18] = h.BitsG;
  b[19] = h.BitsB;
  b[20] = h.BitsI;
  b[21] = h.Compression;
  b[22] = h.ColorModel;
  b[23] = h.Reserved;
}

int64_t pixelCount(const TVezHeader& h) { return int64_t(h.Width) * int64_t(h.Height); }

int64_t totalBits(const TVezHeader& h) { return int64_t(h.BitsA) + h.BitsR + h.BitsG + h.BitsB + h.BitsI; }

// T: width x height x whole bytes of all bit counts together. Only for a header checkLayout passed.
int64_t planeBytes(const TVezHeader& h) { return pixelCount(h) * ((totalBits(h) + 7) / 8); }

// Bytes one plane of this bit count takes for n pixels.
int64_t onePlane(uint8_t bits, int64_t n) { return bits == 8 ? n : bits == 1 ? (n + 7) / 8 : 0; }

int64_t remainingBytes(TStream& s) { return s.GetSize() - s.GetPosition(); }

// Refuses what the planes cannot describe before anything is allocated: negative or huge sides, bit
// counts the distribution does not know, and planes that would need more bytes than T holds.
void checkLayout(const TVezHeader& h) {
  // These are the bit counts PlanesToBitmap can unpack; allowing another here needs a case there.
  // Both sides are above 0 at this point, as the caller has dealt with negative and zero ones.
  const bool bitsOk = (h.BitsA == 0 || h.BitsA == 1 || h.BitsA == 8) && (h.BitsR == 0 || h.BitsR == 8) &&
                      (h.BitsG == 0 || h.BitsG == 8) && (h.BitsB == 0 || h.BitsB == 8) &&
                      (h.BitsI == 0 || h.BitsI == 1 || h.BitsI == 8);
  if (!bitsOk) throw ERasterError(kCorrupted);
  if (h.Width > imaging::kMaxImageSide || h.Height > imaging::kMaxImageSide ||
      pixelCount(h) > imaging::kMaxImagePixels)
    throw ERasterError(kCorrupted);
  const int64_t n = pixelCount(h);
  const int64_t needed = onePlane(h.BitsA, n) + onePlane(h.BitsR, n) + onePlane(h.BitsG, n) +
                         onePlane(h.BitsB, n) + onePlane(h.BitsI, n);
  // Whole bytes per pixel can be too few for tiny pictures with two 1-bit planes: one pixel with
  // BitsA 1 and BitsI 1 has a T of 1 byte, but each plane needs a byte of its own.
  if (needed > planeBytes(h)) throw ERasterError(kCorrupted);
}

// Ties to even; a side that would round to 0 keeps one pixel.
int32_t scaledSide(int32_t side, float s) {
  // The cap at the old side keeps rounding from ever enlarging the picture.
  const double v = std::nearbyint(double(side) * double(s));
  return std::max<int32_t>(1, static_cast<int32_t>(std::min<double>(v, side)));
}

// The planes of one picture after another on a thread: the pictures of a design and those the
// resource cache reads come through here, and a buffer kept from the last spares a fresh one's
// page faults. Kept up to 16 MB (a card's pictures), so a large photograph's planes do not stay
// for the rest of the process; a reader inside another gets a buffer of its own.
struct TPlaneBuffer {
  static constexpr size_t kKept = 16u << 20;
  // Used by a nested reader alone; it stays empty when the thread's own buffer is free.
  std::vector<uint8_t> Own;
  std::vector<uint8_t>& Planes;
  bool Shared;
  // Both members read the flag before the body sets it, so they agree on which buffer was taken.
  // Setting it any earlier would send the outermost reader to Own too.
  TPlaneBuffer() : Planes(inUse() ? Own : kept()), Shared(!inUse()) {
    if (Shared) inUse() = true;
  }
  ~TPlaneBuffer() {
    // A nested reader leaves the flag alone, since the outer one is still using the kept buffer.
    if (!Shared) return;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    if (Planes.capacity() > kKept) std::vector<uint8_t>().swap(Planes);
    // Also runs when a load throws, so a damaged picture does not block the buffer for the rest of
    // the thread.
    inUse() = false;
  }
  TPlaneBuffer(const TPlaneBuffer&) = delete;
  TPlaneBuffer& operator=(const TPlaneBuffer&) = delete;
  static std::vector<uint8_t>& kept() {
    thread_local std::vector<uint8_t> planes;
    return planes;
  }
  static bool& inUse() {
    thread_local bool used = false;
    return used;
  }
};

}  // namespace

const TdtpRasterClass& TVezImage::ClassInfo() {
  static const TdtpRasterClass info{"TVezImage", [] { return std::make_unique<TVezImage>(); },
                                    [](TStream* s) { return TVezImage::CanLoad(s); }};
  return info;
}

bool TVezImage::CanLoad(TStream* stream) {
  // False for nullptr makes FindLoadCodec probe the data instead of trusting the extension.
  if (!stream) return false;
  uint8_t b[kVezHeaderSize];
  const int64_t start = stream->GetPosition();
  int64_t got = 0;
  // One Read may return less than asked for, so it repeats until the header is full or the stream
  // ends.
  while (got < kVezHeaderSize) {
    const int64_t n = stream->Read(b + got, kVezHeaderSize - got);
    if (n <= 0) break;
    got += n;
  }
  // Put back before the length is judged, so the position is restored for short streams too.
  stream->SetPosition(start);
  if (got < kVezHeaderSize) return false;
  // Files of the format's first version carry "HCK".
  return b[3] == 0 &&
         ((b[0] == 'V' && b[1] == 'E' && b[2] == 'Z') || (b[0] == 'H' && b[1] == 'C' && b[2] == 'K'));
}

void TVezImage::LoadImageFromStream(TStream& stream, TBitmap32& bitmap, TPoint maxSize, int32_t page, float,
                                    float, float) {
  uint8_t raw[kVezHeaderSize];
  stream.ReadBuffer(raw, kVezHeaderSize);
  const TVezHeader header = parseHeader(raw);
  if (header.Width < 0 || header.Height < 0) throw ERasterError(kCorrupted);
  // A picture without pixels or planes is complete with its header, which is also all that saving
  // an empty bitmap writes. The target bitmap and the image size fields stay as they were.
  if (header.Width == 0 || header.Height == 0 || totalBits(header) == 0) {
    FHeader = header;
    return;
  }
  // The header is checked before any size is computed from it: sides of up to 2^31 and five
  // planes of 255 bits would overflow even 64 bits.
  checkLayout(header);
  const int64_t total = planeBytes(header);

  // With several pages, each is preceded by its length in bytes. Page 2 is reached by reading and
  // skipping the lengths of pages 0 and 1. A single page has no length in front, so the two
  // layouts must not be mixed up.
  if (header.PageCount > 1) {
    if (page < 0 || page >= header.PageCount) throw ERasterError(kNoPage);
    for (int32_t i = 0; i < page; ++i) {
      const uint32_t count = stream.ReadUInt32();
      // Tested before seeking, so that a false length cannot carry the position past the end.
      if (int64_t(count) > remainingBytes(stream)) throw rtl::EReadError("Stream read error");
      stream.Seek(count, rtl::TSeekOrigin::soCurrent);
    }
    // The wanted page's own length is read just to get past it; the header already tells how many
    // bytes the planes take.
    stream.ReadUInt32();
  } else if (page != 0) {
    throw ERasterError(kNoPage);
  }

  TPlaneBuffer buffer;
  std::vector<uint8_t>& planes = buffer.Planes;
  if (header.Compression == 0) {
    // Compared before resizing, so a short stream fails without a large allocation.
    if (total > remainingBytes(stream)) throw rtl::EReadError("Stream read error");
    planes.resize(size_t(total));
    stream.ReadBuffer(planes.data(), total);
  } else if (header.Compression == 1) {
    ReadPackedPlanes(stream, size_t(total), planes);
  } else {
    // The buffer may still hold the previous picture's planes, which would otherwise count in the
    // size test below.
    planes.clear();
    DecodeCompression(header.Compression, stream, planes);
  }
  if (int64_t(planes.size()) < total) throw ERasterError(kCorrupted);

  // Set after the planes have arrived, so a failed read leaves the previous values. The size kept
  // is the stored one, even when the bitmap below is shrunk.
  FHeader = header;
  FImageWidth = header.Width;
  FImageHeight = header.Height;
  FPageCount = std::max(1, header.PageCount);

  // The tighter side decides: 8000 x 6000 within 4000 x 4000 gives min(0.667, 0.5) = 0.5, so 4000
  // x 3000. A maximum of 0 on either side makes s 0 or less, which loads at full size.
  const float s = std::min(float(maxSize.Y) / float(header.Height), float(maxSize.X) / float(header.Width));
  if (s > 0 && s < 1) {
    TBitmap32 full(header.Width, header.Height);
    PlanesToBitmap(planes, full);
    planes = {};
    bitmap.SetSize(scaledSide(header.Width, s), scaledSide(header.Height, s));
    BoxDownsample(bitmap, bitmap.GetBoundsRect(), full, full.GetBoundsRect());
  } else {
    bitmap.SetSize(header.Width, header.Height);
    PlanesToBitmap(planes, bitmap);
  }
}

void TVezImage::SaveImageToStream(TStream& stream, TBitmap32& bitmap) {
  // What the reader refuses is never written: a file it could not open again would lose the
  // picture, after minutes of packing and gigabytes of planes.
  if (bitmap.GetWidth() > imaging::kMaxImageSide || bitmap.GetHeight() > imaging::kMaxImageSide ||
      int64_t(bitmap.GetWidth()) * bitmap.GetHeight() > imaging::kMaxImagePixels)
    throw ERasterError(rtl::Format("Picture too large to store (%d x %d)", bitmap.GetWidth(), bitmap.GetHeight()));
  // The fields not set here keep their defaults, which have to match what is written below: four
  // 8-bit planes in one packed block.
  TVezHeader header;
  header.Width = bitmap.GetWidth();
  header.Height = bitmap.GetHeight();
  uint8_t raw[kVezHeaderSize];
  formatHeader(header, raw);
  stream.WriteBuffer(raw, kVezHeaderSize);
  FHeader = header;
  FImageWidth = header.Width;
  FImageHeight = header.Height;
  if (bitmap.Empty()) return;

  const size_t n = size_t(header.Width) * size_t(header.Height);
  // Planes in the order A, R, G, B, the order in which PlanesToBitmap takes them. For 100 x 50
  // pixels n is 5000, the buffer 20000 bytes, and red starts at 5000.
  std::vector<uint8_t> planes(n * 4);
  uint8_t* a = planes.data();
  uint8_t* r = a + n;
  uint8_t* g = r + n;
  uint8_t* b = g + n;
  const TColor32* p = bitmap.GetBits();
  for (size_t i = 0; i < n; ++i) {
    const TColor32 c = p[i];
    a[i] = uint8_t(c >> 24);
    r[i] = uint8_t(c >> 16);
    g[i] = uint8_t(c >> 8);
    b[i] = uint8_t(c);
  }
  WritePackedPlanes(stream, planes);
}

void TVezImage::WritePackedPlanes(TStream& stream, const std::vector<uint8_t>& planes) {
  try {
    // Both lengths are stored in 32 bits; a larger one would be cut off and the block could not be
    // read back.
    if (planes.size() > std::numeric_limits<uint32_t>::max()) throw ERasterError(kUnableToCompress);
    const std::vector<uint8_t> block = packChain(planes.data(), planes.size());
    if (block.size() > std::numeric_limits<uint32_t>::max()) throw ERasterError(kUnableToCompress);
    stream.WriteUInt32(uint32_t(planes.size()));
    stream.WriteUInt32(uint32_t(block.size()));
    stream.WriteBuffer(block.data(), int64_t(block.size()));
  } catch (const std::exception&) {
    throw ERasterError(kUnableToCompress);
  }
}

void TVezImage::ReadPackedPlanes(TStream& stream, size_t planeBytes, std::vector<uint8_t>& planes) {
  try {
    const uint32_t sourceSize = stream.ReadUInt32();
    const uint32_t compressedSize = stream.ReadUInt32();
    // The stored size must equal the one computed from the header, and the packed block must fit
    // in what is left, before memory is taken for it.
    if (sourceSize != planeBytes || int64_t(compressedSize) > remainingBytes(stream))
      throw ERasterError(kUnableToDecompress);
    std::vector<uint8_t> block(compressedSize);
    stream.ReadBuffer(block.data(), compressedSize);
    unpackChain(block.data(), block.size(), sourceSize, planes);
  } catch (const std::exception&) {
    throw ERasterError(kUnableToDecompress);
  }
}

// Reached for compression bytes above 1, as 0 and 1 are handled by the loader itself.
void TVezImage::DecodeCompression(uint8_t, TStream&, std::vector<uint8_t>&) {
  throw ERasterError("No suitable codec found");
}

void TVezImage::PlanesToBitmap(const std::vector<uint8_t>& planes, TBitmap32& bitmap) {
  const TVezHeader& h = FHeader;
  const size_t n = size_t(h.Width) * size_t(h.Height);
  // The loops below write n pixels straight into the bitmap's memory, so its size must match the
  // header exactly.
  if (bitmap.GetWidth() != h.Width || bitmap.GetHeight() != h.Height) throw ERasterError(kCorrupted);
  TColor32* px = bitmap.GetBits();
  const uint8_t* src = planes.data();
  size_t left = planes.size();
  // Hands out the next plane and moves on by its length, so the calls must follow the stored order
  // A, R, G, B, I. A plane that runs past the data is refused before it is read.
  auto take = [&](uint8_t bits) {
    const size_t count = size_t(onePlane(bits, int64_t(n)));
    if (count > left) throw ERasterError(kCorrupted);
    const uint8_t* plane = src;
    src += count;
    left -= count;
    return plane;
  };
  // The highest bit is the first pixel: pixel 10 is bit 5 of byte 1. Rows are not padded, so a 10
  // x 2 picture takes 3 bytes and its second row starts in the middle of byte 1.
  auto bitAt = [](const uint8_t* plane, size_t i) { return (plane[i >> 3] >> (7 - (i & 7))) & 1; };

  // Alpha goes first because it assigns the whole word and so clears the colours; the later steps
  // change just their own bits.
  switch (h.BitsA) {
    case 0:
      std::fill(px, px + n, 0xFF000000u);
      break;
    case 1: {
      const uint8_t* plane = take(1);
      for (size_t i = 0; i < n; ++i) px[i] = bitAt(plane, i) ? 0xFF000000u : 0u;
      break;
    }
    case 8: {
      const uint8_t* plane = take(8);
      for (size_t i = 0; i < n; ++i) px[i] = TColor32(plane[i]) << 24;
      break;
    }
    default:
      throw ERasterError(kCorrupted);
  }
  const uint8_t colourBits[3] = {h.BitsR, h.BitsG, h.BitsB};
  for (int k = 0; k < 3; ++k) {
    // A channel without a plane keeps the 0 left by the alpha step.
    if (colourBits[k] == 0) continue;
    if (colourBits[k] != 8) throw ERasterError(kCorrupted);
    const uint8_t* plane = take(8);
    const int shift = 16 - 8 * k;
    // For red the shift is 16 and the mask 0xFF00FFFF, so alpha, green and blue survive.
    const TColor32 keep = ~(TColor32(0xFF) << shift);
    for (size_t i = 0; i < n; ++i) px[i] = (px[i] & keep) | TColor32(plane[i]) << shift;
  }
  if (h.BitsI == 1 || h.BitsI == 8) {
    const uint8_t* plane = take(h.BitsI);
    for (size_t i = 0; i < n; ++i) {
      const TColor32 v = h.BitsI == 8 ? plane[i] : (bitAt(plane, i) ? 255u : 0u);
      // Replaces all three colours by one grey value, even when colour planes came before it;
      // alpha is kept.
      px[i] = (px[i] & 0xFF000000u) | v << 16 | v << 8 | v;
    }
  } else if (h.BitsI != 0) {
    throw ERasterError(kCorrupted);
  }
}

void RegisterVezImage() {
  RegisterRasterClass(&TVezImage::ClassInfo(), "VEZ Image", ".vez;",
                      {ofLoadStream, ofLoadFile, ofSaveStream, ofSaveFile, ofMultiPage, ofHasAlpha});
  vcl::TPicture::RegisterFileFormat("VEZ", "VEZ Image", &TVezGraphic::GraphicClass());
  // A static, so calling this function again does not add a second exit handler. GraphicClass()
  // was built just above, before the handler is registered, so the handler runs before that object
  // is destroyed.
  static const bool unregistered = [] {
    std::atexit([] { vcl::TPicture::UnregisterGraphicClass(&TVezGraphic::GraphicClass()); });
    return true;
  }();
  (void)unregistered;
}


void TVezGraphic::LoadFromStream(TStream& stream) {
  TBitmap32 picture;
  TVezImage codec;
  // A maximum of 0 x 0 means full size, and page 0 is the first one.
  codec.LoadImageFromStream(stream, picture, TPoint{0, 0}, 0, 0, 0, 0);
  // Set before the rows are copied, as each target row must hold four bytes per pixel.
  SetPixelFormat(vcl::pf32bit);
  SetSize(picture.GetWidth(), picture.GetHeight());
  for (int32_t y = 0; y < picture.GetHeight(); ++y)
    std::copy_n(picture.GetScanLine(y), picture.GetWidth(), ScanLine(y));
}

const vcl::TGraphicClass& TVezGraphic::GraphicClass() {
  static const vcl::TGraphicClass graphicClass{"TVezGraphic", [](TStream& stream, vcl::TBitmap& bitmap) {
                                                 TVezGraphic read;
                                                 // Read into a separate object and moved over
                                                 // afterwards, so a load that throws leaves the
                                                 // caller's bitmap unchanged.
                                                 read.LoadFromStream(stream);
                                                 bitmap = std::move(read);
                                               }};
  return graphicClass;
}

}  // namespace vistrel
