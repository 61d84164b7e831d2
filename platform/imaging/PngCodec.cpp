/*
 * Reads and writes PNG through libpng, whose callbacks work on memory when reading and on a stream
 * when writing. Loading goes in two phases: the header is read and the conversions to 8-bit RGB or
 * RGBA are set up, then, once the size has been checked and the memory allocated, the rows are
 * read. Both savers end in one shared writer that asks a row source for each line. A libpng error
 * jumps back into the running phase, which returns false, and its caller turns the kept message
 * into an exception after the C frames are gone.
 */
#include "platform/imaging/PngCodec.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

// libpng reports errors through a callback that must not return. We jump back to the setjmp of the
// phase that is running; the functions holding a setjmp keep only trivially destructible locals,
// so the jump skips no destructor. Everything owned lives in the caller's frame.
struct TPngContext {
  // data, size and pos serve reading, with pos never beyond size; stream and writeError serve
  // writing.
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  rtl::TStream* stream = nullptr;
  std::exception_ptr writeError;
  char message[256] = {};
};

// The text is copied into the context because the jump abandons the frames it may live in. Calls
// that can raise a libpng error belong in a function that has armed setjmp first.
void onError(png_structp png, png_const_charp msg) {
  auto* ctx = static_cast<TPngContext*>(png_get_error_ptr(png));
  std::snprintf(ctx->message, sizeof ctx->message, "%s", msg ? msg : "unknown error");
  png_longjmp(png, 1);
}

// Drops warnings; without a handler libpng would print them to stderr.
void onWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep out, size_t count) {
  auto* ctx = static_cast<TPngContext*>(png_get_io_ptr(png));
  // Comparing with what is left, rather than adding count to pos, cannot overflow.
  if (count > ctx->size - ctx->pos) png_error(png, "the file is truncated");
  std::memcpy(out, ctx->data + ctx->pos, count);
  ctx->pos += count;
}

// A C++ exception must not travel through libpng's C frames, so it is stored here and thrown again
// by writePng. The error is raised only after the catch block has ended, because a jump out of the
// handler would skip the end of its exception.
void writeData(png_structp png, png_bytep data, size_t count) {
  auto* ctx = static_cast<TPngContext*>(png_get_io_ptr(png));
  bool failed = false;
  try {
    ctx->stream->WriteBuffer(data, static_cast<int64_t>(count));
  } catch (...) {
    ctx->writeError = std::current_exception();
    failed = true;
  }
  if (failed) png_error(png, "the stream refused the data");
}

// Needed although empty: given a null pointer, libpng would use its own flush, which takes the io
// pointer for a FILE.
void flushData(png_structp) {}

struct TPngHeader {
  png_uint_32 width = 0, height = 0;
  // channels is counted after the conversions, so it is 3 or 4 whatever the file stores.
  int colorType = 0, interlace = 0, channels = 0;
  size_t fileRowBytes = 0;  // a row as the file codes it, before any expansion
  bool hasAlpha = false;
  png_uint_32 resX = 0, resY = 0;
  int resUnit = 0;
  bool hasRes = false;
  std::vector<uint8_t> icc;
};

// Reads everything before the pixels and registers the conversions. Results go through the pointer
// into the caller's struct, so they outlive a jump back to the setjmp.
bool readHeader(png_structp png, png_infop info, TPngHeader* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_charp iccName = nullptr;
  int iccCompression = 0;
  png_bytep icc = nullptr;
  png_uint_32 iccLength = 0;
  // The profile belongs to libpng's info structure, hence the copy.
  if (png_get_iCCP(png, info, &iccName, &iccCompression, &icc, &iccLength) && icc)
    h->icc.assign(icc, icc + iccLength);
  int bitDepth = 0;
  png_get_IHDR(png, info, &h->width, &h->height, &bitDepth, &h->colorType, &h->interlace, nullptr, nullptr);
  // Must come before png_read_update_info, which changes the answer: 800 pixels of 1-bit grey are
  // 100 bytes here and 2400 once expanded to RGB.
  h->fileRowBytes = png_get_rowbytes(png, info);
  h->hasAlpha = (h->colorType & PNG_COLOR_MASK_ALPHA) != 0;
  // Transparency given by a tRNS chunk does not show in the colour type, so the alpha flag is
  // raised separately.
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    h->hasAlpha = true;
  }
  if (bitDepth == 16) png_set_strip_16(png);
  if (h->colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if ((h->colorType & PNG_COLOR_MASK_COLOR) == 0) {
    if (bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  // Applies the conversions requested above; only after this does the channel count describe the
  // rows that png_read_row delivers.
  png_read_update_info(png, info);
  h->channels = png_get_channels(png, info);
  h->hasRes = png_get_pHYs(png, info, &h->resX, &h->resY, &h->resUnit) != 0;
  return true;
}

void storeRow(const uint8_t* src, int channels, TIEBitmap* bitmap, int32_t y) {
  uint8_t* dst = bitmap->ScanLine(y);
  uint8_t* alpha = channels == 4 ? bitmap->AlphaScanLine(y) : nullptr;
  const int32_t w = bitmap->GetWidth();
  for (int32_t x = 0; x < w; ++x, src += channels, dst += 3) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    if (alpha) alpha[x] = src[3];
  }
}

// Non-interlaced files go row by row through one row buffer; interlaced ones need the whole image
// in libpng's layout, because every pass refines the rows of the one before.
bool readRows(png_structp png, png_infop info, const TPngHeader* h, TIEBitmap* bitmap, uint8_t* buffer) {
  if (setjmp(png_jmpbuf(png))) return false;
  const size_t rowBytes = static_cast<size_t>(h->width) * h->channels;
  const int32_t height = static_cast<int32_t>(h->height);
  if (h->interlace == PNG_INTERLACE_NONE) {
    for (int32_t y = 0; y < height; ++y) {
      png_read_row(png, buffer, nullptr);
      storeRow(buffer, h->channels, bitmap, y);
    }
  } else {
    // An interlaced file takes seven passes. Each must get the same row memory again, as it fills
    // in only some of the pixels.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
      for (int32_t y = 0; y < height; ++y) png_read_row(png, buffer + y * rowBytes, nullptr);
    for (int32_t y = 0; y < height; ++y) storeRow(buffer + y * rowBytes, h->channels, bitmap, y);
  }
  // Reads on to the closing chunk, so a file cut off after its last row is still reported as
  // damaged.
  png_read_end(png, nullptr);
  (void)info;
  return true;
}

struct TPngReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every way out of the owner, exceptions included. A failed creation leaves null
  // pointers, which libpng accepts here.
  ~TPngReadGuard() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

struct TPngWriteGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~TPngWriteGuard() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

struct TPngWriteSettings {
  int level = 5;
  int filters = PNG_ALL_FILTERS;
  uint32_t ppmX = 0, ppmY = 0;
};

// rows gives each row as RGB or, with alpha, RGBA bytes.
bool writeAll(png_structp png, png_infop info, int32_t width, int32_t height, bool alpha, const TPngWriteSettings* s,
              const TPngRowSource* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  // With either value 0 no resolution is written at all.
  if (s->ppmX > 0 && s->ppmY > 0) png_set_pHYs(png, info, s->ppmX, s->ppmY, PNG_RESOLUTION_METER);
  png_set_compression_level(png, s->level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, s->filters);
  png_write_info(png, info);
  // The row source runs before libpng is entered, so an exception it throws crosses no C frames
  // and leaves as usual.
  for (int32_t y = 0; y < height; ++y) png_write_row(png, const_cast<png_bytep>((*rows)(y)));
  png_write_end(png, info);
  return true;
}

int filterFlags(TPngFilter filter) {
  switch (filter) {
    case TPngFilter::pfNone:
      return PNG_FILTER_NONE;
    case TPngFilter::pfSub:
      return PNG_FILTER_SUB;
    case TPngFilter::pfUp:
      return PNG_FILTER_UP;
    case TPngFilter::pfAverage:
      return PNG_FILTER_AVG;
    case TPngFilter::pfPaeth:
      return PNG_FILTER_PAETH;
    case TPngFilter::pfAll:
      break;
  }
  // Reached by pfAll and by any value outside the enumeration.
  return PNG_ALL_FILTERS;
}

[[noreturn]] void fail(const char* detail) {
  throw EImageError(std::string("Damaged PNG picture: ") + detail);
}

// Shared by both ways of saving. ctx is declared before the guard, so the pointers libpng holds to
// it stay valid until its structures are destroyed.
void writePng(rtl::TStream& stream, int32_t width, int32_t height, bool alpha, uint32_t ppmX, uint32_t ppmY,
              const TIOParams& params, const TPngRowSource& rows) {
  TPngContext ctx;
  ctx.stream = &stream;
  TPngWriteGuard g;
  g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning);
  if (!g.png) throw EImageError("Not enough memory to write a PNG picture");
  g.info = png_create_info_struct(g.png);
  if (!g.info) throw EImageError("Not enough memory to write a PNG picture");
  png_set_write_fn(g.png, &ctx, writeData, flushData);
  TPngWriteSettings s;
  // Out-of-range levels are clamped to 0 to 9: -3 becomes 0 and 12 becomes 9.
  s.level = params.PngCompression < 0 ? 0 : params.PngCompression > 9 ? 9 : params.PngCompression;
  s.filters = filterFlags(params.PngFilter);
  s.ppmX = ppmX;
  s.ppmY = ppmY;
  if (!writeAll(g.png, g.info, width, height, alpha, &s, &rows)) {
    // The stream's own exception goes first; libpng's message would only say that the data was
    // refused.
    if (ctx.writeError) std::rethrow_exception(ctx.writeError);
    throw EImageError(std::string("Cannot write the PNG picture: ") + ctx.message);
  }
}

class TPngCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioPNG; }

  bool Detect(const uint8_t* head, size_t size) const override {
    return size >= sizeof kSignature && std::memcmp(head, kSignature, sizeof kSignature) == 0;
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    TPngContext ctx;
    ctx.data = data;
    ctx.size = size;
    TPngReadGuard g;
    g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &ctx, onError, onWarning);
    if (!g.png) throw EImageError("Not enough memory to read a PNG picture");
    g.info = png_create_info_struct(g.png);
    if (!g.info) throw EImageError("Not enough memory to read a PNG picture");
    png_set_read_fn(g.png, &ctx, readData);
    // The limits must be set before the header is read, as libpng tests the size then. The next
    // call caps the memory one chunk may take at 16 MiB.
    png_set_user_limits(g.png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(g.png, 16u << 20);

    TPngHeader h;
    if (!readHeader(g.png, g.info, &h)) fail(ctx.message);
    CheckImageSize(h.width, h.height);
    // Deflate shrinks data at most about 1032 to 1: a header that promises far more pixels than
    // the rest of the file could hold is refused before anything is allocated. What is inflated
    // is the file's own rows (a 1-bit grey pixel is an eighth of a byte), not the expanded ones;
    // an interlaced picture's passes add a few filter bytes a row.
    const double rawBytes = (static_cast<double>(h.fileRowBytes) + 7) * h.height;
    // For example, 20000 x 20000 RGB promises about 1.2 billion bytes; with 1000 bytes left the
    // bound is 1,165,536 and the file is refused. Doubles keep the products from overflowing.
    if (rawBytes > static_cast<double>(size - ctx.pos) * 1100.0 + 65536.0)
      fail("the image data is too short for its size");
    if (h.width == 0 || h.height == 0) fail("the image has no pixels");

    params.OriginalWidth = static_cast<int32_t>(h.width);
    params.OriginalHeight = static_cast<int32_t>(h.height);
    // Also replaces an older profile with an empty one when the file has none.
    params.IccProfile = std::move(h.icc);
    bitmap.Allocate(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height));
    if (h.hasAlpha) bitmap.FillAlphaChannel(255);
    std::vector<uint8_t> buffer;
    try {
      // A 1000 x 1000 RGB picture takes 3000 bytes here, or 3,000,000 when interlaced.
      buffer.resize(static_cast<size_t>(h.width) * h.channels *
                    (h.interlace == PNG_INTERLACE_NONE ? 1 : h.height));
    } catch (const std::bad_alloc&) {
      throw EImageError("Not enough memory to read a PNG picture");
    }
    if (!readRows(g.png, g.info, &h, &bitmap, buffer.data())) fail(ctx.message);

    int32_t dpiX = 0, dpiY = 0;
    // With an unknown unit the two numbers give only the pixel's aspect ratio, so the resolution
    // stays 0.
    if (h.hasRes && h.resUnit == PNG_RESOLUTION_METER) {
      dpiX = DpiFromDotsPerMetre(h.resX);
      dpiY = DpiFromDotsPerMetre(h.resY);
    }
    params.DpiX = dpiX;
    params.DpiY = dpiY;
    bitmap.SetDpiX(dpiX);
    bitmap.SetDpiY(dpiY);
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams& params) const override {
    const bool alpha = bitmap.HasAlphaChannel();
    // Four bytes a pixel hold either layout. The same buffer is returned for each row, which the
    // row source's contract allows.
    std::vector<uint8_t> row(static_cast<size_t>(bitmap.GetWidth()) * 4);
    const TPngRowSource rows = [&](int32_t y) -> const uint8_t* {
      if (alpha)
        RowToRGBA(bitmap, y, row.data());
      else
        RowToRGB(bitmap, y, row.data());
      return row.data();
    };
    writePng(stream, bitmap.GetWidth(), bitmap.GetHeight(), alpha, DotsPerMetreFromDpi(SaveDpiX(bitmap, params)),
             DotsPerMetreFromDpi(SaveDpiY(bitmap, params)), params, rows);
  }
};

}  // namespace

void SavePngRows(rtl::TStream& stream, int32_t width, int32_t height, const TIOParams& params,
                 const TPngRowSource& rows) {
  if (width < 1 || height < 1) throw EImageError("Cannot write an empty PNG picture");
  // There is no bitmap to ask here, so the resolution comes from params alone, and the rows are
  // taken as RGB without alpha.
  writePng(stream, width, height, false, DotsPerMetreFromDpi(params.DpiX), DotsPerMetreFromDpi(params.DpiY), params,
           rows);
}

const TImageCodec& PngCodec() {
  static const TPngCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
