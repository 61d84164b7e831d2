// test-label: limits
// A design stream that inflates far beyond its container is refused as soon as it passes the
// container's own end, not at the inflation limit.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "app/files/DesignFiles.h"
#include "docengine/storage/sdStorage.h"
#include "platform/rtl/Streams.h"

namespace vistrel::app {
namespace {

// zlib of a small container followed by zeros, made a piece at a time.
std::vector<uint8_t> bomb(int64_t zeros) {
  TsdStorage storage;
  const std::string body(1000, 'x');
  rtl::TBorrowedMemoryStream s(body.data(), static_cast<int64_t>(body.size()));
  storage.StreamWrite("Index.xml", s);
  rtl::TMemoryStream container;
  storage.SaveToStream(container);
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, 9), Z_OK);
  std::vector<uint8_t> out, chunk(1 << 16), nothing(1 << 20, 0);
  auto pump = [&](const uint8_t* data, size_t size, int flush) {
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = static_cast<uInt>(size);
    do {
      z.next_out = chunk.data();
      z.avail_out = static_cast<uInt>(chunk.size());
      deflate(&z, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
    } while (z.avail_out == 0);
  };
  pump(container.Memory(), static_cast<size_t>(container.GetSize()), Z_NO_FLUSH);
  for (int64_t done = 0; done < zeros; done += int64_t(nothing.size())) pump(nothing.data(), nothing.size(), Z_NO_FLUSH);
  pump(nullptr, 0, Z_FINISH);
  deflateEnd(&z);
  return out;
}

TEST(DesignBomb, RefusedAsSoonAsItPassesItsContainersEnd) {
  const std::vector<uint8_t> packed = bomb(int64_t(256) << 20);
  EXPECT_LT(packed.size(), size_t(1) << 20);
  rtl::TMemoryStream inflated;
  try {
    InflateDesignStream(packed.data(), packed.size(), inflated);
    ADD_FAILURE() << "inflated whole";
  } catch (const EDesignFileError& e) {
    EXPECT_STREQ(e.what(), "Damaged compressed data");
  }
  // Nothing of the zeros is kept beyond the piece that passed the end.
  EXPECT_LT(inflated.GetSize(), 1 << 17);
}

}  // namespace
}  // namespace vistrel::app
