#include "platform/rtl/PixelMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vistrel::rtl {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;
#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer every block comes from the allocator, so that it watches all of them.
constexpr size_t kMapThreshold = SIZE_MAX;
#else
constexpr size_t kMapThreshold = size_t{1} << 20;
#endif

size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

TPixelBlock AllocatePixelBlock(size_t bytes, bool sparse) {
  TPixelBlock block;
  if (bytes == 0) return block;
  if (bytes >= kMapThreshold) {
    // One huge page more than needed, both ends trimmed, so the block starts on a boundary.
    const size_t mapped = bytes + kHugePage;
    // A sparse block is mostly never touched: it is not counted against the memory as a whole.
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | (sparse ? MAP_NORESERVE : 0), -1, 0);
    if (p == MAP_FAILED) return block;
    const uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t{kHugePage - 1};
    const size_t page = pageSize();
    const size_t kept = (bytes + page - 1) / page * page;
    if (aligned > start) munmap(p, aligned - start);
    const size_t tail = mapped - (aligned - start) - kept;
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + kept), tail);
    madvise(reinterpret_cast<void*>(aligned), kept, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
    // A pixel buffer is written whole soon after: faulting it in at once spares a trap a page. A
    // kernel without it (or short of memory now) leaves the pages to their first touch. A sparse
    // one is faulted in as its rows are held.
    if (!sparse) madvise(reinterpret_cast<void*>(aligned), kept, MADV_POPULATE_WRITE);
#endif
    block.Data = reinterpret_cast<void*>(aligned);
    block.MappedSize = kept;
  } else {
    block.Data = std::calloc(bytes, 1);
  }
  return block;
}

void HoldPixelRange(const TPixelBlock& block, size_t heldFrom, size_t heldTo, size_t from, size_t to) {
  if (!block.MappedSize) return;
  auto down = [&](size_t v) { return std::min(v / kHugePage * kHugePage, block.MappedSize); };
  auto up = [&](size_t v) { return std::min((v + kHugePage - 1) / kHugePage * kHugePage, block.MappedSize); };
  char* const base = static_cast<char*>(block.Data);
  const size_t ha = down(heldFrom), hb = heldTo > heldFrom ? up(heldTo) : ha;
  const size_t na = down(from), nb = to > from ? up(to) : na;
  auto release = [&](size_t a, size_t b) {
    if (b > a) madvise(base + a, b - a, MADV_DONTNEED);
  };
  if (ha < hb) {
    release(ha, std::min(hb, std::max(ha, na)));
    release(std::max(ha, std::min(hb, nb)), hb);
  }
#ifdef MADV_POPULATE_WRITE
  if (nb > na) madvise(base + na, nb - na, MADV_POPULATE_WRITE);
#endif
}

void FreePixelBlock(TPixelBlock& block) {
  if (block.Data) {
    if (block.MappedSize)
      munmap(block.Data, block.MappedSize);
    else
      std::free(block.Data);
  }
  block = TPixelBlock{};
}

}  // namespace vistrel::rtl
