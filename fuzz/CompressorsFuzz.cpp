// The compressor chain and its decoding stages on their own; the first byte picks the stage, the
// next four the size the caller would know (as a VEZ header or an XML blob gives it). Packing what
// was given must also unpack to it again.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "docengine/storage/sdCompressors.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace vistrel;

// Callers allow far more (a VEZ picture's planes), but they take the size from a header they have
// checked, and the decoders' bounds do not depend on it: the fuzzer should spend its time on the
// data rather than on clearing large buffers.
constexpr size_t kMaxSize = size_t{1} << 16;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "compressor round trip failed: %s\n", what);
    std::abort();
  }
}

void read(const uint8_t* data, size_t size) {
  if (size < 5) return;
  const uint8_t stage = data[0];
  const size_t known = (uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 |
                        uint32_t(data[4]) << 24) % (kMaxSize + 1);
  data += 5;
  size -= 5;
  std::vector<uint8_t> out(stage % 8 == 0 ? 0 : known);
  size_t produced = 0;
  switch (stage % 8) {
    case 0:
      unpackChain(data, size, known);
      break;
    case 1:
      ClassDecode(data, size, out.data(), out.size(), produced);
      break;
    case 2:
      RleDecode(data, size, out.data(), out.size(), produced);
      break;
    case 3:
      UnpackBytes(data, size, out.data(), out.size(), produced);
      break;
    case 4: {
      // Join and split are each other's inverse for every stride.
      if (size == 0) break;  // no buffer to give them
      const int32_t stride = 1 + known % 8;
      std::vector<uint8_t> planes(data, data + size), back(size);
      check(SplitBytePlanes(data, planes.data(), size, stride) == 0, "split");
      check(JoinBytePlanes(planes.data(), back.data(), size, stride) == 0, "join");
      check(size == 0 || std::memcmp(back.data(), data, size) == 0, "split and join");
      break;
    }
    default: {
      if (size == 0) break;
      const std::vector<uint8_t> block = packChain(data, size);
      check(unpackChain(block.data(), block.size(), size) == std::vector<uint8_t>(data, data + size), "chain");
      break;
    }
  }
  if (produced > out.size()) {
    std::fprintf(stderr, "decoder claims %zu bytes in a buffer of %zu\n", produced, out.size());
    std::abort();
  }
}

std::string withStage(uint8_t stage, size_t known, const std::vector<uint8_t>& block) {
  std::string s(1, static_cast<char>(stage));
  for (int k = 0; k < 4; ++k) s += static_cast<char>(known >> (8 * k));
  s.append(block.begin(), block.end());
  return s;
}

std::vector<std::string> seeds() {
  std::vector<uint8_t> smooth(300), noisy(97);
  for (size_t i = 0; i < smooth.size(); ++i) smooth[i] = static_cast<uint8_t>(i / 7);
  for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>(i * i * 31 + 7);
  std::vector<std::string> all;
  for (const std::vector<uint8_t>* source : {&smooth, &noisy}) {
    const size_t n = source->size();
    all.push_back(withStage(0, n, packChain(source->data(), n)));
    std::vector<uint8_t> block(classEncodeBound(n));
    size_t length = 0;
    ClassEncode(source->data(), n, block.data(), length);
    block.resize(length);
    all.push_back(withStage(1, n, block));
    std::vector<uint8_t> runs(rleEncodeBound(n));
    RleEncode(source->data(), n, runs.data(), length);
    runs.resize(length);
    all.push_back(withStage(2, n, runs));
    std::vector<uint8_t> copy = *source, packed(classEncodeBound(n));
    PackBytes(copy.data(), n, packed.data(), length);
    packed.resize(length);
    all.push_back(withStage(3, n, packed));
    all.push_back(withStage(4, 3, *source));
    all.push_back(withStage(5, 0, *source));
  }
  return all;
}

}  // namespace

VISTREL_FUZZ_TARGET(read, seeds)
