/*
 * Reads and writes JPEG 2000 pictures through OpenJPEG, working in memory in both directions. Load
 * gives the library callbacks over the caller's buffer, checks the header before any samples are
 * decoded, and then turns grey, RGB, CMYK or YCC components into BGR rows and, where there is one,
 * an alpha plane. Save uses the same kind of callbacks over a growing vector and passes the
 * finished bytes to the stream in one call. TJp2Memory is the state the callbacks share; it also
 * keeps the library's error text for the exception. One class serves the file format and the bare
 * code stream, told apart by FBare.
 */
#include "platform/imaging/Jp2Codec.h"

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/rtl/LateLibrary.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

// OpenJPEG, mapped when a JPEG 2000 picture is first read or written, not at every start.
// clang-format off
#define VISTREL_OPENJPEG_FUNCTIONS(F)                                                              \
  F(opj_create_compress) F(opj_create_decompress) F(opj_decode) F(opj_decoder_set_strict_mode)     \
  F(opj_destroy_codec) F(opj_encode) F(opj_end_compress) F(opj_end_decompress)                     \
  F(opj_image_create) F(opj_image_destroy) F(opj_read_header)                                      \
  F(opj_set_default_decoder_parameters) F(opj_set_default_encoder_parameters)                      \
  F(opj_set_error_handler) F(opj_set_info_handler) F(opj_set_warning_handler)                      \
  F(opj_setup_decoder) F(opj_setup_encoder) F(opj_start_compress) F(opj_stream_create)             \
  F(opj_stream_destroy) F(opj_stream_set_read_function) F(opj_stream_set_seek_function)            \
  F(opj_stream_set_skip_function) F(opj_stream_set_user_data) F(opj_stream_set_user_data_length)   \
  F(opj_stream_set_write_function)
// clang-format on
VISTREL_LATE_TABLE(TOpenJpeg, VISTREL_OPENJPEG_FUNCTIONS)
constexpr const char* kOpenJpegLibrary = "libopenjp2.so.7";
// Table and loader are both generated from the list above, so a function has to be entered there
// before it can be called through openJpeg(). That accessor throws EImageError when the library is
// absent, so only JPEG 2000 pictures fail then.
VISTREL_LATE_LOADER(TOpenJpeg, loadOpenJpeg, kOpenJpegLibrary, VISTREL_OPENJPEG_FUNCTIONS)
#undef VISTREL_OPENJPEG_FUNCTIONS

const TOpenJpeg& openJpeg() { return LoadedOrFail(loadOpenJpeg(), "JPEG 2000", kOpenJpegLibrary); }

constexpr uint8_t kJp2Signature[12] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr uint8_t kJ2kSignature[4] = {0xFF, 0x4F, 0xFF, 0x51};
// openjpeg keeps every decoded sample as a 32-bit integer; cap what that may cost.
constexpr uint64_t kMaxSampleBytes = uint64_t{1} << 30;

// For reading, data and size are set and out stays null; for writing, out is set and size follows
// the furthest byte written. memSkip and memSeek tell the direction by whether out is null.
struct TJp2Memory {
  const uint8_t* data = nullptr;
  std::vector<uint8_t>* out = nullptr;
  uint64_t size = 0;
  uint64_t pos = 0;
  std::string message;
};

// OpenJPEG takes the largest size value, -1 converted, as the end of the stream. Before that a
// read may be short: at position 90 of 100, a request for 64 bytes yields 10.
OPJ_SIZE_T memRead(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<TJp2Memory*>(user);
  if (m->pos >= m->size) return static_cast<OPJ_SIZE_T>(-1);
  const uint64_t count = std::min<uint64_t>(n, m->size - m->pos);
  std::memcpy(buf, m->data + m->pos, count);
  m->pos += count;
  return static_cast<OPJ_SIZE_T>(count);
}

// Writes at pos, which may lie before the end after a seek back; bytes there are overwritten, and
// the vector grows only when the write reaches past its end.
OPJ_SIZE_T memWrite(void* buf, OPJ_SIZE_T n, void* user) {
  auto* m = static_cast<TJp2Memory*>(user);
  const uint64_t end = m->pos + n;
  try {
    if (end > m->out->size()) m->out->resize(end);
  } catch (...) {
    // The caller is C code, through which an exception must not travel, so a failed allocation
    // becomes the error value.
    return static_cast<OPJ_SIZE_T>(-1);
  }
  std::memcpy(m->out->data() + m->pos, buf, n);
  m->pos = end;
  m->size = std::max<uint64_t>(m->size, end);
  return n;
}

// When reading, a skip past the end stops there and returns the distance really covered: 20 asked
// for at position 90 of 100 gives 10, and at the end itself -1. When writing, pos may go beyond
// the vector; the next memWrite then fills the gap with zeros.
OPJ_OFF_T memSkip(OPJ_OFF_T n, void* user) {
  auto* m = static_cast<TJp2Memory*>(user);
  const int64_t target = static_cast<int64_t>(m->pos) + n;
  if (target < 0) return -1;
  if (!m->out && static_cast<uint64_t>(target) > m->size) {
    const OPJ_OFF_T skipped = static_cast<OPJ_OFF_T>(m->size - m->pos);
    m->pos = m->size;
    return skipped > 0 ? skipped : -1;
  }
  m->pos = static_cast<uint64_t>(target);
  return n;
}

// While reading, a seek to exactly the end is allowed, and the next memRead reports the end of the
// stream.
OPJ_BOOL memSeek(OPJ_OFF_T pos, void* user) {
  auto* m = static_cast<TJp2Memory*>(user);
  if (pos < 0 || (!m->out && static_cast<uint64_t>(pos) > m->size)) return OPJ_FALSE;
  m->pos = static_cast<uint64_t>(pos);
  return OPJ_TRUE;
}

// Only the first message is kept, as later ones tend to be consequences of it. Line ends are cut
// off because the text becomes part of an exception's message.
void onError(const char* msg, void* user) {
  auto* m = static_cast<TJp2Memory*>(user);
  if (m->message.empty() && msg) {
    m->message = msg;
    while (!m->message.empty() && (m->message.back() == '\n' || m->message.back() == '\r'))
      m->message.pop_back();
  }
}

// Takes warnings and information messages and drops them, so they never end up as the reason for a
// failure.
void onQuiet(const char*, void*) {}

// Owns the library's objects, so that each throw in Load and Save releases what had been created
// by then. A member set back to null is left alone.
struct TJp2Handles {
  opj_stream_t* stream = nullptr;
  opj_codec_t* codec = nullptr;
  opj_image_t* image = nullptr;
  ~TJp2Handles() {
    if (image) openJpeg().opj_image_destroy(image);
    if (codec) openJpeg().opj_destroy_codec(codec);
    if (stream) openJpeg().opj_stream_destroy(stream);
  }
};

// The stream keeps a pointer to m, so m must outlive it, and m.size must already be set when
// reading, since it is passed on here. The null argument means that OpenJPEG does not free m.
opj_stream_t* makeStream(TJp2Memory& m, bool input) {
  opj_stream_t* s = openJpeg().opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE);
  if (!s) throw EImageError("Not enough memory for a JPEG 2000 picture");
  openJpeg().opj_stream_set_user_data(s, &m, nullptr);
  if (input) {
    openJpeg().opj_stream_set_user_data_length(s, m.size);
    openJpeg().opj_stream_set_read_function(s, memRead);
  } else {
    openJpeg().opj_stream_set_write_function(s, memWrite);
  }
  openJpeg().opj_stream_set_skip_function(s, memSkip);
  openJpeg().opj_stream_set_seek_function(s, memSeek);
  return s;
}

void setHandlers(opj_codec_t* c, TJp2Memory& m) {
  openJpeg().opj_set_error_handler(c, onError, &m);
  openJpeg().opj_set_warning_handler(c, onQuiet, &m);
  openJpeg().opj_set_info_handler(c, onQuiet, &m);
}

// The library's own message is preferred; fallback names the failed step when it gave none.
[[noreturn]] void fail(const TJp2Memory& m, const char* fallback) {
  throw EImageError(std::string("Damaged JPEG 2000 picture: ") + (m.message.empty() ? fallback : m.message));
}

// One component's sample at output pixel (x, y), scaled to 0..255.
struct TComponentReader {
  // Points into the decoded image, so a reader is usable only while that image exists.
  const opj_image_comp_t* c;
  uint32_t gridX0, gridY0;
  // Shifts signed samples to start at 0: with 8 bits the offset is 128, and -128 to 127 become 0
  // to 255. It is 0 for unsigned components.
  int32_t offset;
  int64_t maxValue;

  uint8_t at(uint32_t x, uint32_t y) const {
    // Goes from the output pixel to the image's reference grid, then to the component's own
    // columns. With dx = 2 and origins at 0, pixels 6 and 7 both read column 3.
    int64_t cx = static_cast<int64_t>((gridX0 + x) / c->dx) - c->x0;
    int64_t cy = static_cast<int64_t>((gridY0 + y) / c->dy) - c->y0;
    // Rounding at the borders can point just outside the component, so the nearest edge sample is
    // used. The unsigned w - 1 relies on w being above 0, which Load checks before it builds the
    // readers.
    cx = std::clamp<int64_t>(cx, 0, c->w - 1);
    cy = std::clamp<int64_t>(cy, 0, c->h - 1);
    const int64_t v = std::clamp<int64_t>(int64_t{c->data[cy * c->w + cx]} + offset, 0, maxValue);
    // Scales with rounding: a 12-bit 2048 gives (2048 * 255 + 2047) / 4095 = 128. The product
    // needs 64 bits, as samples may have up to 31.
    return static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
  }
};

inline uint8_t clamp8(double v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

class TJp2Codec final : public TImageCodec {
 public:
  explicit TJp2Codec(bool bare) : FBare(bare) {}

  TIOFileType GetFileType() const override { return FBare ? TIOFileType::ioJ2K : TIOFileType::ioJP2; }

  bool Detect(const uint8_t* head, size_t size) const override {
    if (FBare)
      return size >= sizeof kJ2kSignature && std::memcmp(head, kJ2kSignature, sizeof kJ2kSignature) == 0;
    return size >= sizeof kJp2Signature && std::memcmp(head, kJp2Signature, sizeof kJp2Signature) == 0;
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    TJp2Memory m;
    m.data = data;
    m.size = size;
    // Declared after m and therefore destroyed before it, because stream and codec hold pointers
    // to m.
    TJp2Handles h;
    h.stream = makeStream(m, true);
    h.codec = openJpeg().opj_create_decompress(FBare ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!h.codec) throw EImageError("Not enough memory for a JPEG 2000 picture");
    // Set before the first call that can fail on the file's content, so that fail() has the
    // library's text to show.
    setHandlers(h.codec, m);
    opj_dparameters_t p;
    openJpeg().opj_set_default_decoder_parameters(&p);
    if (!openJpeg().opj_setup_decoder(h.codec, &p)) fail(m, "cannot set up the decoder");
    // A code stream that ends early is an error, not a blurred picture.
    openJpeg().opj_decoder_set_strict_mode(h.codec, OPJ_TRUE);
    if (!openJpeg().opj_read_header(h.stream, h.codec, &h.image) || !h.image) fail(m, "bad header");

    const opj_image_t* img = h.image;
    if (img->x1 <= img->x0 || img->y1 <= img->y0 || img->numcomps == 0) fail(m, "the image has no pixels");
    // Taken in 64 bits, because the corners are unsigned 32-bit values and the width need not fit
    // an int32_t until CheckImageSize has passed it.
    const int64_t w = int64_t{img->x1} - img->x0, hgt = int64_t{img->y1} - img->y0;
    CheckImageSize(w, hgt);
    uint64_t sampleBytes = 0;
    for (uint32_t i = 0; i < img->numcomps; ++i) {
      const opj_image_comp_t& c = img->comps[i];
      // at() divides by dx, dy and 2^prec - 1, so none of these may be 0, and the limit of 31 bits
      // keeps the sign offset's shift within range.
      if (c.dx == 0 || c.dy == 0 || c.dx > 255 || c.dy > 255 || c.prec == 0 || c.prec > 31)
        fail(m, "bad component");
      // Counted from the header, before opj_decode fills the samples: three full-size components
      // of 20000 x 20000 would need 4.8 GB and are refused, while one of 16384 x 16384 just
      // reaches the limit and passes.
      sampleBytes += uint64_t{c.w} * c.h * 4;
    }
    if (sampleBytes > kMaxSampleBytes)
      throw EImageError("Picture too large (" + std::to_string(w) + " x " + std::to_string(hgt) + ")");

    if (!openJpeg().opj_decode(h.codec, h.stream, h.image) ||
        !openJpeg().opj_end_decompress(h.codec, h.stream))
      fail(m, "cannot decode the image data");
    for (uint32_t i = 0; i < img->numcomps; ++i) {
      const opj_image_comp_t& c = img->comps[i];
      // Besides missing data this rules out empty components, for which the edge clamp in at()
      // would have no valid index.
      if (!c.data || c.w == 0 || c.h == 0) fail(m, "a component has no data");
    }
    if (img->icc_profile_buf && img->icc_profile_len > 0)
      params.IccProfile.assign(img->icc_profile_buf, img->icc_profile_buf + img->icc_profile_len);

    std::vector<TComponentReader> comps;
    for (uint32_t i = 0; i < img->numcomps; ++i) {
      const opj_image_comp_t& c = img->comps[i];
      comps.push_back({&c, img->x0, img->y0, c.sgnd ? static_cast<int32_t>(1u << (c.prec - 1)) : 0,
                       (int64_t{1} << c.prec) - 1});
    }
    const uint32_t n = img->numcomps;
    // One component is grey alone and two are grey with a second one, which may serve as alpha
    // below.
    const bool gray = n < 3;
    const bool cmyk = img->color_space == OPJ_CLRSPC_CMYK && n >= 4;
    // A bare code stream names no colour space; subsampled chroma beside full-size luma is YCC,
    // as openjpeg's own tools take it.
    const bool ycc = n >= 3 && (img->color_space == OPJ_CLRSPC_SYCC ||
                                (img->color_space <= OPJ_CLRSPC_UNSPECIFIED && img->comps[0].dx == 1 &&
                                 img->comps[0].dy == 1 && (img->comps[1].dx > 1 || img->comps[1].dy > 1)));
    int alphaIndex = -1;
    // A component flagged as alpha is taken first, the last one if there are several. Without a
    // flag, the second of two or the fourth of four is assumed to be alpha, except in CMYK, where
    // the fourth is ink.
    for (uint32_t i = 0; i < n; ++i)
      if (img->comps[i].alpha) alphaIndex = static_cast<int>(i);
    if (alphaIndex < 0 && ((gray && n == 2) || (!gray && !cmyk && n == 4)))
      alphaIndex = static_cast<int>(n - 1);
    // Index 3 is black in CMYK and cannot be alpha too; a fifth component takes that role if there
    // is one, otherwise the picture is opaque.
    if (cmyk && alphaIndex == 3) alphaIndex = n >= 5 ? 4 : -1;

    bitmap.Allocate(static_cast<int32_t>(w), static_cast<int32_t>(hgt));
    if (alphaIndex >= 0) bitmap.FillAlphaChannel(255);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
      uint8_t* dst = bitmap.ScanLine(y);
      uint8_t* a = alphaIndex >= 0 ? bitmap.AlphaScanLine(y) : nullptr;
      for (int32_t x = 0; x < bitmap.GetWidth(); ++x, dst += 3) {
        const uint32_t ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y);
        uint8_t r, g, b;
        if (gray) {
          r = g = b = comps[0].at(ux, uy);
        } else if (cmyk) {
          // k is the light that black lets through, and each ink's remainder is scaled by it: cyan
          // 55 with black 155 gives red 200 * 100 / 255 = 78.
          const uint32_t k = 255 - comps[3].at(ux, uy);
          r = static_cast<uint8_t>((255 - comps[0].at(ux, uy)) * k / 255);
          g = static_cast<uint8_t>((255 - comps[1].at(ux, uy)) * k / 255);
          b = static_cast<uint8_t>((255 - comps[2].at(ux, uy)) * k / 255);
        } else if (ycc) {
          // Chroma is stored around 128. Y = 100, Cb = 128, Cr = 228 gives red 240, green 29 and
          // blue 100; results outside 0 to 255 are cut off by clamp8.
          const double yy = comps[0].at(ux, uy), cb = comps[1].at(ux, uy) - 128.0,
                       cr = comps[2].at(ux, uy) - 128.0;
          r = clamp8(yy + 1.402 * cr);
          g = clamp8(yy - 0.344136 * cb - 0.714136 * cr);
          b = clamp8(yy + 1.772 * cb);
        } else {
          r = comps[0].at(ux, uy);
          g = comps[1].at(ux, uy);
          b = comps[2].at(ux, uy);
        }
        dst[0] = b;
        dst[1] = g;
        dst[2] = r;
        if (a) a[x] = comps[alphaIndex].at(ux, uy);
      }
    }
    SetLoadedPicture(params, bitmap, bitmap.GetWidth(), bitmap.GetHeight());
  }

  // The parameters are unnamed because none is used: writing is lossless whatever quality the
  // caller asked for.
  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams&) const override {
    const bool alpha = bitmap.HasAlphaChannel();
    const uint32_t n = alpha ? 4 : 3;
    const uint32_t w = static_cast<uint32_t>(bitmap.GetWidth()),
                   hgt = static_cast<uint32_t>(bitmap.GetHeight());
    opj_image_cmptparm_t parms[4];
    std::memset(parms, 0, sizeof parms);
    for (uint32_t i = 0; i < n; ++i) {
      parms[i].dx = parms[i].dy = 1;
      parms[i].w = w;
      parms[i].h = hgt;
      parms[i].prec = 8;
      parms[i].sgnd = 0;
    }
    std::vector<uint8_t> out;
    TJp2Memory m;
    // Setting out switches memSkip and memSeek to their writing behaviour.
    m.out = &out;
    TJp2Handles h;
    h.image = openJpeg().opj_image_create(n, parms, OPJ_CLRSPC_SRGB);
    if (!h.image) throw EImageError("Not enough memory for a JPEG 2000 picture");
    h.image->x0 = h.image->y0 = 0;
    h.image->x1 = w;
    h.image->y1 = hgt;
    // Marks the fourth component so that a reader need not guess its role; Load looks for this
    // flag first.
    if (alpha) h.image->comps[3].alpha = 1;
    for (uint32_t y = 0; y < hgt; ++y) {
      const uint8_t* src = bitmap.ScanLine(static_cast<int32_t>(y));
      const uint8_t* a = alpha ? bitmap.AlphaScanLine(static_cast<int32_t>(y)) : nullptr;
      const size_t base = static_cast<size_t>(y) * w;
      for (uint32_t x = 0; x < w; ++x, src += 3) {
        // The bitmap holds B, G, R, while the components are in the order R, G, B that the sRGB
        // colour space expects.
        h.image->comps[0].data[base + x] = src[2];
        h.image->comps[1].data[base + x] = src[1];
        h.image->comps[2].data[base + x] = src[0];
        if (a) h.image->comps[3].data[base + x] = a[x];
      }
    }
    opj_cparameters_t p;
    openJpeg().opj_set_default_encoder_parameters(&p);
    p.tcp_numlayers = 1;
    p.tcp_rates[0] = 0;  // lossless
    p.cp_disto_alloc = 1;
    // Selects the reversible wavelet; together with the rate of 0 for the single layer, this makes
    // the result exact.
    p.irreversible = 0;
    p.tcp_mct = 1;
    // Every resolution level halves the picture; a tiny picture allows only a few.
    while (p.numresolution > 1 && (1u << (p.numresolution - 1)) > std::min(w, hgt)) --p.numresolution;
    h.codec = openJpeg().opj_create_compress(FBare ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    if (!h.codec) throw EImageError("Not enough memory for a JPEG 2000 picture");
    setHandlers(h.codec, m);
    // Hides the namespace's fail() within this method, whose text speaks of a damaged picture and
    // would be wrong for writing.
    auto fail = [&m]() {
      throw EImageError("Cannot write the JPEG 2000 picture: " +
                        (m.message.empty() ? std::string("encoder error") : m.message));
    };
    if (!openJpeg().opj_setup_encoder(h.codec, &p, h.image)) fail();
    h.stream = makeStream(m, false);
    // The three steps must run in this order, and the first failure keeps the later ones from
    // being called.
    if (!openJpeg().opj_start_compress(h.codec, h.image, h.stream) ||
        !openJpeg().opj_encode(h.codec, h.stream) || !openJpeg().opj_end_compress(h.codec, h.stream))
      fail();
    openJpeg().opj_stream_destroy(h.stream);
    // Cleared so that the destructor of h does not free the stream a second time.
    h.stream = nullptr;
    // The caller's stream is first touched here, so a failed encoding leaves nothing in it.
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  }

 private:
  bool FBare;
};

}  // namespace

// The two accessors return separate objects of one class, each created at its first use and kept
// until the program ends, so the codec list can hold their addresses.
const TImageCodec& Jp2Codec() {
  static const TJp2Codec codec(false);
  return codec;
}

const TImageCodec& J2kCodec() {
  static const TJp2Codec codec(true);
  return codec;
}

}  // namespace vistrel::imaging
