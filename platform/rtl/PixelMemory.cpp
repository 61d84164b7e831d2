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
  if (sparse && bytes >= kMapThreshold) {
    // Small pages, so that what is given back is what is no longer in use.
    const size_t kept = (bytes + pageSize() - 1) / pageSize() * pageSize();
    void* p = mmap(nullptr, kept, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return block;
    madvise(p, kept, MADV_NOHUGEPAGE);
    block.Data = p;
    block.MappedSize = kept;
  } else if (bytes >= kMapThreshold) {
    // One huge page more than needed, both ends trimmed, so the block starts on a boundary.
    const size_t mapped = bytes + kHugePage;
    void* p = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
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
    // kernel without it (or short of memory now) leaves the pages to their first touch.
    madvise(reinterpret_cast<void*>(aligned), kept, MADV_POPULATE_WRITE);
#endif
    block.Data = reinterpret_cast<void*>(aligned);
    block.MappedSize = kept;
  } else {
    block.Data = std::calloc(bytes, 1);
  }
  return block;
}

void CommitPixelRange(const TPixelBlock& block, size_t offset, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  if (!block.MappedSize || offset >= block.MappedSize || bytes == 0) return;
  const size_t page = pageSize();
  const size_t from = offset / page * page;
  const size_t to = std::min((offset + bytes + page - 1) / page * page, block.MappedSize);
  madvise(static_cast<char*>(block.Data) + from, to - from, MADV_POPULATE_WRITE);
#else
  (void)block, (void)offset, (void)bytes;
#endif
}

void ReleasePixelRange(const TPixelBlock& block, size_t offset, size_t bytes) {
  if (!block.MappedSize || offset >= block.MappedSize || bytes == 0) return;
  const size_t page = pageSize();
  const size_t from = (offset + page - 1) / page * page;
  const size_t to = std::min((offset + bytes) / page * page, block.MappedSize);
  if (to > from) madvise(static_cast<char*>(block.Data) + from, to - from, MADV_DONTNEED);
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
