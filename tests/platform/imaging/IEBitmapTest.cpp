// test-label: graphics
#include "platform/imaging/IEBitmap.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "platform/imaging/ImageError.h"

namespace vistrel::imaging {
namespace {

TEST(TIEBitmap, RowsAreTopDownBlueGreenRed) {
  TIEBitmap b(3, 2);
  EXPECT_EQ(b.GetRowBytes(), 9u);
  EXPECT_FALSE(b.HasAlphaChannel());
  b.SetPixelRGB(1, 1, 0x112233);
  const uint8_t* p = b.ScanLine(1) + 3;
  EXPECT_EQ(p[0], 0x33);
  EXPECT_EQ(p[1], 0x22);
  EXPECT_EQ(p[2], 0x11);
  EXPECT_EQ(b.ScanLine(1), b.Pixels() + 9);
  EXPECT_EQ(b.GetPixelRGB(0, 0), 0u);  // new pixels are black
}

TEST(TIEBitmap, AlphaPlaneComesOpaqueAndGoesAgain) {
  TIEBitmap b(4, 3);
  EXPECT_EQ(static_cast<const TIEBitmap&>(b).AlphaChannel(), nullptr);
  uint8_t* a = b.AlphaChannel();  // asking adds it, full of 255
  ASSERT_TRUE(b.HasAlphaChannel());
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a[i], 255);
  b.AlphaScanLine(2)[3] = 7;
  EXPECT_EQ(a[11], 7);
  b.FillAlphaChannel(0);
  EXPECT_EQ(b.AlphaScanLine(2)[3], 0);
  b.RemoveAlphaChannel();
  EXPECT_FALSE(b.HasAlphaChannel());
  b.AlphaChannel();
  b.Allocate(2, 2);  // a new size drops the plane
  EXPECT_FALSE(b.HasAlphaChannel());
}

TEST(TIEBitmap, AssignCopiesEverything) {
  TIEBitmap a(2, 2);
  a.SetPixelRGB(1, 0, 0xABCDEF);
  a.AlphaChannel()[1] = 9;
  a.SetDpiX(300);
  a.SetDpiY(72);
  TIEBitmap b;
  b.Assign(a);
  EXPECT_EQ(b.GetPixelRGB(1, 0), 0xABCDEFu);
  EXPECT_EQ(b.AlphaScanLine(0)[1], 9);
  EXPECT_EQ(b.GetDpiX(), 300);
  EXPECT_EQ(b.GetDpiY(), 72);
  b.Assign(b);
  EXPECT_EQ(b.GetWidth(), 2);
}

TEST(TIEBitmap, SizesOutsideTheLimitsAreRefused) {
  TIEBitmap b(5, 5);
  for (auto [w, h] : {std::pair{-1, 5}, std::pair{5, -1}, std::pair{kMaxImageSide + 1, 1},
                      std::pair{65535, 65535}, std::pair{20000, 20000}}) {
    EXPECT_THROW(b.Allocate(w, h), EImageError) << w << " x " << h;
  }
  EXPECT_EQ(b.GetWidth(), 5);  // a refused size leaves the bitmap as it was
  b.Allocate(0, 7);
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_EQ(b.GetHeight(), 0);
  EXPECT_NO_THROW(CheckImageSize(kMaxImageSide, 2));
  EXPECT_THROW(CheckImageSize(int64_t{1} << 32, 1), EImageError);
}

// A memory file's pages taken as the colour rows: the bitmap shows them, a change to it is its own,
// and a block too small for the size, or a size outside the limits, is refused and unmapped.
TEST(TIEBitmap, AdoptedPixelsAreTheBlocksOwn) {
  const int fd = ::memfd_create("adopted", MFD_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string rows = "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c";
  ASSERT_EQ(::pwrite(fd, rows.data(), rows.size(), 0), static_cast<ssize_t>(rows.size()));
  const auto map = [fd](size_t bytes) {
    return rtl::TPixelBlock{::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0), bytes};
  };
  TIEBitmap b(3, 3);
  b.AlphaChannel();
  b.AdoptPixels(2, 2, map(rows.size()));
  EXPECT_EQ(b.GetWidth(), 2);
  EXPECT_FALSE(b.HasAlphaChannel());
  EXPECT_EQ(b.GetPixelRGB(1, 1), 0x0c0b0au);
  b.SetPixelRGB(0, 0, 0xffffff);
  char first = 0;
  ASSERT_EQ(::pread(fd, &first, 1, 0), 1);
  EXPECT_EQ(first, 1);
  const TIEBitmap copy(b);
  EXPECT_EQ(copy.GetPixelRGB(0, 0), 0xffffffu);
  EXPECT_THROW(b.AdoptPixels(3, 2, map(rows.size())), EImageError);
  EXPECT_THROW(b.AdoptPixels(kMaxImageSide + 1, 1, map(rows.size())), EImageError);
  ::close(fd);
}

}  // namespace
}  // namespace vistrel::imaging
