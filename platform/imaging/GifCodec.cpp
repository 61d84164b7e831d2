/*
 * Reads the first image of a GIF file into a bitmap with 24-bit colour and, where needed, alpha,
 * and writes a bitmap as a GIF with one image. giflib does the coding and reaches the data through
 * two callbacks, one reading from a block of memory and one appending to a vector. Saving first
 * maps the pixels to at most 256 palette indices, and the stream receives the file only after
 * giflib has closed it without error. Errors reported by giflib while reading or writing are
 * raised as EImageError.
 */
#include "platform/imaging/GifCodec.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/rtl/LateLibrary.h"
#include "platform/rtl/Streams.h"

namespace vistrel::imaging {
namespace {

// giflib, mapped when a GIF picture is first read or written, not at every start.
// clang-format off
#define VISTREL_GIF_FUNCTIONS(F)                                                                   \
  F(DGifCloseFile) F(DGifGetExtension) F(DGifGetExtensionNext) F(DGifGetImageDesc)                 \
  F(DGifGetLine) F(DGifGetRecordType) F(DGifOpen) F(EGifCloseFile) F(EGifOpen)                     \
  F(EGifPutExtension) F(EGifPutImageDesc) F(EGifPutLine) F(EGifPutScreenDesc)                      \
  F(EGifSetGifVersion) F(GifErrorString) F(GifFreeMapObject) F(GifMakeMapObject)                   \
  F(GifQuantizeBuffer)
// clang-format on
VISTREL_LATE_TABLE(TGifLib, VISTREL_GIF_FUNCTIONS)
constexpr const char* kGifLibrary = "libgif.so.7";
VISTREL_LATE_LOADER(TGifLib, loadGifLib, kGifLibrary, VISTREL_GIF_FUNCTIONS)
#undef VISTREL_GIF_FUNCTIONS

const TGifLib& gifLib() { return LoadedOrFail(loadGifLib(), "GIF", kGifLibrary); }

// LZW with 12-bit codes yields at most about 4096 pixels per code: a frame (or canvas) that
// promises many more pixels than the rest of the file could encode is refused before allocating.
constexpr double kMaxPixelsPerByte = 2800.0;

// The read position over the caller's bytes, which are not copied. pos never exceeds size, since
// readData is what moves it.
struct TGifInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Gives giflib fewer bytes than it asked for at the end of the data, which giflib treats as a read
// error, so a cut-off file fails instead of reading past the buffer.
int readData(GifFileType* gif, GifByteType* out, int count) {
  auto* in = static_cast<TGifInput*>(gif->UserData);
  if (count <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(count), in->size - in->pos);
  std::memcpy(out, in->data + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

// giflib is C code, so an exception from the vector must not pass through it. Returning 0 reports
// a failed write instead.
int writeData(GifFileType* gif, const GifByteType* data, int count) {
  auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
  try {
    out->insert(out->end(), data, data + count);
  } catch (...) {
    return 0;
  }
  return count;
}

// Releases the decoder on every way out of Load, including exceptions. The result of closing is
// ignored, as the pixels have been stored by then or another error is already on its way.
struct TGifReadCloser {
  void operator()(GifFileType* g) const {
    int err = 0;
    gifLib().DGifCloseFile(g, &err);
  }
};

// Closes the encoder when Save leaves by an exception. On the normal path Save clears gif first
// and closes the file itself, so that it can check the result; the handle is thus closed only
// once.
struct TGifWriteCloser {
  GifFileType* gif = nullptr;
  ~TGifWriteCloser() {
    if (gif) {
      int err = 0;
      gifLib().EGifCloseFile(gif, &err);
    }
  }
};

[[noreturn]] void fail(const std::string& detail) { throw EImageError("Damaged GIF picture: " + detail); }

[[noreturn]] void failCode(int code) {
  const char* text = gifLib().GifErrorString(code);
  fail(text ? text : "unknown error");
}

class TGifCodec final : public TImageCodec {
 public:
  TIOFileType GetFileType() const override { return TIOFileType::ioGIF; }

  bool Detect(const uint8_t* head, size_t size) const override {
    return size >= 6 && std::memcmp(head, "GIF8", 4) == 0 && (head[4] == '7' || head[4] == '9') &&
           head[5] == 'a';
  }

  void Load(const uint8_t* data, size_t size, TIEBitmap& bitmap, TIOParams& params) const override {
    TGifInput in{data, size, 0};
    int err = 0;
    std::unique_ptr<GifFileType, TGifReadCloser> gif(gifLib().DGifOpen(&in, readData, &err));
    if (!gif) failCode(err);
    GifFileType* g = gif.get();

    // -1 matches no pixel, because the indices compared with it are bytes from 0 to 255.
    int transparent = -1;
    // Walks the records up to the first image descriptor. The transparent index has to be picked
    // up on the way, since its extension comes before the image it applies to.
    for (;;) {
      GifRecordType type;
      if (gifLib().DGifGetRecordType(g, &type) == GIF_ERROR) failCode(g->Error);
      if (type == TERMINATE_RECORD_TYPE) fail("the file holds no image");
      if (type == EXTENSION_RECORD_TYPE) {
        int code = 0;
        GifByteType* ext = nullptr;
        if (gifLib().DGifGetExtension(g, &code, &ext) == GIF_ERROR) failCode(g->Error);
        // ext[0] is the length of the block, bit 0 of ext[1] says that a transparent index is
        // given, and ext[4] is that index.
        if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
        // All sub-blocks have to be consumed, even unused ones, before the next record can be
        // read; ext becomes null after the last.
        while (ext) {
          if (gifLib().DGifGetExtensionNext(g, &ext) == GIF_ERROR) failCode(g->Error);
        }
        continue;
      }
      if (type != IMAGE_DESC_RECORD_TYPE) continue;
      if (gifLib().DGifGetImageDesc(g) == GIF_ERROR) failCode(g->Error);
      break;
    }

    const GifImageDesc& desc = g->Image;
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0) fail("bad frame size");
    // The canvas grows when the frame sticks out of the logical screen: a screen 100 wide with a
    // frame 20 wide at Left 90 gives 110. The sum is 64-bit, so it cannot overflow.
    const int64_t canvasW = std::max<int64_t>(g->SWidth, int64_t{desc.Left} + desc.Width);
    const int64_t canvasH = std::max<int64_t>(g->SHeight, int64_t{desc.Top} + desc.Height);
    CheckImageSize(canvasW, canvasH);
    // With 1000 bytes left the limit is 2,804,096 pixels, so a 2000 by 1500 canvas is refused. The
    // added 4096 leaves room for tiny files.
    const double budget = static_cast<double>(size - in.pos) * kMaxPixelsPerByte + 4096.0;
    if (static_cast<double>(canvasW) * canvasH > budget) fail("the image data is too short for its size");

    // The frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : g->SColorMap;
    // All 256 entries are filled, so any index byte the decoder yields can be looked up without a
    // range check; those past the table are black.
    GifColorType palette[256];
    for (int i = 0; i < 256; ++i) {
      if (map && i < map->ColorCount)
        palette[i] = map->Colors[i];
      else if (map)
        palette[i] = GifColorType{0, 0, 0};
      else  // no colour table at all: a grey ramp, as other readers do
        palette[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(i),
                                  static_cast<GifByteType>(i)};
    }

    bitmap.Allocate(static_cast<int32_t>(canvasW), static_cast<int32_t>(canvasH));
    const bool covers = desc.Left == 0 && desc.Top == 0 && desc.Width == canvasW && desc.Height == canvasH;
    // Alpha is needed for a transparent index or for a frame smaller than the canvas. In the
    // second case it starts at 0, so the area around the frame stays transparent, and storeRow
    // sets it inside the frame.
    if (transparent >= 0 || !covers) bitmap.FillAlphaChannel(covers ? 255 : 0);

    std::vector<GifPixelType> line(static_cast<size_t>(desc.Width));
    // Puts one decoded frame row at its place on the canvas, turning palette entries into B, G, R
    // bytes. A transparent pixel keeps its palette colour and gets alpha 0.
    auto storeRow = [&](int32_t row) {
      const int32_t y = desc.Top + row;
      uint8_t* dst = bitmap.ScanLine(y) + static_cast<size_t>(desc.Left) * 3;
      uint8_t* alpha = bitmap.HasAlphaChannel() ? bitmap.AlphaScanLine(y) + desc.Left : nullptr;
      for (int32_t x = 0; x < desc.Width; ++x, dst += 3) {
        const GifPixelType index = line[x];
        const GifColorType& c = palette[index];
        dst[0] = c.Blue;
        dst[1] = c.Green;
        dst[2] = c.Red;
        if (alpha) alpha[x] = index == transparent ? 0 : 255;
      }
    };
    // Interlaced rows arrive in four passes, and the decoder delivers them only in file order. For
    // 10 rows that is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
    if (desc.Interlace) {
      static constexpr int32_t kStart[4] = {0, 4, 2, 1};
      static constexpr int32_t kStep[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass)
        for (int32_t row = kStart[pass]; row < desc.Height; row += kStep[pass]) {
          if (gifLib().DGifGetLine(g, line.data(), desc.Width) == GIF_ERROR) failCode(g->Error);
          storeRow(row);
        }
    } else {
      for (int32_t row = 0; row < desc.Height; ++row) {
        if (gifLib().DGifGetLine(g, line.data(), desc.Width) == GIF_ERROR) failCode(g->Error);
        storeRow(row);
      }
    }
    SetLoadedPicture(params, bitmap, bitmap.GetWidth(), bitmap.GetHeight());
  }

  void Save(rtl::TStream& stream, const TIEBitmap& bitmap, const TIOParams&) const override {
    const int32_t w = bitmap.GetWidth(), h = bitmap.GetHeight();
    const size_t n = static_cast<size_t>(w) * h;
    const uint8_t* alpha = bitmap.AlphaChannel();
    bool anyTransparent = false;
    // GIF transparency is all or nothing, so alpha below 128 counts as transparent and the rest as
    // opaque. One such pixel is enough to reserve index 255 and leave 255 colours.
    if (alpha)
      for (size_t i = 0; i < n && !anyTransparent; ++i) anyTransparent = alpha[i] < 128;
    const int maxColors = anyTransparent ? 255 : 256;
    const int transparentIndex = anyTransparent ? 255 : -1;

    std::vector<GifByteType> indexes(n);
    GifColorType colors[256] = {};
    int colorCount = 0;
    // Few colours: an exact palette; more: giflib's median cut.
    std::unordered_map<uint32_t, int> exact;
    bool fits = true;
    for (int32_t y = 0; y < h && fits; ++y) {
      const uint8_t* p = bitmap.ScanLine(y);
      for (int32_t x = 0; x < w; ++x, p += 3) {
        const size_t i = static_cast<size_t>(y) * w + x;
        // Transparent pixels are skipped before the colour lookup, so their hidden colours use up
        // no palette entry.
        if (anyTransparent && alpha[i] < 128) {
          indexes[i] = static_cast<GifByteType>(transparentIndex);
          continue;
        }
        const uint32_t key = uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
        auto it = exact.find(key);
        if (it == exact.end()) {
          // One colour too many ends the exact attempt. The indices stored so far do not matter,
          // as the quantizer rewrites them all.
          if (colorCount == maxColors) {
            fits = false;
            break;
          }
          colors[colorCount] = GifColorType{p[2], p[1], p[0]};
          // The map records the slot just filled, and the count moves on only afterwards.
          it = exact.emplace(key, colorCount++).first;
        }
        indexes[i] = static_cast<GifByteType>(it->second);
      }
    }
    if (!fits) {
      std::vector<GifByteType> r(n), g(n), b(n);
      for (int32_t y = 0; y < h; ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        for (int32_t x = 0; x < w; ++x, p += 3) {
          const size_t i = static_cast<size_t>(y) * w + x;
          r[i] = p[2];
          g[i] = p[1];
          b[i] = p[0];
        }
      }
      // Passed in as the limit: with transparency it is 255, which keeps index 255 free for the
      // transparent pixels.
      colorCount = maxColors;
      if (gifLib().GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colorCount,
                                     r.data(), g.data(), b.data(), indexes.data(), colors) == GIF_ERROR)
        throw EImageError("Cannot write the GIF picture: not enough memory");
      // The quantizer gave transparent pixels a colour index like all others, so they are set back
      // to the reserved one here.
      if (anyTransparent)
        for (size_t i = 0; i < n; ++i)
          if (alpha[i] < 128) indexes[i] = static_cast<GifByteType>(transparentIndex);
    }

    // Declared before closer and therefore destroyed after it: closing the encoder during an
    // exception can still call writeData, which needs this vector.
    std::vector<uint8_t> out;
    int err = 0;
    TGifWriteCloser closer;
    closer.gif = gifLib().EGifOpen(&out, writeData, &err);
    GifFileType* gif = closer.gif;
    auto check = [&](int result) {
      if (result == GIF_ERROR) {
        const char* text = gifLib().GifErrorString(gif ? gif->Error : err);
        throw EImageError(std::string("Cannot write the GIF picture: ") + (text ? text : "unknown error"));
      }
    };
    if (!gif) check(GIF_ERROR);
    gifLib().EGifSetGifVersion(gif, true);
    // Colour tables hold a power of two of entries, so the full 256 are written; unused ones stay
    // black.
    ColorMapObject* map = gifLib().GifMakeMapObject(256, nullptr);
    if (!map) throw EImageError("Cannot write the GIF picture: not enough memory");
    std::copy(colors, colors + 256, map->Colors);
    const int screen = gifLib().EGifPutScreenDesc(gif, w, h, 8, 0, map);
    // giflib keeps its own copy of the map. Freeing ours before check means that it does not leak
    // when check throws.
    gifLib().GifFreeMapObject(map);
    check(screen);
    if (anyTransparent) {
      const GifByteType gce[4] = {1, 0, 0, static_cast<GifByteType>(transparentIndex)};
      // Has to be written before the image descriptor, as it applies to the image that follows.
      check(gifLib().EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, gce));
    }
    check(gifLib().EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr));
    for (int32_t y = 0; y < h; ++y)
      check(gifLib().EGifPutLine(gif, indexes.data() + static_cast<size_t>(y) * w, w));
    // From here on the explicit close owns the handle; left set, it would be closed a second time
    // by the destructor.
    closer.gif = nullptr;
    // Closing writes the end of the file, so it can fail too. The handle is gone afterwards, so
    // the message comes from err and not from check, which would read gif->Error.
    if (gifLib().EGifCloseFile(gif, &err) == GIF_ERROR) {
      const char* text = gifLib().GifErrorString(err);
      throw EImageError(std::string("Cannot write the GIF picture: ") + (text ? text : "unknown error"));
    }
    stream.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
  }
};

}  // namespace

const TImageCodec& GifCodec() {
  static const TGifCodec codec;
  return codec;
}

}  // namespace vistrel::imaging
