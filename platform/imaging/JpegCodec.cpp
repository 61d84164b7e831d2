#include "platform/imaging/JpegCodec.h"

// jpeglib.h needs size_t and FILE declared before it.
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "platform/imaging/ImageOps.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

// Progressive files with thousands of tiny scans cost minutes of work for nothing.
constexpr int kMaxScans = 500;
// Memory libjpeg may take for a progressive file's coefficients; more fails instead of swapping.
constexpr long kMaxDecoderMemory = 768L << 20;
// A Huffman-coded sequential scan spends at least 2 bits (a DC and an end-of-block code) on
// every 8 x 8 block of every component: at most 256 pixels per byte of the file.
constexpr double kMaxPixelsPerByte = 256.0;
// A progressive file spends at least a bit on every block's DC in its first DC scan, and with the
// most uneven sampling (4 x 1 beside 1 x 4) a component has a block for every 256 pixels: at most
// 2048 pixels per byte. Arithmetic coding can go below a bit, but no photograph comes near that
// rate; the bound keeps a few hundred bytes from claiming the coefficient memory and the decoding
// time of a hundred megapixels before the data runs out.
constexpr double kMaxPixelsPerByteProgressive = 2048.0;

// libjpeg's errors must not return to it: error_exit jumps back to the setjmp of the phase that
// is running. Functions holding a setjmp keep only trivially destructible locals, and the C++
// objects (bitmap, buffers) live in the caller's frame, so the jump skips no destructor.
struct TJpegErrorMgr {
  jpeg_error_mgr pub;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void onErrorExit(j_common_ptr c) {
  auto* e = reinterpret_cast<TJpegErrorMgr*>(c->err);
  (*c->err->format_message)(c, e->message);
  longjmp(e->jump, 1);
}

// A file that ends early is refused rather than shown half grey; other warnings (stray bytes
// before a marker, common in camera files) are let pass.
void onEmitMessage(j_common_ptr c, int level) {
  if (level >= 0) return;
  if (c->err->msg_code == JWRN_JPEG_EOF) onErrorExit(c);
  c->err->num_warnings++;
}

void onOutputMessage(j_common_ptr) {}

void onProgress(j_common_ptr c) {
  if (!c->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  if (d->input_scan_number > kMaxScans) {
    auto* e = reinterpret_cast<TJpegErrorMgr*>(c->err);
    std::snprintf(e->message, sizeof e->message, "more than %d scans", kMaxScans);
    longjmp(e->jump, 1);
  }
}

void initErrors(TJpegErrorMgr& e) {
  jpeg_std_error(&e.pub);
  e.pub.error_exit = onErrorExit;
  e.pub.emit_message = onEmitMessage;
  e.pub.output_message = onOutputMessage;
  e.message[0] = 0;
}

struct TJpegDecode {
  jpeg_decompress_struct cinfo;
  TJpegErrorMgr err;
  jpeg_progress_mgr progress;
  bool created = false;
  const uint8_t* data = nullptr;
  size_t size = 0;
  int32_t denominator = 1;
  bool cmyk = false;
};

bool decodeHeader(TJpegDecode* d) {
  if (setjmp(d->err.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  d->cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
  d->progress.progress_monitor = onProgress;
  d->cinfo.progress = &d->progress;
  jpeg_mem_src(&d->cinfo, const_cast<unsigned char*>(d->data), static_cast<unsigned long>(d->size));
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&d->cinfo, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&d->cinfo, TRUE);
  return true;
}

// The ICC profile of the APP2 markers, joined in their order; none when they are damaged.
void readIccProfile(TJpegDecode* d, std::vector<uint8_t>& profile) {
  profile.clear();
  if (setjmp(d->err.jump)) return;
  JOCTET* data = nullptr;
  unsigned int length = 0;
  if (jpeg_read_icc_profile(&d->cinfo, &data, &length) && data) profile.assign(data, data + length);
  std::free(data);
}

bool decodeStart(TJpegDecode* d) {
  if (setjmp(d->err.jump)) return false;
  d->cinfo.scale_num = 1;
  d->cinfo.scale_denom = static_cast<unsigned>(d->denominator);
  d->cmyk = d->cinfo.jpeg_color_space == JCS_CMYK || d->cinfo.jpeg_color_space == JCS_YCCK;
  d->cinfo.out_color_space = d->cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_start_decompress(&d->cinfo);
  return true;
}

void cmykToBgr(const uint8_t* cmyk, uint8_t* bgr, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
    uint32_t c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    // Adobe's writers store the inks inverted; plain CMYK stores them as they are.
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    bgr[0] = static_cast<uint8_t>((y * k + 127) / 255);
    bgr[1] = static_cast<uint8_t>((m * k + 127) / 255);
    bgr[2] = static_cast<uint8_t>((c * k + 127) / 255);
  }
}

bool decodeRows(TJpegDecode* d, TIEBitmap* bitmap, uint8_t* cmykRow, const TCmykToSrgb* profile) {
  if (setjmp(d->err.jump)) return false;
  j_decompress_ptr c = &d->cinfo;
  while (c->output_scanline < c->output_height) {
    const JDIMENSION y = c->output_scanline;
    JSAMPROW row = d->cmyk ? cmykRow : bitmap->ScanLine(static_cast<int32_t>(y));
    if (jpeg_read_scanlines(c, &row, 1) != 1) {
      std::snprintf(d->err.message, sizeof d->err.message, "no more rows");
      return false;
    }
    if (d->cmyk && profile)
      profile->Row(cmykRow, bitmap->ScanLine(static_cast<int32_t>(y)), c->output_width);
    else if (d->cmyk)
      cmykToBgr(cmykRow, bitmap->ScanLine(static_cast<int32_t>(y)), c->output_width,
                c->saw_Adobe_marker != 0);
  }
  jpeg_finish_decompress(c);
  return true;
}

struct TJpegDecodeGuard {
  TJpegDecode* d;
  ~TJpegDecodeGuard() {
    if (d->created) jpeg_destroy_decompress(&d->cinfo);
  }
};

// The file goes out to a stream in pieces of kDestBuffer bytes. A stream error cannot pass
// through libjpeg: it is kept and the encoder left by its error jump, then thrown again.
constexpr size_t kDestBuffer = 64 * 1024;

struct TStreamDest {
  jpeg_destination_mgr pub;
  rtl::TStream* stream = nullptr;
  std::exception_ptr failure;
  JOCTET buffer[kDestBuffer];
};

bool writeDest(j_compress_ptr c, size_t count) {
  auto* d = reinterpret_cast<TStreamDest*>(c->dest);
  try {
    d->stream->WriteBuffer(d->buffer, static_cast<int64_t>(count));
    return true;
  } catch (...) {
    d->failure = std::current_exception();
  }
  return false;
}

void onInitDest(j_compress_ptr c) {
  c->dest->next_output_byte = reinterpret_cast<TStreamDest*>(c->dest)->buffer;
  c->dest->free_in_buffer = kDestBuffer;
}

boolean onEmptyDest(j_compress_ptr c) {
  if (!writeDest(c, kDestBuffer)) longjmp(reinterpret_cast<TJpegErrorMgr*>(c->err)->jump, 1);
  onInitDest(c);
  return TRUE;
}

void onTermDest(j_compress_ptr c) {
  if (!writeDest(c, kDestBuffer - c->dest->free_in_buffer))
    longjmp(reinterpret_cast<TJpegErrorMgr*>(c->err)->jump, 1);
}

struct TJpegEncode {
  jpeg_compress_struct cinfo;
  TJpegErrorMgr err;
  bool created = false;
  unsigned char* out = nullptr;
  unsigned long outSize = 0;
  TStreamDest* streamDest = nullptr;  // when set, the file goes there instead of to out
  int quality = 80;
  TJpegSampling sampling = TJpegSampling::js2x2;
  bool optimal = false, progressive = false;
  int32_t dpiX = 0, dpiY = 0;
};

bool encodeAll(TJpegEncode* e, int32_t width, int32_t height, const TJpegRowSource* rows) {
  if (setjmp(e->err.jump)) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  j_compress_ptr c = &e->cinfo;
  if (e->streamDest) {
    e->streamDest->pub.init_destination = onInitDest;
    e->streamDest->pub.empty_output_buffer = onEmptyDest;
    e->streamDest->pub.term_destination = onTermDest;
    c->dest = &e->streamDest->pub;
  } else {
    jpeg_mem_dest(c, &e->out, &e->outSize);
  }
  c->image_width = static_cast<JDIMENSION>(width);
  c->image_height = static_cast<JDIMENSION>(height);
  c->input_components = 3;
  c->in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, e->quality, TRUE);
  const int h = e->sampling == TJpegSampling::js1x1 ? 1 : 2;
  const int v = e->sampling == TJpegSampling::js2x2 ? 2 : 1;
  c->comp_info[0].h_samp_factor = h;
  c->comp_info[0].v_samp_factor = v;
  for (int i = 1; i < 3; ++i) c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
  c->optimize_coding = e->optimal ? TRUE : FALSE;
  if (e->progressive) jpeg_simple_progression(c);
  c->write_JFIF_header = TRUE;
  if (e->dpiX > 0 && e->dpiY > 0) {
    c->density_unit = 1;
    c->X_density = static_cast<UINT16>(e->dpiX > 65535 ? 65535 : e->dpiX);
    c->Y_density = static_cast<UINT16>(e->dpiY > 65535 ? 65535 : e->dpiY);
  }
  jpeg_start_compress(c, TRUE);
  while (c->next_scanline < c->image_height) {
    JSAMPROW row = const_cast<uint8_t*>((*rows)(static_cast<int32_t>(c->next_scanline)));
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

void setupEncode(TJpegEncode& e, const TIOParams& params, int32_t dpiX, int32_t dpiY) {
  std::memset(&e.cinfo, 0, sizeof e.cinfo);
  initErrors(e.err);
  e.cinfo.err = &e.err.pub;
  e.quality = params.JpegQuality < 1 ? 1 : params.JpegQuality > 100 ? 100 : params.JpegQuality;
  e.sampling = params.JpegSampling;
  e.optimal = params.JpegOptimalHuffman;
  e.progressive = params.JpegProgressive;
  e.dpiX = dpiX;
  e.dpiY = dpiY;
}

struct TJpegEncodeGuard {
  TJpegEncode* e;
  ~TJpegEncodeGuard() {
    if (e->created) jpeg_destroy_compress(&e->cinfo);
    std::free(e->out);
  }
};

// What the EXIF block tells: orientation and resolution. A damaged block is ignored, never an
// error: the picture itself may be fine.
struct TExifInfo {
  int32_t orientation = 1;
  double xRes = 0, yRes = 0;
  int32_t resUnit = 2;
};

void parseExif(const uint8_t* p, size_t n, TExifInfo& out) {
  if (n < 14 || std::memcmp(p, "Exif\0\0", 6) != 0) return;
  p += 6;
  n -= 6;
  bool le;
  if (p[0] == 'I' && p[1] == 'I')
    le = true;
  else if (p[0] == 'M' && p[1] == 'M')
    le = false;
  else
    return;
  auto u16 = [&](size_t off) -> uint32_t {
    return le ? uint32_t{p[off]} | uint32_t{p[off + 1]} << 8 : uint32_t{p[off]} << 8 | p[off + 1];
  };
  auto u32 = [&](size_t off) -> uint32_t {
    return le ? u16(off) | u16(off + 2) << 16 : u16(off) << 16 | u16(off + 2);
  };
  if (u16(2) != 42) return;
  const uint32_t ifd = u32(4);
  if (ifd < 8 || ifd > n - 2) return;
  const uint32_t count = u16(ifd);
  auto rational = [&](uint32_t off) -> double {
    if (off > n - 8) return 0;
    const uint32_t den = u32(off + 4);
    return den == 0 ? 0 : static_cast<double>(u32(off)) / den;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = ifd + 2 + static_cast<size_t>(i) * 12;
    if (e + 12 > n) break;
    const uint32_t tag = u16(e), type = u16(e + 2);
    if (tag == 0x0112 && type == 3) out.orientation = static_cast<int32_t>(u16(e + 8));
    if (tag == 0x011A && type == 5) out.xRes = rational(u32(e + 8));
    if (tag == 0x011B && type == 5) out.yRes = rational(u32(e + 8));
    if (tag == 0x0128 && type == 3) out.resUnit = static_cast<int32_t>(u16(e + 8));
  }
}

int32_t exifDpi(double value, int32_t unit) {
  if (!(value > 0 && value < 1e6)) return 0;
  if (unit == 2) return static_cast<int32_t>(std::nearbyint(value));
  if (unit == 3) return static_cast<int32_t>(std::nearbyint(value * 2.54));
  return 0;
}

[[noreturn]] void fail(const char* detail) {
  throw EImageError(std::string("Damaged JPEG picture: ") + detail);
}

class TJpegCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioJPEG; }

  bool Detect(const uint8_t* head, size_t size) const override {
    return size >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF;
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    auto d = std::make_unique<TJpegDecode>();
    std::memset(&d->cinfo, 0, sizeof d->cinfo);
    initErrors(d->err);
    d->cinfo.err = &d->err.pub;
    d->data = data;
    d->size = size;
    TJpegDecodeGuard guard{d.get()};
    if (!decodeHeader(d.get())) fail(d->err.message);

    const int32_t w = static_cast<int32_t>(d->cinfo.image_width);
    const int32_t h = static_cast<int32_t>(d->cinfo.image_height);
    CheckImageSize(d->cinfo.image_width, d->cinfo.image_height);
    const bool sequentialHuffman = !d->cinfo.progressive_mode && !d->cinfo.arith_code;
    const double perByte = sequentialHuffman ? kMaxPixelsPerByte : kMaxPixelsPerByteProgressive;
    if (static_cast<double>(w) * h > static_cast<double>(size) * perByte + 65536.0)
      fail("the image data is too short for its size");
    TExifInfo exif;
    for (jpeg_saved_marker_ptr m = d->cinfo.marker_list; m; m = m->next)
      if (m->marker == JPEG_APP0 + 1) {
        parseExif(m->data, m->data_length, exif);
        break;
      }
    if (exif.orientation < 1 || exif.orientation > 8) exif.orientation = 1;
    readIccProfile(d.get(), params.IccProfile);
    const bool turn = params.EnableAdjustOrientation && exif.orientation != 1;

    switch (params.JpegScale) {
      case TJpegScale::jsFullSize:
        d->denominator = 1;
        break;
      case TJpegScale::jsHalf:
        d->denominator = 2;
        break;
      case TJpegScale::jsQuarter:
        d->denominator = 4;
        break;
      case TJpegScale::jsEighth:
        d->denominator = 8;
        break;
      case TJpegScale::jsAutoCalc: {
        // The target is asked for upright; the file stores the picture before the turn.
        const bool swap = turn && OrientationSwapsSides(exif.orientation);
        d->denominator = JpegAutoScaleDenominator(w, h, swap ? params.TargetHeight : params.TargetWidth,
                                                  swap ? params.TargetWidth : params.TargetHeight);
        break;
      }
    }
    if (!decodeStart(d.get())) fail(d->err.message);
    // The decoder writes every row, so a reused buffer is not cleared first; a load that fails
    // midway leaves no stale rows behind, as the loader then empties the bitmap.
    bitmap.AllocateForOverwrite(static_cast<int32_t>(d->cinfo.output_width),
                                static_cast<int32_t>(d->cinfo.output_height));
    std::vector<uint8_t> cmykRow(d->cmyk ? static_cast<size_t>(d->cinfo.output_width) * 4 : 0);
    // A CMYK picture's own profile is applied here: afterwards its inks are gone.
    std::unique_ptr<TCmykToSrgb> profile;
    if (d->cmyk && ColorManagement() && !params.IccProfile.empty()) {
      profile = std::make_unique<TCmykToSrgb>(params.IccProfile, d->cinfo.saw_Adobe_marker != 0);
      if (!profile->Ready()) profile.reset();
    }
    if (!decodeRows(d.get(), &bitmap, cmykRow.data(), profile.get())) fail(d->err.message);

    int32_t dpiX = 0, dpiY = 0;
    if (d->cinfo.saw_JFIF_marker && d->cinfo.density_unit == 1) {
      dpiX = d->cinfo.X_density;
      dpiY = d->cinfo.Y_density;
    } else if (d->cinfo.saw_JFIF_marker && d->cinfo.density_unit == 2) {
      dpiX = static_cast<int32_t>(std::nearbyint(d->cinfo.X_density * 2.54));
      dpiY = static_cast<int32_t>(std::nearbyint(d->cinfo.Y_density * 2.54));
    } else {
      dpiX = exifDpi(exif.xRes, exif.resUnit);
      dpiY = exifDpi(exif.yRes, exif.resUnit);
    }
    bitmap.SetDpiX(dpiX);
    bitmap.SetDpiY(dpiY);
    if (turn) ApplyExifOrientation(bitmap, exif.orientation);
    params.DpiX = bitmap.GetDpiX();
    params.DpiY = bitmap.GetDpiY();
    params.OriginalWidth = w;
    params.OriginalHeight = h;
    params.JpegScaleDenominator = d->denominator;
    params.ExifOrientation = exif.orientation;
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams& params) const override {
    auto e = std::make_unique<TJpegEncode>();
    setupEncode(*e, params, SaveDpiX(bitmap, params), SaveDpiY(bitmap, params));
    TJpegEncodeGuard guard{e.get()};
    const TJpegRowSource rows = [&bitmap](int32_t y) { return bitmap.ScanLine(y); };
    if (!encodeAll(e.get(), bitmap.GetWidth(), bitmap.GetHeight(), &rows))
      throw EImageError(std::string("Cannot write the JPEG picture: ") + e->err.message);
    stream.WriteBuffer(e->out, static_cast<int64_t>(e->outSize));
  }
};

}  // namespace

int32_t JpegAutoScaleDenominator(int32_t width, int32_t height, int32_t targetWidth, int32_t targetHeight) {
  if (targetWidth <= 0 || targetHeight <= 0) return 1;
  for (int32_t d = 8; d > 1; d /= 2) {
    const int64_t sw = (int64_t{width} + d - 1) / d, sh = (int64_t{height} + d - 1) / d;
    if (sw >= targetWidth && sh >= targetHeight) return d;
  }
  return 1;
}

void SaveJpegRows(rtl::TStream& stream, int32_t width, int32_t height, const TIOParams& params,
                  const TJpegRowSource& rows) {
  if (width <= 0 || height <= 0) throw EImageError("Cannot save an empty picture");
  auto e = std::make_unique<TJpegEncode>();
  setupEncode(*e, params, params.DpiX, params.DpiY);
  auto dest = std::make_unique<TStreamDest>();
  dest->stream = &stream;
  e->streamDest = dest.get();
  TJpegEncodeGuard guard{e.get()};
  if (!encodeAll(e.get(), width, height, &rows)) {
    if (dest->failure) std::rethrow_exception(dest->failure);
    throw EImageError(std::string("Cannot write the JPEG picture: ") + e->err.message);
  }
}

const TImageCodec& JpegCodec() {
  static const TJpegCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
