// test-label: graphics
// Pictures written by another tool (python3 with zlib and struct only) load with the pixels that
// tool meant. Each file comes with <name>.rgba: the expected pixels, top-down RGBA.
#include <gtest/gtest.h>

#include <string>

#include "platform/imaging/IEBitmap.h"
#include "platform/imaging/ImageIO.h"
#include "tests/platform/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace vistrel::imaging {
namespace {

// Has Python write small picture files together with their expected pixels, then loads each
// picture and compares it pixel by pixel. The script builds headers, compression and padding
// itself, so an error shared by this library's own encoder and decoder can't cancel out as it
// could in a round trip. The table in the test repeats each file's size, alpha and resolution and
// must be kept in step with the script. Files are matched by name alone: the loop reads c.file and
// the same name with .rgba added.
const char* kScript = R"PY(
import struct, zlib, os
d = os.path.dirname(os.path.abspath(__file__))
def put(name, data): open(os.path.join(d, name), 'wb').write(data)
def expect(name, w, h, f):
    put(name + '.rgba', bytes(v for y in range(h) for x in range(w) for v in f(x, y)))
def px(x, y): return ((x * 40 + y * 7) & 255, (y * 60 + x * 3) & 255, (x * y * 13 + 50) & 255)

# ---- PNG ----
def chunk(t, body): return struct.pack('>I', len(body)) + t + body + struct.pack('>I', zlib.crc32(t + body) & 0xffffffff)
def png(name, w, h, ctype, depth, rows, extra=b'', interlace=0):
    ihdr = struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, interlace)
    put(name, b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + extra + chunk(b'IDAT', zlib.compress(rows, 9)) + chunk(b'IEND', b''))
def paeth(a, b, c):
    p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c
def filtered(lines, bpp):
    out, prev = b'', bytes(len(lines[0]))
    for y, line in enumerate(lines):
        f = y % 5; enc = bytearray()
        for i, v in enumerate(line):
            a = line[i - bpp] if i >= bpp else 0; b = prev[i]; c = prev[i - bpp] if i >= bpp else 0
            pred = [0, a, b, (a + b) // 2, paeth(a, b, c)][f]
            enc.append((v - pred) & 255)
        out += bytes([f]) + enc; prev = line
    return out
rgba = lambda x, y: px(x, y) + ((x * 50 + y * 20) & 255,)
png('rgba.png', 6, 5, 6, 8, filtered([bytes(v for x in range(6) for v in rgba(x, y)) for y in range(5)], 4))
expect('rgba.png', 6, 5, rgba)

pal = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (250, 250, 250)]
trns = [255, 0, 128, 255]
idx = lambda x, y: (x + 2 * y) % 4
rows = b''
for y in range(3):
    bits = 0; line = bytearray()
    for x in range(7):
        bits = (bits << 2) | idx(x, y)
        if x % 4 == 3: line.append(bits); bits = 0
    line.append(bits << 2 * (4 - 7 % 4))
    rows += b'\0' + line
png('palette.png', 7, 3, 3, 2, rows, chunk(b'PLTE', bytes(v for c in pal for v in c)) + chunk(b'tRNS', bytes(trns)))
expect('palette.png', 7, 3, lambda x, y: pal[idx(x, y)] + (trns[idx(x, y)],))

g16 = lambda x, y: x * 16384 + y * 1000
png('grey16.png', 4, 2, 0, 16, b''.join(b'\0' + b''.join(struct.pack('>H', g16(x, y)) for x in range(4)) for y in range(2)))
expect('grey16.png', 4, 2, lambda x, y: (g16(x, y) >> 8,) * 3 + (255,))

passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]
rows = b''
for x0, y0, dx, dy in passes:
    for y in range(y0, 9, dy):
        xs = range(x0, 10, dx)
        if len(xs): rows += b'\0' + bytes(v for x in xs for v in px(x, y))
png('adam7.png', 10, 9, 2, 8, rows, interlace=1)
expect('adam7.png', 10, 9, lambda x, y: px(x, y) + (255,))

# ---- Netpbm ----
put('comment.ppm', b'P6\n# made by python\n3 2\n255\n' + bytes(v for y in range(2) for x in range(3) for v in px(x, y)))
expect('comment.ppm', 3, 2, lambda x, y: px(x, y) + (255,))
v15 = lambda x, y, c: (x * 5 + y * 3 + c) % 16
put('plain.ppm', b'P3 3 2 15\n' + b'\n'.join(b' '.join(b'%d' % v15(x, y, c) for x in range(3) for c in range(3)) for y in range(2)) + b'\n')
expect('plain.ppm', 3, 2, lambda x, y: tuple((v15(x, y, c) * 255 + 7) // 15 for c in range(3)) + (255,))
g = lambda x, y: x * 20000 + y * 7
put('wide.pgm', b'P5 3 2 65535\n' + b''.join(struct.pack('>H', g(x, y)) for y in range(2) for x in range(3)))
expect('wide.pgm', 3, 2, lambda x, y: ((g(x, y) * 255 + 32767) // 65535,) * 3 + (255,))
bit = lambda x, y: (x + y) % 3 == 0
put('raw.pbm', b'P4\n10 2\n' + b''.join(int(''.join('1' if bit(x, y) else '0' for x in range(10)) + '000000', 2).to_bytes(2, 'big') for y in range(2)))
expect('raw.pbm', 10, 2, lambda x, y: (0, 0, 0, 255) if bit(x, y) else (255, 255, 255, 255))
put('plain.pbm', b'P1\n# digits need no blanks\n4 2\n' + b'\n'.join(b''.join(b'1' if bit(x, y) else b'0' for x in range(4)) for y in range(2)))
expect('plain.pbm', 4, 2, lambda x, y: (0, 0, 0, 255) if bit(x, y) else (255, 255, 255, 255))

# ---- TGA ----
def tga_rle(pixels):
    out, i = b'', 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and n < 128 and pixels[i + n] == pixels[i]: n += 1
        out += bytes([0x80 | (n - 1)]) + pixels[i] if n > 1 else b'\0' + pixels[i]
        i += n
    return out
run = lambda x, y: px(x // 2, y)
pixels = [bytes(reversed(run(x, y))) for y in reversed(range(3)) for x in range(5)]  # BGR, bottom-up
put('rle.tga', struct.pack('<BBBHHBHHHHBB', 0, 0, 10, 0, 0, 0, 0, 0, 5, 3, 24, 0) + tga_rle(pixels))
expect('rle.tga', 5, 3, lambda x, y: run(x, y) + (255,))
cmap = [(10, 20, 30), (200, 100, 50), (0, 255, 128)]
ci = lambda x, y: (x * y + x) % 3
put('mapped.tga', struct.pack('<BBBHHBHHHHBB', 3, 1, 1, 0, 3, 24, 0, 0, 4, 2, 8, 0x20) + b'abc' +
    bytes(v for c in cmap for v in reversed(c)) + bytes(ci(x, y) for y in range(2) for x in range(4)))
expect('mapped.tga', 4, 2, lambda x, y: cmap[ci(x, y)] + (255,))

# ---- PCX, 256 colours with the palette at the end ----
pi = lambda x, y: (x * 50 + y * 70) & 255
pcol = lambda i: (i * 3 & 255, i * 5 & 255, 255 - i)
body = b''
for y in range(3):
    line = bytes(pi(x, y) for x in range(5)) + b'\0'
    for v in line: body += (bytes([0xC1, v]) if v >= 0xC0 else bytes([v]))
hdr = struct.pack('<BBBBHHHHHH', 10, 5, 1, 8, 0, 0, 4, 2, 200, 100) + bytes(48) + b'\0' + bytes([1]) + struct.pack('<HH', 6, 1)
put('palette.pcx', hdr.ljust(128, b'\0') + body + b'\x0c' + bytes(v for i in range(256) for v in pcol(i)))
expect('palette.pcx', 5, 3, lambda x, y: pcol(pi(x, y)) + (255,))

# ---- ICO, 8-bit colours and an AND mask ----
ipal = [(0, 0, 0), (255, 0, 0), (0, 128, 255), (255, 255, 255)]
ii = lambda x, y: (x + y) % 4
hole = lambda x, y: x == 0 and y == 0
dib = struct.pack('<IiiHHIIiiII', 40, 4, 8, 1, 8, 0, 0, 0, 0, 4, 0) + bytes(v for c in ipal for v in (c[2], c[1], c[0], 0))
dib += b''.join(bytes(ii(x, y) for x in range(4)) for y in reversed(range(4)))
dib += b''.join(bytes([0x80 if hole(0, y) else 0, 0, 0, 0]) for y in reversed(range(4)))
put('mask.ico', struct.pack('<HHH', 0, 1, 1) + struct.pack('<BBBBHHII', 4, 4, 0, 0, 1, 8, len(dib), 22) + dib)
expect('mask.ico', 4, 4, lambda x, y: ipal[ii(x, y)] + (0 if hole(x, y) else 255,))

# ---- BMP, 24-bit bottom-up rows padded to 4 bytes, 72 dpi ----
stride = (5 * 3 + 3) // 4 * 4
rows = b''.join(bytes(v for x in range(5) for v in reversed(px(x, y))).ljust(stride, b'\0') for y in reversed(range(3)))
info = struct.pack('<IiiHHIIiiII', 40, 5, 3, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
put('plain.bmp', b'BM' + struct.pack('<IHHI', 14 + 40 + len(rows), 0, 0, 54) + info + rows)
expect('plain.bmp', 5, 3, lambda x, y: px(x, y) + (255,))
)PY";

struct TForeign {
  // Name of a file the script writes. Its extension also gives the type hint for loading and the
  // type the loader has to report.
  const char* file;
  int32_t width, height;
  // True if the loaded bitmap must have an alpha plane. Where it is false, the script's expected
  // pixels all end in 255, and that fourth byte isn't compared.
  bool alpha;
  // Horizontal resolution in dots per inch, 0 if the file states none. plain.bmp stores 2835
  // pixels per metre, and 2835 * 0.0254 is 72.009, read as 72. palette.pcx states 200 by 100, of
  // which only the 200 is checked.
  int32_t dpiX;
};

TEST(ForeignPictures, LoadWithTheExpectedPixels) {
  // Has to outlive the loop below, which reads the generated files from this directory.
  vistrel::test::TempDir dir;
  // The script writes next to its own __file__, so it must run as a real file inside dir for the
  // reads below to find its output. If Python fails there is nothing to compare, hence the ASSERT.
  ASSERT_TRUE(test::RunPython(dir.path().string(), kScript));
  // Many files aim at one layout detail. The five rows of rgba.png use the five PNG filters in
  // turn. palette.png packs 2-bit indices, so 7 pixels take 14 bits and 2 bits of padding.
  // rle.tga, mask.ico and plain.bmp store their rows bottom-up. In palette.pcx an index of 0xC0 or
  // more needs a run prefix: pixel (4, 0) is 200, written as 0xC1 0xC8. A plain.bmp row has 15
  // bytes of colour, padded to 16.
  const TForeign cases[] = {
      {"rgba.png", 6, 5, true, 0},    {"palette.png", 7, 3, true, 0},  {"grey16.png", 4, 2, false, 0},
      {"adam7.png", 10, 9, false, 0}, {"comment.ppm", 3, 2, false, 0}, {"plain.ppm", 3, 2, false, 0},
      {"wide.pgm", 3, 2, false, 0},   {"raw.pbm", 10, 2, false, 0},    {"plain.pbm", 4, 2, false, 0},
      {"rle.tga", 5, 3, false, 0},    {"mapped.tga", 4, 2, false, 0},  {"palette.pcx", 5, 3, false, 200},
      {"mask.ico", 4, 4, true, 0},    {"plain.bmp", 5, 3, false, 72},
  };
  for (const TForeign& c : cases) {
    SCOPED_TRACE(c.file);
    const std::vector<uint8_t> bytes = vistrel::test::ReadFileBytes(dir.file(c.file));
    const std::vector<uint8_t> rgba = vistrel::test::ReadFileBytes(dir.file(std::string(c.file) + ".rgba"));
    ASSERT_FALSE(bytes.empty());
    // Guards the indexing below. For palette.png it expects 7 * 3 * 4 = 84 bytes; a missing or
    // short reference file stops the test here instead of being read past its end.
    ASSERT_EQ(rgba.size(), static_cast<size_t>(c.width) * c.height * 4);
    TIOParams p;
    TIEBitmap b = test::Decode(bytes, &p, FileTypeFromExtension(c.file));
    EXPECT_EQ(p.FileType, FileTypeFromExtension(c.file));
    ASSERT_EQ(b.GetWidth(), c.width);
    ASSERT_EQ(b.GetHeight(), c.height);
    // Has to come before the pixel loop: asking a non-const bitmap for alpha adds an opaque plane
    // when there is none, and this check would then pass for the wrong reason.
    EXPECT_EQ(b.HasAlphaChannel(), c.alpha);
    EXPECT_EQ(b.GetDpiX(), c.dpiX);
    for (int32_t y = 0; y < c.height; ++y)
      for (int32_t x = 0; x < c.width; ++x) {
        // The reference has no header and no row padding, so pixel (x, y) starts at (y * width +
        // x) * 4, counted from the top row.
        const uint8_t* e = &rgba[(static_cast<size_t>(y) * c.width + x) * 4];
        // Packs the file's red, green, blue order into 0xRRGGBB. Pixel (1, 0) of plain.bmp is 40,
        // 3, 50 and becomes 0x280332.
        const uint32_t expected = uint32_t{e[0]} << 16 | uint32_t{e[1]} << 8 | e[2];
        ASSERT_EQ(b.GetPixelRGB(x, y), expected) << x << "," << y;
        // Skipping this for opaque files also avoids adding an alpha plane to them merely by
        // looking.
        if (c.alpha) {
          ASSERT_EQ(b.AlphaScanLine(y)[x], e[3]) << x << "," << y;
        }
      }
  }
}

}  // namespace
}  // namespace vistrel::imaging
