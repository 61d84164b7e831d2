// test-label: bytecore
// The unpacking chain and the class decoder against their earlier implementation (kept in
// tests/support/ReferenceUnpack.h) on random blocks, intact and damaged: the same bytes or the
// same error message every time, over 10,000 blocks between the two tests, on each code path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "docengine/storage/sdCompressors.h"
#include "tests/support/ReferenceUnpack.h"
#include "tests/support/CodePaths.h"
#include "tests/support/TestSupport.h"

namespace vistrel {
namespace {

using Bytes = std::vector<uint8_t>;

using Rng = test::TXorShift;

// Sources of the kinds the chain meets, mixed within one source: noise, runs, small steps (smooth
// planes after delta coding), a few values.
Bytes randomSource(Rng& rng, size_t n) {
  Bytes out(n);
  size_t i = 0;
  while (i < n) {
    const size_t stretch = std::min(n - i, size_t{1} + rng() % 600);
    const uint32_t kind = rng() % 4;
    uint8_t v = static_cast<uint8_t>(rng());
    for (size_t k = 0; k < stretch; ++k, ++i) {
      switch (kind) {
        case 0:
          out[i] = static_cast<uint8_t>(rng() >> 24);
          break;
        case 1:
          if (rng() % 40 == 0) v = static_cast<uint8_t>(rng());
          out[i] = v;
          break;
        case 2:
          v = static_cast<uint8_t>(v + (rng() % 3) - 1);
          out[i] = v;
          break;
        default:
          out[i] = static_cast<uint8_t>(v + 17 * (rng() % 5));
          break;
      }
    }
  }
  return out;
}

// What a call gives: the bytes, or the error message.
template <class F>
std::pair<Bytes, std::string> outcome(const F& f) {
  try {
    return {f(), ""};
  } catch (const ECompressorError& e) {
    return {{}, e.what()};
  }
}

void damage(Rng& rng, Bytes& block) {
  if (block.empty()) return;
  switch (rng() % 3) {
    case 0:
      for (int f = 1 + int(rng() % 3); f > 0; --f) block[rng() % block.size()] = static_cast<uint8_t>(rng());
      break;
    case 1:
      block.resize(rng() % block.size());
      break;
    default:
      block[rng() % block.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
      break;
  }
}

class UnpackDifferential : public test::TBothCodePaths {};
VISTREL_BOTH_CODE_PATHS(UnpackDifferential);

// Also into one buffer reused from round to round: left larger or smaller by the round before,
// now and then filled with other bytes, and empty after a damaged block.
TEST_P(UnpackDifferential, ChainMatchesTheEarlierDecoderOnRandomBlocks) {
  Rng rng{0x9E3779B9u};
  Bytes reused;
  for (int round = 0; round < 3000; ++round) {
    // Mostly small sources; every 500th one is long enough for the decoder's pieces to cut run
    // items, every 50th spans a few of the decoder's stretches.
    const size_t n = round % 500 == 0 ? 30000 + rng() % 5000 : round % 50 == 0 ? 4000 + rng() % 12000 : rng() % 400;
    const Bytes source = randomSource(rng, n);
    Bytes block = packChain(source.data(), source.size());
    if (round % 2) damage(rng, block);
    size_t size = n;
    if (round % 37 == 0) size = n + 1 - 2 * (rng() % 2);  // a stored size that lies
    const auto ours = outcome([&] { return unpackChain(block.data(), block.size(), size); });
    const auto theirs = outcome([&] { return reference::unpackChain(block.data(), block.size(), size); });
    ASSERT_EQ(ours.second, theirs.second) << "round " << round;
    ASSERT_EQ(ours.first, theirs.first) << "round " << round;
    if (round % 7 == 0) reused.assign(rng() % 40000, static_cast<uint8_t>(rng()));
    const auto into = outcome([&] {
      unpackChain(block.data(), block.size(), size, reused);
      return reused;
    });
    ASSERT_EQ(into, ours) << "round " << round;
    if (!into.second.empty()) {
      ASSERT_TRUE(reused.empty()) << "round " << round;
    }
    if (round % 2 == 0 && size == n) {
      ASSERT_EQ(ours.first, source) << "round " << round;
    }
  }
}

TEST_P(UnpackDifferential, ClassDecodeAndUnpackBytesMatchTheEarlierDecoder) {
  Rng rng{12345u};
  for (int round = 0; round < 7000; ++round) {
    const size_t n = round % 100 == 0 ? 4000 + rng() % 9000 : rng() % 300;
    const Bytes source = randomSource(rng, n);
    Bytes block(classEncodeBound(n));
    size_t length = 0;
    ClassEncode(source.data(), n, block.data(), length);
    block.resize(length);
    if (round % 2) damage(rng, block);
    const bool delta = round % 3 == 0;
    const auto ours = outcome([&] {
      Bytes out(n + 8);
      size_t count = 0;
      if (delta)
        UnpackBytes(block.data(), block.size(), out.data(), out.size(), count);
      else
        ClassDecode(block.data(), block.size(), out.data(), out.size(), count);
      out.resize(count);
      return out;
    });
    const auto theirs = outcome([&] { return reference::classDecode(block.data(), block.size(), n + 8, delta); });
    ASSERT_EQ(ours.second, theirs.second) << "round " << round;
    ASSERT_EQ(ours.first, theirs.first) << "round " << round;
  }
}

}  // namespace
}  // namespace vistrel
