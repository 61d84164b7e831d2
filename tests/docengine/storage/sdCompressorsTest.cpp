// test-label: bytecore
#include "docengine/storage/sdCompressors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string item;
  while (in >> item) out.push_back(static_cast<uint8_t>(std::stoul(item, nullptr, 16)));
  return out;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// ClassEncode is told no capacity, so the buffer has to be classEncodeBound long before the call;
// EXPECT_LE checks that bound for each block made through this helper.
Bytes classEncode(const Bytes& source) {
  Bytes out(classEncodeBound(source.size()));
  size_t length = 0;
  ClassEncode(source.data(), source.size(), out.data(), length);
  EXPECT_LE(length, out.size());
  out.resize(length);
  return out;
}

Bytes classDecode(const Bytes& block, size_t capacity) {
  Bytes out(capacity);
  size_t count = 0;
  ClassDecode(block.data(), block.size(), out.data(), capacity, count);
  out.resize(count);
  return out;
}

Bytes rleEncode(const Bytes& source) {
  Bytes out(rleEncodeBound(source.size()));
  size_t length = 0;
  RleEncode(source.data(), source.size(), out.data(), length);
  EXPECT_LE(length, out.size());
  out.resize(length);
  return out;
}

Bytes rleDecode(const Bytes& stream, size_t capacity) {
  Bytes out(capacity);
  size_t count = 0;
  RleDecode(stream.data(), stream.size(), out.data(), capacity, count);
  out.resize(count);
  return out;
}

// Puts head at the first ranks, then the values up to the last one inclusive: 61 62 63 with 03 to
// 13 gives 20 entries. The counter is an int because a uint8_t could not pass 255 and would never
// end the loop when the last value is 255.
Bytes rankTable(std::initializer_list<uint8_t> head, uint8_t from, uint8_t to) {
  Bytes t(head);
  for (int v = from; v <= to; ++v) t.push_back(static_cast<uint8_t>(v));
  return t;
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Blocks worked out by hand from the block layout: header, rank table, class codes, class-3 bytes,
// class-2 nibbles, class-1 bits.
TEST(ClassEncode, ByteExactBlocks) {
  struct Case {
    const char* name;
    Bytes source;
    Bytes block;
  };
  // Equal frequencies leave each value as its own rank here, so the source reaches all four
  // classes. Rank 0 needs only its code, ranks 1 and 2 add one bit, ranks 3 to 18 a nibble of rank
  // minus 3, and ranks from 19 a byte of rank minus 19, so 19 and 20 are stored as 00 and 01.
  Bytes zeroTo20;
  for (int v = 0; v <= 20; ++v) zeroTo20.push_back(static_cast<uint8_t>(v));
  // In abca the 13 header bytes and 20 ranks end at 33, two class-code bytes end at 35, which is
  // Off2, and one nibble byte ends at 36, which is Off1. Class codes take two bits each from the
  // low end up: a b c a has 0 1 1 0, giving 14. The class-1 bits are 0 for b and 1 for c, giving
  // 02.
  const Case cases[] = {
      // N 4, Off1 36, Off2 35, H 19; "b" before "c" at equal frequency; 00..02 move behind.
      {"abca", text("abca"),
       concat({hex("04 00 00 00  24 00 00 00  23 00 00 00  13"), rankTable({0x61, 0x62, 0x63}, 3, 0x13),
               hex("14 00"), hex("00"), hex("02")})},
      // Equal frequency: the exchange order puts 05 first and moves 00 to rank 5.
      {"tie order", hex("05 01 05 01"),
       concat({hex("04 00 00 00  24 00 00 00  23 00 00 00  13"),
               rankTable({0x05, 0x01, 0x02, 0x03, 0x04, 0x00}, 6, 0x13), hex("44 00"), hex("00"),
               hex("00")})},
      // All four classes; H 21 (value 21 unused); 16 class-2 nibbles fill whole bytes, so their
      // area ends with a zero byte.
      {"0..20", zeroTo20,
       concat({hex("15 00 00 00  34 00 00 00  2B 00 00 00  15"), rankTable({}, 0, 0x15),
               hex("94 AA AA AA EA 03"), hex("00 01"), hex("10 32 54 76 98 BA DC FE 00"), hex("02")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes block = classEncode(c.source);
    EXPECT_EQ(block, c.block);
    EXPECT_EQ(classDecode(block, c.source.size()), c.source);
  }
}

TEST(ClassEncode, RankTableLengthAndSourceKept) {
  // Every value used: all 256 ranks stored (H 255), identity order at equal frequency.
  Bytes all(256);
  for (int v = 0; v < 256; ++v) all[v] = static_cast<uint8_t>(255 - v);
  const Bytes copy = all;
  const Bytes block = classEncode(all);
  EXPECT_EQ(all, copy);
  ASSERT_GT(block.size(), 13u + 256u);
  EXPECT_EQ(block[12], 255);
  for (int r = 0; r < 256; ++r) EXPECT_EQ(block[13 + r], r);
  EXPECT_LE(block.size(), classEncodeBound(256));
  EXPECT_EQ(classDecode(block, 256), all);
}

TEST(RleEncode, ByteExactStreams) {
  struct Case {
    const char* name;
    Bytes source;
    Bytes stream;
  };
  Bytes literal130;
  for (int i = 0; i < 130; ++i) literal130.push_back(static_cast<uint8_t>(i));
  // A control byte up to 7F announces that many literal bytes; one from 82 repeats the next byte
  // 257 minus control times, so FE means 3 and 82 means 127. Two equal bytes alone stay literal. A
  // run followed by another value leaves its last byte to a literal, as in aaab: FF 61 is aa, 02
  // 61 62 is ab. 300 equal bytes split into 127, 127 and 46, but 128 into 126 and 2.
  const Case cases[] = {
      {"empty", {}, hex("00")},
      {"one", text("a"), hex("01 61")},
      {"two equal", text("aa"), hex("02 61 61")},
      {"abc", text("abc"), hex("03 61 62 63")},
      {"aaa", text("aaa"), hex("FE 61")},
      {"aaab", text("aaab"), hex("FF 61 02 61 62")},
      {"aaaaab", text("aaaaab"), hex("FD 61 02 61 62")},
      {"abcccd", text("abcccd"), hex("02 61 62 FF 63 02 63 64")},
      {"aaabbb", text("aaabbb"), hex("FF 61 01 61 FE 62")},
      {"300 equal", Bytes(300, 0x61), hex("82 61 82 61 D3 61")},
      {"128 equal", Bytes(128, 0x61), hex("83 61 FF 61")},
      {"127 equal", Bytes(127, 0x61), hex("82 61")},
      {"130 literal", literal130, concat({hex("7F"), Bytes(literal130.begin(), literal130.begin() + 127),
                                          hex("03 7F 80 81")})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes stream = rleEncode(c.source);
    EXPECT_EQ(stream, c.stream);
    EXPECT_EQ(rleDecode(stream, c.source.size()), c.source);
  }
}

TEST(RleEncode, WorstCaseStaysInsideBound) {
  // Three equal bytes then three others repeated: every run of 2 is followed by a literal of 1.
  Bytes source;
  for (int i = 0; i < 3000; ++i) source.push_back(static_cast<uint8_t>(i / 3));
  const Bytes stream = rleEncode(source);
  // Each group of three but the last takes four bytes, FF v 01 v, and the last takes two, FE v:
  // 999 * 4 + 2 = 3998 bytes for 3000. The value wraps after 255, but neighbouring groups still
  // differ.
  EXPECT_EQ(stream.size(), source.size() / 3 * 4 - 2);
  EXPECT_EQ(rleDecode(stream, source.size()), source);
}

TEST(Delta, CodesRoundTripAndResults) {
  const Bytes source = hex("10 12 11 FF 00 80");
  Bytes delta(source.size());
  EXPECT_EQ(DeltaEncode(source.data(), source.size(), delta.data()), 0);
  // The first byte is kept and each later one becomes the difference from its predecessor modulo
  // 256: 12 - 10 = 02, 11 - 12 = FF, 00 - FF = 01.
  EXPECT_EQ(delta, hex("10 02 FF EE 01 80"));
  Bytes back = delta;
  EXPECT_EQ(DeltaDecode(back.data(), back.size(), back.data()), 0);
  EXPECT_EQ(back, source);
  Bytes inPlace = source;
  EXPECT_EQ(DeltaEncode(inPlace.data(), inPlace.size(), inPlace.data()), 0);
  EXPECT_EQ(inPlace, delta);
  EXPECT_EQ(DeltaEncode(nullptr, 1, back.data()), -2);
  EXPECT_EQ(DeltaEncode(source.data(), 1, nullptr), -3);
  EXPECT_EQ(DeltaDecode(nullptr, 1, back.data()), -2);
  EXPECT_EQ(DeltaDecode(source.data(), 1, nullptr), -3);
}

TEST(BytePlanes, SplitWithRemainderAndJoin) {
  Bytes source(10);
  for (int i = 0; i < 10; ++i) source[i] = static_cast<uint8_t>(i);
  Bytes planes(10);
  EXPECT_EQ(SplitBytePlanes(source.data(), planes.data(), 10, 3), 0);
  // Ten bytes hold three whole groups of 3: bytes 0 3 6, then 1 4 7, then 2 5 8. Byte 9 belongs to
  // no whole group and stays last.
  EXPECT_EQ(planes, hex("00 03 06 01 04 07 02 05 08 09"));
  Bytes joined(10);
  EXPECT_EQ(JoinBytePlanes(planes.data(), joined.data(), 10, 3), 0);
  EXPECT_EQ(joined, source);

  // The same buffer on both sides.
  Bytes work = source;
  EXPECT_EQ(SplitBytePlanes(work.data(), work.data(), 10, 3), 0);
  EXPECT_EQ(work, planes);
  EXPECT_EQ(JoinBytePlanes(work.data(), work.data(), 10, 3), 0);
  EXPECT_EQ(work, source);

  // 4007 bytes leave a remainder for every stride from 2 to 8, for example 2 at stride 3 and 7 at
  // stride 8, so the tail is covered each time.
  const Bytes pixels = test::RandomBytes(4 * 1001 + 3, 5);
  for (int32_t stride = 1; stride <= 8; ++stride) {
    Bytes split(pixels.size()), back(pixels.size());
    ASSERT_EQ(SplitBytePlanes(pixels.data(), split.data(), pixels.size(), stride), 0);
    ASSERT_EQ(JoinBytePlanes(split.data(), back.data(), split.size(), stride), 0);
    EXPECT_EQ(back, pixels) << "stride " << stride;
  }
  for (int32_t stride : {0, 9, -1}) {
    EXPECT_EQ(SplitBytePlanes(source.data(), planes.data(), 10, stride), -4);
    EXPECT_EQ(JoinBytePlanes(source.data(), planes.data(), 10, stride), -4);
  }
  EXPECT_EQ(SplitBytePlanes(nullptr, planes.data(), 10, 3), -4);
  EXPECT_EQ(JoinBytePlanes(source.data(), nullptr, 10, 3), -4);
}

// Mixed content of the kinds the chain meets: smooth gradients, noise and runs.
Bytes gradient(size_t n) {
  Bytes out(n);
  // Rows of 640 bytes rise by 1 every three bytes, so within a row delta coding leaves only 0 and
  // 1.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i % 640) / 3 + (i / 640) / 2);
  return out;
}

TEST(Chain, RoundTripsOfManySizesAndContents) {
  std::vector<std::pair<std::string, Bytes>> inputs;
  for (size_t n : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{5}, size_t{7}, size_t{8}, size_t{9},
                   size_t{127}, size_t{128}, size_t{129}, size_t{254}, size_t{255}, size_t{1001}, size_t{4099},
                   size_t{65536}}) {
    inputs.emplace_back("random " + std::to_string(n), test::RandomBytes(n, static_cast<uint32_t>(n)));
    inputs.emplace_back("equal " + std::to_string(n), Bytes(n, 0xA5));
    inputs.emplace_back("gradient " + std::to_string(n), gradient(n));
  }
  Bytes all;
  for (int rep = 0; rep < 3; ++rep) {
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<uint8_t>(v * 7 + rep));
  }
  inputs.emplace_back("all values", all);
  Bytes mixed = gradient(30000);
  const Bytes noise = test::RandomBytes(20000, 3);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  mixed.insert(mixed.end(), 10000, 0);
  inputs.emplace_back("mixed", mixed);

  for (const auto& [name, source] : inputs) {
    SCOPED_TRACE(name);
    const Bytes copy = source;
    const Bytes block = packChain(source.data(), source.size());
    EXPECT_EQ(source, copy);  // the source is not changed
    EXPECT_LE(block.size(), CompressBound(source.size()));
    EXPECT_EQ(unpackChain(block.data(), block.size(), source.size()), source);

    // The stages one by one give the same block.
    Bytes work = source;
    Bytes blockA(classEncodeBound(work.size()));
    size_t lengthA = 0;
    // The chain is delta coding and class coding (PackBytes), then run-length coding of that
    // block, then class coding again. blockA has to be cut to lengthA before it goes on, or its
    // unused tail would be encoded too.
    PackBytes(work.data(), work.size(), blockA.data(), lengthA);
    Bytes delta(source.size());
    DeltaEncode(source.data(), source.size(), delta.data());
    EXPECT_EQ(work, delta);  // PackBytes changes its source
    blockA.resize(lengthA);
    const Bytes blockC = classEncode(rleEncode(blockA));
    EXPECT_EQ(blockC, block);
    Bytes unpacked(source.size());
    size_t count = 0;
    UnpackBytes(blockA.data(), blockA.size(), unpacked.data(), unpacked.size(), count);
    EXPECT_EQ(count, source.size());
    EXPECT_EQ(unpacked, source);
  }
}

TEST(Chain, LargestExpansionStaysUnderTheSizeCheck) {
  // Equal bytes pack the tightest; the size check must leave room for them.
  const Bytes equal(4 << 20, 0);
  const Bytes block = packChain(equal.data(), equal.size());
  // Four MiB of zeros become about 1 MiB of zero class codes, then about 16,500 bytes of run items
  // 82 00, then a little over 5,000 bytes: roughly 800 to 1. unpackChain refuses sizes too large
  // for a block, and that limit has to lie above this ratio.
  EXPECT_LT(block.size() * 600, equal.size());
  EXPECT_EQ(unpackChain(block.data(), block.size(), equal.size()), equal);
}

TEST(Chain, SmoothAndRepeatedDataShrink) {
  const Bytes smooth = gradient(64000);
  // Class coding alone takes two bits or more a symbol, at least 16000 bytes for these 64000, so
  // staying under a quarter needs the later stages as well.
  EXPECT_LT(packChain(smooth.data(), smooth.size()).size(), smooth.size() / 4);
  const Bytes equal(64000, 9);
  EXPECT_LT(packChain(equal.data(), equal.size()).size(), 1000u);
}

TEST(Chain, EmptySourceRoundTrips) {
  const Bytes block = packChain(nullptr, 0);
  EXPECT_TRUE(unpackChain(block.data(), block.size(), 0).empty());
  EXPECT_THROW(unpackChain(block.data(), block.size(), 1), ECompressorError);
}

// A small block of the chain over varied data, for damaging.
Bytes smallBlock(Bytes* sourceOut = nullptr) {
  Bytes source = gradient(300);
  const Bytes noise = test::RandomBytes(60, 11);
  source.insert(source.end(), noise.begin(), noise.end());
  source.insert(source.end(), 40, 7);
  if (sourceOut) *sourceOut = source;
  return packChain(source.data(), source.size());
}

void setU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint32_t getU32(const Bytes& b, size_t at) {
  // The top byte is cast before the shift because, as an int, a value from 80 up would shift into
  // the sign bit.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(ChainDamage, TruncatedAtEveryLength) {
  Bytes source;
  const Bytes block = smallBlock(&source);
  for (size_t length = 0; length < block.size(); ++length) {
    SCOPED_TRACE(length);
    // A copy of exactly that length, so that the sanitizer sees any read past it.
    const Bytes cut(block.begin(), block.begin() + length);
    EXPECT_THROW(unpackChain(cut.data(), cut.size(), source.size()), ECompressorError);
  }
  EXPECT_THROW(unpackChain(nullptr, 0, source.size()), ECompressorError);
}

TEST(ChainDamage, LyingHeaderFields) {
  Bytes source;
  const Bytes good = smallBlock(&source);
  // These fields belong to the outer class block, so n is the length of the run-length stream, not
  // of the source.
  const uint32_t n = getU32(good, 0), off1 = getU32(good, 4), off2 = getU32(good, 8);
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    bool byte;
  };
  // Offsets moved by one still lie inside the block, so a plain range check would let them pass.
  // Off2 equal to Off1 leaves the nibble area no byte, although abca shows one even without
  // nibbles. H 18 is below the 19 that the encoder writes even for three values.
  const Case cases[] = {
      {"N larger", 0, n + 40, false},      {"N much larger", 0, 0xFFFFFFFF, false},
      {"N smaller", 0, n - 40, false},     {"N zero", 0, 0, false},
      {"Off1 past end", 4, off1 + 1000, false}, {"Off1 moved", 4, off1 - 1, false},
      {"Off1 huge", 4, 0xFFFFFFF0, false}, {"Off2 moved", 8, off2 + 1, false},
      {"Off2 before codes", 8, 20, false}, {"Off2 past Off1", 8, off1, false},
      {"H 18", 12, 18, true},              {"H 0", 12, 0, true},
      {"H 255", 12, 255, true},            {"H one more", 12, good[12] + 1u, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bad = good;
    if (c.byte) {
      bad[c.at] = static_cast<uint8_t>(c.value);
    } else {
      setU32(bad, c.at, c.value);
    }
    EXPECT_THROW(unpackChain(bad.data(), bad.size(), source.size()), ECompressorError);
  }
  // A size no block of this length can unpack to is refused before anything is allocated.
  EXPECT_THROW(unpackChain(good.data(), good.size(), size_t{1} << 40), ECompressorError);
  // The wrong expected size.
  EXPECT_THROW(unpackChain(good.data(), good.size(), source.size() - 1), ECompressorError);
  EXPECT_THROW(unpackChain(good.data(), good.size(), source.size() + 1), ECompressorError);
  EXPECT_EQ(unpackChain(good.data(), good.size(), source.size()), source);
}

TEST(ChainDamage, RandomCorruptionNeverCrashes) {
  Bytes source;
  const Bytes good = smallBlock(&source);
  // A fixed non-zero seed gives the same damage on every run; from zero this generator would yield
  // only zeros.
  uint32_t x = 12345;
  auto next = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  int failures = 0;
  for (int round = 0; round < 3000; ++round) {
    Bytes bad = good;
    const int flips = 1 + static_cast<int>(next() % 4);
    // C++17 evaluates the right side of an assignment first, so the new byte is drawn before its
    // index.
    for (int f = 0; f < flips; ++f) bad[next() % bad.size()] = static_cast<uint8_t>(next());
    try {
      const Bytes out = unpackChain(bad.data(), bad.size(), source.size());
      EXPECT_EQ(out.size(), source.size());
    } catch (const ECompressorError&) {
      ++failures;
    }
  }
  EXPECT_GT(failures, 0);
}

TEST(ClassDecodeDamage, ClassThreeCodeOutsideRankTable) {
  // "0..20" stores ranks 0..21; a class-3 code of 3 asks for rank 22.
  Bytes source;
  for (int v = 0; v <= 20; ++v) source.push_back(static_cast<uint8_t>(v));
  Bytes block = classEncode(source);
  // 13 header bytes, 22 ranks and 6 class-code bytes put the class-3 area at 41: byte 41 belongs
  // to value 19, byte 42 to value 20.
  ASSERT_EQ(block[41], 0x00);
  block[42] = 0x02;  // rank 21: stored, though unused
  EXPECT_EQ(classDecode(block, 21)[20], 21);
  block[42] = 0x03;
  EXPECT_THROW(classDecode(block, 21), ECompressorError);
  // FF asks for rank 19 + 255 = 274. Kept in one byte that would wrap to 18 and look valid.
  block[42] = 0xFF;
  EXPECT_THROW(classDecode(block, 21), ECompressorError);
  // More symbols than the destination holds.
  block[42] = 0x01;
  EXPECT_THROW(classDecode(block, 20), ECompressorError);

  // The same inside a class-code byte of four class-3 symbols (values 20..23 of 0..40, H 41).
  Bytes wide;
  for (int v = 0; v <= 40; ++v) wide.push_back(static_cast<uint8_t>(v));
  Bytes wideBlock = classEncode(wide);
  ASSERT_EQ(wideBlock[12], 41);
  ASSERT_EQ(wideBlock[14 + 41 + 5], 0xFF);
  // 13 header bytes, 42 ranks and 11 class-code bytes end at 66. The area starts with value 19, so
  // its third byte belongs to value 21.
  const size_t area3 = 15 + 41 + 10;
  ASSERT_EQ(wideBlock[area3 + 2], 2);  // value 21
  wideBlock[area3 + 2] = 22;           // rank 41: stored, though unused
  EXPECT_EQ(classDecode(wideBlock, 41)[21], 41);
  wideBlock[area3 + 2] = 23;
  EXPECT_THROW(classDecode(wideBlock, 41), ECompressorError);
}

TEST(RleDecodeDamage, ItemsRunningPastInputOrOutput) {
  struct Case {
    const char* name;
    Bytes stream;
    size_t capacity;
  };
  // By the rule of 257 minus control, 81 and 80 would mean runs of 128 and 129 bytes. A capacity
  // of 200 would hold them, so the error shows that the control byte itself is refused.
  const Case cases[] = {
      {"literal past end", hex("03 61 62"), 10},
      {"run without value", hex("FE"), 10},
      {"control 80", hex("80 61"), 200},
      {"control 81", hex("81 61"), 200},
      {"literal past output", hex("03 61 62 63"), 2},
      {"run past output", hex("FE 61 FE 62"), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(rleDecode(c.stream, c.capacity), ECompressorError);
  }
  // The capacity of 3 is used up before the last 00, which still has to be accepted.
  EXPECT_EQ(rleDecode(hex("00 FE 61 00"), 3), text("aaa"));  // empty literals are harmless
}

}  // namespace
}  // namespace vistrel
