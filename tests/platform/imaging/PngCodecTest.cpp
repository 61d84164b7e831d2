// test-label: graphics
#include "platform/imaging/PngCodec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "tests/platform/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

uint32_t be32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The IDAT chunks of a PNG, joined: its zlib stream.
std::vector<uint8_t> zlibStream(const std::vector<uint8_t>& png) {
  std::vector<uint8_t> z;
  for (size_t pos = 8; pos + 12 <= png.size();) {
    const uint32_t len = be32(&png[pos]);
    const std::string type(png.begin() + pos + 4, png.begin() + pos + 8);
    if (type == "IDAT") z.insert(z.end(), png.begin() + pos + 8, png.begin() + pos + 8 + len);
    pos += 12 + len;
  }
  return z;
}

// Walks the deflate blocks after the 2-byte zlib header and gives each block's BTYPE. Only stored
// blocks can be skipped without decoding; any other type ends the walk.
std::vector<int> blockTypes(const std::vector<uint8_t>& z) {
  std::vector<int> types;
  size_t pos = 2;
  for (;;) {
    if (pos >= z.size()) break;
    const int header = z[pos];
    const bool final = header & 1;
    const int type = (header >> 1) & 3;
    types.push_back(type);
    if (type != 0) break;
    // A stored block: the rest of the header byte is padding, then LEN and its complement.
    const uint32_t len = z[pos + 1] | z[pos + 2] << 8, nlen = z[pos + 3] | z[pos + 4] << 8;
    EXPECT_EQ(len ^ 0xFFFF, nlen);
    pos += 5 + len;
    if (final) break;
  }
  return types;
}

TEST(PngCodec, LevelZeroWritesStoredBlocksAndNoFilters) {
  const TIEBitmap source = test::MakePattern(200, 150, true);  // 120 kB of pixels: several blocks
  TIOParams p;
  p.PngCompression = 0;
  p.PngFilter = TPngFilter::pfNone;
  const std::vector<uint8_t> png = test::Encode(source, TIOFileType::ioPNG, p);
  const std::vector<uint8_t> z = zlibStream(png);
  ASSERT_GE(z.size(), 2u);
  EXPECT_EQ(z[0] & 0x0F, 8);  // deflate
  const std::vector<int> types = blockTypes(z);
  ASSERT_GT(types.size(), 1u);
  for (int t : types) EXPECT_EQ(t, 0);

  // zlib inflates it to rows that each start with filter type 0 (none).
  const size_t rowBytes = 1 + 200 * 4;
  std::vector<uint8_t> raw(rowBytes * 150 + 1);
  uLongf rawSize = raw.size();
  ASSERT_EQ(uncompress(raw.data(), &rawSize, z.data(), z.size()), Z_OK);
  ASSERT_EQ(rawSize, rowBytes * 150);
  for (size_t y = 0; y < 150; ++y) EXPECT_EQ(raw[y * rowBytes], 0) << "row " << y;
  // The first pixel, as RGBA.
  EXPECT_EQ(raw[1], source.ScanLine(0)[2]);
  EXPECT_EQ(raw[4], source.AlphaScanLine(0)[0]);

  // The default level really compresses.
  const std::vector<uint8_t> packed = test::Encode(test::MakeBlocks(200, 150, 10), TIOFileType::ioPNG);
  EXPECT_NE(blockTypes(zlibStream(packed)).front(), 0);
  EXPECT_LT(packed.size(), png.size() / 10);
}

TEST(PngCodec, Python3ChecksOurFile) {
  vistrel::test::TempDir dir;
  const TIEBitmap source = test::MakePattern(9, 4, true);
  TIOParams p;
  p.DpiX = p.DpiY = 300;
  vistrel::test::WriteFileBytes(dir.file("ours.png"), test::Encode(source, TIOFileType::ioPNG, p));
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 9; ++x) {
      const uint8_t* s = source.ScanLine(y) + x * 3;
      rgba.insert(rgba.end(), {s[2], s[1], s[0], source.AlphaScanLine(y)[x]});
    }
  vistrel::test::WriteFileBytes(dir.file("ours.rgba"), rgba);
  // Every chunk's CRC, the header, the resolution, and the pixels after undoing each row filter.
  const std::string script = R"PY(
import struct, zlib, os, sys
d = os.path.dirname(os.path.abspath(__file__))
data = open(os.path.join(d, 'ours.png'), 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, chunks = 8, b'', {}
while pos < len(data):
    n, = struct.unpack('>I', data[pos:pos+4]); t = data[pos+4:pos+8]; body = data[pos+8:pos+8+n]
    crc, = struct.unpack('>I', data[pos+8+n:pos+12+n])
    assert zlib.crc32(t + body) & 0xffffffff == crc, t
    chunks[t] = body
    if t == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, ctype, comp, filt, inter = struct.unpack('>IIBBBBB', chunks[b'IHDR'])
assert (w, h, depth, ctype, inter) == (9, 4, 8, 6, 0)
assert struct.unpack('>IIB', chunks[b'pHYs']) == (11811, 11811, 1)
raw = zlib.decompress(idat); bpp = 4; stride = w * bpp; out = bytearray(); prev = bytearray(stride)
for y in range(h):
    f = raw[y*(stride+1)]; line = bytearray(raw[y*(stride+1)+1:(y+1)*(stride+1)])
    for i in range(stride):
        a = line[i-bpp] if i >= bpp else 0; b = prev[i]; c = prev[i-bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p-a), abs(p-b), abs(p-c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out += line; prev = line
assert bytes(out) == open(os.path.join(d, 'ours.rgba'), 'rb').read()
assert b'IEND' in chunks
)PY";
  EXPECT_TRUE(test::RunPython(dir.path().string(), script));
}

}  // namespace
}  // namespace vistrel::imaging
