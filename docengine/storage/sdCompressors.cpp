#include "docengine/storage/sdCompressors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/rtl/CpuFeatures.h"
#include "platform/rtl/HugePages.h"

#ifdef VISTREL_X86_DISPATCH
#include <immintrin.h>
#define VISTREL_SHUFFLE_MERGE 1
#endif

namespace vistrel {

namespace {

// Frequency-class block layout: N, Off1, Off2 (32-bit each), H, then the rank table.
constexpr size_t kHeaderSize = 13;
constexpr uint32_t kMinH = 19;
constexpr size_t kMaxRun = 127;
constexpr size_t kMaxLiteral = 127;
// The block's fields are 32-bit.
constexpr size_t kMaxBlock = std::numeric_limits<uint32_t>::max();

size_t satAdd(size_t a, size_t b) {
  return a > std::numeric_limits<size_t>::max() - b ? std::numeric_limits<size_t>::max() : a + b;
}

[[noreturn]] void damaged(const char* what) {
  throw ECompressorError(std::string("Packed data is damaged: ") + what);
}

uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void writeU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void storeU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Reads the source byte by byte; with delta on, gives the delta code of each byte instead, so the
// chain needs no separate delta pass or copy of the source.
template <bool Delta>
struct SymbolReader {
  const uint8_t* src;
  uint8_t prev = 0;
  uint8_t operator()(size_t i) {
    if constexpr (Delta) {
      const uint8_t v = src[i];
      const uint8_t d = static_cast<uint8_t>(v - prev);
      prev = v;
      return d;
    } else {
      return src[i];
    }
  }
};

// What ClassEncode knows after its counting pass: the rank table and where every area goes.
struct ClassPlan {
  std::array<uint8_t, 256> order;
  uint32_t h = kMinH;
  size_t count = 0;
  size_t c1 = 0, c2 = 0, c3 = 0;
  size_t off1 = 0, off2 = 0, length = 0;
};

template <bool Delta>
ClassPlan planClassBlock(const uint8_t* source, size_t count) {
  if (classEncodeBound(count) > kMaxBlock) throw ECompressorError("Too much data to pack");
  // Four counters so that runs of one value do not serialise on a single counter.
  std::array<std::array<uint32_t, 256>, 4> partial{};
  SymbolReader<Delta> read{source};
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    ++partial[0][read(i)];
    ++partial[1][read(i + 1)];
    ++partial[2][read(i + 2)];
    ++partial[3][read(i + 3)];
  }
  for (; i < count; ++i) ++partial[0][read(i)];
  std::array<uint64_t, 256> freq;
  size_t used = 0;
  for (int v = 0; v < 256; ++v) {
    freq[v] = uint64_t{partial[0][v]} + partial[1][v] + partial[2][v] + partial[3][v];
    if (freq[v]) ++used;
  }

  ClassPlan plan;
  plan.count = count;
  // This exact exchange order decides which of equally frequent values gets which rank, and so
  // the stored bytes. Rounds past the last used value swap nothing.
  for (int v = 0; v < 256; ++v) plan.order[v] = static_cast<uint8_t>(v);
  for (size_t r = 0; r < used && r < 255; ++r) {
    for (size_t j = 255; j > r; --j) {
      if (freq[plan.order[r]] < freq[plan.order[j]]) std::swap(plan.order[r], plan.order[j]);
    }
  }
  plan.h = 255;
  for (uint32_t r = kMinH; r < 256; ++r) {
    if (freq[plan.order[r]] == 0) {
      plan.h = r;
      break;
    }
  }
  for (size_t r = 1; r < 256; ++r) {
    const size_t f = freq[plan.order[r]];
    if (r < 3) {
      plan.c1 += f;
    } else if (r < 19) {
      plan.c2 += f;
    } else {
      plan.c3 += f;
    }
  }
  plan.off2 = 15 + plan.h + count / 4 + plan.c3;
  plan.off1 = plan.off2 + plan.c2 / 2 + 1;
  plan.length = plan.off1 + plan.c1 / 8 + 1;
  return plan;
}

// Per byte value: its 2-bit class and its code in that class's area, with the steps by which each
// writer advances (zero for the other classes, so the coding loop has no branch on the class).
struct ClassEntry {
  uint8_t cls;
  uint8_t bit1, inc1;  // class-1 bit, 1 or 0
  uint8_t nib2, inc2;  // class-2 nibble, 4 or 0
  uint8_t byte3, inc3;  // class-3 byte, 1 or 0
};

// 64-bit accumulator of the 1- or 4-bit codes of one area; codes come in whole steps, so it reaches
// exactly 64 bits before it is stored and never writes past its area.
struct BitWriter {
  uint8_t* const start;
  uint8_t* p = start;
  uint64_t acc = 0;
  uint32_t bits = 0;
  uint8_t first = 0;  // the area's first byte, once stored
  void put(uint32_t code, uint32_t width) {
    acc |= uint64_t{code} << bits;
    bits += width;
    if (bits == 64) {
      if (p == start) first = static_cast<uint8_t>(acc);
      storeU64(p, acc);
      p += 8;
      acc = 0;
      bits = 0;
    }
  }
  // The remaining codes and the byte the next code would have started.
  void finish() {
    for (uint32_t i = 0; i <= bits / 8; ++i) *p++ = static_cast<uint8_t>(acc >> (8 * i));
  }
};

template <bool Delta>
void writeClassBlock(const ClassPlan& plan, const uint8_t* source, uint8_t* destination) {
  std::array<ClassEntry, 256> entry{};
  for (uint32_t r = 1; r < 256; ++r) {
    ClassEntry& e = entry[plan.order[r]];
    if (r < 3) {
      e = {1, static_cast<uint8_t>(r - 1), 1, 0, 0, 0, 0};
    } else if (r < 19) {
      e = {2, 0, 0, static_cast<uint8_t>(r - 3), 4, 0, 0};
    } else {
      e = {3, 0, 0, 0, 0, static_cast<uint8_t>(r - 19), 1};
    }
  }

  writeU32(destination, static_cast<uint32_t>(plan.count));
  writeU32(destination + 4, static_cast<uint32_t>(plan.off1));
  writeU32(destination + 8, static_cast<uint32_t>(plan.off2));
  destination[12] = static_cast<uint8_t>(plan.h);
  std::memcpy(destination + kHeaderSize, plan.order.data(), plan.h + 1);

  uint8_t* codes = destination + 14 + plan.h;
  // Class-3 bytes are stored for every symbol and kept only for class 3; the one store past the
  // area lands on the first class-2 byte, which is written again at the end.
  uint8_t* p3 = destination + 15 + plan.h + plan.count / 4;
  BitWriter w2{destination + plan.off2};
  BitWriter w1{destination + plan.off1};
  SymbolReader<Delta> read{source};
  auto code = [&](size_t i) -> uint32_t {
    const ClassEntry e = entry[read(i)];
    *p3 = e.byte3;
    p3 += e.inc3;
    w2.put(e.nib2, e.inc2);
    w1.put(e.bit1, e.inc1);
    return e.cls;
  };
  const size_t full = plan.count / 4;
  for (size_t k = 0; k < full; ++k) {
    const size_t i = 4 * k;
    uint32_t b = code(i);
    b |= code(i + 1) << 2;
    b |= code(i + 2) << 4;
    b |= code(i + 3) << 6;
    codes[k] = static_cast<uint8_t>(b);
  }
  uint32_t last = 0;
  for (size_t i = 4 * full; i < plan.count; ++i) last |= code(i) << (2 * (i - 4 * full));
  codes[full] = static_cast<uint8_t>(last);
  const bool w2Stored = w2.p != w2.start;
  w2.finish();
  w1.finish();
  if (w2Stored) destination[plan.off2] = w2.first;
}

template <bool Delta>
size_t classEncode(const uint8_t* source, size_t count, uint8_t* destination) {
  const ClassPlan plan = planClassBlock<Delta>(source, count);
  writeClassBlock<Delta>(plan, source, destination);
  return plan.length;
}

// The checked header of a frequency-class block.
struct ClassHeader {
  size_t count;
  size_t off1, off2;
  uint32_t h;
};

ClassHeader readClassHeader(const uint8_t* block, size_t length) {
  if (!block || length < kHeaderSize) damaged("block shorter than its header");
  ClassHeader hd;
  hd.count = readU32(block);
  hd.off1 = readU32(block + 4);
  hd.off2 = readU32(block + 8);
  hd.h = block[12];
  if (hd.h < kMinH) damaged("rank table too short");
  // Class codes, class-2 nibbles and class-1 bits each need at least one byte.
  const size_t codesEnd = 15 + hd.h + hd.count / 4;
  if (codesEnd > length || hd.off2 < codesEnd || hd.off1 <= hd.off2 || hd.off1 >= length) {
    damaged("area offsets outside the block");
  }
  return hd;
}

// Symbols of classes 1, 2 and 3 in one class-code byte, packed 16 bits each.
constexpr std::array<uint64_t, 256> makeClassCounts() {
  std::array<uint64_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    for (uint32_t k = 0; k < 4; ++k) {
      const uint32_t c = (b >> (2 * k)) & 3;
      if (c) t[b] += uint64_t{1} << (16 * (c - 1));
    }
  }
  return t;
}
constexpr std::array<uint64_t, 256> kClassCounts = makeClassCounts();

uint64_t loadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
  return v;
}

// Before a stretch of symbols is decoded, each class's codes are turned into their values, in
// order, in a byte stream of their own; every symbol is then one load from its class's stream.
// The three stream cursors are 16-bit fields of one word (the fourth field stays 0 and points at
// the most frequent value), so a class-code byte moves all three by one addition and a symbol
// picks its cursor with a load, without variable shifts or branches on the class. Per byte
// value: the field each symbol reads, its place after that field's cursor, and the addition.
struct MergeStep {
  uint8_t field[4];
  uint8_t ahead[4];
  uint64_t advance;
};

constexpr std::array<MergeStep, 256> makeMergeSteps() {
  std::array<MergeStep, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint8_t seen[4] = {0, 0, 0, 0};
    for (uint32_t j = 0; j < 4; ++j) {
      const uint32_t c = (b >> (2 * j)) & 3;
      const uint32_t field = c == 0 ? 3 : c - 1;  // counted from the word's low end
      t[b].field[j] = static_cast<uint8_t>(std::endian::native == std::endian::little ? field : 3 - field);
      t[b].ahead[j] = c == 0 ? 0 : seen[c];
      ++seen[c];
    }
    t[b].advance = uint64_t{seen[1]} | uint64_t{seen[2]} << 16 | uint64_t{seen[3]} << 32;
  }
  return t;
}
constexpr std::array<MergeStep, 256> kMergeSteps = makeMergeSteps();

// Class-code bytes k0 to k1 - 1 into out from the value streams, the cursors starting at cursors;
// with delta on, each value is added to the running sum. Gives the end of what it wrote.
template <bool Delta>
uint8_t* mergePortable(const uint8_t* codes, size_t k0, size_t k1, const uint8_t* streams, uint64_t cursors,
                       uint8_t* out, uint8_t& sum) {
  uint8_t s = sum;
  for (size_t k = k0; k < k1; ++k, out += 4) {
    const MergeStep& e = kMergeSteps[codes[k]];
    uint16_t at[4];
    std::memcpy(at, &cursors, sizeof at);
    for (int j = 0; j < 4; ++j) {
      const uint8_t v = streams[at[e.field[j]] + e.ahead[j]];
      if constexpr (Delta) {
        s = static_cast<uint8_t>(s + v);
        out[j] = s;
      } else {
        out[j] = v;
      }
    }
    cursors += e.advance;
  }
  sum = s;
  return out;
}

#ifdef VISTREL_SHUFFLE_MERGE
// The same merge with one byte shuffle a class-code byte: the next four values of each stream and
// the most frequent value side by side in one register, and per byte value the four lanes to pick.
constexpr std::array<uint32_t, 256> makeMergeShuffles() {
  std::array<uint32_t, 256> t{};
  for (uint32_t b = 0; b < 256; ++b) {
    uint32_t seen[4] = {0, 0, 0, 0};
    for (uint32_t j = 0; j < 4; ++j) {
      const uint32_t c = (b >> (2 * j)) & 3;
      const uint32_t lane = c == 0 ? 12 : 4 * (c - 1) + seen[c]++;
      t[b] |= lane << (8 * j);
    }
  }
  return t;
}
constexpr std::array<uint32_t, 256> kMergeShuffles = makeMergeShuffles();

uint32_t load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Reads up to four bytes past each cursor; the streams have that room.
template <bool Delta>
__attribute__((target("sse4.1"))) uint8_t* mergeShuffled(const uint8_t* codes, size_t k0, size_t k1,
                                                          const uint8_t* streams, uint64_t cursors,
                                                          uint8_t* out, uint8_t& sum) {
  uint32_t carry = sum;
  const int32_t most = static_cast<int32_t>(0x01010101u * streams[0]);
  for (size_t k = k0; k < k1; ++k, out += 4) {
    const uint32_t b = codes[k];
    __m128i w = _mm_cvtsi32_si128(static_cast<int32_t>(load32(streams + (cursors & 0xFFFF))));
    w = _mm_insert_epi32(w, static_cast<int32_t>(load32(streams + ((cursors >> 16) & 0xFFFF))), 1);
    w = _mm_insert_epi32(w, static_cast<int32_t>(load32(streams + ((cursors >> 32) & 0xFFFF))), 2);
    w = _mm_insert_epi32(w, most, 3);
    __m128i x = _mm_shuffle_epi8(w, _mm_cvtsi32_si128(static_cast<int32_t>(kMergeShuffles[b])));
    if constexpr (Delta) {
      // Each lane plus the lanes before it, then the sum so far; only that sum chains one code
      // byte to the next, as one scalar addition.
      x = _mm_add_epi8(x, _mm_slli_si128(x, 1));
      x = _mm_add_epi8(x, _mm_slli_si128(x, 2));
      const uint32_t local = static_cast<uint32_t>(_mm_cvtsi128_si32(x));
      x = _mm_add_epi8(x, _mm_cvtsi32_si128(static_cast<int32_t>(carry * 0x01010101u)));
      carry = (carry + (local >> 24)) & 0xFF;
    }
    const uint32_t four = static_cast<uint32_t>(_mm_cvtsi128_si32(x));
    std::memcpy(out, &four, 4);
    cursors += kMergeSteps[b].advance;
  }
  sum = static_cast<uint8_t>(carry);
  return out;
}
#endif

// Decodes a checked frequency-class block, with delta on as the running sum of its symbols, in
// pieces of whole class-code bytes (the last piece takes the rest), so that a later stage can
// take the symbols while they are in the cache.
template <bool Delta>
class ClassDecoder {
 public:
  ClassDecoder(const uint8_t* block, size_t length, const ClassHeader& hd)
      : FCount(hd.count), FBlock(block), FCodes(block + 14 + hd.h) {
    const size_t n = hd.count;
    // Count each class first, so that every area is known to lie inside the block before any code
    // is read from it.
    // The counts of every stretch are kept for decodeStretch, which needs them before it decodes.
    size_t c1 = 0, c2 = 0, c3 = 0;
    const size_t full = n / 4;
    FStretchCounts.resize(full / kStretchBytes + 1);
    for (size_t k0 = 0, s = 0; k0 < full || s == 0; k0 += kStretchBytes, ++s) {
      uint64_t packed = 0;
      for (size_t k = k0, k1 = std::min(full, k0 + kStretchBytes); k < k1; ++k) packed += kClassCounts[FCodes[k]];
      FStretchCounts[s] = packed;
      c1 += packed & 0xFFFF;
      c2 += (packed >> 16) & 0xFFFF;
      c3 += (packed >> 32) & 0xFFFF;
    }
    {
      // Bits past the last symbol are ignored.
      const uint32_t rest = static_cast<uint32_t>(n % 4);
      const uint64_t packed = kClassCounts[FCodes[full] & ((1u << (2 * rest)) - 1)];
      c1 += packed & 0xFFFF;
      c2 += (packed >> 16) & 0xFFFF;
      c3 += (packed >> 32) & 0xFFFF;
    }
    const size_t area3 = 15 + hd.h + n / 4;
    // The encoder lays the areas out back to back, so any other offset is damage.
    if (area3 + c3 != hd.off2 || hd.off2 + c2 / 2 + 1 != hd.off1) damaged("area offsets do not match");
    FEnd = hd.off1 + c1 / 8 + 1;
    if (FEnd > length) damaged("codes run past the end of the block");
    FA1 = block + hd.off1;
    FA2 = block + hd.off2;
    FA3 = block + area3;
    FMaxCode3 = hd.h - 19;

    // Rank to value; ranks past the stored table (a class-3 code of H - 18 or more) flag bit 8.
    for (size_t r = 0; r < FValue.size(); ++r) FValue[r] = r <= hd.h ? block[kHeaderSize + r] : 0x100;
    // A class-1 byte gives eight values, a class-2 byte two, a class-3 byte one.
    for (uint32_t x = 0; x < 256; ++x) {
      uint64_t eight = 0;
      for (uint32_t i = 0; i < 8; ++i) eight |= uint64_t(FValue[1 + ((x >> i) & 1)]) << (8 * i);
      FValues1[x] = eight;
      FValues2[x] = static_cast<uint16_t>((FValue[3 + (x & 15)] & 0xFF) | (FValue[3 + (x >> 4)] & 0xFF) << 8);
      FValues3[x] = static_cast<uint8_t>(FValue[19 + x]);
    }
  }

  size_t end() const { return FEnd; }
  size_t count() const { return FCount; }

  // The next symbols up to symbol index to (a multiple of 4 or the count) into destination, which
  // receives symbol i at destination[i - first].
  void decode(uint8_t* destination, size_t to) {
    const size_t full = std::min(to, FCount) / 4;
    uint8_t* out = destination;
    while (FNext < full) {
      const size_t stop = std::min(full, (FNext / kStretchBytes + 1) * kStretchBytes);
      out = decodeStretch(out, FNext, stop);
      FNext = stop;
    }
    if (to >= FCount && 4 * full < FCount && !FTailDone) {
      // The last class-code byte, read code by code.
      uint32_t bad = FBad;
      uint8_t sum = FSum;
      const uint8_t last = FCodes[full];
      for (size_t i = 4 * full; i < FCount; ++i) {
        uint32_t v;
        switch ((last >> (2 * (i - 4 * full))) & 3) {
          case 0:
            v = FValue[0];
            break;
          case 1:
            v = FValue[1u + ((FA1[FP1 >> 3] >> (FP1 & 7)) & 1u)];
            ++FP1;
            break;
          case 2:
            v = FValue[3u + ((FA2[FP2 >> 1] >> ((FP2 & 1) * 4)) & 15u)];
            ++FP2;
            break;
          default:
            v = FValue[19u + FA3[FP3++]];
            break;
        }
        bad |= v;
        if constexpr (Delta) {
          sum = static_cast<uint8_t>(sum + v);
          *out++ = sum;
        } else {
          *out++ = static_cast<uint8_t>(v);
        }
      }
      FBad = bad;
      FSum = sum;
      FTailDone = true;
    }
  }

  // Throws when a decoded code named no rank of the table.
  void check() const {
    if (FBad & 0x100) damaged("rank outside the rank table");
  }

 private:
  // Symbols decoded through the value streams at a time: the streams fit the first-level cache
  // and their cursors 16 bits. Each stream has room for a stretch and the whole bytes around it.
  static constexpr size_t kStretch = 4096, kStretchBytes = kStretch / 4, kRoom = kStretch + 16;
  static constexpr size_t kStream1 = 8, kStream2 = kStream1 + kRoom, kStream3 = kStream2 + kRoom;

  // Class-code bytes k0 to k1 - 1, inside one stretch, into out; gives the end of what it wrote.
  uint8_t* decodeStretch(uint8_t* out, size_t k0, size_t k1) {
    const uint8_t* const codes = FCodes;
    uint64_t packed = 0;
    if (k0 % kStretchBytes == 0 && k1 == std::min(FCount / 4, k0 + kStretchBytes)) {
      packed = FStretchCounts[k0 / kStretchBytes];
    } else {
      for (size_t k = k0; k < k1; ++k) packed += kClassCounts[codes[k]];
    }
    const size_t n1 = packed & 0xFFFF, n2 = (packed >> 16) & 0xFFFF, n3 = (packed >> 32) & 0xFFFF;
    // Each area gives a stretch only a few hundred bytes, too few for the hardware to follow four
    // areas at once while other cores keep the memory busy: what the two stretches after the next
    // will read, taken to be as much as this one reads, is asked for now.
    prefetchAhead(codes + k1, k1 - k0);
    prefetchAhead(FA1 + ((FP1 + n1) >> 3), n1 / 8);
    prefetchAhead(FA2 + ((FP2 + n2) >> 1), n2 / 2);
    prefetchAhead(FA3 + FP3 + n3, n3);
    // The constructor's count keeps every area read here inside the block.
    uint8_t* const streams = FStreams;
    streams[0] = static_cast<uint8_t>(FValue[0]);
    {
      const uint8_t* a = FA1 + (FP1 >> 3);
      uint8_t* d = streams + kStream1;
      for (size_t i = 0, bytes = ((FP1 & 7) + n1 + 7) / 8; i < bytes; ++i) storeU64(d + 8 * i, FValues1[a[i]]);
    }
    {
      const uint8_t* a = FA2 + (FP2 >> 1);
      uint8_t* d = streams + kStream2;
      for (size_t i = 0, bytes = ((FP2 & 1) + n2 + 1) / 2; i < bytes; ++i) {
        const uint16_t two = FValues2[a[i]];
        d[2 * i] = static_cast<uint8_t>(two);
        d[2 * i + 1] = static_cast<uint8_t>(two >> 8);
      }
    }
    {
      const uint8_t* a = FA3 + FP3;
      uint8_t* d = streams + kStream3;
      uint8_t most = 0;
      for (size_t i = 0; i < n3; ++i) most = std::max(most, a[i]);
      if (most > FMaxCode3) FBad |= 0x100;
      for (size_t i = 0; i < n3; ++i) d[i] = FValues3[a[i]];
    }
    uint64_t cursors = (kStream1 + (FP1 & 7)) | uint64_t{kStream2 + (FP2 & 1)} << 16 | uint64_t{kStream3} << 32;
#ifdef VISTREL_SHUFFLE_MERGE
    if (rtl::CpuHasSse41())
      out = mergeShuffled<Delta>(codes, k0, k1, streams, cursors, out, FSum);
    else
#endif
      out = mergePortable<Delta>(codes, k0, k1, streams, cursors, out, FSum);
    FP1 += n1;
    FP2 += n2;
    FP3 += n3;
    return out;
  }

  // Asks for the bytes from one span past p to three spans past it, held inside the block.
  void prefetchAhead(const uint8_t* p, size_t bytes) const {
    const size_t from = static_cast<size_t>(p - FBlock) + bytes, to = std::min(FEnd, from + 2 * bytes);
    for (size_t at = from; at < to; at += 64) __builtin_prefetch(FBlock + at);
  }

  size_t FCount;
  const uint8_t* FBlock;
  const uint8_t* FCodes;
  const uint8_t *FA1 = nullptr, *FA2 = nullptr, *FA3 = nullptr;
  size_t FEnd = 0;
  size_t FP1 = 0, FP2 = 0, FP3 = 0;
  size_t FNext = 0;  // class-code byte
  bool FTailDone = false;
  uint32_t FBad = 0;
  uint32_t FMaxCode3 = 0;  // the largest class-3 code the rank table has a value for
  uint8_t FSum = 0;
  std::array<uint16_t, 19 + 256> FValue;
  std::array<uint64_t, 256> FValues1;
  std::array<uint16_t, 256> FValues2;
  std::array<uint8_t, 256> FValues3;
  uint8_t FStreams[kStream3 + kRoom] = {};  // the shuffle merge reads a few bytes past a stream's values
  std::vector<uint64_t> FStretchCounts;  // classes 1, 2 and 3 in 16-bit fields
};

// Decodes the whole block into destination and gives the end of the block's last area. The caller
// has checked that destination holds hd.count bytes.
template <bool Delta>
size_t decodeClassBlock(const uint8_t* block, size_t length, const ClassHeader& hd, uint8_t* destination) {
  ClassDecoder<Delta> decoder(block, length, hd);
  decoder.decode(destination, hd.count);
  decoder.check();
  return decoder.end();
}

void checkCapacity(const ClassHeader& hd, size_t capacity) {
  if (hd.count > capacity) damaged("more symbols than expected");
}

void writeRun(uint8_t*& out, uint8_t value, size_t length) {
  while (length > 0) {
    size_t take = std::min(length, kMaxRun);
    if (length - take == 1) --take;  // a run item covers at least 2 bytes
    *out++ = static_cast<uint8_t>(1 - static_cast<int>(take));
    *out++ = value;
    length -= take;
  }
}

void writeLiteral(uint8_t*& out, const uint8_t* from, size_t length) {
  while (length > 0) {
    const size_t take = std::min(length, kMaxLiteral);
    *out++ = static_cast<uint8_t>(take);
    std::memcpy(out, from, take);
    out += take;
    from += take;
    length -= take;
  }
}

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// The high bit of every zero byte of x, exactly (no carries between bytes).
uint64_t zeroBytes(uint64_t x) { return ~(((x & kLow7) + kLow7) | x) & kHigh; }

// The first p' >= p (p >= 2) with src[p' - 2] == src[p' - 1] == src[p'], or count.
size_t findTriple(const uint8_t* src, size_t p, size_t count) {
  // Seven candidate positions per step: zero byte k of the xor means src[p - 2 + k] equals its
  // successor, and two zero bytes side by side mean three equal bytes.
  while (p + 6 < count) {
    const uint64_t z = zeroBytes(loadU64(src + p - 2) ^ loadU64(src + p - 1));
    const uint64_t m = z & (z >> 8);
    if (m) return p + static_cast<size_t>(__builtin_ctzll(m)) / 8;
    p += 7;
  }
  while (p < count && !(src[p] == src[p - 1] && src[p - 1] == src[p - 2])) ++p;
  return p;
}

// The first p' >= p with src[p'] != y, or count.
size_t findOther(const uint8_t* src, size_t p, size_t count, uint8_t y) {
  const uint64_t yy = y * 0x0101010101010101ull;
  while (p + 8 <= count) {
    const uint64_t x = loadU64(src + p) ^ yy;
    if (x) return p + static_cast<size_t>(__builtin_ctzll(x)) / 8;
    p += 8;
  }
  while (p < count && src[p] == y) ++p;
  return p;
}

bool overlap(const uint8_t* a, const uint8_t* b, size_t count) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return x < y + count && y < x + count;
}

// Working buffers that are not cleared first: only the pages actually written are touched.
std::unique_ptr<uint8_t[]> scratch(size_t size) {
  std::unique_ptr<uint8_t[]> p(new uint8_t[size]);
  rtl::AdviseHugePages(p.get(), size);
  return p;
}

// An empty result with room for size bytes, on huge pages where it is large.
std::vector<uint8_t> reservedResult(size_t size) {
  std::vector<uint8_t> v;
  v.reserve(size);
  rtl::AdviseHugePages(v.data(), size);
  return v;
}

std::vector<uint8_t> resultBuffer(size_t size) {
  std::vector<uint8_t> v = reservedResult(size);
  v.resize(size);
  return v;
}

}  // namespace

size_t classEncodeBound(size_t count) { return satAdd(satAdd(count, count / 4), 272); }

size_t rleEncodeBound(size_t count) { return satAdd(satAdd(count, count / 2), 2); }

size_t CompressBound(size_t count) { return classEncodeBound(rleEncodeBound(classEncodeBound(count))); }

int32_t DeltaEncode(const uint8_t* source, size_t count, uint8_t* destination) {
  if (!source) return -2;
  if (!destination) return -3;
  uint8_t prev = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t v = source[i];
    destination[i] = static_cast<uint8_t>(v - prev);
    prev = v;
  }
  return 0;
}

int32_t DeltaDecode(const uint8_t* source, size_t count, uint8_t* destination) {
  if (!source) return -2;
  if (!destination) return -3;
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    sum = static_cast<uint8_t>(sum + source[i]);
    destination[i] = sum;
  }
  return 0;
}

void ClassEncode(const uint8_t* source, size_t count, uint8_t* destination, size_t& outLength) {
  outLength = classEncode<false>(source, count, destination);
}

void ClassDecode(const uint8_t* block, size_t length, uint8_t* destination, size_t capacity,
                 size_t& outCount) {
  const ClassHeader hd = readClassHeader(block, length);
  checkCapacity(hd, capacity);
  decodeClassBlock<false>(block, length, hd, destination);
  outCount = hd.count;
}

void RleEncode(const uint8_t* source, size_t count, uint8_t* destination, size_t& outLength) {
  uint8_t* out = destination;
  if (count < 3) {
    *out++ = static_cast<uint8_t>(count);
    if (count) std::memcpy(out, source, count);
    outLength = count + 1;
    return;
  }
  // q: first byte not yet written. A run starts at three equal bytes and ends before the first
  // byte that differs, leaving its last byte to open the next literal.
  size_t q = 0;
  bool run = false;
  size_t p = 2;
  while (p < count) {
    if (!run) {
      p = findTriple(source, p, count);
      if (p == count) break;
      writeLiteral(out, source + q, p - 2 - q);
      q = p - 2;
      run = true;
      ++p;
    } else {
      const uint8_t y = source[p - 1];
      p = findOther(source, p, count, y);
      if (p == count) break;
      const size_t length = p - q - 1;
      writeRun(out, y, length);
      q += length;
      run = false;
      ++p;
    }
  }
  const size_t rest = count - q;
  if (!run || rest == 1) {
    writeLiteral(out, source + q, rest);
  } else {
    writeRun(out, source[count - 1], rest);
  }
  outLength = static_cast<size_t>(out - destination);
}

void RleDecode(const uint8_t* source, size_t length, uint8_t* destination, size_t capacity,
               size_t& outCount) {
  if (!source && length) damaged("missing run-length stream");
  size_t in = 0, out = 0;
  while (in < length) {
    const int c = static_cast<int8_t>(source[in++]);
    if (c >= 0) {
      const size_t n = static_cast<size_t>(c);
      if (n > length - in) damaged("literal runs past the end of the stream");
      if (n > capacity - out) damaged("more bytes than expected");
      if (n) std::memcpy(destination + out, source + in, n);
      in += n;
      out += n;
    } else {
      if (c < -126) damaged("invalid run length");
      const size_t n = static_cast<size_t>(1 - c);
      if (in >= length) damaged("run runs past the end of the stream");
      if (n > capacity - out) damaged("more bytes than expected");
      std::memset(destination + out, source[in++], n);
      out += n;
    }
  }
  outCount = out;
}

void PackBytes(uint8_t* source, size_t count, uint8_t* destination, size_t& outLength) {
  DeltaEncode(source, count, source);
  ClassEncode(source, count, destination, outLength);
}

void UnpackBytes(const uint8_t* block, size_t length, uint8_t* destination, size_t capacity,
                 size_t& outCount) {
  const ClassHeader hd = readClassHeader(block, length);
  checkCapacity(hd, capacity);
  decodeClassBlock<true>(block, length, hd, destination);
  outCount = hd.count;
}

namespace {

// The planes may be split or joined in place: a source that overlaps the destination is read from
// a copy, kept alive by the caller's holder.
const uint8_t* unaliasedSource(const uint8_t* source, const uint8_t* destination, size_t count,
                               std::unique_ptr<uint8_t[]>& holder) {
  if (!overlap(source, destination, count)) return source;
  holder = scratch(count);
  std::memcpy(holder.get(), source, count);
  return holder.get();
}

}  // namespace

int32_t SplitBytePlanes(const uint8_t* source, uint8_t* destination, size_t count, int32_t stride) {
  if (!source || !destination || stride < 1 || stride > 8) return -4;
  const size_t s = static_cast<size_t>(stride);
  std::unique_ptr<uint8_t[]> copy;
  source = unaliasedSource(source, destination, count, copy);
  const size_t m = count / s;
  for (size_t k = 0; k < s; ++k) {
    uint8_t* plane = destination + k * m;
    const uint8_t* from = source + k;
    for (size_t j = 0; j < m; ++j) plane[j] = from[j * s];
  }
  std::memcpy(destination + s * m, source + s * m, count - s * m);
  return 0;
}

int32_t JoinBytePlanes(const uint8_t* source, uint8_t* destination, size_t count, int32_t stride) {
  if (!source || !destination || stride < 1 || stride > 8) return -4;
  const size_t s = static_cast<size_t>(stride);
  std::unique_ptr<uint8_t[]> copy;
  source = unaliasedSource(source, destination, count, copy);
  const size_t m = count / s;
  for (size_t k = 0; k < s; ++k) {
    const uint8_t* plane = source + k * m;
    uint8_t* to = destination + k;
    for (size_t j = 0; j < m; ++j) to[j * s] = plane[j];
  }
  std::memcpy(destination + s * m, source + s * m, count - s * m);
  return 0;
}

std::vector<uint8_t> packChain(const uint8_t* source, size_t count) {
  if (CompressBound(count) > kMaxBlock) throw ECompressorError("Too much data to pack");
  // The delta pass is folded into the first class coding, which reads the source without
  // changing it.
  const ClassPlan planA = planClassBlock<true>(source, count);
  auto blockA = scratch(planA.length);
  writeClassBlock<true>(planA, source, blockA.get());

  auto streamB = scratch(rleEncodeBound(planA.length));
  size_t lengthB = 0;
  RleEncode(blockA.get(), planA.length, streamB.get(), lengthB);
  blockA.reset();

  const ClassPlan planC = planClassBlock<false>(streamB.get(), lengthB);
  std::vector<uint8_t> blockC = resultBuffer(planC.length);
  writeClassBlock<false>(planC, streamB.get(), blockC.data());
  return blockC;
}

namespace {

// The working buffer of the chain's inner block, one per thread; it only grows, so unpacking large
// blocks one after another does not pay for fresh pages every time.
uint8_t* innerBlockBuffer(size_t size) {
  thread_local std::unique_ptr<uint8_t[]> buffer;
  thread_local size_t capacity = 0;
  if (capacity < size) {
    buffer.reset();
    capacity = 0;
    buffer = scratch(size);
    capacity = size;
  }
  return buffer.get();
}

// The outer class block decoded piece by piece straight into the run-length decoder, so the
// run-length stream is never held in full. Gives the run-length output's length; throws what the
// two stages one after the other would have thrown: a bad rank anywhere in the outer block before
// any run-length damage.
size_t decodeOuterRuns(const uint8_t* block, size_t length, const ClassHeader& hd, uint8_t* destination,
                       size_t capacity) {
  ClassDecoder<false> decoder(block, length, hd);
  // A piece of symbols fits the first-level cache; an item cut by a piece's end (at most 127
  // bytes) moves to the front. The slack past the piece lets an item be copied in one fixed
  // block of kSlack bytes, beyond its end.
  constexpr size_t kPiece = 16u << 10, kSlack = 128;
  uint8_t piece[kPiece + kSlack + kSlack];
  size_t kept = 0, out = 0;
  const char* runError = nullptr;
  for (size_t next = 0; next < hd.count;) {
    const size_t to = std::min(hd.count, next + kPiece);
    decoder.decode(piece + kept, to);
    const size_t avail = kept + (to - next);
    std::memset(piece + avail, 0, kSlack);  // what a fixed-size copy reads past the last item
    next = to;
    if (runError) continue;
    const bool last = next == hd.count;
    size_t in = 0;
    while (in < avail) {
      const int c = static_cast<int8_t>(piece[in]);
      if (c >= 0) {
        const size_t n = static_cast<size_t>(c);
        if (n > avail - in - 1) {
          if (last) runError = "literal runs past the end of the stream";
          break;
        }
        if (n > capacity - out) {
          runError = "more bytes than expected";
          break;
        }
        if (capacity - out >= kSlack)
          std::memcpy(destination + out, piece + in + 1, kSlack);  // one fixed-size copy, no call
        else
          std::memcpy(destination + out, piece + in + 1, n);
        in += 1 + n;
        out += n;
      } else {
        if (c < -126) {
          runError = "invalid run length";
          break;
        }
        const size_t n = static_cast<size_t>(1 - c);
        if (avail - in < 2) {
          if (last) runError = "run runs past the end of the stream";
          break;
        }
        if (n > capacity - out) {
          runError = "more bytes than expected";
          break;
        }
        if (capacity - out >= kSlack)
          std::memset(destination + out, piece[in + 1], kSlack);
        else
          std::memset(destination + out, piece[in + 1], n);
        in += 2;
        out += n;
      }
    }
    kept = avail - in;
    std::memmove(piece, piece + in, kept);
  }
  decoder.check();
  if (runError) damaged(runError);
  return out;
}

}  // namespace

namespace {

void unpackChainInto(const uint8_t* block, size_t length, size_t sourceSize, std::vector<uint8_t>& result) {
  const ClassHeader hdC = readClassHeader(block, length);
  // No block expands more than about 1016 times (4 symbols a class byte in both class blocks, 127
  // bytes from a 2-byte run item), so a larger size is a lie, refused before anything is allocated.
  if (sourceSize / 1024 > length) damaged("stored size too large for the block");
  const size_t capacityA = classEncodeBound(sourceSize);
  checkCapacity(hdC, rleEncodeBound(capacityA));
  uint8_t* blockA = innerBlockBuffer(capacityA);
  const size_t lengthA = decodeOuterRuns(block, length, hdC, blockA, capacityA);

  const ClassHeader hdA = readClassHeader(blockA, lengthA);
  if (hdA.count != sourceSize) damaged("unpacked size differs from the stored size");
  ClassDecoder<true> decoder(blockA, lengthA, hdA);
  if (result.size() >= sourceSize) {
    // Bytes the caller's buffer already has are overwritten where they are.
    result.resize(sourceSize);
    decoder.decode(result.data(), sourceSize);
  } else {
    // Symbols go through a piece that stays in the first-level cache and are appended from there:
    // a vector grown by resize would be cleared first, one more pass over memory than the copy.
    result.clear();
    if (result.capacity() < sourceSize) result = reservedResult(sourceSize);
    constexpr size_t kPiece = 16u << 10;
    uint8_t piece[kPiece];
    for (size_t next = 0; next < sourceSize;) {
      const size_t to = std::min(sourceSize, next + kPiece);
      decoder.decode(piece, to);
      result.insert(result.end(), piece, piece + (to - next));
      next = to;
    }
  }
  decoder.check();
  // The inner block's length is known exactly, so bytes left over are damage too.
  if (decoder.end() != lengthA) damaged("bytes left over after the inner block");
}

}  // namespace

void unpackChain(const uint8_t* block, size_t length, size_t sourceSize, std::vector<uint8_t>& result) {
  try {
    unpackChainInto(block, length, sourceSize, result);
  } catch (...) {
    result.clear();
    throw;
  }
}

std::vector<uint8_t> unpackChain(const uint8_t* block, size_t length, size_t sourceSize) {
  std::vector<uint8_t> result;
  unpackChainInto(block, length, sourceSize, result);
  return result;
}

}  // namespace vistrel
