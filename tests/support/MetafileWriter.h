// EMF and WMF files written by libuemf's own writer, for tests, fuzz seeds and benchmarks.
//
// TEmfWriter: a reference device of 96 pixels per inch, logical units = device pixels (MM_TEXT),
// the frame covering width x height pixels. TWmfWriter: a placeable WMF whose box is width x height
// units at unitsPerInch (0: no placeable header), the window set to the same box.
#pragma once

#include <uemf.h>
#include <uwmf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace vistrel::testing {

inline std::string metafileScratchName(const char* ext) {
  static int counter = 0;
  return (std::filesystem::temp_directory_path() /
          ("vistrel_mf_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ext))
      .string();
}

inline std::vector<uint8_t> readAndRemove(const std::string& name) {
  std::vector<uint8_t> bytes;
  {
    std::ifstream in(name, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::filesystem::remove(name);
  return bytes;
}

class TEmfWriter {
 public:
  TEmfWriter(int32_t width, int32_t height) : FName(metafileScratchName(".emf")) {
    if (emf_start(FName.c_str(), 1 << 16, 1 << 16, &FTrack) || emf_htable_create(128, 128, &FHandles))
      throw std::runtime_error("emf_start");
    const U_RECTL bounds{0, 0, width - 1, height - 1};
    const U_RECTL frame{0, 0, static_cast<int32_t>(width * 2540.0 / 96), static_cast<int32_t>(height * 2540.0 / 96)};
    // A 960 x 960 pixel reference device of 254 mm: 96 pixels per inch.
    const U_SIZEL device{960, 960}, millimeters{254, 254};
    Add(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, device, millimeters, 0));
  }
  ~TEmfWriter() {
    if (FTrack) emf_free(&FTrack);
    if (FHandles) emf_htable_free(&FHandles);
    std::remove(FName.c_str());
  }
  TEmfWriter(const TEmfWriter&) = delete;
  TEmfWriter& operator=(const TEmfWriter&) = delete;

  // Takes the record (from a U_EMR*_set call).
  void Add(char* record) {
    if (!record || emf_append(reinterpret_cast<U_ENHMETARECORD*>(record), FTrack, U_REC_FREE))
      throw std::runtime_error("emf_append");
  }
  uint32_t Pen(uint32_t style, int32_t width, U_COLORREF color) {
    uint32_t ih = 0;
    Add(createpen_set(&ih, FHandles, logpen_set(style, U_POINT{width, width}, color)));
    return ih;
  }
  uint32_t Brush(uint32_t style, U_COLORREF color, int32_t hatch = 0) {
    uint32_t ih = 0;
    Add(createbrushindirect_set(&ih, FHandles, logbrush_set(style, color, hatch)));
    return ih;
  }
  // Height in logical units (negative: the em); escapement in tenths of a degree.
  uint32_t Font(int32_t height, const char16_t* face, int32_t escapement = 0) {
    uint16_t name[U_LF_FACESIZE] = {};
    for (int i = 0; face[i] && i < U_LF_FACESIZE - 1; ++i) name[i] = face[i];
    const U_LOGFONT lf = logfont_set(height, 0, escapement, escapement, 400, 0, 0, 0, 0, 0, 0, 0, 0, name);
    uint32_t ih = 0;
    Add(extcreatefontindirectw_set(&ih, FHandles, reinterpret_cast<const char*>(&lf), nullptr));
    return ih;
  }
  // A font with every field the tests vary: width (0: the face's own), weight, underline, strike-out.
  uint32_t Font(int32_t height, int32_t width, const char16_t* face, bool underline, bool strikeOut) {
    uint16_t name[U_LF_FACESIZE] = {};
    for (int i = 0; face[i] && i < U_LF_FACESIZE - 1; ++i) name[i] = face[i];
    const U_LOGFONT lf = logfont_set(height, width, 0, 0, 400, 0, underline, strikeOut, 0, 0, 0, 0, 0, name);
    uint32_t ih = 0;
    Add(extcreatefontindirectw_set(&ih, FHandles, reinterpret_cast<const char*>(&lf), nullptr));
    return ih;
  }
  // An extended pen: style with its cap, join and geometric bits; user dashes in logical units.
  uint32_t ExtPen(uint32_t style, uint32_t width, U_COLORREF color, const std::vector<uint32_t>& dashes = {}) {
    PU_EXTLOGPEN elp = extlogpen_set(style, width, U_BS_SOLID, color, 0, static_cast<U_NUM_STYLEENTRY>(dashes.size()),
                                     const_cast<uint32_t*>(dashes.empty() ? nullptr : dashes.data()));
    uint32_t ih = 0;
    Add(extcreatepen_set(&ih, FHandles, nullptr, 0, nullptr, elp));
    std::free(elp);
    return ih;
  }
  // Any record from its type and the bytes after its type and size.
  void Raw(uint32_t type, const std::vector<uint8_t>& body) {
    const uint32_t size = static_cast<uint32_t>(8 + ((body.size() + 3) & ~size_t(3)));
    char* record = static_cast<char*>(std::calloc(size, 1));
    std::memcpy(record, &type, 4);
    std::memcpy(record + 4, &size, 4);
    if (!body.empty()) std::memcpy(record + 8, body.data(), body.size());
    Add(record);
  }
  // A table handle for a record built with Raw that creates an object.
  uint32_t NewHandle() {
    uint32_t ih = 0;
    if (emf_htable_insert(&ih, FHandles)) throw std::runtime_error("emf_htable_insert");
    return ih;
  }
  void Select(uint32_t ih) { Add(selectobject_set(ih, FHandles)); }
  void Delete(uint32_t ih) { Add(deleteobject_set(&ih, FHandles)); }

  void Polygon(const std::vector<U_POINTL>& points) {
    Add(U_EMRPOLYGON_set(boundsOf(points), static_cast<uint32_t>(points.size()), points.data()));
  }
  void Polyline(const std::vector<U_POINTL>& points) {
    Add(U_EMRPOLYLINE_set(boundsOf(points), static_cast<uint32_t>(points.size()), points.data()));
  }
  void Rectangle(int32_t l, int32_t t, int32_t r, int32_t b) { Add(U_EMRRECTANGLE_set(U_RECTL{l, t, r, b})); }
  void Ellipse(int32_t l, int32_t t, int32_t r, int32_t b) { Add(U_EMRELLIPSE_set(U_RECTL{l, t, r, b})); }
  // A 24-bit bitmap of w x h pixels, rows top-down as 0x00RRGGBB, stretched to (x, y, cx, cy).
  void Bitmap(int32_t x, int32_t y, int32_t cx, int32_t cy, int32_t w, int32_t h, const std::vector<uint32_t>& rgb) {
    const int32_t stride = (w * 3 + 3) & ~3;
    std::vector<char> px(static_cast<size_t>(stride) * h, 0);
    for (int32_t row = 0; row < h; ++row)
      for (int32_t col = 0; col < w; ++col) {
        const uint32_t c = rgb[static_cast<size_t>(row) * w + col];
        char* p = px.data() + static_cast<size_t>(h - 1 - row) * stride + col * 3;  // bottom-up
        p[0] = static_cast<char>(c & 0xFF);
        p[1] = static_cast<char>((c >> 8) & 0xFF);
        p[2] = static_cast<char>((c >> 16) & 0xFF);
      }
    const U_BITMAPINFOHEADER bih = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, static_cast<uint32_t>(px.size()), 0, 0, 0, 0);
    PU_BITMAPINFO bmi = bitmapinfo_set(bih, nullptr);
    Add(U_EMRSTRETCHDIBITS_set(U_RECTL{x, y, x + cx, y + cy}, U_POINTL{x, y}, U_POINTL{cx, cy}, U_POINTL{0, 0},
                               U_POINTL{w, h}, U_DIB_RGB_COLORS, U_SRCCOPY, bmi, static_cast<uint32_t>(px.size()),
                               px.data()));
    std::free(bmi);
  }
  // Text at (x, y) (the top-left of its cell) in the selected font; advances in logical units (none:
  // the font's own).
  void Text(int32_t x, int32_t y, const std::u16string& text, std::vector<uint32_t> dx = {}) {
    dx.resize(text.size(), 0);
    char* t = emrtext_set(U_POINTL{x, y}, static_cast<U_NUM_STR>(text.size()), 2,
                          const_cast<char16_t*>(text.data()), U_ETO_NONE, U_RCL_DEF, dx.data());
    Add(U_EMREXTTEXTOUTW_set(U_RCL_DEF, U_GM_COMPATIBLE, 1.0f, 1.0f, reinterpret_cast<PU_EMRTEXT>(t)));
    std::free(t);
  }

  // Ends the file and hands its bytes back; the writer is done.
  std::vector<uint8_t> Finish() {
    Add(U_EMREOF_set(0, nullptr, FTrack));
    if (emf_finish(FTrack, FHandles)) throw std::runtime_error("emf_finish");
    emf_free(&FTrack);
    FTrack = nullptr;
    return readAndRemove(FName);
  }

 private:
  static U_RECTL boundsOf(const std::vector<U_POINTL>& points) {
    U_RECTL r{0, 0, 0, 0};
    if (points.empty()) return r;
    r = U_RECTL{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const U_POINTL& p : points) {
      r.left = std::min(r.left, p.x);
      r.top = std::min(r.top, p.y);
      r.right = std::max(r.right, p.x);
      r.bottom = std::max(r.bottom, p.y);
    }
    return r;
  }

  std::string FName;
  EMFTRACK* FTrack = nullptr;
  EMFHANDLES* FHandles = nullptr;
};

class TWmfWriter {
 public:
  TWmfWriter(int32_t width, int32_t height, uint32_t unitsPerInch) : FName(metafileScratchName(".wmf")) {
    if (wmf_start(FName.c_str(), 1 << 16, 1 << 16, &FTrack) || wmf_htable_create(128, 128, &FHandles))
      throw std::runtime_error("wmf_start");
    U_PAIRF size{static_cast<float>(width) / (unitsPerInch ? unitsPerInch : 1440),
                 static_cast<float>(height) / (unitsPerInch ? unitsPerInch : 1440)};
    const char* header = U_WMRHEADER_set(unitsPerInch ? &size : nullptr, unitsPerInch ? unitsPerInch : 1440);
    if (!header || wmf_header_append((U_METARECORD*)header, FTrack, U_REC_FREE)) throw std::runtime_error("header");
    Add(U_WMRSETMAPMODE_set(U_MM_ANISOTROPIC));
    Add(U_WMRSETWINDOWORG_set(U_POINT16{0, 0}));
    Add(U_WMRSETWINDOWEXT_set(U_POINT16{static_cast<int16_t>(width), static_cast<int16_t>(height)}));
  }
  ~TWmfWriter() {
    if (FTrack) wmf_free(&FTrack);
    if (FHandles) wmf_htable_free(&FHandles);
    std::remove(FName.c_str());
  }
  TWmfWriter(const TWmfWriter&) = delete;
  TWmfWriter& operator=(const TWmfWriter&) = delete;

  void Add(char* record) {
    if (!record || wmf_append(reinterpret_cast<U_METARECORD*>(record), FTrack, U_REC_FREE))
      throw std::runtime_error("wmf_append");
  }
  uint32_t Pen(uint16_t style, uint16_t width, U_COLORREF color) {
    uint32_t ih = 0;
    Add(wcreatepenindirect_set(&ih, FHandles, U_PEN_set(style, width, color)));
    return ih;
  }
  uint32_t Brush(uint16_t style, U_COLORREF color, uint16_t hatch = 0) {
    uint32_t ih = 0;
    Add(wcreatebrushindirect_set(&ih, FHandles, U_WLOGBRUSH_set(style, color, hatch)));
    return ih;
  }
  // Any record from its function number and its parameter words.
  void Raw(uint16_t function, const std::vector<uint16_t>& words) {
    const uint32_t size = static_cast<uint32_t>(6 + 2 * words.size());
    char* record = static_cast<char*>(std::calloc(size, 1));
    const uint32_t sizeWords = size / 2;
    std::memcpy(record, &sizeWords, 4);
    std::memcpy(record + 4, &function, 2);
    if (!words.empty()) std::memcpy(record + 6, words.data(), 2 * words.size());
    Add(record);
  }
  // Reserves the table slot a record built with Raw takes when it creates an object.
  uint32_t NewHandle() {
    uint32_t ih = 0;
    if (wmf_htable_insert(&ih, FHandles)) throw std::runtime_error("wmf_htable_insert");
    return ih;
  }
  void Select(uint32_t ih) { Add(wselectobject_set(ih, FHandles)); }
  void Delete(uint32_t ih) { Add(wdeleteobject_set(&ih, FHandles)); }
  void Polygon(const std::vector<U_POINT16>& points) {
    Add(U_WMRPOLYGON_set(static_cast<uint16_t>(points.size()), points.data()));
  }
  void Rectangle(int16_t l, int16_t t, int16_t r, int16_t b) {
    Add(U_WMRRECTANGLE_set(U_RECT16{l, t, r, b}));
  }
  void Ellipse(int16_t l, int16_t t, int16_t r, int16_t b) { Add(U_WMRELLIPSE_set(U_RECT16{l, t, r, b})); }

  std::vector<uint8_t> Finish() {
    Add(U_WMREOF_set());
    if (wmf_finish(FTrack)) throw std::runtime_error("wmf_finish");
    wmf_free(&FTrack);
    FTrack = nullptr;
    return readAndRemove(FName);
  }

 private:
  std::string FName;
  WMFTRACK* FTrack = nullptr;
  WMFHANDLES* FHandles = nullptr;
};

}  // namespace vistrel::testing
