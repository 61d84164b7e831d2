/*
 * Decodes TIFF data held in memory into a bitmap and encodes a bitmap back to TIFF, with libtiff
 * doing its input and output through callbacks on a TTiffMemory. Load checks the dimensions and
 * the plausible data size before it allocates, then takes one of three routes: CMYK through the
 * embedded profile, 8-bit RGB(A) read as stored, or libtiff's own RGBA conversion for the rest.
 * Save builds the whole file in a vector and passes it to the stream only once libtiff has closed
 * it. The TTiffMemory also keeps libtiff's first error text for the exceptions, so it must outlive
 * the TIFF handle that points to it.
 */
#include "platform/imaging/TiffCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/LibTiff.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

// libtiff's own buffers (strips, tiles) may not exceed this; our bitmap is checked separately.
constexpr tmsize_t kMaxTiffAlloc = tmsize_t{640} << 20;

// A TIFF file in memory, read from a borrowed block or written into our own buffer.
struct TTiffMemory {
  // Used only while out is null; a non-null out switches the callbacks to the growing buffer.
  const uint8_t* data = nullptr;
  std::vector<uint8_t>* out = nullptr;
  // The logical end of the file: fixed when reading, raised by memWrite when writing.
  uint64_t size = 0;
  uint64_t pos = 0;
  // The first error libtiff reported, or an empty string; fail() prefers it to its own fallback
  // text.
  char message[512] = {};
};

// Gives a short count near the end and 0 at the end. The position is tested first because a seek
// while writing may leave it past the size, where the unsigned subtraction would wrap.
tmsize_t memRead(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TTiffMemory*>(h);
  if (n <= 0 || m->pos >= m->size) return 0;
  const uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(n), m->size - m->pos);
  // The vector's address is fetched on each call, since a resize in memWrite may have moved it.
  std::memcpy(buf, (m->out ? m->out->data() : m->data) + m->pos, count);
  m->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t memWrite(thandle_t h, void* buf, tmsize_t n) {
  auto* m = static_cast<TTiffMemory*>(h);
  if (!m->out || n < 0) return -1;
  const uint64_t end = m->pos + static_cast<uint64_t>(n);
  try {
    // Growing the vector also zero-fills a gap left by a seek: with 100 bytes held, position 120
    // and 10 bytes to write, it becomes 130 long and bytes 100 to 119 are zero.
    if (end > m->out->size()) m->out->resize(end);
  } catch (const std::bad_alloc&) {
    // Running out of memory becomes libtiff's error result, so that the exception does not unwind
    // through C code.
    return -1;
  }
  std::memcpy(m->out->data() + m->pos, buf, static_cast<size_t>(n));
  m->pos = end;
  m->size = std::max<uint64_t>(m->size, end);
  return n;
}

toff_t memSeek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TTiffMemory*>(h);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = static_cast<int64_t>(m->pos);
  if (whence == SEEK_END) base = static_cast<int64_t>(m->size);
  // The offset type is unsigned, so a backward seek arrives as a huge number; the cast makes it
  // negative again. From position 50, SEEK_CUR with -10 gives 40. SEEK_SET keeps the base at 0.
  const int64_t target = base + static_cast<int64_t>(off);
  if (target < 0) return static_cast<toff_t>(-1);
  // Reading may not seek past the end; writing may (the gap is filled on the next write).
  if (!m->out && static_cast<uint64_t>(target) > m->size) return static_cast<toff_t>(-1);
  m->pos = static_cast<uint64_t>(target);
  return m->pos;
}

// Nothing to release: the memory belongs to the caller of Load or to Save's vector.
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t h) { return static_cast<TTiffMemory*>(h)->size; }
// Returning 0 says that mapping is not available, so libtiff goes through memRead.
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

// Keeps only the first message, since later ones are often consequences of it. The non-zero result
// tells libtiff not to call its global handler as well.
int onError(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* m = static_cast<TTiffMemory*>(user);
  if (m->message[0] == 0) {
    char text[400];
    std::vsnprintf(text, sizeof text, fmt, ap);
    std::snprintf(m->message, sizeof m->message, "%s%s%s", module ? module : "", module ? ": " : "", text);
  }
  return 1;
}

// Drops warnings; the non-zero result keeps them from the global handler too.
int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffCloser {
  void operator()(TIFF* t) const { LibTiff().TIFFClose(t); }
};
using TTiffPtr = std::unique_ptr<TIFF, TTiffCloser>;

// Returns null when libtiff cannot open the data, with the reason in m.message, so callers must
// test the result. The address of m is kept in the handle both for the callbacks and for the error
// handler: declare m before the handle, so that it is destroyed after it.
TTiffPtr openTiff(TTiffMemory& m, const char* mode) {
  TIFFOpenOptions* opts = LibTiff().TIFFOpenOptionsAlloc();
  if (!opts) throw EImageError("Not enough memory for a TIFF picture");
  LibTiff().TIFFOpenOptionsSetMaxSingleMemAlloc(opts, kMaxTiffAlloc);
  LibTiff().TIFFOpenOptionsSetErrorHandlerExtR(opts, onError, &m);
  LibTiff().TIFFOpenOptionsSetWarningHandlerExtR(opts, onWarning, &m);
  TIFF* t = LibTiff().TIFFClientOpenExt("picture", mode, &m, memRead, memWrite, memSeek, memClose, memSize,
                                        memMap, memUnmap, opts);
  // The options are copied into the handle during the open, so they can go whether it succeeded or
  // not.
  LibTiff().TIFFOpenOptionsFree(opts);
  return TTiffPtr(t);
}

[[noreturn]] void fail(const TTiffMemory& m, const char* fallback) {
  throw EImageError(std::string("Damaged TIFF picture: ") + (m.message[0] ? m.message : fallback));
}

// Divides with rounding to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 = 128. A colour
// larger than its alpha, which valid premultiplied data does not have, is capped at 255, and alpha
// 0 gives black instead of a division by zero.
inline uint8_t unpremultiply(uint32_t c, uint32_t a) {
  if (a == 0) return 0;
  return static_cast<uint8_t>(std::min<uint32_t>(255, (c * 255 + a / 2) / a));
}

void readResolution(TIFF* t, TIEBitmap& bitmap) {
  float x = 0, y = 0;
  uint16_t unit = RESUNIT_INCH;
  LibTiff().TIFFGetFieldDefaulted(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  const bool hasX = LibTiff().TIFFGetField(t, TIFFTAG_XRESOLUTION, &x) == 1;
  const bool hasY = LibTiff().TIFFGetField(t, TIFFTAG_YRESOLUTION, &y) == 1;
  auto dpi = [unit](float v) -> int32_t {
    // Pixels per centimetre become pixels per inch: 118.11 * 2.54 rounds to 300. A file without an
    // absolute unit gives 0, meaning unknown.
    double d = unit == RESUNIT_CENTIMETER ? v * 2.54 : unit == RESUNIT_INCH ? v : 0;
    // The range test also turns a NaN into 0, because both comparisons fail for it, and it keeps
    // the cast within int32_t.
    return d >= 1 && d < 1e6 ? static_cast<int32_t>(std::nearbyint(d)) : 0;
  };
  bitmap.SetDpiX(hasX ? dpi(x) : 0);
  // A missing vertical resolution is taken from the horizontal one.
  bitmap.SetDpiY(hasY ? dpi(y) : hasX ? dpi(x) : 0);
}

// 8-bit RGB(A) in strips: read as stored so that straight alpha comes back exactly.
void readPlainRGB(TIFF* t, TTiffMemory& m, TIEBitmap& bitmap, uint16_t samples, bool alpha, bool associated) {
  const tmsize_t lineSize = LibTiff().TIFFScanlineSize(t);
  const int32_t w = bitmap.GetWidth();
  // The loop below takes w * samples bytes from each line, so a shorter scanline would be read
  // past its end.
  if (lineSize < static_cast<tmsize_t>(w) * samples) fail(m, "bad scanline size");
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  if (alpha) bitmap.FillAlphaChannel(255);
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    // Rows are asked for in ascending order, as compressed strips can only be decoded forwards.
    if (LibTiff().TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y), 0) != 1)
      fail(m, "cannot read a row");
    uint8_t* dst = bitmap.ScanLine(y);
    uint8_t* a = alpha ? bitmap.AlphaScanLine(y) : nullptr;
    const uint8_t* s = line.data();
    for (int32_t x = 0; x < w; ++x, s += samples, dst += 3) {
      if (alpha && associated) {
        dst[0] = unpremultiply(s[2], s[3]);
        dst[1] = unpremultiply(s[1], s[3]);
        dst[2] = unpremultiply(s[0], s[3]);
      } else {
        dst[0] = s[2];
        dst[1] = s[1];
        dst[2] = s[0];
      }
      if (a) a[x] = s[3];
    }
  }
}

// 8-bit CMYK in strips through the picture's own profile.
void readProfiledCmyk(TIFF* t, TTiffMemory& m, TIEBitmap& bitmap, const TCmykToSrgb& profile) {
  const tmsize_t lineSize = LibTiff().TIFFScanlineSize(t);
  const int32_t w = bitmap.GetWidth();
  if (lineSize < static_cast<tmsize_t>(w) * 4) fail(m, "bad scanline size");
  std::vector<uint8_t> line(static_cast<size_t>(lineSize));
  for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
    if (LibTiff().TIFFReadScanline(t, line.data(), static_cast<uint32_t>(y), 0) != 1)
      fail(m, "cannot read a row");
    profile.Row(line.data(), bitmap.ScanLine(y), static_cast<uint32_t>(w));
  }
}

class TTiffCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioTIFF; }

  // Accepts "II" or "MM" followed by 42, or 43 for BigTIFF, in the byte order those letters
  // announce.
  bool Detect(const uint8_t* head, size_t size) const override {
    if (size < 4) return false;
    const bool le = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool be = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    return le || be;
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    TTiffMemory m;
    m.data = data;
    m.size = size;
    // The "m" turns memory mapping off, in line with memMap.
    TTiffPtr t = openTiff(m, "rm");
    if (!t) fail(m, "not a TIFF file");
    uint32_t w = 0, h = 0;
    // A missing tag leaves its 0 in place, so it is refused with the empty images below.
    LibTiff().TIFFGetField(t.get(), TIFFTAG_IMAGEWIDTH, &w);
    LibTiff().TIFFGetField(t.get(), TIFFTAG_IMAGELENGTH, &h);
    CheckImageSize(w, h);
    if (w == 0 || h == 0) fail(m, "the image has no pixels");
    params.OriginalWidth = static_cast<int32_t>(w);
    params.OriginalHeight = static_cast<int32_t>(h);
    uint32_t iccLength = 0;
    void* icc = nullptr;
    // The profile bytes belong to the TIFF handle, so they are copied while it is open.
    if (LibTiff().TIFFGetField(t.get(), TIFFTAG_ICCPROFILE, &iccLength, &icc) == 1 && icc)
      params.IccProfile.assign(static_cast<const uint8_t*>(icc),
                               static_cast<const uint8_t*>(icc) + iccLength);

    uint16_t photometric = 0, bits = 0, samples = 1, planar = PLANARCONFIG_CONTIG,
             orientation = ORIENTATION_TOPLEFT;
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    LibTiff().TIFFGetField(t.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    LibTiff().TIFFGetFieldDefaulted(t.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    LibTiff().TIFFGetFieldDefaulted(t.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    LibTiff().TIFFGetFieldDefaulted(t.get(), TIFFTAG_PLANARCONFIG, &planar);
    LibTiff().TIFFGetFieldDefaulted(t.get(), TIFFTAG_ORIENTATION, &orientation);
    LibTiff().TIFFGetFieldDefaulted(t.get(), TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes);
    const uint16_t extra = extraCount > 0 && extraTypes ? extraTypes[0] : EXTRASAMPLE_UNSPECIFIED;

    // What the strips can unpack to at most, by compression; other schemes (fax, JPEG) rely on
    // the size limits alone.
    uint16_t compression = COMPRESSION_NONE;
    LibTiff().TIFFGetFieldDefaulted(t.get(), TIFFTAG_COMPRESSION, &compression);
    // A ratio of 0 means that no bound is known for the scheme, and the test below is skipped.
    double ratio = 0;
    if (compression == COMPRESSION_NONE) ratio = 1;
    if (compression == COMPRESSION_PACKBITS) ratio = 64;
    if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE ||
        compression == COMPRESSION_DEFLATE)
      ratio = 4096;
    // Computed in double, so that a huge width and height cannot overflow the product.
    const double rawBytes = static_cast<double>(LibTiff().TIFFScanlineSize64(t.get())) * h;
    // Runs before the bitmap is allocated, so a tiny file cannot ask for a huge picture. An
    // uncompressed 10000 x 10000 RGB image needs 300,000,000 bytes, while a 1000-byte file is
    // allowed 1000 + 65536.
    if (ratio > 0 && rawBytes > static_cast<double>(size) * ratio + 65536.0)
      fail(m, "the image data is too short for its size");

    bitmap.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(h));
    // The two direct readers go by scanline, which libtiff does not offer for tiles, and they
    // neither merge planes nor turn the picture; such files take the general route.
    const bool plainStrips = bits == 8 && planar == PLANARCONFIG_CONTIG &&
                             orientation == ORIENTATION_TOPLEFT && !LibTiff().TIFFIsTiled(t.get());
    uint16_t inkSet = INKSET_CMYK;
    LibTiff().TIFFGetFieldDefaulted(t.get(), TIFFTAG_INKSET, &inkSet);
    std::unique_ptr<TCmykToSrgb> cmykProfile;
    if (photometric == PHOTOMETRIC_SEPARATED && samples == 4 && inkSet == INKSET_CMYK && plainStrips &&
        ColorManagement() && !params.IccProfile.empty()) {
      cmykProfile = std::make_unique<TCmykToSrgb>(params.IccProfile, false);
      // An unusable profile is dropped, and the picture falls through to libtiff's own CMYK
      // conversion.
      if (!cmykProfile->Ready()) cmykProfile.reset();
    }
    if (cmykProfile) {
      readProfiledCmyk(t.get(), m, bitmap, *cmykProfile);
    } else if (photometric == PHOTOMETRIC_RGB && (samples == 3 || samples == 4) && plainStrips) {
      // A fourth sample without a meaning is taken as premultiplied alpha, as libtiff does.
      readPlainRGB(t.get(), m, bitmap, samples, samples == 4, extra != EXTRASAMPLE_UNASSALPHA);
    } else {
      char emsg[1024] = {};
      if (!LibTiff().TIFFRGBAImageOK(t.get(), emsg)) {
        // emsg fills in only when the error handler has recorded nothing; 500 characters fit the
        // 512-byte message.
        if (!m.message[0]) std::snprintf(m.message, sizeof m.message, "%.500s", emsg);
        fail(m, "unsupported kind of TIFF");
      }
      TIFFRGBAImage img;
      // The 1 makes libtiff stop at the first read error instead of carrying on with a partly
      // filled raster.
      if (!LibTiff().TIFFRGBAImageBegin(&img, t.get(), 1, emsg)) {
        if (!m.message[0]) std::snprintf(m.message, sizeof m.message, "%.500s", emsg);
        fail(m, "unsupported kind of TIFF");
      }
      // libtiff's default puts the bottom row first; the copy below expects the top one.
      img.req_orientation = ORIENTATION_TOPLEFT;
      std::vector<uint32_t> raster;
      bool ok = false;
      try {
        raster.resize(static_cast<size_t>(w) * h);
        ok = LibTiff().TIFFRGBAImageGet(&img, raster.data(), w, h) == 1;
      } catch (...) {
        // img holds tables of its own, so it is ended on this path as well as on the normal one.
        LibTiff().TIFFRGBAImageEnd(&img);
        throw EImageError("Not enough memory for a TIFF picture");
      }
      // Taken before the image structure is ended.
      const bool alpha = img.alpha != 0;
      LibTiff().TIFFRGBAImageEnd(&img);
      if (!ok) fail(m, "cannot read the image data");
      if (alpha) bitmap.FillAlphaChannel(255);
      // libtiff hands every alpha back premultiplied.
      for (uint32_t y = 0; y < h; ++y) {
        uint8_t* dst = bitmap.ScanLine(static_cast<int32_t>(y));
        uint8_t* a = alpha ? bitmap.AlphaScanLine(static_cast<int32_t>(y)) : nullptr;
        const uint32_t* src = raster.data() + static_cast<size_t>(y) * w;
        for (uint32_t x = 0; x < w; ++x, dst += 3) {
          const uint32_t p = src[x];
          const uint32_t pa = TIFFGetA(p);
          if (alpha) {
            dst[0] = unpremultiply(TIFFGetB(p), pa);
            dst[1] = unpremultiply(TIFFGetG(p), pa);
            dst[2] = unpremultiply(TIFFGetR(p), pa);
            a[x] = static_cast<uint8_t>(pa);
          } else {
            dst[0] = static_cast<uint8_t>(TIFFGetB(p));
            dst[1] = static_cast<uint8_t>(TIFFGetG(p));
            dst[2] = static_cast<uint8_t>(TIFFGetR(p));
          }
        }
      }
    }
    readResolution(t.get(), bitmap);
    params.DpiX = bitmap.GetDpiX();
    params.DpiY = bitmap.GetDpiY();
  }

  // Works in a vector because libtiff seeks back to patch offsets, and so that a failure leaves
  // the stream untouched.
  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams& params) const override {
    std::vector<uint8_t> out;
    TTiffMemory m;
    m.out = &out;
    {
      // The handle lives in this inner block so that TIFFClose has run before the vector is handed
      // on.
      TTiffPtr t = openTiff(m, "w");
      if (!t) throw EImageError(std::string("Cannot write the TIFF picture: ") + m.message);
      const bool alpha = bitmap.HasAlphaChannel();
      const uint16_t samples = alpha ? 4 : 3;
      TIFF* f = t.get();
      LibTiff().TIFFSetField(f, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(bitmap.GetWidth()));
      LibTiff().TIFFSetField(f, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(bitmap.GetHeight()));
      LibTiff().TIFFSetField(f, TIFFTAG_BITSPERSAMPLE, 8);
      LibTiff().TIFFSetField(f, TIFFTAG_SAMPLESPERPIXEL, samples);
      LibTiff().TIFFSetField(f, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
      LibTiff().TIFFSetField(f, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
      LibTiff().TIFFSetField(f, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
      if (alpha) {
        // Marks the alpha as straight, so Load copies the colours back unchanged instead of
        // dividing them by alpha.
        const uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        LibTiff().TIFFSetField(f, TIFFTAG_EXTRASAMPLES, 1, &kind);
      }
      uint16_t compression = COMPRESSION_NONE;
      switch (params.TiffCompression) {
        case TTiffCompression::tcNone:
          compression = COMPRESSION_NONE;
          break;
        case TTiffCompression::tcLZW:
          compression = COMPRESSION_LZW;
          break;
        case TTiffCompression::tcDeflate:
          compression = COMPRESSION_ADOBE_DEFLATE;
          break;
        case TTiffCompression::tcPackBits:
          compression = COMPRESSION_PACKBITS;
          break;
      }
      LibTiff().TIFFSetField(f, TIFFTAG_COMPRESSION, compression);
      // The predictor tag exists only for these codecs, and libtiff knows it only after the
      // compression has been set.
      if (compression == COMPRESSION_LZW || compression == COMPRESSION_ADOBE_DEFLATE)
        LibTiff().TIFFSetField(f, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
      // The default strip size is worked out from the line size, so width, bits and samples must
      // be set by now.
      LibTiff().TIFFSetField(f, TIFFTAG_ROWSPERSTRIP, LibTiff().TIFFDefaultStripSize(f, 0));
      const int32_t dx = SaveDpiX(bitmap, params), dy = SaveDpiY(bitmap, params);
      // Without both values no resolution is written, and Load then reports 0.
      if (dx > 0 && dy > 0) {
        LibTiff().TIFFSetField(f, TIFFTAG_XRESOLUTION, static_cast<float>(dx));
        LibTiff().TIFFSetField(f, TIFFTAG_YRESOLUTION, static_cast<float>(dy));
        LibTiff().TIFFSetField(f, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
      }
      std::vector<uint8_t> row(static_cast<size_t>(bitmap.GetWidth()) * samples);
      for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        if (alpha)
          RowToRGBA(bitmap, y, row.data());
        else
          RowToRGB(bitmap, y, row.data());
        if (LibTiff().TIFFWriteScanline(f, row.data(), static_cast<uint32_t>(y), 0) != 1)
          throw EImageError(std::string("Cannot write the TIFF picture: ") + m.message);
      }
      // Written explicitly because TIFFClose returns no result by which a failure could be
      // noticed.
      if (!LibTiff().TIFFWriteDirectory(f))
        throw EImageError(std::string("Cannot write the TIFF picture: ") + m.message);
    }
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  }
};

}  // namespace

// One stateless instance, built on the first call and shared by all callers.
const TImageCodec& TiffCodec() {
  static const TTiffCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
