// test-label: bytecore
#include "platform/rtl/Streams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "tests/support/TestSupport.h"

namespace vistrel::rtl {
namespace {

// Drives the memory and file streams through reads, writes, seeks and size changes. The memory
// stream is tried by hand and then against a plain byte vector that repeats each random operation.
// The file stream is written, closed, reopened and copied into a memory stream. Both kinds keep
// one position that reads and writes share, so the order of the calls matters.
TEST(MemoryStream, WriteSeekReadAndResize) {
  TMemoryStream s;
  s.WriteInt32(-2);
  s.WriteInt64(0x0102030405060708LL);
  EXPECT_EQ(s.GetSize(), 12);
  s.SetPosition(0);
  EXPECT_EQ(s.ReadInt32(), -2);
  EXPECT_EQ(s.ReadInt64(), 0x0102030405060708LL);
  EXPECT_EQ(s.Memory()[4], 0x08);  // little-endian
  uint8_t b;
  // At the end Read returns 0 bytes, while ReadBuffer insists on the full count and throws.
  EXPECT_EQ(s.Read(&b, 1), 0);
  EXPECT_THROW(s.ReadBuffer(&b, 1), EReadError);
  s.SetSize(2);
  // The position stood at 12 and is pulled back to the new end.
  EXPECT_EQ(s.GetPosition(), 2);
  s.Seek(10, TSeekOrigin::soBeginning);  // past the end is allowed; a write fills the gap
  s.WriteByte(7);
  EXPECT_EQ(s.GetSize(), 11);
  // Offset 5 held a byte of the Int64 before the cut to 2, so the gap must be cleared and not show
  // old data.
  EXPECT_EQ(s.Memory()[5], 0);
  EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

// Writes inside, across the end and past it (the gap zero) against a plain model of the bytes,
// with sizes cut and positions moved between them.
TEST(MemoryStream, WritesAgreeWithAModelOfTheBytes) {
  TMemoryStream s;
  std::vector<uint8_t> model;
  int64_t position = 0;
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated. The
    // low bits of such a generator repeat quickly, hence the shift before the remainder.
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int round = 0; round < 2000; ++round) {
    switch (next(4)) {
      case 0:
        // Reaches up to 39 bytes past the end, so that later writes leave gaps.
        position = next(uint32_t(model.size()) + 40);
        s.SetPosition(position);
        break;
      case 1: {
        const int64_t size = next(uint32_t(model.size()) + 20);
        s.SetSize(size);
        model.resize(size_t(size));
        // A smaller size pulls the position back; a larger one does not move it.
        position = std::min(position, size);
        break;
      }
      default: {
        const std::vector<uint8_t> bytes = test::RandomBytes(next(300), uint32_t(round));
        EXPECT_EQ(s.Write(bytes.data(), int64_t(bytes.size())), int64_t(bytes.size()));
        // An empty write past the end must not grow the stream, so the model skips it.
        if (!bytes.empty()) {
          // The model only grows here: a write inside the data keeps the bytes behind it.
          if (model.size() < size_t(position) + bytes.size()) model.resize(size_t(position) + bytes.size());
          std::copy(bytes.begin(), bytes.end(), model.begin() + position);
          position += int64_t(bytes.size());
        }
        break;
      }
    }
    ASSERT_EQ(s.GetPosition(), position) << round;
    ASSERT_EQ(s.Bytes(), model) << round;
  }
  // Bytes handed in and out whole.
  TMemoryStream taken(model);
  EXPECT_EQ(taken.GetPosition(), 0);
  EXPECT_EQ(taken.TakeBytes(), model);
  EXPECT_EQ(taken.GetSize(), 0);
}

TEST(FileStream, CreateReopenCopyAndTruncate) {
  test::TempDir dir;
  const std::string name = dir.file("a.bin");
  const auto bytes = test::RandomBytes(200000, 7);
  {
    TFileStream f(name, fmCreate);
    f.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  }
  {
    TFileStream f(name, fmOpenReadWrite);
    EXPECT_EQ(f.GetSize(), 200000);
    TMemoryStream m;
    f.SetPosition(100);
    EXPECT_EQ(m.CopyFrom(f, 1000), 1000);
    EXPECT_EQ(m.Memory()[0], bytes[100]);
    EXPECT_EQ(m.CopyFrom(f, 0), 200000);  // 0 copies the whole source from its start
    // The 1000 bytes from offset 100 stay, and the whole 200000 are added behind them.
    EXPECT_EQ(m.GetSize(), 201000);
    EXPECT_THROW(m.CopyFrom(f, -1), EStreamError);
    f.SetSize(10);
    EXPECT_EQ(f.GetSize(), 10);
  }
  EXPECT_EQ(test::ReadFileBytes(name).size(), 10u);
  EXPECT_THROW(TFileStream(dir.file("missing"), fmOpenRead), EFOpenError);
  EXPECT_THROW(TFileStream(dir.file("no/such/dir"), fmCreate), EFCreateError);
  // A folder exists but cannot be opened as a file, so this fails like a missing name.
  EXPECT_THROW(TFileStream(dir.path().string(), fmOpenRead), EFOpenError);
}

}  // namespace
}  // namespace vistrel::rtl
