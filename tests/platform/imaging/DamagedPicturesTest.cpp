// test-label: graphics
// Damaged and hostile picture files: every decoder refuses them with EImageError, reads nothing
// past the end (the sanitizers watch) and allocates nothing big on a header's word alone.
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime; GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
#endif

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageError.h"
#include "platform/imaging/ImageIO.h"
#include "tests/platform/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

using test::Encode;

// Builds small picture files, damages them or forges their headers, and checks how the loader
// answers. samples() encodes good files, which one test cuts short and another overwrites with
// noise; the hand-written headers state sizes far beyond the few bytes that follow them. All tests
// but the last go through loads(), which turns a refusal into false and checks what the failed
// load left behind. largestAllocationMB() wraps such loads to measure memory, and a real large
// bitmap first shows that the measurement works.
struct TSample {
  std::string name;
  std::vector<uint8_t> bytes;
  TIOFileType hint;
};

std::vector<TSample> samples() {
  const TIEBitmap alpha = test::MakePattern(40, 30, true);
  const TIEBitmap opaque = test::MakePattern(40, 30, false);
  TIOParams progressive;
  progressive.JpegProgressive = true;
  TIOParams plainTiff;
  plainTiff.TiffCompression = TTiffCompression::tcNone;
  std::vector<TSample> s = {
      {"png", Encode(alpha, TIOFileType::ioPNG), TIOFileType::ioPNG},
      {"jpeg", Encode(opaque, TIOFileType::ioJPEG), TIOFileType::ioJPEG},
      {"progressive jpeg", Encode(opaque, TIOFileType::ioJPEG, progressive), TIOFileType::ioJPEG},
      {"tiff lzw", Encode(alpha, TIOFileType::ioTIFF), TIOFileType::ioTIFF},
      {"tiff plain", Encode(opaque, TIOFileType::ioTIFF, plainTiff), TIOFileType::ioTIFF},
      {"gif", Encode(test::MakeBlocks(40, 30, 3), TIOFileType::ioGIF), TIOFileType::ioGIF},
      {"jp2", Encode(alpha, TIOFileType::ioJP2), TIOFileType::ioJP2},
      {"j2k", Encode(opaque, TIOFileType::ioJ2K), TIOFileType::ioJ2K},
      {"ico", Encode(alpha, TIOFileType::ioICO), TIOFileType::ioICO},
      {"pcx", Encode(opaque, TIOFileType::ioPCX), TIOFileType::ioPCX},
      {"tga", Encode(alpha, TIOFileType::ioTGA), TIOFileType::ioTGA},
      {"ppm", Encode(opaque, TIOFileType::ioPXM), TIOFileType::ioPXM},
      {"bmp", Encode(alpha, TIOFileType::ioBMP), TIOFileType::ioBMP},
  };
  std::string plain = "P3\n4 2\n255\n";
  for (int i = 0; i < 24; ++i) plain += std::to_string(i * 10) + (i % 6 == 5 ? "\n" : " ");
  s.push_back({"plain ppm", std::vector<uint8_t>(plain.begin(), plain.end()), TIOFileType::ioPXM});
  return s;
}

// Loads; true on success, false on EImageError; any other exception fails the test.
bool loads(const std::vector<uint8_t>& bytes, TIOFileType hint) {
  // A fresh bitmap for each call, so IsEmpty() in the handler tells that a failed load left no
  // partly decoded picture behind.
  TIEBitmap b;
  TIOParams p;
  try {
    LoadImageFromBuffer(bytes.data(), bytes.size(), b, p, hint);
    return true;
  } catch (const EImageError& e) {
    EXPECT_NE(std::string(e.what()), "");
    EXPECT_TRUE(b.IsEmpty());
    return false;
  }
}

TEST(DamagedPictures, TruncatedFilesAreRefused) {
  for (const TSample& s : samples()) {
    SCOPED_TRACE(s.name);
    // The whole file has to load first; otherwise refusing its parts would prove nothing.
    ASSERT_TRUE(loads(s.bytes, s.hint));
    const size_t n = s.bytes.size();
    std::vector<size_t> cuts;
    for (size_t i = 0; i < std::min<size_t>(n, 80); ++i) cuts.push_back(i);
    for (size_t k = 1; k < 16; ++k) cuts.push_back(n * k / 16);
    cuts.push_back(n - 1);
    for (size_t cut : cuts) {
      // The copy owns exactly cut bytes, so a read past the end leaves its heap block and
      // AddressSanitizer can report it. Passing s.bytes with a smaller length would hide such a
      // read.
      const std::vector<uint8_t> part(s.bytes.begin(), s.bytes.begin() + cut);
      const bool ok = loads(part, s.hint);
      // Only the very end (a trailer, a footer) may be missing from a file that still loads.
      if (cut < n * 9 / 10) {
        // The plain PPM has 96 bytes, so its bound is 96 * 9 / 10 = 86: cuts up to 85 have to
        // fail, later ones only have to pass the checks inside loads().
        EXPECT_FALSE(ok) << "cut at " << cut << " of " << n;
      }
    }
  }
}

TEST(DamagedPictures, CorruptedBytesGiveAPictureOrAnError) {
  for (const TSample& s : samples()) {
    SCOPED_TRACE(s.name);
    // A round changes at most 4 bytes and each change takes 3 noise bytes, so this covers the
    // worst case and r can't run past the end.
    const std::vector<uint8_t> noise = vistrel::test::RandomBytes(4 * 150 * 3, 77);
    size_t r = 0;
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = s.bytes;
      const int flips = 1 + round % 4;
      for (int f = 0; f < flips; ++f) {
        // Most damage goes into the first hundred bytes, where the headers are.
        const size_t span = round % 2 ? bytes.size() : std::min<size_t>(bytes.size(), 100);
        // Two noise bytes form a 16-bit number that is reduced to the span: 0x01 and 0x2C give
        // 300, which is offset 0 in a span of 100. The new value may equal the old one, so a round
        // can leave the file intact.
        const size_t at = (size_t{noise[r]} << 8 | noise[r + 1]) % span;
        bytes[at] = noise[r + 2];
        r += 3;
      }
      loads(bytes, s.hint);
    }
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every allocation, ours and the libraries', passes this hook.
std::atomic<size_t> gLargestAllocation{0};
// Keeps a running maximum. A failed exchange reloads seen, so the loop ends once another thread
// has stored something at least as big. Nothing here may allocate, because that would enter the
// hook again.
void onMalloc(const volatile void*, size_t size) {
  size_t seen = gLargestAllocation.load();
  while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
  }
}
void onFree(const volatile void*) {}
#endif

// The largest block asked for while fn runs, in MB. Without the sanitizer, the growth of the
// peak resident memory stands in (memory that is touched); -1 when neither can be measured.
long largestAllocationMB(const std::function<void()>& fn) {
#if defined(__SANITIZE_ADDRESS__)
  // Static, so the hooks go in once per process however many cases are measured. They stay in
  // place afterwards, which is why the maximum is cleared before each run.
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
  if (installed) {
    gLargestAllocation = 0;
    fn();
    return static_cast<long>(gLargestAllocation.load() >> 20);
  }
#endif
  auto status = [](const char* key) -> long {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::string(key).size()));
    return -1;
  };
  // Writing 5 makes Linux reset the peak (VmHWM) to the current resident size, so the peak of
  // earlier work doesn't count. The stream is buffered, so a refused write may show only after
  // close().
  std::ofstream reset("/proc/self/clear_refs");
  reset << "5";
  reset.close();
  if (!reset) {
    // fn has to run even when nothing can be measured, because callers also need its side effects,
    // such as the refused flag.
    fn();
    return -1;
  }
  const long before = status("VmRSS:");
  fn();
  const long peak = status("VmHWM:");
  return before < 0 || peak < 0 ? -1 : (peak - before) / 1024;
}

void put16le(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x));
  v.push_back(static_cast<uint8_t>(x >> 8));
}
void put32le(std::vector<uint8_t>& v, uint32_t x) {
  put16le(v, x & 0xFFFF);
  put16le(v, x >> 16);
}
void put16be(std::vector<uint8_t>& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void put32be(std::vector<uint8_t>& v, uint32_t x) {
  put16be(v, x >> 16);
  put16be(v, x & 0xFFFF);
}

// The chunk checksums are correct, so a decoder can't turn the file down for a bad CRC before it
// judges the size. Each CRC covers type and body but not the length.
std::vector<uint8_t> pngHeader(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto chunk = [&v](const char* type, const std::vector<uint8_t>& body) {
    put32be(v, static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> t(type, type + 4);
    t.insert(t.end(), body.begin(), body.end());
    v.insert(v.end(), t.begin(), t.end());
    put32be(v, static_cast<uint32_t>(crc32(0, t.data(), static_cast<uInt>(t.size()))));
  };
  std::vector<uint8_t> ihdr;
  put32be(ihdr, w);
  put32be(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  chunk("IHDR", ihdr);
  chunk("IDAT", {0x78, 0x9C, 0x63, 0, 0, 0, 1, 0, 1});
  chunk("IEND", {});
  return v;
}

std::vector<uint8_t> tiffHeader(uint32_t w, uint32_t h, uint16_t compression) {
  std::vector<uint8_t> v = {'I', 'I', 42, 0};
  put32le(v, 8);
  const uint16_t tags[][3] = {{256, 4, 0},           {257, 4, 1}, {258, 3, 8},
                              {259, 3, compression}, {262, 3, 2}, {273, 4, 2},
                              {277, 3, 3},           {278, 4, 1}, {279, 4, 3}};
  put16le(v, 9);
  // The strip data follows 8 header bytes, a 2-byte count, nine 12-byte entries and a 4-byte link:
  // 8 + 2 + 108 + 4 = 122. Another tag means changing the 9 here and in the count above.
  const uint32_t dataAt = 8 + 2 + 9 * 12 + 4;
  for (const auto& t : tags) {
    put16le(v, t[0]);
    put16le(v, t[1]);
    put32le(v, 1);
    uint32_t value = t[2];
    if (t[0] == 256) value = w;
    if (t[0] == 257 || t[0] == 278) value = h;
    if (t[0] == 273) value = dataAt;
    if (t[0] == 279) value = 16;
    // A 16-bit value fills the first half of the 4-byte field and zeros fill the rest, which keeps
    // each entry at 12 bytes.
    if (t[1] == 3) {
      put16le(v, value);
      put16le(v, 0);
    } else {
      put32le(v, value);
    }
  }
  put32le(v, 0);
  v.resize(v.size() + 16, 0x55);
  return v;
}

std::vector<uint8_t> j2kHeader(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = {0xFF, 0x4F, 0xFF, 0x51};
  put16be(v, 38 + 3 * 3);
  put16be(v, 0);
  for (uint32_t x : {w, h, 0u, 0u, w, h, 0u, 0u}) put32be(v, x);
  put16be(v, 3);
  for (int c = 0; c < 3; ++c) v.insert(v.end(), {7, 1, 1});
  v.insert(v.end(), {0xFF, 0x52, 0, 12, 0, 0, 0, 1, 0, 5, 4, 4, 0, 1});  // COD
  v.insert(v.end(), {0xFF, 0x5C, 0, 19, 0x40});                          // QCD, no quantisation
  for (int i = 0; i < 16; ++i) v.push_back(0x40);
  v.insert(v.end(), {0xFF, 0x90, 0, 10, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 0x93});  // SOT, SOD
  v.insert(v.end(), {0xFF, 0xD9});
  return v;
}

// The directory entry leaves its width and height at 0, so the forged size stands only in the DIB
// header. The height there counts colour rows plus mask rows: a 10000 x 10000 icon is passed as
// 10000, 20000.
std::vector<uint8_t> icoWithDib(int32_t w, int32_t doubledHeight, uint16_t bpp) {
  std::vector<uint8_t> v;
  put16le(v, 0);
  put16le(v, 1);
  put16le(v, 1);
  v.insert(v.end(), {0, 0, 0, 0});
  put16le(v, 1);
  put16le(v, bpp);
  put32le(v, 40 + 64);
  put32le(v, 22);
  put32le(v, 40);
  put32le(v, static_cast<uint32_t>(w));
  put32le(v, static_cast<uint32_t>(doubledHeight));
  put16le(v, 1);
  put16le(v, bpp);
  for (int i = 0; i < 6; ++i) put32le(v, 0);
  v.resize(v.size() + 64, 0);
  return v;
}

std::vector<uint8_t> tgaHeader(uint32_t w, uint32_t h, uint8_t type) {
  std::vector<uint8_t> v = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  put16le(v, w);
  put16le(v, h);
  v.insert(v.end(), {24, 0x20});
  v.resize(v.size() + 30, 0x01);
  return v;
}

// PCX stores the last column and row, not the size, so w and h must be at least 1. The resize
// calls pad up to fixed offsets: the plane count sits at 65 and the pixel data starts at 128.
std::vector<uint8_t> pcxHeader(uint32_t w, uint32_t h) {
  std::vector<uint8_t> v = {0x0A, 5, 1, 8, 0, 0, 0, 0};
  put16le(v, w - 1);
  put16le(v, h - 1);
  v.resize(65, 0);
  v.push_back(3);
  put16le(v, w + (w & 1));
  v.resize(128, 0);
  v.resize(200, 0x11);
  return v;
}

std::vector<uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

TEST(DamagedPictures, AbsurdSizesAreRefusedBeforeAllocating) {
  std::vector<uint8_t> jpeg = Encode(test::MakeBlocks(16, 16, 4), TIOFileType::ioJPEG);
  TIOParams progressive;
  progressive.JpegProgressive = true;
  std::vector<uint8_t> progressiveJpeg = Encode(test::MakeBlocks(16, 16, 4), TIOFileType::ioJPEG, progressive);
  // Patches the size into a really encoded file. After the frame marker come two length bytes and
  // one precision byte, then height and width, high byte first. Without a matching marker the file
  // would come back unchanged, load, and fail the refusal check.
  auto jpegSized = [&jpeg, &progressiveJpeg](uint32_t w, uint32_t h, bool isProgressive = false) {
    std::vector<uint8_t> v = isProgressive ? progressiveJpeg : jpeg;
    const uint8_t frame = isProgressive ? 0xC2 : 0xC0;
    for (size_t i = 2; i + 9 < v.size(); ++i)
      if (v[i] == 0xFF && v[i + 1] == frame) {
        v[i + 5] = static_cast<uint8_t>(h >> 8);
        v[i + 6] = static_cast<uint8_t>(h);
        v[i + 7] = static_cast<uint8_t>(w >> 8);
        v[i + 8] = static_cast<uint8_t>(w);
        break;
      }
    return v;
  };
  std::vector<uint8_t> gif = {'G',  'I',  'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,   0,
                              0xFF, 0x2C, 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, 0x3B};
  // GIF sizes are stored low byte first: the screen's at offsets 6 to 9, the frame's at 24 to 27.
  // They are set separately, so either can be absurd while the other stays 1 x 1.
  auto gifSized = [&gif](uint32_t sw, uint32_t sh, uint32_t fw, uint32_t fh) {
    std::vector<uint8_t> v = gif;
    v[6] = static_cast<uint8_t>(sw), v[7] = static_cast<uint8_t>(sw >> 8);
    v[8] = static_cast<uint8_t>(sh), v[9] = static_cast<uint8_t>(sh >> 8);
    v[24] = static_cast<uint8_t>(fw), v[25] = static_cast<uint8_t>(fw >> 8);
    v[26] = static_cast<uint8_t>(fh), v[27] = static_cast<uint8_t>(fh >> 8);
    return v;
  };
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"png 30000 x 30000", pngHeader(30000, 30000)},
      {"png 11000 x 11000", pngHeader(11000, 11000)},
      {"png 2^31-1 wide", pngHeader(0x7FFFFFFF, 1)},
      {"png 2^32-1 wide", pngHeader(0xFFFFFFFF, 0xFFFFFFFF)},
      {"png 0 wide", pngHeader(0, 5)},
      {"jpeg 60000 x 60000", jpegSized(60000, 60000)},
      {"jpeg 12000 x 10000", jpegSized(12000, 10000)},
      {"jpeg 0 wide", jpegSized(0, 16)},
      // The coefficients of a progressive file are held whole: 500 MB and seconds of work for these.
      {"progressive jpeg 64513 x 1280", jpegSized(64513, 1280, true)},
      {"progressive jpeg 12000 x 10000", jpegSized(12000, 10000, true)},
      {"gif screen 65535 x 65535", gifSized(65535, 65535, 1, 1)},
      {"gif screen 9000 x 9000", gifSized(9000, 9000, 1, 1)},
      {"gif frame 60000 x 60000", gifSized(1, 1, 60000, 60000)},
      {"gif frame 0 wide", gifSized(1, 1, 0, 1)},
      {"tiff 100000 x 100000", tiffHeader(100000, 100000, 1)},
      {"tiff 2^32-1 wide", tiffHeader(0xFFFFFFFF, 2, 1)},
      {"tiff 20000 x 6000 plain", tiffHeader(20000, 6000, 1)},
      {"tiff 20000 x 6000 lzw", tiffHeader(20000, 6000, 5)},
      {"j2k 50000 x 50000", j2kHeader(50000, 50000)},
      {"j2k 11000 x 11000", j2kHeader(11000, 11000)},
      {"ico 2^31-1 wide", icoWithDib(0x7FFFFFFF, 2, 32)},
      {"ico 60000 x 60000", icoWithDib(60000, 120000, 32)},
      {"ico 10000 x 10000", icoWithDib(10000, 20000, 32)},
      {"ico most negative height", icoWithDib(4, INT32_MIN, 32)},
      {"tga 65535 x 65535", tgaHeader(65535, 65535, 2)},
      {"tga 10000 x 10000", tgaHeader(10000, 10000, 2)},
      {"tga rle 10000 x 10000", tgaHeader(10000, 10000, 10)},
      {"pcx 65535 x 65535", pcxHeader(65535, 65535)},
      {"pcx 10000 x 10000", pcxHeader(10000, 10000)},
      {"ppm 10^11 wide", text("P6\n99999999999 2\n255\n")},
      {"ppm 2^32 wide", text("P6\n4294967296 2\n255\n")},
      {"ppm 10000 x 10000", text("P6 10000 10000 255\nabcdefgh")},
      {"pgm maximum 0", text("P5 2 2 0\nabcd")},
      {"pgm maximum 70000", text("P2 2 2 70000\n1 2 3 4")},
      {"plain ppm negative sample", text("P3 1 1 255\n10 -1 20")},
      {"plain ppm huge sample", text("P3 1 1 255\n10 99999999999999999999 20")},
  };
  // The meter itself: a real 10000 x 10000 picture shows up in it.
  const long control = largestAllocationMB([] {
    // 10000 * 10000 * 3 bytes are about 286 MB, well above the 250 expected below. The memset
    // matters for the fallback measurement, which counts only pages that were touched.
    TIEBitmap big(10000, 10000);
    std::memset(big.Pixels(), 1, big.GetRowBytes() * big.GetHeight());
  });
  if (control >= 0) {
    EXPECT_GT(control, 250);
  }
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    bool refused = false;
    // The same hint goes with each case, whatever its real format. The refusal is stored from
    // inside the lambda because the meter returns only the growth.
    const long growth = largestAllocationMB([&] { refused = !loads(bytes, FileTypeFromExtension(".tga")); });
    EXPECT_TRUE(refused);
    if (growth >= 0) {
      EXPECT_LT(growth, 100) << "MB allocated for a hostile header";
    }
  }
}

TEST(DamagedPictures, OversizedPicturesNameTheirSize) {
  try {
    test::Decode(tgaHeader(65535, 65535, 2));
    FAIL();
  } catch (const EImageError& e) {
    EXPECT_STREQ(e.what(), "Picture too large (65535 x 65535)");
  }
}

}  // namespace
}  // namespace vistrel::imaging
