// test-label: bytecore
#include "platform/imaging/BmpCodec.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/imaging/ImageError.h"
#include "platform/rtl/Streams.h"
#include "platform/vcl/Graphics.h"
#include "tests/support/TestSupport.h"

using namespace vistrel;
using namespace vistrel::imaging;

namespace {

// Stores the low 16 bits with the lowest byte first, as BMP headers need. The vector must already
// reach past at + 1, since nothing is grown or checked here.
void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to uint32_t before the shift. As a plain byte it would be promoted to
  // int, where 0x80 << 24 does not fit.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}

// A BMP file as other programs write them. Rows are given top-down as raw file bytes (unpadded);
// they are stored in file order by the sign of height.
struct Fixture {
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down
  uint16_t bpp = 8;
  // Written to the header and also used as the distance to whatever follows it, so the two cannot
  // disagree in a file made by bytes().
  uint32_t infoSize = 40;
  uint32_t compression = 0;
  // Written as given and not derived from palette.size(), so a test can state a count of its own.
  // The value 0 goes with a full palette of 2^bpp entries.
  uint32_t colorsUsed = 0;
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  std::vector<uint32_t> masks;    // after a 40-byte header, or inside a larger one
  std::vector<std::vector<uint8_t>> rows;

  // Lays out the 14-byte file header, the info header, any masks behind it, the palette and then
  // the padded rows. The buffer starts zeroed, so header fields not set here and the row padding
  // are 0.
  std::vector<uint8_t> bytes() const {
    // Rows are rounded up to whole 4-byte units: 3 pixels of 24 bits are 72 bits, and (72 + 31) /
    // 32 * 4 = 12 bytes for 9 bytes of pixels.
    const size_t stride = (static_cast<size_t>(width) * bpp + 31) / 32 * 4;
    // Only behind a 40-byte header do the masks take room of their own. In a larger one they lie
    // inside infoSize, and counting them again would shift the palette and the pixels.
    const size_t maskBytes = infoSize == 40 ? masks.size() * 4 : 0;
    const size_t offBits = 14 + infoSize + maskBytes + palette.size() * 4;
    std::vector<uint8_t> b(offBits + stride * rows.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, static_cast<uint32_t>(offBits));
    put32(b, 14, infoSize);
    put32(b, 18, static_cast<uint32_t>(width));
    put32(b, 22, static_cast<uint32_t>(height));
    put16(b, 26, 1);
    put16(b, 28, bpp);
    put32(b, 30, compression);
    put32(b, 38, 2835);
    put32(b, 42, 2835);
    put32(b, 46, colorsUsed);
    // Offset 14 + 40 holds for both cases: directly behind a short header, or at the same place
    // within a long one.
    for (size_t k = 0; k < masks.size(); ++k) put32(b, 14 + 40 + 4 * k, masks[k]);
    for (size_t k = 0; k < palette.size(); ++k) put32(b, 14 + infoSize + maskBytes + 4 * k, palette[k]);
    for (size_t r = 0; r < rows.size(); ++r) {
      // A positive height stores the bottom row first: with two rows, rows[0] goes to file row 1.
      // A negative height keeps the given order.
      const size_t fileRow = height < 0 ? r : rows.size() - 1 - r;
      // Copies the row as given, so it must be no longer than stride; a longer one would run into
      // the next file row or past the buffer.
      std::memcpy(b.data() + offBits + fileRow * stride, rows[r].data(), rows[r].size());
    }
    return b;
  }
};

BmpImage read(const std::vector<uint8_t>& bytes) {
  rtl::TBorrowedMemoryStream s(bytes.data(), static_cast<int64_t>(bytes.size()));
  return readBmp(s);
}

std::vector<uint8_t> write(const BmpImage& image, int bpp) {
  rtl::TMemoryStream s;
  writeBmp(s, image, bpp);
  return s.Bytes();
}

// B, G, R, A of pixel (x, y).
std::vector<uint8_t> px(const BmpImage& im, int x, int y) {
  // The cast comes first so that the product is computed in size_t and not in int.
  const uint8_t* p = im.bgra.data() + (static_cast<size_t>(y) * im.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

BmpImage sample(int w, int h, uint32_t seed) {
  BmpImage im;
  im.width = w;
  im.height = h;
  im.bgra = test::RandomBytes(static_cast<size_t>(w) * h * 4, seed);
  // The two resolutions differ by one, so swapping them in the writer or the reader would be
  // noticed.
  im.xPelsPerMeter = 3780;
  im.yPelsPerMeter = 3779;
  return im;
}

}  // namespace

TEST(BmpCodec, WritesPlainBottomUpFilesAndReadsThemBack) {
  // At 24 bits these widths need 1, 2, 3, 1 and 0 bytes of padding, so each possible amount
  // occurs.
  for (int w : {1, 2, 3, 5, 8}) {
    for (int bpp : {24, 32}) {
      const BmpImage im = sample(w, 3, static_cast<uint32_t>(w * bpp));
      const std::vector<uint8_t> file = write(im, bpp);
      const size_t stride = (static_cast<size_t>(w) * bpp + 31) / 32 * 4;
      // 54 is the 14-byte file header plus the 40-byte info header, with no palette between them
      // and the rows.
      ASSERT_EQ(file.size(), 54 + stride * 3);
      EXPECT_EQ(get32(file, 2), file.size());
      EXPECT_EQ(get32(file, 10), 54u);
      EXPECT_EQ(get32(file, 14), 40u);
      EXPECT_EQ(get32(file, 22), 3u);  // positive height: bottom-up
      EXPECT_EQ(file[28], bpp);
      EXPECT_EQ(get32(file, 30), 0u);
      EXPECT_EQ(get32(file, 34), stride * 3);
      EXPECT_EQ(get32(file, 38), 3780u);
      // The first stored row is the bottom one.
      EXPECT_EQ(file[54], im.bgra[static_cast<size_t>(2 * w * 4)]);

      const BmpImage back = read(file);
      EXPECT_EQ(back.width, w);
      EXPECT_EQ(back.height, 3);
      EXPECT_EQ(back.bitsPerPixel, bpp);
      EXPECT_EQ(back.yPelsPerMeter, 3779);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < w; ++x) {
          auto expected = px(im, x, y);
          // 24-bit files store no alpha, so the random alpha of the sample is lost and the pixel
          // comes back opaque.
          if (bpp == 24) expected[3] = 255;
          EXPECT_EQ(px(back, x, y), expected) << w << " " << bpp;
        }
    }
  }
  const BmpImage empty = read(write(BmpImage{}, 24));
  EXPECT_EQ(empty.width, 0);
  EXPECT_TRUE(empty.bgra.empty());
}

TEST(BmpCodec, ReadsPaletteFiles) {
  const std::vector<uint32_t> pal = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
  struct Case {
    uint16_t bpp;
    std::vector<std::vector<uint8_t>> rows;  // top-down
    std::vector<std::vector<int>> indices;
  };
  // The leftmost pixel sits in the highest bits of a byte: 0b10110000 gives 1, 0, 1, 1 and the
  // bytes 0x12, 0x30 give 1, 2, 3, 0.
  const Case cases[] = {
      {1, {{0b10110000}, {0b01000000}}, {{1, 0, 1, 1}, {0, 1, 0, 0}}},
      {4, {{0x12, 0x30}, {0x01, 0x23}}, {{1, 2, 3, 0}, {0, 1, 2, 3}}},
      {8, {{3, 2, 1, 0}, {2, 2, 3, 1}}, {{3, 2, 1, 0}, {2, 2, 3, 1}}},
  };
  for (const Case& c : cases) {
    for (bool topDown : {false, true}) {
      Fixture f;
      f.width = 4;
      // Only the sign of the height changes. bytes() reorders the rows to match, so both files
      // must decode to the same picture.
      f.height = topDown ? -2 : 2;
      f.bpp = c.bpp;
      f.rows = c.rows;
      f.palette = pal;
      // colorsUsed stays 0, so the file has to carry the full 2^bpp entries: 2, 16 or 256. For 1
      // bit this cuts the four colours to the two that its indices use.
      f.palette.resize(std::size_t{1} << c.bpp, 0x808080);
      const BmpImage im = read(f.bytes());
      ASSERT_EQ(im.width, 4);
      ASSERT_EQ(im.height, 2);
      EXPECT_EQ(im.bitsPerPixel, c.bpp);
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
          const uint32_t rgb = pal[static_cast<size_t>(c.indices[y][x])];
          EXPECT_EQ(px(im, x, y),
                    (std::vector<uint8_t>{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16), 255}))
              << c.bpp << " " << topDown << " " << x << "," << y;
        }
    }
  }
  // A short palette (colours used): indices past it are black.
  Fixture f;
  f.width = 3;
  f.height = 1;
  f.bpp = 8;
  f.colorsUsed = 2;
  f.palette = {0x112233, 0x445566};
  // Index 200 lies far beyond the two stored colours; it must give opaque black and not read
  // whatever follows the palette.
  f.rows = {{1, 0, 200}};
  const BmpImage im = read(f.bytes());
  EXPECT_EQ(px(im, 0, 0), (std::vector<uint8_t>{0x66, 0x55, 0x44, 255}));
  EXPECT_EQ(px(im, 2, 0), (std::vector<uint8_t>{0, 0, 0, 255}));
}

TEST(BmpCodec, ReadsBitFieldFiles) {
  // 40-byte header followed by three masks, in an order other than the usual one.
  Fixture f;
  f.width = 2;
  f.height = -1;
  f.bpp = 32;
  f.compression = 3;
  f.masks = {0x000000FF, 0x0000FF00, 0x00FF0000};  // red in the lowest byte
  // The first pixel reads as 0x99302010 with its lowest byte first, so the red mask picks 0x10 and
  // the blue one 0x30. No mask covers the 0x99, and without an alpha mask the pixel is opaque.
  f.rows = {{0x10, 0x20, 0x30, 0x99, 0xFF, 0x00, 0x80, 0x00}};
  BmpImage im = read(f.bytes());
  EXPECT_EQ(px(im, 0, 0), (std::vector<uint8_t>{0x30, 0x20, 0x10, 255}));
  EXPECT_EQ(px(im, 1, 0), (std::vector<uint8_t>{0x80, 0x00, 0xFF, 255}));

  // Version 5 header with an alpha mask inside it.
  Fixture v5;
  v5.width = 1;
  v5.height = 1;
  v5.bpp = 32;
  v5.infoSize = 124;
  v5.compression = 3;
  v5.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
  // The pixel value is 0x40030201. The fourth mask covers the top byte, so here 0x40 comes back as
  // alpha.
  v5.rows = {{0x01, 0x02, 0x03, 0x40}};
  im = read(v5.bytes());
  EXPECT_EQ(px(im, 0, 0), (std::vector<uint8_t>{0x01, 0x02, 0x03, 0x40}));
}

TEST(BmpCodec, HostileFilesAreErrors) {
  Fixture good;
  good.width = 3;
  good.height = 2;
  good.bpp = 24;
  good.rows = {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}};
  const std::vector<uint8_t> file = good.bytes();
  // The untouched file must load first; otherwise the errors expected below could come from a
  // fault in the fixture.
  ASSERT_NO_THROW(read(file));
  // Every cut before the last pixel byte is a clean error; a missing last-row padding is not.
  const size_t lastPixel = file.size() - 3;  // 3 bytes of padding in a 9-byte row
  for (size_t n = 0; n < lastPixel; ++n) {
    std::vector<uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
    EXPECT_THROW(read(cut), EImageError) << n;
  }
  EXPECT_NO_THROW(read(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(lastPixel))));

  // Returns a copy of the good file with one header field replaced, so each bad file differs from
  // a readable one in that place. wide chooses a 4-byte field over a 2-byte one.
  auto patched = [&](size_t at, uint32_t v, bool wide) {
    std::vector<uint8_t> b = file;
    if (wide) {
      put32(b, at, v);
    } else {
      put16(b, at, v);
    }
    return b;
  };
  // Offsets follow bytes(): 14 header size, 18 width, 22 height, 28 bits per pixel, 30
  // compression, 46 colours used. A height of 0x80000000 is a case of its own because its negation
  // does not fit in int32_t.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } bad[] = {
      {"not BM", patched(0, 'X', false)},
      {"unknown header size", patched(14, 41, true)},
      {"huge width", patched(18, 100000, true)},
      {"negative width", patched(18, static_cast<uint32_t>(-3), true)},
      {"huge height", patched(22, 0x7FFFFFFF, true)},
      {"most negative height", patched(22, 0x80000000u, true)},
      {"area past 2^31 bytes",
       [&] {
         // Each side is smaller than the 60000 used below, but 40000 * 40000 pixels of 4 bytes are
         // 6.4e9 bytes, so the product has to be checked in a type wider than 32 bits.
         auto b = patched(18, 40000, true);
         put32(b, 22, 40000);
         return b;
       }()},
      {"side ok, rows missing", patched(22, 60000, true)},
      {"16 bits", patched(28, 16, false)},
      {"run-length compressed", patched(30, 1, true)},
      {"bit fields on 24 bits", patched(30, 3, true)},
      {"absurd colour count", patched(46, 0xFFFFFFFF, true)},
  };
  for (const auto& c : bad) EXPECT_THROW(read(c.bytes), EImageError) << c.what;

  Fixture pal;
  pal.width = 1;
  pal.height = 1;
  pal.bpp = 4;
  // 4 bits reach indices 0 to 15, so 17 colours are refused even though the file does hold all 17.
  pal.colorsUsed = 17;  // more than 4 bits can index
  pal.palette.resize(17);
  pal.rows = {{0}};
  EXPECT_THROW(read(pal.bytes()), EImageError);

  EXPECT_THROW(write(sample(2, 2, 1), 16), EImageError);
  BmpImage mismatched = sample(2, 2, 1);
  // Leaves 15 bytes where 2 * 2 * 4 = 16 are needed; the writer must compare the sizes before it
  // reads the pixels.
  mismatched.bgra.pop_back();
  EXPECT_THROW(write(mismatched, 24), EImageError);
}

TEST(BmpCodec, RecognisesBmpHeads) {
  const std::vector<uint8_t> file = write(sample(2, 2, 5), 24);
  EXPECT_TRUE(isBmp(file.data(), file.size()));
  // The two letters alone are enough when nothing more is at hand. With the whole head present the
  // header size is judged too, which is why the size of 7 below is refused.
  EXPECT_TRUE(isBmp(file.data(), 2));
  EXPECT_FALSE(isBmp(file.data(), 1));
  EXPECT_FALSE(isBmp(nullptr, 10));
  std::vector<uint8_t> odd = file;
  put32(odd, 14, 7);
  EXPECT_FALSE(isBmp(odd.data(), odd.size()));
  const uint8_t png[] = {0x89, 'P', 'N', 'G'};
  EXPECT_FALSE(isBmp(png, sizeof png));
}

TEST(VclBitmap, PixelsFormatsAndStreamForm) {
  vcl::TBitmap bmp;
  EXPECT_TRUE(bmp.IsEmpty());
  bmp.SetSize(3, 2);
  // Pixels made by SetSize start as opaque black, not as transparent zero.
  EXPECT_EQ(bmp.GetPixel32(0, 0), 0xFF000000u);
  bmp.SetPixel(0, 0, vcl::clRed);
  bmp.SetPixel(2, 1, 0x123456);
  bmp.SetPixel(5, 5, vcl::clRed);  // outside: ignored
  // GetPixel32 puts alpha on top, then red, green and blue, while TColor keeps red in the lowest
  // byte; the same red therefore reads 0xFFFF0000 here.
  EXPECT_EQ(bmp.GetPixel32(0, 0), 0xFFFF0000u);
  EXPECT_EQ(bmp.GetPixel(2, 1), 0x123456);
  EXPECT_EQ(bmp.GetPixel(-1, 0), 0);
  EXPECT_EQ(bmp.ScanLine(2), nullptr);

  rtl::TMemoryStream s;
  bmp.SaveToStream(s);
  // A row of 3 pixels takes 9 bytes, padded to 12, so the bitmap is saved with 24 bits unless told
  // otherwise.
  EXPECT_EQ(s.GetSize(), 54 + 12 * 2);
  // Saving leaves the position at the end, so the stream is rewound before it is read.
  s.SetPosition(0);
  vcl::TBitmap back;
  back.LoadFromStream(s);
  EXPECT_EQ(back.GetWidth(), 3);
  EXPECT_EQ(back.GetPixelFormat(), vcl::pf24bit);
  EXPECT_EQ(back.GetPixel(0, 0), vcl::clRed);
  EXPECT_EQ(back.GetPixel(2, 1), 0x123456);

  bmp.SetPixelFormat(vcl::pf32bit);
  // The alpha of 0x80 has to survive saving and loading, which only the 32-bit form can do.
  bmp.SetPixel32(1, 0, 0x80402010u);
  rtl::TMemoryStream s32;
  bmp.SaveToStream(s32);
  s32.SetPosition(0);
  back.LoadFromStream(s32);
  EXPECT_EQ(back.GetPixelFormat(), vcl::pf32bit);
  EXPECT_EQ(back.GetPixel32(1, 0), 0x80402010u);

  // Growing keeps the old pixels in place; a damaged stream leaves the bitmap as it was.
  back.SetSize(4, 3);
  EXPECT_EQ(back.GetPixel32(1, 0), 0x80402010u);
  EXPECT_EQ(back.GetPixel32(3, 2), 0xFF000000u);
  rtl::TMemoryStream junk;
  // The right two letters followed by too little for a header: loading fails after the signature
  // already matched. The width of 4 checked below shows that the old picture is only replaced once
  // decoding has succeeded.
  junk.WriteString("BMjunk");
  junk.SetPosition(0);
  EXPECT_THROW(back.LoadFromStream(junk), EImageError);
  EXPECT_EQ(back.GetWidth(), 4);
  EXPECT_THROW(back.SetSize(70000, 1), EImageError);
}

TEST(VclGraphics, SystemColoursResolve) {
  // Results are in TColor order with blue in the highest of the three bytes, so RGB(51, 153, 255)
  // appears as 0xFF9933.
  EXPECT_EQ(vcl::ColorToRGB(vcl::clWindow), 0xFFFFFF);
  EXPECT_EQ(vcl::ColorToRGB(vcl::clBtnFace), 0xF0F0F0);
  EXPECT_EQ(vcl::ColorToRGB(vcl::clHighlight), 0xFF9933);  // RGB(51, 153, 255)
  // A system colour can also be given as 0x80000000 plus its index; index 5 resolves to the same
  // white as clWindow.
  EXPECT_EQ(vcl::ColorToRGB(static_cast<vcl::TColor>(0x80000005u)), 0xFFFFFF);
  EXPECT_EQ(vcl::ColorToRGB(vcl::clWindowText), 0);
  EXPECT_EQ(vcl::ColorToRGB(static_cast<vcl::TColor>(0xFF0000FFu)), 0);  // unknown index
  // Ordinary colours pass through unchanged, and so does clNone, which callers can still recognise
  // after the conversion.
  EXPECT_EQ(vcl::ColorToRGB(0x123456), 0x123456);
  EXPECT_EQ(vcl::ColorToRGB(vcl::clNone), vcl::clNone);
}
