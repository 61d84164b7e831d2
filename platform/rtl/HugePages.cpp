#include "platform/rtl/HugePages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vistrel::rtl {

void AdviseHugePages(void* p, size_t size) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (size < 2 * kHuge) return;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)size;
#endif
}

void PrepareStartHeap() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // A start touches some 1,500 fresh heap pages before its first paint. glibc grows and trims the
  // heap in small steps, so the region would be given back at the first large free: its thresholds
  // are set where its own dynamic ones end (32 MiB mapped apart, 64 MiB kept free at the top).
  if (!::mallopt(M_MMAP_THRESHOLD, 32 << 20) || !::mallopt(M_TRIM_THRESHOLD, 64 << 20)) return;
  constexpr size_t kRegion = size_t{16} << 20;
  // Taken from the top of the heap, which grows by it; freed, it joins the top again, where the
  // next allocations come from. volatile: the pair is not to be folded away.
  void* volatile region = std::malloc(kRegion);
  if (!region) return;
  AdviseHugePages(region, kRegion);
  std::free(region);
#endif
}

}  // namespace vistrel::rtl
