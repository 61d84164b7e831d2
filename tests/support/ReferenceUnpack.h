// The frequency-class decoder and the unpacking chain as they stood before the fused, table-driven
// decoder, copied unchanged: the reference the differential tests hold the shipping code to, bit
// for bit and message for message. Test code only.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "docengine/storage/sdCompressors.h"

namespace vistrel::reference {

constexpr size_t kHeaderSize = 13;
constexpr uint32_t kMinH = 19;

[[noreturn]] inline void damaged(const char* what) {
  throw ECompressorError(std::string("Packed data is damaged: ") + what);
}

inline uint32_t readU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline std::unique_ptr<uint8_t[]> scratch(size_t size) { return std::unique_ptr<uint8_t[]>(new uint8_t[size]); }
inline std::vector<uint8_t> resultBuffer(size_t size) { return std::vector<uint8_t>(size); }

// The checked header of a frequency-class block.
struct ClassHeader {
  size_t count;
  size_t off1, off2;
  uint32_t h;
};

inline ClassHeader readClassHeader(const uint8_t* block, size_t length) {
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

// Decodes the block's symbols into destination, with delta on as their running sum, and gives the
// end of the block's last area. The caller has checked that destination holds hd.count bytes.
template <bool Delta>
size_t decodeClassBlock(const uint8_t* block, size_t length, const ClassHeader& hd, uint8_t* destination) {
  const size_t n = hd.count;
  const uint8_t* codes = block + 14 + hd.h;

  // Count each class first, so that every area is known to lie inside the block before any code is
  // read from it; the loop below may then read one code past each area's end without a check.
  size_t c1 = 0, c2 = 0, c3 = 0;
  {
    uint64_t packed = 0;
    auto spill = [&] {
      c1 += packed & 0xFFFF;
      c2 += (packed >> 16) & 0xFFFF;
      c3 += (packed >> 32) & 0xFFFF;
      packed = 0;
    };
    for (size_t k = 0; k < n / 4; ++k) {
      packed += kClassCounts[codes[k]];
      // 4096 bytes add at most 16384 to a 16-bit counter.
      if ((k & 4095) == 4095) spill();
    }
    // Bits past the last symbol are ignored.
    const uint32_t rest = static_cast<uint32_t>(n % 4);
    packed += kClassCounts[codes[n / 4] & ((1u << (2 * rest)) - 1)];
    spill();
  }
  const size_t area3 = 15 + hd.h + n / 4;
  // The encoder lays the areas out back to back, so any other offset is damage.
  if (area3 + c3 != hd.off2 || hd.off2 + c2 / 2 + 1 != hd.off1) damaged("area offsets do not match");
  const size_t end = hd.off1 + c1 / 8 + 1;
  if (end > length) damaged("codes run past the end of the block");
  const uint8_t* a1 = block + hd.off1;
  const uint8_t* a2 = block + hd.off2;
  const uint8_t* a3 = block + area3;

  // Rank to value; ranks past the stored table (a class-3 code of H - 18 or more) flag bit 8.
  std::array<uint16_t, 19 + 256> value;
  for (size_t r = 0; r < value.size(); ++r) value[r] = r <= hd.h ? block[kHeaderSize + r] : 0x100;

  size_t p1 = 0, p2 = 0, p3 = 0;
  uint32_t bad = 0;
  uint8_t sum = 0;
  // Reads the next code of every area and keeps the one of class c.
  auto symbol = [&](uint32_t c) -> uint32_t {
    const uint32_t r1 = 1u + ((a1[p1 >> 3] >> (p1 & 7)) & 1u);
    const uint32_t r2 = 3u + ((a2[p2 >> 1] >> ((p2 & 1) * 4)) & 15u);
    const uint32_t r3 = 19u + a3[p3];
    p1 += c == 1;
    p2 += c == 2;
    p3 += c == 3;
    // The candidates side by side in 16-bit fields, picked by shifting: compilers turn a chain of
    // conditionals here into branches, which the mixed classes of real data defeat.
    const uint64_t ranks = uint64_t{r1} << 16 | uint64_t{r2} << 32 | uint64_t{r3} << 48;
    const uint32_t v = value[(ranks >> (16 * c)) & 0xFFFF];
    bad |= v;
    return v;
  };
  auto put = [&](size_t i, uint32_t v) {
    if constexpr (Delta) {
      sum = static_cast<uint8_t>(sum + v);
      destination[i] = sum;
    } else {
      destination[i] = static_cast<uint8_t>(v);
    }
  };
  const size_t full = n / 4;
  for (size_t k = 0; k < full; ++k) {
    const uint32_t b = codes[k];
    const size_t i = 4 * k;
    if (b == 0) {  // four times the most frequent value, common in flat areas
      put(i, value[0]);
      put(i + 1, value[0]);
      put(i + 2, value[0]);
      put(i + 3, value[0]);
      continue;
    }
    if (b == 0xFF) {  // four class-3 codes, the common case of noisy data
      for (size_t j = 0; j < 4; ++j) {
        const uint32_t v = value[19u + a3[p3 + j]];
        bad |= v;
        put(i + j, v);
      }
      p3 += 4;
      continue;
    }
    put(i, symbol(b & 3));
    put(i + 1, symbol((b >> 2) & 3));
    put(i + 2, symbol((b >> 4) & 3));
    put(i + 3, symbol(b >> 6));
  }
  for (size_t i = 4 * full; i < n; ++i) put(i, symbol((codes[full] >> (2 * (i - 4 * full))) & 3));
  if (bad & 0x100) damaged("rank outside the rank table");
  return end;
}

inline void checkCapacity(const ClassHeader& hd, size_t capacity) {
  if (hd.count > capacity) damaged("more symbols than expected");
}

inline std::vector<uint8_t> unpackChain(const uint8_t* block, size_t length, size_t sourceSize) {
  const ClassHeader hdC = readClassHeader(block, length);
  // No block expands more than about 1016 times (4 symbols a class byte in both class blocks, 127
  // bytes from a 2-byte run item), so a larger size is a lie, refused before anything is allocated.
  if (sourceSize / 1024 > length) damaged("stored size too large for the block");
  const size_t capacityA = classEncodeBound(sourceSize);
  checkCapacity(hdC, rleEncodeBound(capacityA));
  auto streamB = scratch(std::max<size_t>(hdC.count, 1));
  decodeClassBlock<false>(block, length, hdC, streamB.get());

  auto blockA = scratch(capacityA);
  size_t lengthA = 0;
  RleDecode(streamB.get(), hdC.count, blockA.get(), capacityA, lengthA);
  streamB.reset();

  const ClassHeader hdA = readClassHeader(blockA.get(), lengthA);
  if (hdA.count != sourceSize) damaged("unpacked size differs from the stored size");
  std::vector<uint8_t> result = resultBuffer(sourceSize);
  // The inner block's length is known exactly, so bytes left over are damage too.
  if (decodeClassBlock<true>(blockA.get(), lengthA, hdA, result.data()) != lengthA) {
    damaged("bytes left over after the inner block");
  }
  return result;
}


// ClassDecode (delta off) or UnpackBytes (delta on) of the reference, for a destination of
// capacity bytes; gives the symbols.
inline std::vector<uint8_t> classDecode(const uint8_t* block, size_t length, size_t capacity, bool delta) {
  const ClassHeader hd = readClassHeader(block, length);
  checkCapacity(hd, capacity);
  std::vector<uint8_t> out(std::max<size_t>(hd.count, 1));
  if (delta)
    decodeClassBlock<true>(block, length, hd, out.data());
  else
    decodeClassBlock<false>(block, length, hd, out.data());
  out.resize(hd.count);
  return out;
}

}  // namespace vistrel::reference
