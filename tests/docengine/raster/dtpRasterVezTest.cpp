// test-label: painting
// The VEZ format: exact bytes, round trips, planes, downsampling and damaged files.
#include "docengine/raster/dtpRasterVez.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "docengine/storage/sdCompressors.h"
#include "platform/rtl/Streams.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using gr32::TBitmap32;
using gr32::TColor32;
using rtl::TMemoryStream;
using Bytes = std::vector<uint8_t>;

// Checks the VEZ reader and writer against files assembled byte by byte. The helpers build a
// 24-byte header with little-endian numbers and append either raw planes or a compressed record,
// so expected bytes do not come from the writer under test; read and write then run the codec on
// memory streams. The tests cover exact output, round trips, plane depths, pages, downsampling and
// damaged input, where the target bitmap must stay unchanged. The last ones load VEZ through the
// picture classes.
void put32(Bytes& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(uint8_t(v >> (8 * k)));
}

// The defaults describe what the writer produces for a 1 x 1 picture: four 8-bit planes, no
// intensity plane, compression 1. Tests override single fields with designated initialisers, which
// must follow the declaration order.
struct Header {
  const char* magic = "VEZ";
  int32_t width = 1, height = 1, pages = 1;
  uint8_t a = 8, r = 8, g = 8, b = 8, i = 0, compression = 1;
};

// The layout is the magic and a zero byte at 0, width at 4, height at 8, page count at 12, the
// five plane depths at 16 to 20, compression at 21 and two zero bytes, 24 in all. Values are not
// checked, so impossible headers can be built too.
Bytes headerBytes(const Header& h) {
  Bytes out(h.magic, h.magic + 3);
  out.push_back(0);
  put32(out, uint32_t(h.width));
  put32(out, uint32_t(h.height));
  put32(out, uint32_t(h.pages));
  for (uint8_t v : {h.a, h.r, h.g, h.b, h.i, h.compression, uint8_t(0), uint8_t(0)}) out.push_back(v);
  return out;
}

// The compression 1 record of these plane bytes.
Bytes packed(const Bytes& planes) {
  Bytes out;
  const Bytes block = packChain(planes.data(), planes.size());
  // Two sizes precede the block: plain, then compressed. Behind a header they land at offsets 24
  // and 28 and the block at 32, which the damaged-file cases rely on.
  put32(out, uint32_t(planes.size()));
  put32(out, uint32_t(block.size()));
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

// The first argument is taken by value, so the caller's bytes stay as they were.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TMemoryStream streamOf(const Bytes& bytes) {
  TMemoryStream s;
  s.WriteBuffer(bytes.data(), int64_t(bytes.size()));
  // Writing leaves the position at the end, and the codec is to read from the start.
  s.SetPosition(0);
  return s;
}

// Calls the codec directly, with no filer choosing it by extension. Exceptions pass to the caller,
// which lets tests check the bitmap after a failure.
void read(const Bytes& bytes, TBitmap32& b, gr32::TPoint maxSize = {0, 0}, int32_t page = 0) {
  TMemoryStream s = streamOf(bytes);
  TVezImage codec;
  codec.LoadImageFromStream(s, b, maxSize, page, 0, 0, 0);
}

Bytes write(TBitmap32& b) {
  TMemoryStream s;
  TVezImage().SaveImageToStream(s, b);
  return s.Bytes();
}

TEST(VezFormat, OnePixelFileBytes) {
  TBitmap32 b(1, 1);
  b.SetPixel(0, 0, 0x80FF0000);
  const Bytes file = write(b);
  // Planes are stored in the order alpha, red, green, blue. With one pixel each plane is a single
  // byte, so 0x80FF0000 becomes 80 FF 00 00.
  const Bytes expected = concat(headerBytes({}), packed({0x80, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(file, expected);
  // SourceSize right after the 24-byte header.
  ASSERT_GE(file.size(), 28u);
  EXPECT_EQ(file[24], 4);
  // The OR is zero only if all three upper bytes of the size are zero.
  EXPECT_EQ(file[25] | file[26] | file[27], 0);

  TBitmap32 back;
  read(file, back);
  ASSERT_EQ(back.GetWidth(), 1);
  ASSERT_EQ(back.GetHeight(), 1);
  EXPECT_EQ(back.GetPixel(0, 0), 0x80FF0000u);
}

TEST(VezFormat, RoundTripThroughFile) {
  test::TempDir dir;
  TBitmap32 b(37, 23);
  const Bytes noise = test::RandomBytes(37 * 23 * 4, 7);
  // Random bytes give arbitrary alpha, so the later comparison also proves that colours under low
  // or zero alpha survive unchanged. The copy relies on rows of four bytes a pixel with no
  // padding.
  std::memcpy(b.GetBits(), noise.data(), noise.size());
  SaveDibToFile(dir.file("noise.vez"), b);
  TdtpImageFiler filer;
  filer.SetFileName(dir.file("noise.vez"));
  TBitmap32 back;
  filer.LoadDib(&back);
  ASSERT_EQ(back.GetWidth(), 37);
  ASSERT_EQ(back.GetHeight(), 23);
  EXPECT_EQ(std::memcmp(back.GetBits(), b.GetBits(), noise.size()), 0);
  EXPECT_EQ(filer.GetCodec()->GetRasterClass(), &TVezImage::ClassInfo());
}

TEST(VezFormat, EmptyBitmapIsHeaderAlone) {
  TBitmap32 empty(0, 5);
  const Bytes file = write(empty);
  Header h;
  h.width = 0;
  // Taken from the bitmap, since it may not keep a height of 5 when its width is 0.
  h.height = empty.GetHeight();
  EXPECT_EQ(file, headerBytes(h));
  h.height = 5;
  const Bytes noWidth = headerBytes(h);
  TBitmap32 target(3, 2);
  target.Clear(0xFF123456);
  // An empty picture is no error for the reader, but it leaves the target's size and pixels alone.
  read(noWidth, target);
  EXPECT_EQ(target.GetWidth(), 3);
  EXPECT_EQ(target.GetPixel(2, 1), 0xFF123456u);
}

TEST(VezFormat, CanLoadByMagic) {
  Bytes shortHeader = headerBytes({});
  // Four bytes short of a full header, though the magic is intact.
  shortHeader.resize(20);
  struct Case {
    Bytes bytes;
    bool expected;
  } cases[] = {
      {headerBytes({}), true},
      {headerBytes({.magic = "HCK"}), true},
      {headerBytes({.magic = "VEY"}), false},
      {shortHeader, false},
  };
  for (Case& c : cases) {
    TMemoryStream s = streamOf(c.bytes);
    s.SetPosition(0);
    EXPECT_EQ(TVezImage::CanLoad(&s), c.expected);
    // The check must put the position back, because a caller loads from the same stream
    // afterwards.
    EXPECT_EQ(s.GetPosition(), 0);
  }
  Bytes oneAfterZero = headerBytes({});
  // The zero after the three letters belongs to the magic.
  oneAfterZero[3] = 1;
  TMemoryStream s = streamOf(oneAfterZero);
  EXPECT_FALSE(TVezImage::CanLoad(&s));
  EXPECT_FALSE(TVezImage::CanLoad(nullptr));
}

TEST(VezFormat, DownsamplesAboveMaxSize) {
  TBitmap32 big(400, 200);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 400; ++x)
      big.SetPixel(x, y, gr32::Color32(uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(x + y)));
  const Bytes file = write(big);

  TBitmap32 small;
  // The limit is a box and the proportions are kept: 400 / 100 = 4 is the larger ratio, so 200
  // rows become 50.
  read(file, small, {100, 100});
  ASSERT_EQ(small.GetWidth(), 100);
  ASSERT_EQ(small.GetHeight(), 50);
  for (auto [tx, ty] : {std::pair{0, 0}, {37, 21}, {99, 49}}) {
    // Each target pixel is the truncated mean of its 4 x 4 source block, channel by channel and
    // without weighting by alpha. For the first pixel red, green and blue each sum to 24 and give
    // 1, alpha sums to 48 and gives 3, so 0x03010101 is expected.
    uint32_t sum[4] = {};
    for (int32_t y = ty * 4; y < ty * 4 + 4; ++y)
      for (int32_t x = tx * 4; x < tx * 4 + 4; ++x)
        for (int k = 0; k < 4; ++k) sum[k] += (big.GetPixel(x, y) >> (8 * k)) & 0xFF;
    TColor32 expected = 0;
    for (int k = 0; k < 4; ++k) expected |= (sum[k] / 16) << (8 * k);
    EXPECT_EQ(small.GetPixel(tx, ty), expected) << tx << "," << ty;
  }
  // No limit, a larger limit and one exactly equal to the size must all leave the picture at full
  // size.
  for (gr32::TPoint keep : {gr32::TPoint{0, 0}, gr32::TPoint{4000, 4000}, gr32::TPoint{400, 200}}) {
    TBitmap32 full;
    read(file, full, keep);
    EXPECT_EQ(full.GetWidth(), 400);
    EXPECT_EQ(full.GetHeight(), 200);
  }
  // A thin picture keeps at least one pixel across.
  TBitmap32 thin(1000, 1);
  thin.Clear(0xFF00FF00);
  TBitmap32 shrunk;
  // The ratio of 10 would turn the height of 1 into 0, so it has to be held at 1.
  read(write(thin), shrunk, {100, 100});
  EXPECT_EQ(shrunk.GetWidth(), 100);
  EXPECT_EQ(shrunk.GetHeight(), 1);
  EXPECT_EQ(shrunk.GetPixel(50, 0), 0xFF00FF00u);
}

TEST(VezFormat, PlaneLayouts) {
  // Intensity only, stored as it is: opaque grey.
  {
    Header h;
    h.width = 2;
    h.height = 1;
    // A depth of 0 means the plane is absent from the data.
    h.a = h.r = h.g = h.b = 0;
    h.i = 8;
    // With compression 0 and a single page the plane bytes follow the header directly, with no
    // size in front.
    h.compression = 0;
    TBitmap32 b;
    read(concat(headerBytes(h), {0x40, 0xC0}), b);
    EXPECT_EQ(b.GetPixel(0, 0), 0xFF404040u);
    EXPECT_EQ(b.GetPixel(1, 0), 0xFFC0C0C0u);
  }
  // 1-bit alpha over 9 pixels (two bytes, most significant bit first), then 8-bit intensity; T is
  // 18 bytes of which the last 7 are ignored.
  {
    Header h;
    h.width = 3;
    h.height = 3;
    h.r = h.g = h.b = 0;
    h.a = 1;
    h.i = 8;
    h.compression = 0;
    // Alpha bits run on across rows without padding. Pixel (2, 0) is bit 2 and set, (1, 2) is bit
    // 7 and clear, and (2, 2) is bit 8, the top bit of the second byte.
    Bytes planes = {0b10100000, 0b10000000, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // 1 + 8 bits a pixel round up to 2 bytes, so T is 9 * 2 = 18, while the planes use 2 + 9 = 11.
    // The filler would show up in the pixels if the reader took bytes from the wrong place.
    planes.resize(18, 0xEE);
    TBitmap32 b;
    read(concat(headerBytes(h), planes), b);
    EXPECT_EQ(b.GetPixel(0, 0), 0xFF010101u);
    EXPECT_EQ(b.GetPixel(1, 0), 0x00020202u);
    EXPECT_EQ(b.GetPixel(2, 0), 0xFF030303u);
    EXPECT_EQ(b.GetPixel(2, 2), 0xFF090909u);
    EXPECT_EQ(b.GetPixel(1, 2), 0x00080808u);
  }
  // No alpha plane: opaque; 1-bit intensity.
  {
    Header h;
    h.width = 2;
    h.height = 1;
    h.a = h.r = h.g = h.b = 0;
    h.i = 1;
    h.compression = 0;
    TBitmap32 b;
    // The bits 0 and 1 widen to the full range, black and white, not to the values 0 and 1.
    read(concat(headerBytes(h), {0b01000000, 0}), b);  // T is one byte a pixel
    EXPECT_EQ(b.GetPixel(0, 0), 0xFF000000u);
    EXPECT_EQ(b.GetPixel(1, 0), 0xFFFFFFFFu);
  }
}

TEST(VezFormat, PagesOfAMultiPageFile) {
  Header h;
  h.pages = 2;
  h.compression = 0;
  const Bytes page0 = {0xFF, 1, 2, 3}, page1 = {0x7F, 4, 5, 6};
  Bytes file = headerBytes(h);
  // In a multi-page file each uncompressed page is preceded by its byte count, which lets the
  // reader skip to a later page.
  put32(file, 4);
  file = concat(file, page0);
  put32(file, 4);
  file = concat(file, page1);
  TBitmap32 b;
  // Reaching page 1 means stepping over the size and the four bytes of page 0.
  read(file, b, {0, 0}, 1);
  EXPECT_EQ(b.GetPixel(0, 0), 0x7F040506u);
  read(file, b, {0, 0}, 0);
  EXPECT_EQ(b.GetPixel(0, 0), 0xFF010203u);
  EXPECT_THROW(read(file, b, {0, 0}, 2), ERasterError);
}

// Every damaged file gets its error, and the target bitmap stays as it was.
TEST(VezFormat, DamagedFilesAreRefused) {
  const Bytes good = concat(headerBytes({}), packed({0x80, 0xFF, 0, 0}));
  auto with = [](Header h, const Bytes& rest) { return concat(headerBytes(h), rest); };
  Bytes lyingSource = good;
  lyingSource[24] = 8;  // SourceSize 8 for a 1 x 1 picture
  Bytes lyingCompressed = good;
  // The low byte of the compressed size, which now claims at least 255 bytes.
  lyingCompressed[28] = 0xFF;  // more compressed bytes than there are
  Bytes brokenBlock = good;
  // Starts behind the header and both sizes, so only the block's content is wrong while its length
  // still matches.
  for (size_t k = 32; k < brokenBlock.size(); ++k) brokenBlock[k] ^= 0x5A;
  Bytes truncated = good;
  truncated.resize(good.size() - 1);

  struct Case {
    const char* what;
    Bytes file;
    const char* message;
    // Zero unless a case names a page, so most rows can leave it out.
    int32_t page = 0;
  } cases[] = {
      {"negative width", with({.width = -1}, {}), "Image file is corrupted"},
      {"negative height", with({.height = -4}, {}), "Image file is corrupted"},
      {"side past the cap", with({.width = 70000}, {}), "Image file is corrupted"},
      {"too many pixels", with({.width = 60000, .height = 60000}, {}), "Image file is corrupted"},
      // Sizes computed before the header was checked overflowed 64 bits for these.
      {"largest sides", with({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF}, {}), "Image file is corrupted"},
      {"largest sides, five planes",
       with({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .i = 8, .compression = 0}, Bytes(64)),
       "Image file is corrupted"},
      {"largest sides, 255-bit planes",
       with({.width = 0x7FFFFFFF, .height = 0x7FFFFFFF, .a = 255, .r = 255, .g = 255, .b = 255, .i = 255}, {}),
       "Image file is corrupted"},
      {"4-bit plane", with({.r = 4}, Bytes(4)), "Image file is corrupted"},
      {"1-bit red", with({.r = 1}, Bytes(4)), "Image file is corrupted"},
      {"planes beyond T", with({.a = 1, .r = 0, .g = 0, .b = 0, .i = 1, .compression = 0}, Bytes(1)),
       "Image file is corrupted"},
      {"source size mismatch", lyingSource, "Unable to decompress"},
      {"compressed size past the end", lyingCompressed, "Unable to decompress"},
      {"damaged block", brokenBlock, "Unable to decompress"},
      {"truncated block", truncated, "Unable to decompress"},
      {"record cut short", with({}, {4, 0}), "Unable to decompress"},
      {"unknown compression", with({.compression = 2}, Bytes(16)), "No suitable codec found"},
      {"uncompressed cut short", with({.compression = 0}, {1, 2, 3}), "Stream read error"},
      {"header cut short", Bytes(good.begin(), good.begin() + 23), "Stream read error"},
      {"page of a single-page file", good, "Requested non-existing page", 1},
      {"page count lies", with({.pages = 3, .compression = 0}, {0xFF, 0xFF, 0xFF, 0x7F}), "Stream read error",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A size and colour that the files do not hold, so any resize or partial write before the
    // failure would be noticed.
    TBitmap32 target(2, 2);
    target.Clear(0xFFABCDEF);
    try {
      read(c.file, target, {0, 0}, c.page);
      ADD_FAILURE() << "no error";
    } catch (const EVistrelError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(target.GetWidth(), 2);
    EXPECT_EQ(target.GetPixel(1, 1), 0xFFABCDEFu);
  }
}

TEST(VezFormat, GraphicReadsVez) {
  TBitmap32 b(3, 2);
  b.Clear(0x80102030);
  TMemoryStream s = streamOf(write(b));
  TVezGraphic graphic;
  graphic.LoadFromStream(s);
  EXPECT_EQ(graphic.GetWidth(), 3);
  EXPECT_EQ(graphic.GetHeight(), 2);
  // Alpha must come through the graphic class as well, not just the colour.
  EXPECT_EQ(graphic.GetPixel32(2, 1), 0x80102030u);
}

// The kit's start-up registers the format with the picture class, whatever the extension's case.
TEST(VezFormat, ThePictureClassOpensVezFiles) {
  test::TempDir dir;
  TBitmap32 b(3, 2);
  b.Clear(0x80102030);
  const std::string name = dir.file("picture.VEZ");
  test::WriteFileBytes(name, write(b));
  vcl::TPicture picture;
  picture.LoadFromFile(name);
  EXPECT_EQ(picture.GetBitmap().GetWidth(), 3);
  EXPECT_EQ(picture.GetBitmap().GetPixel32(2, 1), 0x80102030u);

  // A damaged file gets the reader's error and leaves the picture as it was.
  const std::string damaged = dir.file("damaged.vez");
  // The header announces a compressed 2 x 2 picture but no record follows, so reading fails after
  // the format has been recognised.
  test::WriteFileBytes(damaged, headerBytes(Header{.width = 2, .height = 2}));
  EXPECT_THROW(picture.LoadFromFile(damaged), EVistrelError);
  EXPECT_EQ(picture.GetBitmap().GetWidth(), 3);
  try {
    // This file is not created, so the expected message also shows that the extension is refused
    // before the file is opened.
    picture.LoadFromFile(dir.file("picture.xyz"));
    ADD_FAILURE() << "an unknown kind was read";
  } catch (const vcl::EInvalidGraphic& e) {
    EXPECT_STREQ(e.what(), "Unknown picture file extension (.xyz)");
  }
}

}  // namespace
}  // namespace vistrel
